#include "gisui/DirectionArrows.h"

#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"

#include <QPainter>
#include <QPen>
#include <cmath>
#include <numbers>
#include <vector>

namespace gis {

namespace {

constexpr double kHalfShaft = 20;                            // map units either side of the middle
constexpr double kHeadAngle = 20 * std::numbers::pi / 180.0; // half-angle of the head

} // namespace

std::pair<double, double> arrowShaftRange(double length) {
    const double h = length / 2;
    if (h > 2 * kHalfShaft) return {h - kHalfShaft, h + kHalfShaft};
    return {h - 0.66 * h, h + 0.66 * h};
}

ArrowLines arrowLines(QPoint pa, QPoint pb) {
    const double t = std::hypot(double(pa.x() - pb.x()), double(pa.y() - pb.y())) / 3.0;
    // the backward direction, from PB to PA, in screen coordinates (y downwards)
    double w;
    if (pa.y() == pb.y())
        w = pa.x() > pb.x() ? 0 : std::numbers::pi;
    else if (pa.x() == pb.x())
        w = pb.y() < pa.y() ? std::numbers::pi / 2 : 3 * std::numbers::pi / 2;
    else
        w = std::atan2(double(pa.y() - pb.y()), double(pa.x() - pb.x()));
    auto barb = [&](double angle) {
        return QLine(pb, QPoint(int(std::lround(pb.x() + std::cos(angle) * t)),
                                int(std::lround(pb.y() + std::sin(angle) * t))));
    };
    return {QLine(pa, pb), barb(w + kHeadAngle), barb(w - kHeadAngle)};
}

ArrowLines arrowOf(const Shape& line, const MapTransform& t) {
    const auto [a, b] = arrowShaftRange(line.length());
    const QPoint pa = t.toDevice(line.pointAt(a)).toPoint();
    const QPoint pb = t.toDevice(line.pointAt(b)).toPoint();
    return arrowLines(pa, pb);
}

int drawDirectionArrows(QPainter& p, const MapModel& map, const MapTransform& t) {
    if (map.isEmpty() || !t.isValid()) return 0;
    const Extent view = t.extent();
    std::vector<QLine> lines;
    int count = 0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(QPen(QColor(0, 0, 255), 3, Qt::SolidLine));
    for (int k = map.count() - 1; k >= 0; --k) {
        VectorLayer& layer = *map.at(k);
        if (layer.isInternal()) continue;
        lines.clear();
        for (const std::uint32_t i : layer.search(view)) {
            if (layer.type(i) != ShapeType::Line) break;
            const ArrowLines a = arrowOf(layer.shape(i), t);
            lines.push_back(a.shaft);
            lines.push_back(a.barb1);
            lines.push_back(a.barb2);
            ++count;
        }
        if (!lines.empty()) p.drawLines(lines.data(), int(lines.size()));
    }
    p.restore();
    return count;
}

DirectionArrows::DirectionArrows(MapViewer& viewer) : QObject(&viewer), mViewer(&viewer) {
    connect(&viewer, &MapViewer::afterPaint, this, [this](QPainter& p) {
        mLastCount = 0;
        if (!mOn || !mViewer || !mViewer->model() || mViewer->isMapEmpty()) return;
        mLastCount = drawDirectionArrows(p, *mViewer->model(), mViewer->transform());
    });
}

void DirectionArrows::setOn(bool on) {
    mOn = on;
    if (mViewer) mViewer->update();
}

} // namespace gis
