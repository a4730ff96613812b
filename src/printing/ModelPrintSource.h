#pragma once
// The page's map source for batch printing: layers of a MapModel (not owned)
// shown at a given extent, with no window.
#include "gisui/MapPrinter.h"
#include "gisui/Renderer.h"
#include "printing/PrintMapSource.h"

namespace gis {
class MapModel;
}

namespace trakvis {

class ModelPrintSource final : public PrintMapSource {
public:
    ModelPrintSource(const gis::MapModel& model, const gis::Extent& view);

    gis::Extent visibleExtent() const override { return mView; }
    std::optional<double> printMap(QPainter& p, const QRect& target, const gis::Extent& extent,
                                   double scale) override;
    void showScreenScale(qint64) override {}
    void printLegend(QPainter& p, const QRect& target) override;
    QFont printTitleFont() const override { return mTitleFont; }

private:
    const gis::MapModel& mModel;
    gis::Extent mView;
    gis::RenderOptions mOptions;
    QFont mTitleFont = gis::defaultPrintTitleFont();
};

} // namespace trakvis
