#include "gisui/DirectionArrows.h"

#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"

#include <QPainter>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <numbers>
#include <span>
#include <thread>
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

namespace {

// The two points of the shaft along a line in one walk over its vertices:
// the segments' lengths are kept, then both distances are looked up in them
// (as Shape::pointAt counts them: parts in order, the gaps between them not).
struct ShaftWalker {
    std::vector<double> cumulative; // length up to the end of each segment
    std::vector<const Point*> from; // first vertex of each segment

    std::pair<Point, Point> shaft(const VectorLayer& layer, std::uint32_t i) {
        cumulative.clear();
        from.clear();
        double length = 0;
        const int parts = layer.partCount(i);
        const Point* first = nullptr;
        const Point* last = nullptr;
        for (int p = 0; p < parts; ++p) {
            const std::span<const Point> r = layer.part(i, p);
            if (r.empty()) continue;
            if (!first) first = r.data();
            last = &r.back();
            for (std::size_t k = 1; k < r.size(); ++k) {
                const double dx = r[k].x - r[k - 1].x, dy = r[k].y - r[k - 1].y;
                length += std::sqrt(dx * dx + dy * dy);
                cumulative.push_back(length);
                from.push_back(&r[k - 1]);
            }
        }
        if (!first) return {};
        const auto [a, b] = arrowShaftRange(length);
        return {at(a, *first, *last), at(b, *first, *last)};
    }

    Point at(double distance, Point first, Point last) const {
        if (distance <= 0) return first;
        const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), distance);
        if (it == cumulative.end()) return last;
        const std::size_t k = std::size_t(it - cumulative.begin());
        const double before = k > 0 ? cumulative[k - 1] : 0;
        const double d = cumulative[k] - before;
        const Point& p0 = *from[k];
        const Point& p1 = *(from[k] + 1);
        if (!(d > 0)) return p1;
        const double t = (distance - before) / d;
        return {p0.x + t * (p1.x - p0.x), p0.y + t * (p1.y - p0.y)};
    }
};

} // namespace

ArrowLines arrowOf(const Shape& line, const MapTransform& t) {
    ShaftWalker walker;
    const auto [a, b] = walker.shaft(*line.layer(), line.index());
    return arrowLines(t.toDevice(a).toPoint(), t.toDevice(b).toPoint());
}

namespace {

// The visible lines of a layer's arrows for the shapes `ids[begin, end)`, up
// to the first shape that is not a line (*stop is set to its position).
void arrowsOf(const VectorLayer& layer, std::span<const std::uint32_t> ids, const MapTransform& t,
              std::vector<QLine>& out, std::size_t* stop) {
    ShaftWalker walker;
    for (std::size_t n = 0; n < ids.size(); ++n) {
        const std::uint32_t i = ids[n];
        if (layer.type(i) != ShapeType::Line) {
            *stop = n;
            return;
        }
        const auto [from, to] = walker.shaft(layer, i);
        const QPoint pa = t.toDevice(from).toPoint(), pb = t.toDevice(to).toPoint();
        // a line of no length draws nothing, as a line to its own start does
        if (pa == pb) continue;
        const ArrowLines a = arrowLines(pa, pb);
        out.push_back(a.shaft);
        if (a.barb1.p1() != a.barb1.p2()) out.push_back(a.barb1);
        if (a.barb2.p1() != a.barb2.p2()) out.push_back(a.barb2);
    }
    *stop = ids.size();
}

constexpr std::size_t kLinesPerWorker = 2048;

} // namespace

int drawDirectionArrows(QPainter& p, const MapModel& map, const MapTransform& t) {
    if (map.isEmpty() || !t.isValid()) return 0;
    const Extent view = t.extent();
    int count = 0;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // flat ends keep the painter on its quick path for wide solid lines
    p.setPen(QPen(QColor(0, 0, 255), 3, Qt::SolidLine, Qt::FlatCap));
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    std::vector<std::vector<QLine>> parts;
    std::vector<std::size_t> stops;
    for (int k = map.count() - 1; k >= 0; --k) {
        const VectorLayer& layer = *map.at(k);
        if (layer.isInternal()) continue;
        layer.buildIndex();
        const std::vector<std::uint32_t> ids = layer.search(view);
        if (ids.empty()) continue;
        // many lines in view: the arrows are worked out on several threads, in
        // ranges of the layer's order, and drawn in that order
        const std::size_t workers =
            std::clamp<std::size_t>(ids.size() / kLinesPerWorker, 1, std::min(8u, hardware));
        const std::size_t chunk = (ids.size() + workers - 1) / workers;
        parts.assign(workers, {});
        stops.assign(workers, 0);
        auto run = [&](std::size_t w) {
            const std::size_t b = std::min(ids.size(), w * chunk), e = std::min(ids.size(), b + chunk);
            parts[w].reserve(3 * (e - b));
            arrowsOf(layer, std::span(ids).subspan(b, e - b), t, parts[w], &stops[w]);
        };
        {
            std::vector<std::jthread> team;
            for (std::size_t w = 1; w < workers; ++w)
                team.emplace_back(run, w);
            run(0);
        }
        // the walk ends at the first shape that is not a line
        for (std::size_t w = 0; w < workers; ++w) {
            const std::size_t b = std::min(ids.size(), w * chunk), e = std::min(ids.size(), b + chunk);
            count += int(stops[w]);
            if (!parts[w].empty()) p.drawLines(parts[w].data(), int(parts[w].size()));
            if (b + stops[w] < e) break;
        }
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
