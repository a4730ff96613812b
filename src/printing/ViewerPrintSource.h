#pragma once
// The page's map source in the program: the main window's map viewer and
// legend (not owned). The legend step of the page zooms the viewer.
#include "printing/PrintMapSource.h"

namespace gis {
class Legend;
class MapViewer;
} // namespace gis

namespace trakvis {

class ViewerPrintSource : public PrintMapSource {
public:
    ViewerPrintSource(gis::MapViewer& viewer, gis::Legend& legend) : mViewer(viewer), mLegend(legend) {}

    gis::Extent visibleExtent() const override;
    std::optional<double> printMap(QPainter& p, const QRect& target, const gis::Extent& extent,
                                   double scale) override;
    void showScreenScale(qint64 n) override;
    void printLegend(QPainter& p, const QRect& target) override;
    QFont printTitleFont() const override;

protected:
    gis::MapViewer& mViewer;
    gis::Legend& mLegend;
};

// The zoom (screen pixels per metre) that shows 1:n on a screen of `dpi`:
// 1440 / 0.0254 / n in the unit of 1440 per inch.
double screenZoomForScale(qint64 n, double dpi);

} // namespace trakvis
