/*
 * Forwards the page's map, legend and title font requests to the viewer and legend it refers to,
 * and turns a 1:n scale into a viewer zoom.
 */
#include "printing/ViewerPrintSource.h"

#include "gisui/Legend.h"
#include "gisui/MapViewer.h"

namespace trakvis {

double screenZoomForScale(qint64 n, double dpi) {
    // The 1440 cancels out below: 1:25000 at 96 dpi gives about 2.268 here, then about 0.151
    // pixels per metre.
    const double twipsZoom = 56692.913385826774 / double(n);
    return twipsZoom * dpi / 1440.0;
}

gis::Extent ViewerPrintSource::visibleExtent() const {
    return mViewer.visibleExtent();
}

std::optional<double> ViewerPrintSource::printMap(QPainter& p, const QRect& target, const gis::Extent& extent,
                                                  double scale) {
    return mViewer.printTo(p, QRectF(target), extent, scale);
}

void ViewerPrintSource::showScreenScale(qint64 n) {
    // A zero n would divide by zero, so n below 1 leaves the zoom alone.
    if (n > 0) mViewer.setZoom(screenZoomForScale(n, mViewer.dpi()));
}

void ViewerPrintSource::printLegend(QPainter& p, const QRect& target) {
    mLegend.printTo(p, target);
}

QFont ViewerPrintSource::printTitleFont() const {
    return mViewer.printTitleFont();
}

} // namespace trakvis
