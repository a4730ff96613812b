#include "gisui/DirectionArrows.h"

#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/MapViewer.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>
#include <algorithm>
#include <climits>
#include <cmath>
#include <numbers>
#include <optional>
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
const QRgb kArrowColour = qRgb(0, 0, 255);

// Lines 3 pixels wide set straight into an image (each pixel of the line's
// main direction with its two neighbours across it): tens of thousands of
// short lines this way cost a fraction of what the painter's stroker takes.
// Only the rectangle written to is composed onto the map and cleared again.
class ThickLines {
public:
    explicit ThickLines(QImage& image) : mImage(image) {
        mW = image.width();
        mH = image.height();
        mBits = reinterpret_cast<QRgb*>(image.bits());
        mStride = image.bytesPerLine() / 4;
    }

    void draw(QLine l) {
        // clip to the image (grown by the line's half width) so that a shaft
        // far longer than the window costs no more than one across it
        double x0 = l.x1(), y0 = l.y1(), x1 = l.x2(), y1 = l.y2();
        if (!clip(x0, y0, x1, y1)) return;
        int ax = int(std::lround(x0)), ay = int(std::lround(y0));
        const int bx = int(std::lround(x1)), by = int(std::lround(y1));
        const int dx = std::abs(bx - ax), dy = -std::abs(by - ay);
        const int sx = ax < bx ? 1 : -1, sy = ay < by ? 1 : -1;
        const bool alongX = dx >= -dy;
        int err = dx + dy;
        for (;;) {
            if (alongX) {
                plot(ax, ay - 1), plot(ax, ay), plot(ax, ay + 1);
            } else {
                plot(ax - 1, ay), plot(ax, ay), plot(ax + 1, ay);
            }
            if (ax == bx && ay == by) break;
            const int e2 = 2 * err;
            if (e2 >= dy) err += dy, ax += sx;
            if (e2 <= dx) err += dx, ay += sy;
        }
    }

    QRect written() const { return mX0 <= mX1 ? QRect(QPoint(mX0, mY0), QPoint(mX1, mY1)) : QRect(); }

private:
    void plot(int x, int y) {
        if (unsigned(x) >= unsigned(mW) || unsigned(y) >= unsigned(mH)) return;
        mBits[std::ptrdiff_t(y) * mStride + x] = kArrowColour;
        mX0 = std::min(mX0, x), mX1 = std::max(mX1, x);
        mY0 = std::min(mY0, y), mY1 = std::max(mY1, y);
    }

    // Liang-Barsky against the image grown by 2 pixels; false when outside.
    bool clip(double& x0, double& y0, double& x1, double& y1) const {
        const double xmin = -2, ymin = -2, xmax = mW + 1, ymax = mH + 1;
        if (x0 >= xmin && x0 <= xmax && y0 >= ymin && y0 <= ymax && x1 >= xmin && x1 <= xmax && y1 >= ymin &&
            y1 <= ymax)
            return true;
        const double dx = x1 - x0, dy = y1 - y0;
        double t0 = 0, t1 = 1;
        const double p[4] = {-dx, dx, -dy, dy}, q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
        for (int i = 0; i < 4; ++i) {
            if (p[i] == 0) {
                if (q[i] < 0) return false;
                continue;
            }
            const double r = q[i] / p[i];
            if (p[i] < 0)
                t0 = std::max(t0, r);
            else
                t1 = std::min(t1, r);
            if (t0 > t1) return false;
        }
        const double ox = x0, oy = y0;
        x0 = ox + t0 * dx, y0 = oy + t0 * dy;
        x1 = ox + t1 * dx, y1 = oy + t1 * dy;
        return true;
    }

    QImage& mImage;
    QRgb* mBits = nullptr;
    qsizetype mStride = 0;
    int mW = 0, mH = 0;
    int mX0 = INT_MAX, mY0 = INT_MAX, mX1 = INT_MIN, mY1 = INT_MIN;
};

} // namespace

int drawDirectionArrows(QPainter& p, const MapModel& map, const MapTransform& t, QImage* scratch) {
    if (map.isEmpty() || !t.isValid()) return 0;
    // the quick way draws in the device's own pixels: not through a scaling painter
    const QSize size = p.device() ? QSize(p.device()->width(), p.device()->height()) : QSize();
    QImage own;
    QImage* image = nullptr;
    if (p.transform().isIdentity() && !size.isEmpty()) {
        image = scratch ? scratch : &own;
        if (image->size() != size || image->format() != QImage::Format_ARGB32_Premultiplied) {
            *image = QImage(size, QImage::Format_ARGB32_Premultiplied);
            image->fill(Qt::transparent);
        }
    }
    std::optional<ThickLines> raster;
    if (image) raster.emplace(*image);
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
            if (raster) {
                for (const QLine& l : parts[w])
                    raster->draw(l);
            } else if (!parts[w].empty()) {
                p.drawLines(parts[w].data(), int(parts[w].size()));
            }
            if (b + stops[w] < e) break;
        }
    }
    if (raster) {
        const QRect src = raster->written();
        if (!src.isEmpty()) {
            p.drawImage(src.topLeft(), *image, src);
            // cleared for the next paint, only where written
            QPainter clear(image);
            clear.setCompositionMode(QPainter::CompositionMode_Source);
            clear.fillRect(src, Qt::transparent);
        }
    }
    p.restore();
    return count;
}

DirectionArrows::DirectionArrows(MapViewer& viewer) : QObject(&viewer), mViewer(&viewer) {
    connect(&viewer, &MapViewer::afterPaint, this, [this](QPainter& p) {
        mLastCount = 0;
        if (!mOn || !mViewer || !mViewer->model() || mViewer->isMapEmpty()) return;
        mLastCount = drawDirectionArrows(p, *mViewer->model(), mViewer->transform(), &mScratch);
    });
}

void DirectionArrows::setOn(bool on) {
    mOn = on;
    if (mViewer) mViewer->update();
}

} // namespace gis
