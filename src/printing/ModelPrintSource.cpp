/*
 * Hands the page's map and legend drawing to the gis printing functions, both working on the same
 * referenced model, and passes the legend's scale to a callback, so only the callback built from a
 * viewer deals with that viewer and its thread.
 */
#include "printing/ModelPrintSource.h"

#include "gisui/LegendPrinter.h"
#include "gisui/MapViewer.h"
#include "printing/PageLayout.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>

namespace trakvis {

ModelPrintSource::ModelPrintSource(const gis::MapModel& model, const gis::Extent& view, ModelPrintLook look,
                                   std::function<void(qint64)> showScreenScale)
    : mModel(model), mView(view), mLook(std::move(look)), mShowScreenScale(std::move(showScreenScale)) {}

ModelPrintSource ModelPrintSource::ofViewer(gis::MapViewer& viewer) {
    ModelPrintLook look{viewer.renderer().options(), viewer.printModes(), viewer.printTitleFont()};
    // The guarded pointer turns null once the viewer is destroyed, so a zoom still waiting in the
    // event queue then does nothing.
    QPointer<gis::MapViewer> v(&viewer);
    auto zoom = [v](qint64 n) {
        auto apply = [v, n] {
            if (v) v->setZoom(screenZoomForScale(n, v->dpi()));
        };
        if (!v) return;
        // On the viewer's own thread the zoom is applied before the call returns; from another it
        // is queued, and drawing goes on without waiting.
        if (QThread::currentThread() == v->thread())
            apply();
        else
            QMetaObject::invokeMethod(v.data(), apply, Qt::QueuedConnection);
    };
    return ModelPrintSource(*viewer.model(), viewer.visibleExtent(), look, zoom);
}

std::optional<double> ModelPrintSource::printMap(QPainter& p, const QRect& target, const gis::Extent& extent,
                                                 double scale) {
    return gis::printMap(p, QRectF(target), mModel, mLook.options, extent, scale, mLook.modes);
}

void ModelPrintSource::showScreenScale(qint64 n) {
    if (n > 0 && mShowScreenScale) mShowScreenScale(n);
}

void ModelPrintSource::printLegend(QPainter& p, const QRect& target) {
    gis::printLegend(p, target, mModel);
}

} // namespace trakvis
