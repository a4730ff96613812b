#include "printing/ModelPrintSource.h"

#include "gisui/LegendPrinter.h"
#include "gisui/MapPrinter.h"

namespace trakvis {

ModelPrintSource::ModelPrintSource(const gis::MapModel& model, const gis::Extent& view)
    : mModel(model), mView(view) {}

std::optional<double> ModelPrintSource::printMap(QPainter& p, const QRect& target, const gis::Extent& extent,
                                                 double scale) {
    return gis::printMap(p, QRectF(target), mModel, mOptions, extent, scale);
}

void ModelPrintSource::printLegend(QPainter& p, const QRect& target) {
    gis::printLegend(p, target, mModel);
}

} // namespace trakvis
