#pragma once
// The page's map source over the layers of a MapModel (not owned) at a given
// view, with the drawing options, print modes and title font of a map viewer
// taken when it is made. Safe on a worker thread while nothing changes the
// layers; the legend step's zoom goes to `showScreenScale`, which the caller
// may post to the viewer's thread (nothing is done without one).
#include "gisui/MapPrinter.h"
#include "gisui/Renderer.h"
#include "printing/PrintMapSource.h"

#include <functional>

namespace gis {
class MapModel;
class MapViewer;
} // namespace gis

namespace trakvis {

struct ModelPrintLook {
    gis::RenderOptions options;
    gis::PrintModes modes;
    QFont titleFont = gis::defaultPrintTitleFont();
};

class ModelPrintSource : public PrintMapSource {
public:
    ModelPrintSource(const gis::MapModel& model, const gis::Extent& view, ModelPrintLook look = {},
                     std::function<void(qint64)> showScreenScale = {});
    // The viewer's model, view and look; the legend step zooms the viewer
    // (queued when the page is drawn on another thread).
    static ModelPrintSource ofViewer(gis::MapViewer& viewer);

    gis::Extent visibleExtent() const override { return mView; }
    std::optional<double> printMap(QPainter& p, const QRect& target, const gis::Extent& extent,
                                   double scale) override;
    void showScreenScale(qint64 n) override;
    void printLegend(QPainter& p, const QRect& target) override;
    QFont printTitleFont() const override { return mLook.titleFont; }

protected:
    const gis::MapModel& mModel;
    gis::Extent mView;
    ModelPrintLook mLook;
    std::function<void(qint64)> mShowScreenScale;
};

} // namespace trakvis
