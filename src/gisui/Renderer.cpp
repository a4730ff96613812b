#include "gisui/Renderer.h"

#include "gis/MapModel.h"
#include "gis/ShapeGeometry.h"
#include "gis/VectorLayer.h"
#include "gis/WorkerTeam.h"

#include <QFontMetricsF>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <cmath>
#include <vector>

namespace gis {

namespace {

Qt::PenStyle penStyle(LinePattern p) {
    switch (p) {
    case LinePattern::Solid:
        return Qt::SolidLine;
    case LinePattern::Transparent:
        return Qt::NoPen;
    case LinePattern::Dash:
        return Qt::DashLine;
    case LinePattern::Dot:
        return Qt::DotLine;
    case LinePattern::DashDot:
        return Qt::DashDotLine;
    case LinePattern::DashDotDot:
        return Qt::DashDotDotLine;
    }
    return Qt::SolidLine;
}

Qt::BrushStyle brushStyle(AreaPattern p) {
    switch (p) {
    case AreaPattern::Solid:
        return Qt::SolidPattern;
    case AreaPattern::Transparent:
        return Qt::NoBrush;
    case AreaPattern::Horizontal:
        return Qt::HorPattern;
    case AreaPattern::Vertical:
        return Qt::VerPattern;
    case AreaPattern::ForwardDiagonal:
        return Qt::FDiagPattern;
    case AreaPattern::BackwardDiagonal:
        return Qt::BDiagPattern;
    case AreaPattern::Cross:
        return Qt::CrossPattern;
    case AreaPattern::DiagonalCross:
        return Qt::DiagCrossPattern;
    }
    return Qt::SolidPattern;
}

// A pen of `width` screen pixels; 1 pixel or less becomes a cosmetic pen,
// the fastest the raster engine draws.
QPen makePen(const QColor& c, LinePattern pattern, double width, double pixelSize) {
    if (pattern == LinePattern::Transparent || !c.isValid()) return QPen(Qt::NoPen);
    QPen pen(c, width * pixelSize <= 1.0 ? 0.0 : width * pixelSize, penStyle(pattern), Qt::RoundCap,
             Qt::RoundJoin);
    if (width * pixelSize <= 1.0) pen.setCosmetic(true);
    return pen;
}

// Device pixels already holding a marker of the current batch.
class PixelSet {
public:
    void reset(const QRect& r) {
        mRect = r;
        const std::size_t n = std::size_t(std::max(0, r.width())) * std::size_t(std::max(0, r.height()));
        mBits.assign((n + 63) / 64, 0);
    }
    const QRect& rect() const { return mRect; }
    // The same for a device point (its pixel), safe far outside the area.
    bool insert(QPointF d, int* px = nullptr, int* py = nullptr) {
        if (!(d.x() >= mRect.left() && d.x() < mRect.left() + mRect.width() && d.y() >= mRect.top() &&
              d.y() < mRect.top() + mRect.height()))
            return false;
        const int x = int(std::floor(d.x())), y = int(std::floor(d.y()));
        if (px) *px = x, *py = y;
        return insert(x, y);
    }
    // True the first time a pixel is seen; false for repeats and pixels outside.
    bool insert(int x, int y) {
        // plain comparisons: QRect::contains is an out-of-line call, once per point
        if (x < mRect.left() || y < mRect.top() || x >= mRect.left() + mRect.width() ||
            y >= mRect.top() + mRect.height())
            return false;
        const std::size_t i =
            std::size_t(y - mRect.top()) * std::size_t(mRect.width()) + std::size_t(x - mRect.left());
        const std::uint64_t m = std::uint64_t(1) << (i & 63);
        if (mBits[i >> 6] & m) return false;
        mBits[i >> 6] |= m;
        return true;
    }

private:
    QRect mRect;
    std::vector<std::uint64_t> mBits;
};

QPainterPath markerPath(MarkerStyle style, double size) {
    QPainterPath path;
    const double h = size / 2;
    switch (style) {
    case MarkerStyle::Box:
        path.addRect(-h, -h, size, size);
        break;
    case MarkerStyle::Circle:
        path.addEllipse(QPointF(0, 0), h, h);
        break;
    case MarkerStyle::Cross:
        path.moveTo(-h, 0);
        path.lineTo(h, 0);
        path.moveTo(0, -h);
        path.lineTo(0, h);
        break;
    case MarkerStyle::DiagCross:
        path.moveTo(-h, -h);
        path.lineTo(h, h);
        path.moveTo(-h, h);
        path.lineTo(h, -h);
        break;
    case MarkerStyle::TriangleUp:
        path.moveTo(0, -h);
        path.lineTo(h, h);
        path.lineTo(-h, h);
        path.closeSubpath();
        break;
    case MarkerStyle::TriangleDown:
        path.moveTo(-h, -h);
        path.lineTo(h, -h);
        path.lineTo(0, h);
        path.closeSubpath();
        break;
    }
    return path;
}

bool isLineMarker(MarkerStyle s) {
    return s == MarkerStyle::Cross || s == MarkerStyle::DiagCross;
}

void drawMarkerAt(QPainter& p, const QPainterPath& path, MarkerStyle style, const QColor& fill,
                  const QColor& outline, QPointF at) {
    p.save();
    p.translate(at);
    if (isLineMarker(style)) {
        p.setPen(QPen(fill, 1));
        p.setBrush(Qt::NoBrush);
    } else {
        p.setPen(outline.isValid() ? QPen(outline, 0) : QPen(Qt::NoPen));
        p.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
    }
    p.drawPath(path);
    p.restore();
}

// A pre-drawn marker, blitted at integer positions on raster devices.
struct Sprite {
    QImage image;
    QPoint offset; // from the marker's centre pixel to the image's top left
};

Sprite makeSprite(MarkerStyle style, double size, const QColor& fill, const QColor& outline, bool aa) {
    const int extent = int(std::ceil(size)) + 3;
    const int mid = extent / 2; // the marker's own pixel
    Sprite s;
    s.image = QImage(extent, extent, QImage::Format_ARGB32_Premultiplied);
    s.image.fill(Qt::transparent);
    s.offset = QPoint(-mid, -mid);
    QPainter sp(&s.image);
    if (style == MarkerStyle::Box) {
        // whole pixels: exactly `size` wide, a one-pixel outline, crisp
        const int n = std::max(1, int(std::lround(size)));
        const QRect r(mid - (n - 1) / 2, mid - (n - 1) / 2, n, n);
        if (outline.isValid()) sp.fillRect(r, outline);
        if (fill.isValid()) sp.fillRect(outline.isValid() && n > 2 ? r.adjusted(1, 1, -1, -1) : r, fill);
        return s;
    }
    sp.setRenderHint(QPainter::Antialiasing, aa);
    const QPointF c(mid + 0.5, mid + 0.5); // the centre of the marker's pixel
    drawMarkerAt(sp, markerPath(style, size - (aa ? 0.0 : 1.0)), style, fill, outline, c);
    return s;
}

// Qt's own arithmetic for premultiplied pixels (x * a / 255, rounded as the
// raster engine does), so that pixels set directly match what QPainter sets.
inline quint32 byteMul(quint32 x, quint32 a) {
    quint32 t = (x & 0xff00ff) * a;
    t = ((t + ((t >> 8) & 0xff00ff) + 0x800080) >> 8) & 0xff00ff;
    x = ((x >> 8) & 0xff00ff) * a;
    x = (x + ((x >> 8) & 0xff00ff) + 0x800080) & 0xff00ff00;
    return x | t;
}

// A premultiplied pixel `src` over `dst`.
inline quint32 over(quint32 src, quint32 dst) {
    if (src >= 0xff000000u) return src;
    if (src == 0) return dst;
    return src + byteMul(dst, 255 - (src >> 24));
}

// The pixels of a raster image a painter draws on, when they may be set
// directly: an ARGB32 premultiplied image, a translation by whole pixels,
// full opacity, plain source-over and at most a rectangular clip.
struct PixelTarget {
    uchar* bits = nullptr;
    qsizetype bytesPerLine = 0;
    QPoint offset; // painter coordinates -> image pixel
    QRect rect;    // the writable pixels, in painter coordinates

    static bool make(QPainter& p, PixelTarget* out) {
        QPaintDevice* dev = p.device();
        if (!dev || dev->devType() != QInternal::Image || !p.paintEngine() ||
            p.paintEngine()->type() != QPaintEngine::Raster)
            return false;
        auto* img = static_cast<QImage*>(dev);
        if (img->format() != QImage::Format_ARGB32_Premultiplied || img->isNull()) return false;
        if (p.opacity() < 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver) return false;
        const QTransform& tr = p.deviceTransform();
        if (tr.type() > QTransform::TxTranslate || tr.dx() != std::round(tr.dx()) ||
            tr.dy() != std::round(tr.dy()))
            return false;
        out->offset = QPoint(int(tr.dx()), int(tr.dy()));
        out->rect = img->rect().translated(-out->offset);
        if (p.hasClipping()) {
            const QRegion clip = p.clipRegion();
            if (clip.rectCount() > 1) return false;
            out->rect &= clip.boundingRect();
        }
        out->bits = img->bits();
        out->bytesPerLine = img->bytesPerLine();
        return true;
    }
    quint32* pixel(int x, int y) const {
        return reinterpret_cast<quint32*>(bits + qsizetype(y + offset.y()) * bytesPerLine) + (x + offset.x());
    }
};

// A sprite's visible pixels, for blitting without QPainter.
struct SpritePixels {
    struct Px {
        int dx, dy;
        quint32 argb;
    };
    std::vector<Px> px;
    QRect bounds; // relative to the marker's pixel

    explicit SpritePixels(const Sprite& s) {
        const QImage& im = s.image;
        for (int y = 0; y < im.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(im.constScanLine(y));
            for (int x = 0; x < im.width(); ++x)
                if (row[x]) px.push_back({x + s.offset.x(), y + s.offset.y(), row[x]});
        }
        for (const Px& q : px)
            bounds |= QRect(q.dx, q.dy, 1, 1);
    }
    void blit(const PixelTarget& t, QPoint at) const {
        const bool inside = t.rect.contains(bounds.translated(at));
        const int l = t.rect.left(), tp = t.rect.top(), r = l + t.rect.width(), b = tp + t.rect.height();
        for (const Px& q : px) {
            const int x = at.x() + q.dx, y = at.y() + q.dy;
            if (!inside && (x < l || y < tp || x >= r || y >= b)) continue;
            quint32* d = t.pixel(x, y);
            *d = over(q.argb, *d);
        }
    }
};

// floor() for device coordinates, without a library call per vertex.
inline long long floorInt(double v) {
    const auto i = static_cast<long long>(v);
    return i - (v < double(i));
}

// Collects device points with runs of vertices in the same device pixel
// merged (the first and the last of a run kept, so the shape's ends stay exact).
class Thinner {
public:
    explicit Thinner(QPolygonF& out) : mOut(out) { reset(); }
    void reset() {
        mOut.clear();
        mLx = mLy = std::numeric_limits<long long>::min();
        mPending = false;
    }
    bool started() const { return mPending || !mOut.isEmpty(); }
    void add(QPointF d) {
        const long long ix = floorInt(d.x()), iy = floorInt(d.y());
        if (ix == mLx && iy == mLy) {
            mLast = d;
            mPending = true;
            return;
        }
        if (mPending) mOut.append(mLast);
        mOut.append(d);
        mPending = false;
        mLx = ix;
        mLy = iy;
    }
    void finish() {
        if (mPending) mOut.append(mLast);
        mPending = false;
    }

private:
    QPolygonF& mOut;
    long long mLx, mLy;
    bool mPending;
    QPointF mLast;
};

void thinPart(std::span<const Point> pts, const MapTransform& t, QPolygonF& out) {
    Thinner th(out);
    for (const Point& q : pts)
        th.add(t.toDevice(q));
    th.finish();
}

// Which sides of a rectangle a point lies beyond.
inline int outcode(QPointF d, const QRectF& r) {
    return (d.x() < r.left() ? 1 : 0) | (d.x() > r.right() ? 2 : 0) | (d.y() < r.top() ? 4 : 0) |
           (d.y() > r.bottom() ? 8 : 0);
}

// The thinned pieces of a line part that may show in `clip`: segments wholly
// beyond one side of it are left out (a long track crossing a panned strip
// draws only its few segments there).
template <class Draw>
void visibleRuns(std::span<const Point> pts, const MapTransform& t, const QRectF& clip, QPolygonF& buf,
                 Draw draw) {
    Thinner th(buf);
    auto flush = [&] {
        th.finish();
        if (buf.size() >= 2) draw(buf);
        th.reset();
    };
    int prevCode = -1;
    QPointF prev;
    for (const Point& q : pts) {
        const QPointF d = t.toDevice(q);
        const int code = outcode(d, clip);
        if (prevCode >= 0 && (prevCode & code)) {
            if (th.started()) flush();
        } else {
            if (!th.started() && prevCode >= 0) th.add(prev);
            th.add(d);
        }
        prev = d;
        prevCode = code;
    }
    flush();
}

// The shapes a pass looks at: every live shape when the view holds the whole
// layer (no index walk), else the index's answer.
class Candidates {
public:
    // `whole`: the view of the whole target when `view` is a band of it; a
    // layer wholly inside is walked shape by shape without culling (the
    // pixels outside the band are dropped point by point, cheaper than a scan).
    Candidates(const VectorLayer& l, const Extent& view, const Extent& whole) : mLayer(l) {
        const Extent le = l.extent();
        mAll = (view.contains({le.xmin, le.ymin}) && view.contains({le.xmax, le.ymax})) ||
               (whole.contains({le.xmin, le.ymin}) && whole.contains({le.xmax, le.ymax}));
        if (mAll) return;
        // Tracks cluster: a view of the work area holds most shapes although it
        // covers little of an extent stretched by a few stray points. Then a
        // plain scan of the shape extents beats the index's answer and its sort.
        const std::uint32_t n = l.shapeCount();
        if (n > 4096) {
            int in = 0;
            const std::uint32_t step = n / 1024;
            for (std::uint32_t i = 0; i < n; i += step)
                in += l.shapeExtent(i).intersects(view);
            if (in * 20 > int(n / step)) {
                for (std::uint32_t i = 0; i < n; ++i)
                    if (!l.isDeleted(i) && l.shapeExtent(i).intersects(view)) mHits.push_back(i);
                return;
            }
        }
        mHits = l.search(view);
    }
    bool all() const { return mAll; }
    std::size_t size() const { return mAll ? mLayer.liveCount() : mHits.size(); }
    // Shape index -> whether it is a candidate (built on first use).
    const std::vector<bool>& bitmap() const {
        if (mBits.empty()) {
            mBits.assign(mLayer.shapeCount(), mAll);
            if (!mAll)
                for (std::uint32_t i : mHits)
                    mBits[i] = true;
        }
        return mBits;
    }
    template <class F> void forEach(F&& f) const {
        if (mAll) {
            for (std::uint32_t i = 0, n = mLayer.shapeCount(); i < n; ++i)
                if (!mLayer.isDeleted(i)) f(i);
        } else {
            for (std::uint32_t i : mHits)
                f(i);
        }
    }

private:
    const VectorLayer& mLayer;
    bool mAll = false;
    std::vector<std::uint32_t> mHits;
    mutable std::vector<bool> mBits;
};

struct Style {
    QPen linePen;        // lines
    QPen lineOutlinePen; // drawn under the line pen; NoPen if none
    QPen areaPen;        // polygon outlines
    QBrush areaBrush;
    MarkerParams marker;
    QColor pointColor; // for shapes below a pixel
};

class LayerPainter {
public:
    LayerPainter(QPainter& p, const VectorLayer& l, const MapTransform& t, const RenderOptions& o,
                 const QRect& pixelArea, const QRect& lineArea)
        : mP(p), mL(l), mT(t), mO(o), mArea(pixelArea), mLineArea(lineArea) {
        mRaster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
                  p.transform().type() <= QTransform::TxTranslate;
    }

    void drawBatch(const std::vector<std::uint32_t>& shapes, const Style& st) {
        // areas first, then lines, then markers, as a map reads best
        bool anyLine = false, anyPoint = false;
        if (st.areaBrush.style() != Qt::NoBrush || st.areaPen.style() != Qt::NoPen) {
            mP.setPen(st.areaPen);
            mP.setBrush(st.areaBrush);
            for (std::uint32_t i : shapes) {
                const ShapeType ty = mL.type(i);
                if (ty == ShapeType::Polygon) drawPolygon(i, st);
                anyLine |= ty == ShapeType::Line;
                anyPoint |= ty == ShapeType::Point || ty == ShapeType::MultiPoint;
            }
            shapePen(st.areaPen);
        } else {
            for (std::uint32_t i : shapes) {
                const ShapeType ty = mL.type(i);
                anyLine |= ty == ShapeType::Line;
                anyPoint |= ty == ShapeType::Point || ty == ShapeType::MultiPoint;
            }
        }
        if (anyLine) {
            if (st.lineOutlinePen.style() != Qt::NoPen) drawLines(shapes, st.lineOutlinePen);
            if (st.linePen.style() != Qt::NoPen) drawLines(shapes, st.linePen);
        }
        if (anyPoint && st.marker.size > 0) drawMarkers(shapes, st.marker);
    }

    void drawSelection(const std::vector<std::uint32_t>& shapes, double markerSize) {
        const double w = 7 * mO.pixelSize;
        QPen pen(mO.selectionColor, w, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        QBrush brush(mO.selectionColor, Qt::DiagCrossPattern);
        mP.setPen(pen);
        mP.setBrush(brush);
        Style st;
        st.areaPen = pen;
        st.areaBrush = brush;
        st.pointColor = mO.selectionColor;
        for (std::uint32_t i : shapes)
            if (mL.type(i) == ShapeType::Polygon) drawPolygon(i, st);
        shapePen(pen);
        drawLines(shapes, pen);
        // points: the marker's square with the outline around it
        mPixels.reset(mArea.adjusted(-16, -16, 16, 16));
        const double s = std::max(markerSize, 1.0) * mO.pixelSize;
        for (std::uint32_t i : shapes) {
            const ShapeType ty = mL.type(i);
            if (ty != ShapeType::Point && ty != ShapeType::MultiPoint) continue;
            for (const Point& q : mL.points(i)) {
                const QPointF d = mT.toDevice(q);
                if (!mPixels.insert(d)) continue;
                mP.drawRect(QRectF(d.x() - s / 2, d.y() - s / 2, s, s));
            }
        }
    }

private:
    // A shape smaller than a device pixel shows as that pixel. The pixel's
    // pen is set only when it changes (a saved state per shape cost more than
    // its point); shapePen() puts the shapes' own pen back before they draw.
    bool drawTiny(std::uint32_t i, const QColor& c) {
        const Extent& e = mL.shapeExtent(i);
        if (e.width() * mT.zoom() >= 1.0 || e.height() * mT.zoom() >= 1.0) return false;
        if (!c.isValid()) return true;
        const QPointF d = mT.toDevice(e.center());
        if (!mTinyPen || mTinyColor != c) {
            mP.setPen(QPen(c, 0));
            mTinyPen = true;
            mTinyColor = c;
        }
        mP.drawPoint(QPointF(std::floor(d.x()) + 0.5, std::floor(d.y()) + 0.5));
        return true;
    }
    void shapePen(const QPen& pen) {
        if (!mTinyPen) return;
        mP.setPen(pen);
        mTinyPen = false;
    }

    void drawPolygon(std::uint32_t i, const Style& st) {
        const QColor tiny = st.areaBrush.style() != Qt::NoBrush ? st.areaBrush.color() : st.areaPen.color();
        if (drawTiny(i, st.areaPen.style() == Qt::NoPen && st.areaBrush.style() == Qt::NoBrush ? QColor()
                                                                                               : tiny))
            return;
        shapePen(st.areaPen);
        const int parts = mL.partCount(i);
        if (parts == 1) {
            thinPart(mL.part(i, 0), mT, mPoly);
            if (mPoly.size() >= 2) mP.drawPolygon(mPoly, Qt::OddEvenFill);
            return;
        }
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        for (int k = 0; k < parts; ++k) {
            thinPart(mL.part(i, k), mT, mPoly);
            if (mPoly.size() >= 2) path.addPolygon(mPoly), path.closeSubpath();
        }
        mP.drawPath(path);
    }

    void drawLines(const std::vector<std::uint32_t>& shapes, const QPen& pen) {
        mP.setPen(pen);
        mP.setBrush(Qt::NoBrush);
        const bool split = mO.antialias; // long antialiased polylines are very slow in one piece
        const double m = pen.widthF() + 2;
        const QRectF clip = QRectF(mLineArea).adjusted(-m, -m, m, m);
        for (std::uint32_t i : shapes) {
            if (mL.type(i) != ShapeType::Line) continue;
            if (drawTiny(i, pen.color())) continue;
            shapePen(pen);
            for (int k = 0, n = mL.partCount(i); k < n; ++k) {
                const auto part = mL.part(i, k);
                if (part.size() == 1) {
                    mP.drawPoint(mT.toDevice(part[0]));
                    continue;
                }
                visibleRuns(part, mT, clip, mPoly, [&](const QPolygonF& run) {
                    if (!split || run.size() <= 64) {
                        mP.drawPolyline(run);
                    } else {
                        for (qsizetype b = 0; b + 1 < run.size(); b += 63)
                            mP.drawPolyline(run.constData() + b,
                                            int(std::min<qsizetype>(64, run.size() - b)));
                    }
                });
            }
        }
        shapePen(pen);
    }

    struct Visit {
        QPointF d;
        QPoint px;
    };
    QRect markerRect(const MarkerParams& m) const {
        const int margin = int(std::ceil(m.size * mO.pixelSize)) + 2;
        return mArea.adjusted(-margin, -margin, margin, margin);
    }
    // Threads for a walk over many points. Only a layer drawn in one piece
    // walks on workers: bands already run side by side, and more threads than
    // cores only wait for each other.
    int walkThreads() const {
        if (mArea.height() < mLineArea.height()) return 1;
        return std::clamp(mO.walkThreads > 0 ? mO.walkThreads : workerThreadCount(0) / 2, 1, 4);
    }

    void drawMarkers(const std::vector<std::uint32_t>& shapes, const MarkerParams& m) {
        const double size = m.size * mO.pixelSize;
        const QColor fill = m.color, outline = m.outlineColor;
        mPixels.reset(markerRect(m));
        const bool dot = size <= 1.5 && !isLineMarker(m.style);
        PixelTarget target;
        const bool direct = mO.rasterShortcuts && PixelTarget::make(mP, &target);
        if (dot && direct && !mO.antialias && (fill.isValid() || outline.isValid())) {
            // one pixel per point, set in the image itself
            const quint32 c = qPremultiply((fill.isValid() ? fill : outline).rgba());
            const int l = target.rect.left(), tp = target.rect.top(), r = l + target.rect.width(),
                      b = tp + target.rect.height();
            forEachFreePixel(shapes, [&](const QPointF&, QPoint px) {
                if (px.x() < l || px.y() < tp || px.x() >= r || px.y() >= b) return;
                quint32* d = target.pixel(px.x(), px.y());
                *d = over(c, *d);
            });
            return;
        }
        if (dot) {
            mPoints.clear();
            forEachFreePixel(shapes, [&](const QPointF&, QPoint px) { mPoints.append(px); });
            mP.setPen(QPen(fill.isValid() ? fill : outline, 0));
            mP.drawPoints(mPoints.constData(), int(mPoints.size()));
            return;
        }
        if (mRaster) {
            const Sprite sp = makeSprite(m.style, size, fill, outline, true);
            if (direct) {
                const SpritePixels pixels(sp);
                forEachFreePixel(shapes, [&](const QPointF&, QPoint px) { pixels.blit(target, px); });
                return;
            }
            forEachFreePixel(shapes,
                             [&](const QPointF&, QPoint px) { mP.drawImage(px + sp.offset, sp.image); });
            return;
        }
        // vector devices (printers, PDF): the pen and brush are set once, so
        // that each marker is only its path in the device's output
        const QPainterPath path = markerPath(m.style, size);
        mP.save();
        if (isLineMarker(m.style)) {
            mP.setPen(QPen(fill, 1));
            mP.setBrush(Qt::NoBrush);
        } else {
            mP.setPen(outline.isValid() ? QPen(outline, 0) : QPen(Qt::NoPen));
            mP.setBrush(fill.isValid() ? QBrush(fill) : QBrush(Qt::NoBrush));
        }
        forEachFreePixel(shapes, [&](const QPointF& d, QPoint) { mP.drawPath(path.translated(d)); });
        mP.restore();
    }

    // Each point vertex whose pixel holds no marker yet: one marker per pixel.
    template <class F> void forEachFreePixel(const std::vector<std::uint32_t>& shapes, F&& f) {
        if (mO.rasterShortcuts && shapes.size() >= std::max<std::size_t>(mO.parallelWalkShapes, 2)) {
            if (const int threads = walkThreads(); threads > 1)
                return forEachFreePixelOnWorkers(shapes, threads, f);
        }
        for (std::uint32_t i : shapes) {
            const ShapeType ty = mL.type(i);
            if (ty != ShapeType::Point && ty != ShapeType::MultiPoint) continue;
            for (const Point& q : mL.points(i)) {
                const QPointF d = mT.toDevice(q);
                int x, y;
                if (mPixels.insert(d, &x, &y)) f(d, QPoint(x, y));
            }
        }
    }

    // The same walk cut into ranges of shapes on worker threads, each range
    // listing its own first visits of pixels in order; the lists are then
    // taken in range order, so f sees the same pixels in the same order.
    // (kept out of line: inlined, it slowed the one-thread walk of every batch)
    template <class F>
    [[gnu::noinline]] void forEachFreePixelOnWorkers(const std::vector<std::uint32_t>& shapes, int threads,
                                                     F&& f) {
        const std::size_t ranges = std::size_t(threads) * 2;
        std::vector<std::vector<Visit>> found(ranges);
        const QRect rect = mPixels.rect();
        parallelFor<PixelSet>(ranges, threads, [&](PixelSet& seen, std::size_t r) {
            seen.reset(rect);
            const std::size_t b = shapes.size() * r / ranges, e = shapes.size() * (r + 1) / ranges;
            std::vector<Visit>& out = found[r];
            for (std::size_t k = b; k < e; ++k) {
                const std::uint32_t i = shapes[k];
                const ShapeType ty = mL.type(i);
                if (ty != ShapeType::Point && ty != ShapeType::MultiPoint) continue;
                for (const Point& q : mL.points(i)) {
                    const QPointF d = mT.toDevice(q);
                    int x, y;
                    if (seen.insert(d, &x, &y)) out.push_back({d, QPoint(x, y)});
                }
            }
        });
        for (const std::vector<Visit>& list : found)
            for (const Visit& v : list)
                if (mPixels.insert(v.px.x(), v.px.y())) f(v.d, v.px);
    }

    QPainter& mP;
    const VectorLayer& mL;
    const MapTransform& mT;
    const RenderOptions& mO;
    QRect mArea;
    QRect mLineArea; // the pieces of lines handed to QPainter are cut to it
    bool mRaster = false;
    PixelSet mPixels;
    QPolygonF mPoly;
    QList<QPoint> mPoints;
    bool mTinyPen = false; // the painter holds the pen of sub-pixel shapes
    QColor mTinyColor;
};

Point labelAnchor(const VectorLayer& l, std::uint32_t i) {
    const auto pts = l.points(i);
    switch (l.type(i)) {
    case ShapeType::Point:
    case ShapeType::MultiPoint:
        return pts.empty() ? l.shapeExtent(i).center() : pts.front();
    case ShapeType::Line:
        return pts.empty() ? l.shapeExtent(i).center() : pts[pts.size() / 2];
    case ShapeType::Polygon:
        return l.shapeExtent(i).center();
    default:
        return l.shapeExtent(i).center();
    }
}

// Labels that would overlap one already placed are left out.
class LabelSpace {
public:
    // Whether r meets a label already placed.
    bool blocked(const QRectF& r) const {
        const int x0 = int(std::floor(r.left() / kCell)), x1 = int(std::floor(r.right() / kCell));
        const int y0 = int(std::floor(r.top() / kCell)), y1 = int(std::floor(r.bottom() / kCell));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const auto it = mCells.constFind(key(x, y));
                if (it == mCells.constEnd()) continue;
                for (const QRectF& o : *it)
                    if (o.intersects(r)) return true;
            }
        return false;
    }
    bool take(const QRectF& r) {
        const int x0 = int(std::floor(r.left() / kCell)), x1 = int(std::floor(r.right() / kCell));
        const int y0 = int(std::floor(r.top() / kCell)), y1 = int(std::floor(r.bottom() / kCell));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (const QRectF& o : mCells.value(key(x, y)))
                    if (o.intersects(r)) return false;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                mCells[key(x, y)].append(r);
        return true;
    }

private:
    static constexpr double kCell = 64;
    static quint64 key(int x, int y) { return (quint64(quint32(x)) << 32) | quint32(y); }
    QHash<quint64, QList<QRectF>> mCells;
};

void drawLabels(QPainter& p, const VectorLayer& l, const Section& s, const std::vector<std::uint32_t>& shapes,
                const MapTransform& t, const RenderOptions& o, LabelSpace& space) {
    const int f = l.findField(s.label.field);
    if (f < 0) return;
    QFont font = p.font();
    font.setPointSizeF(std::max(1, s.label.fontSize));
    p.setFont(font);
    p.setPen(s.label.color.isValid() ? s.label.color : QColor(Qt::black));
    const QFontMetricsF fm(font, p.device());
    const double gap = 3 * o.pixelSize;
    const QRectF area = t.target();
    const double h = fm.height(), minWidth = s.label.width * o.pixelSize;
    auto placed = [&](QPointF a, double w) {
        switch (s.label.position) {
        case LabelPosition::UpRight:
            return QRectF(a.x() + gap, a.y() - gap - h, w, h);
        case LabelPosition::UpCenter:
            return QRectF(a.x() - w / 2, a.y() - gap - h, w, h);
        case LabelPosition::MiddleRight:
            return QRectF(a.x() + gap, a.y() - h / 2, w, h);
        case LabelPosition::MiddleCenter:
            return QRectF(a.x() - w / 2, a.y() - h / 2, w, h);
        case LabelPosition::DownCenter:
            return QRectF(a.x() - w / 2, a.y() + gap, w, h);
        }
        return QRectF();
    };
    for (std::uint32_t i : shapes) {
        const QPointF a = t.toDevice(labelAnchor(l, i));
        if (!area.adjusted(-200, -50, 200, 50).contains(a)) continue;
        // the label's box holds its box at the least width: when that one
        // meets a placed label, so does the label (most of a dense layer's
        // labels end here, before their text is made and measured)
        if (space.blocked(placed(a, minWidth))) continue;
        const QString text = toText(l.value(i, f), l.field(f));
        if (text.isEmpty()) continue;
        const QRectF r = placed(a, std::max(fm.horizontalAdvance(text), minWidth));
        if (!space.take(r)) continue;
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, text);
    }
}

double maxMarkerSize(const VectorLayer& l) {
    double m = 4;
    for (const Section& s : l.sections())
        m = std::max(m, double(s.marker.size));
    return m;
}

double maxLineWidth(const VectorLayer& l) {
    double m = 7; // the selection outline
    for (const Section& s : l.sections())
        m = std::max({m, double(s.line.width + 2 * s.line.outlineWidth), double(s.area.outlineWidth)});
    return m;
}

} // namespace

bool Renderer::inRange(const Section& s, double zoom, double scale) {
    return zoom >= s.minZoom && zoom <= s.maxZoom && scale >= s.minScale && scale <= s.maxScale;
}

QColor Renderer::rampColor(const RenderParams& r, double v) {
    if (r.zones <= 0 || !std::isfinite(v) || v < r.minValue || v > r.maxValue) return {};
    int k = 0;
    if (r.maxValue > r.minValue)
        k = std::clamp(int(std::floor((v - r.minValue) / (r.maxValue - r.minValue) * r.zones)), 0,
                       r.zones - 1);
    const double f = r.zones > 1 ? double(k) / (r.zones - 1) : 0.0;
    const QColor a = r.startColor.isValid() ? r.startColor : r.defaultColor;
    const QColor b = r.endColor.isValid() ? r.endColor : a;
    auto mix = [f](int x, int y) { return int(std::lround(x + (y - x) * f)); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

bool Renderer::drawsLabels(const VectorLayer& layer, const MapTransform& t) const {
    if (!mOptions.drawLabels) return false;
    const double scale = scaleOf(t.zoom(), mOptions.dpi);
    for (const Section& s : layer.sections())
        if (s.visible && s.label.visible && !s.label.field.isEmpty() && inRange(s, t.zoom(), scale))
            return true;
    return false;
}

void Renderer::render(QPainter& p, const MapModel& model, const MapTransform& t) const {
    for (int k = 0; k < model.count(); ++k) {
        const VectorLayer& l = *model.at(k);
        if (!l.isVisible()) continue;
        p.save();
        p.setOpacity(std::clamp(l.transparency(), 0, 100) / 100.0);
        renderLayer(p, l, t, Features);
        p.restore();
        if (mOptions.drawSelection && l.selectedCount() > 0) renderLayer(p, l, t, Selection);
    }
}

void Renderer::renderLayer(QPainter& p, const VectorLayer& layer, const MapTransform& t, unsigned passes,
                           const QRect& deviceClip) const {
    if (!t.isValid() || layer.liveCount() == 0) return;
    const QRect area = deviceClip.isEmpty() ? t.target().toAlignedRect() : deviceClip;
    const double margin = (maxMarkerSize(layer) + maxLineWidth(layer)) * mOptions.pixelSize + 2;
    const Extent view = t.toMap(QRectF(area).adjusted(-margin, -margin, margin, margin));
    if (!view.intersects(layer.extent())) return;

    p.save();
    if (!deviceClip.isEmpty()) p.setClipRect(deviceClip, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, mOptions.antialias);
    // pattern brushes anchored to the map, so that strips drawn apart join seamlessly
    const QPointF o = t.toDevice({0, 0});
    p.setBrushOrigin(QPointF(std::fmod(o.x(), 64.0), std::fmod(o.y(), 64.0)));

    // a band of at least an eighth of the target counts as the whole view for culling
    const QRect full = t.target().toAlignedRect();
    const bool band =
        std::int64_t(area.width()) * area.height() * 8 >= std::int64_t(full.width()) * full.height();
    const Candidates cands(layer, view,
                           band ? t.toMap(QRectF(full).adjusted(-margin, -margin, margin, margin)) : view);
    // in a band, lines are cut as for the whole view (the painter's clip
    // keeps them in the band), so that bands join into the same picture
    LayerPainter lp(p, layer, t, mOptions, area, band ? full : area);
    const double zoom = t.zoom(), scale = scaleOf(zoom, mOptions.dpi);

    if (passes & Features) {
        LabelSpace labels;
        std::vector<std::uint32_t> batch;
        std::vector<std::vector<std::uint32_t>> zones;
        for (int s = 0; s < int(layer.sections().size()); ++s) {
            const Section& sec = layer.sections()[std::size_t(s)];
            if (!sec.visible || !inRange(sec, zoom, scale)) continue;
            const std::vector<bool>* members = layer.sectionMembers(s);
            const std::vector<std::uint32_t>* list = layer.sectionMemberList(s);
            if (!members || !list) continue; // a query that does not parse draws nothing
            // the section's shapes in view: walk the smaller of the two sets
            batch.clear();
            if (cands.all()) {
                for (std::uint32_t i : *list)
                    if (!layer.isDeleted(i)) batch.push_back(i);
            } else if (cands.size() <= list->size()) {
                cands.forEach([&](std::uint32_t i) {
                    if ((*members)[i]) batch.push_back(i);
                });
            } else {
                const std::vector<bool>& in = cands.bitmap();
                for (std::uint32_t i : *list)
                    if (in[i]) batch.push_back(i);
            }
            if (batch.empty()) continue;

            Style st;
            st.linePen = makePen(sec.line.color, sec.line.pattern, sec.line.width, mOptions.pixelSize);
            st.lineOutlinePen = sec.line.outlineColor.isValid() && sec.line.outlineWidth > 0
                                    ? makePen(sec.line.outlineColor, sec.line.pattern,
                                              sec.line.width + 2 * sec.line.outlineWidth, mOptions.pixelSize)
                                    : QPen(Qt::NoPen);
            st.areaPen = sec.area.outlineWidth > 0 ? makePen(sec.area.outlineColor, sec.area.outlinePattern,
                                                             sec.area.outlineWidth, mOptions.pixelSize)
                                                   : QPen(Qt::NoPen);
            st.areaBrush = sec.area.color.isValid() ? QBrush(sec.area.color, brushStyle(sec.area.pattern))
                                                    : QBrush(Qt::NoBrush);
            st.marker = sec.marker;

            const int rampField = sec.render.active() ? layer.findField(sec.render.expression) : -1;
            if (rampField < 0) {
                lp.drawBatch(batch, st);
            } else {
                // zone 0 holds the shapes outside the ramp (default colour)
                zones.assign(std::size_t(sec.render.zones) + 1, {});
                const double span = sec.render.maxValue - sec.render.minValue;
                for (std::uint32_t i : batch) {
                    const Value v = layer.value(i, rampField);
                    const double x = v.isNull() ? std::nan("") : v.toDouble();
                    int z = 0;
                    if (std::isfinite(x) && x >= sec.render.minValue && x <= sec.render.maxValue)
                        z = 1 + (span > 0 ? std::clamp(int(std::floor((x - sec.render.minValue) / span *
                                                                      sec.render.zones)),
                                                       0, sec.render.zones - 1)
                                          : 0);
                    zones[std::size_t(z)].push_back(i);
                }
                for (std::size_t z = 0; z < zones.size(); ++z) {
                    if (zones[z].empty()) continue;
                    QColor c = z == 0 ? sec.render.defaultColor
                                      : rampColor(sec.render,
                                                  sec.render.minValue + (double(z) - 0.5) / sec.render.zones *
                                                                            (span > 0 ? span : 0));
                    Style zs = st;
                    if (zs.linePen.style() != Qt::NoPen) zs.linePen.setColor(c);
                    if (zs.areaBrush.style() != Qt::NoBrush) zs.areaBrush.setColor(c);
                    zs.marker.color = c;
                    lp.drawBatch(zones[z], zs);
                }
            }
            if (mOptions.drawLabels && sec.label.visible && !sec.label.field.isEmpty())
                drawLabels(p, layer, sec, batch, t, mOptions, labels);
        }
    }

    if ((passes & Selection) && mOptions.drawSelection && layer.selectedCount() > 0) {
        std::vector<std::uint32_t> sel;
        cands.forEach([&](std::uint32_t i) {
            if (layer.isSelected(i)) sel.push_back(i);
        });
        p.setOpacity(1.0);
        p.setRenderHint(QPainter::Antialiasing, false);
        const double ms = layer.sections().empty() ? 4.0 : layer.sections().front().marker.size;
        if (!sel.empty()) lp.drawSelection(sel, std::max(ms, 4.0));
    }
    p.restore();
}

void Renderer::drawHighlight(QPainter& p, const VectorLayer& layer, std::uint32_t index,
                             const MapTransform& t) const {
    if (!t.isValid() || index >= layer.shapeCount()) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    LayerPainter lp(p, layer, t, mOptions, t.target().toAlignedRect(), t.target().toAlignedRect());
    const double ms = layer.sections().empty() ? 4.0 : layer.sections().front().marker.size;
    lp.drawSelection({index}, std::max(ms, 4.0));
    p.restore();
}

void Renderer::drawSymbol(QPainter& p, const QRect& r, const Section& s, ShapeType type) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const bool area = type == ShapeType::Polygon || type == ShapeType::Unknown;
    const bool line = type == ShapeType::Line || type == ShapeType::Unknown;
    const bool marker =
        type == ShapeType::Point || type == ShapeType::MultiPoint || type == ShapeType::Unknown;
    const QColor rampStart =
        s.render.active() && s.render.startColor.isValid() ? s.render.startColor : QColor();
    if (area) {
        QColor fill = rampStart.isValid() ? rampStart : s.area.color;
        p.setBrush(fill.isValid() ? QBrush(fill, brushStyle(s.area.pattern)) : QBrush(Qt::NoBrush));
        p.setPen(s.area.outlineWidth > 0 ? makePen(s.area.outlineColor, s.area.outlinePattern,
                                                   std::min(s.area.outlineWidth, 3), 1)
                                         : QPen(Qt::NoPen));
        p.drawRect(QRectF(r).adjusted(1.5, 1.5, -1.5, -1.5));
    }
    if (line) {
        const QColor c = rampStart.isValid() ? rampStart : s.line.color;
        if (s.line.outlineColor.isValid() && s.line.outlineWidth > 0) {
            p.setPen(makePen(s.line.outlineColor, s.line.pattern,
                             std::min(s.line.width + 2 * s.line.outlineWidth, 8), 1));
            p.drawLine(QPointF(r.left() + 2, r.center().y()), QPointF(r.right() - 2, r.center().y()));
        }
        p.setPen(makePen(c, s.line.pattern, std::min(s.line.width, 6), 1));
        p.drawLine(QPointF(r.left() + 2, r.center().y() + 0.5), QPointF(r.right() - 2, r.center().y() + 0.5));
    }
    if (marker && s.marker.size > 0) {
        const double size = std::min<double>(s.marker.size, r.height() - 2);
        const QColor fill = rampStart.isValid() ? rampStart : s.marker.color;
        drawMarkerAt(p, markerPath(s.marker.style, size), s.marker.style, fill, s.marker.outlineColor,
                     QPointF(r.center()) + QPointF(0.5, 0.5));
    }
    p.restore();
}

} // namespace gis
