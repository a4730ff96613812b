#include "analysis/DaysToHours.h"

#include <cmath>

namespace trakvis {

double DaysToHours(double days) {
    double h = days * 24.0;
    if (h - std::trunc(h) > 0.9999) h = std::round(h);
    // whole hours + whole minutes / 60 + remaining seconds / 3600 adds back up to h
    return h;
}

} // namespace trakvis
