#pragma once
// The ring of the three last recorded views behind "Poprzedni widok".
// Extents are in map units; all three start as the zero-size extent at the
// origin, which callers should not apply to a viewer.
#include "gis/Geometry.h"

#include <array>

namespace trakvis::app {

class ViewHistory {
public:
    ViewHistory();
    // Pushes a view unless it equals the newest one in all four coordinates.
    void record(const gis::Extent& e);
    // Turns the ring one step back and returns the view to show (the oldest).
    gis::Extent previous();
    // 0 = newest.
    const gis::Extent& at(int i) const { return mViews[std::size_t(i)]; }
    static bool isNullView(const gis::Extent& e) { return e.width() <= 0 && e.height() <= 0; }

private:
    std::array<gis::Extent, 3> mViews;
};

} // namespace trakvis::app
