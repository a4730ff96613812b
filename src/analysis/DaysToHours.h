#pragma once

namespace trakvis {
// Duration in days -> hours; a fraction of an hour above 0.9999 is taken as a
// whole hour (59 min 59.99 s counts as 1 h). Used for every speed in km/h.
double DaysToHours(double days);

} // namespace trakvis
