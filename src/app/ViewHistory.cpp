/*
 * Keeps the views newest first; from A, B, C repeated previous() calls return C, B, then A, after
 * which the order is restored.
 */
#include "app/ViewHistory.h"

namespace trakvis::app {

ViewHistory::ViewHistory() {
    mViews.fill(gis::Extent{0, 0, 0, 0});
}

void ViewHistory::record(const gis::Extent& e) {
    if (e == mViews[0]) return;
    mViews[2] = mViews[1];
    mViews[1] = mViews[0];
    mViews[0] = e;
}

gis::Extent ViewHistory::previous() {
    const gis::Extent t = mViews[2];
    mViews[2] = mViews[1];
    mViews[1] = mViews[0];
    mViews[0] = t;
    return t;
}

} // namespace trakvis::app
