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
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <numeric>
#include <span>
#include <thread>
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

// Where area patterns are anchored: to the map, so that strips drawn apart
// join seamlessly. (Painters drawing parts of one picture are given this
// rather than another painter's brushOrigin(), which is rounded to a pixel.)
QPointF patternOrigin(const MapTransform& t) {
    const QPointF o = t.toDevice({0, 0});
    return QPointF(std::fmod(o.x(), 64.0), std::fmod(o.y(), 64.0));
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
    QSize size;    // of the image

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
        out->size = img->size();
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
    // The plain scan runs on up to `threads` threads.
    // With `lazy`, a plain scan is left to the caller (see scanning()).
    Candidates(const VectorLayer& l, const Extent& view, const Extent& whole, int threads = 1,
               bool lazy = false)
        : mLayer(l), mView(view) {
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
                if (lazy) {
                    mScanning = true;
                    return;
                }
                const std::uint32_t chunk = 1u << 18, chunks = (n + chunk - 1) / chunk;
                std::vector<std::vector<std::uint32_t>> hits(chunks);
                parallelFor(chunks, threads, [&](std::size_t c) {
                    std::vector<std::uint32_t> h;
                    for (std::uint32_t i = std::uint32_t(c) * chunk, e = std::min(n, i + chunk); i < e; ++i)
                        if (!l.isDeleted(i) && l.shapeExtent(i).intersects(view)) h.push_back(i);
                    hits[c] = std::move(h);
                });
                for (const std::vector<std::uint32_t>& h : hits)
                    mHits.insert(mHits.end(), h.begin(), h.end());
                return;
            }
        }
        mHits = l.search(view);
    }
    bool all() const { return mAll; }
    // The candidates are the live shapes whose extent meets view() (lazy only).
    bool scanning() const { return mScanning; }
    const Extent& view() const { return mView; }
    const std::vector<std::uint32_t>& hits() const { return mHits; } // when not all()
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
    Extent mView;
    bool mAll = false, mScanning = false;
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

// The same style with pens and brushes of its own. Copies of a QPen share
// its data, and a dashed pen works out its dashes into that data the first
// time it is drawn with (a write behind a const call): threads drawing with
// copies of one pen race there, corrupting the heap. So each thread that
// draws a style made elsewhere draws with its own.
Style ownStyle(const Style& st) {
    auto pen = [](const QPen& p) {
        if (p.style() == Qt::NoPen) return QPen(Qt::NoPen);
        QPen own(QBrush(p.color(), p.brush().style()), p.widthF(), p.style(), p.capStyle(), p.joinStyle());
        own.setCosmetic(p.isCosmetic());
        own.setMiterLimit(p.miterLimit());
        return own;
    };
    Style own = st;
    own.linePen = pen(st.linePen);
    own.lineOutlinePen = pen(st.lineOutlinePen);
    own.areaPen = pen(st.areaPen);
    own.areaBrush = st.areaBrush.style() == Qt::NoBrush ? QBrush(Qt::NoBrush)
                                                        : QBrush(st.areaBrush.color(), st.areaBrush.style());
    return own;
}

// What drawing the lines of a batch with one pen hands QPainter, worked out
// ahead: a one-vertex part as its point and the visible runs of the others
// (see visibleRuns), in order. Sub-pixel lines are not kept: drawing finds
// them again from the shapes (cheaper than reading them back, and a season's
// segments are almost all sub-pixel at full extent).
struct LineSpan {
    enum Kind : std::uint32_t { Dot, Run };
    std::uint32_t owner; // the shape's position among the batch's shapes
    std::uint32_t first; // in LinePieces::points
    std::uint32_t count : 31;
    std::uint32_t kind : 1;
    float top, bottom; // the device rows it covers, the pen aside (rounded outwards)
};
struct LinePieces {
    std::uint32_t begin = 0, end = 0; // the batch's shapes it stands for
    std::vector<LineSpan> spans;
    std::vector<QPointF> points;
};

// A device row bound as a float no tighter than the double (band culling
// may then draw a piece more, never one less).
inline float rowBelow(double v) {
    float f = float(v);
    if (double(f) > v) f = std::nextafter(f, -std::numeric_limits<float>::infinity());
    return f;
}
inline float rowAbove(double v) {
    float f = float(v);
    if (double(f) < v) f = std::nextafter(f, std::numeric_limits<float>::infinity());
    return f;
}

// A batch of a layer's features worked out before it is drawn in bands, or
// the labels of a section.
struct PlannedBatch {
    Style st;
    bool anyLine = false, anyPoint = false, anyPolygon = false;
    std::vector<std::uint32_t> shapes; // the batch, ascending
    // per band, the batch's areas and points that reach its rows (unused for one band)
    std::vector<std::vector<std::uint32_t>> bands;
    std::vector<LinePieces> outline, line;      // per chunk of the batch, in order
    std::shared_ptr<const SpritePixels> sprite; // the marker's, made ahead for its bands
    int labelSection = -1;                      // >= 0: the labels of that section (anchored as drawn)
    std::uint32_t leading = 0;                  // labels: the live shapes of 0 .. leading - 1, not listed
    std::size_t labelCount() const { return leading ? leading : shapes.size(); }
    std::uint32_t labelShape(std::size_t k) const { return leading ? std::uint32_t(k) : shapes[k]; }
};

// The lines among `shapes` (the batch's from position `begin`) as
// drawLines(shapes, pen) would hand them to QPainter when lines are cut to
// `lineArea`, sub-pixel lines aside.
void lineSpans(const VectorLayer& l, const MapTransform& t, const QRect& lineArea, double penWidth,
               std::span<const std::uint32_t> shapes, std::uint32_t begin, LinePieces& out) {
    const double m = penWidth + 2;
    const QRectF clip = QRectF(lineArea).adjusted(-m, -m, m, m);
    QPolygonF buf;
    out.begin = begin;
    out.end = begin + std::uint32_t(shapes.size());
    std::uint32_t owner = begin;
    auto add = [&](LineSpan::Kind kind, const QPointF* pts, qsizetype n) {
        double top = pts[0].y(), bottom = pts[0].y();
        for (qsizetype k = 0; k < n; ++k) {
            top = std::min(top, pts[k].y());
            bottom = std::max(bottom, pts[k].y());
            out.points.push_back(pts[k]);
        }
        LineSpan sp{owner,
                    std::uint32_t(out.points.size() - std::size_t(n)),
                    std::uint32_t(n),
                    kind,
                    rowBelow(top),
                    rowAbove(bottom)};
        if (!std::isfinite(top) || !std::isfinite(bottom)) { // drawn in every band, as before
            sp.top = -std::numeric_limits<float>::infinity();
            sp.bottom = std::numeric_limits<float>::infinity();
        }
        out.spans.push_back(sp);
    };
    for (std::size_t k0 = 0; k0 < shapes.size(); ++k0, ++owner) {
        const std::uint32_t i = shapes[k0];
        if (l.type(i) != ShapeType::Line) continue;
        const Extent& e = l.shapeExtent(i);
        if (e.width() * t.zoom() < 1.0 && e.height() * t.zoom() < 1.0) continue;
        for (int k = 0, n = l.partCount(i); k < n; ++k) {
            const auto part = l.part(i, k);
            if (part.size() == 1) {
                const QPointF d = t.toDevice(part[0]);
                add(LineSpan::Dot, &d, 1);
                continue;
            }
            visibleRuns(part, t, clip, buf,
                        [&](const QPolygonF& run) { add(LineSpan::Run, run.constData(), run.size()); });
        }
    }
}

class LayerPainter {
public:
    LayerPainter(QPainter& p, const VectorLayer& l, const MapTransform& t, const RenderOptions& o,
                 const QRect& pixelArea, const QRect& lineArea)
        : mP(p), mL(l), mT(t), mO(o), mArea(pixelArea), mLineArea(lineArea) {
        mRaster = p.paintEngine() && p.paintEngine()->type() == QPaintEngine::Raster &&
                  p.transform().type() <= QTransform::TxTranslate;
        // sub-pixel shapes set their pixel in the image (a QPainter call each
        // costs more than the rest of such a shape's drawing)
        mTinyDirect = o.rasterShortcuts && !o.antialias && PixelTarget::make(p, &mTarget);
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

    // drawBatch of a planned batch in one band: its areas and points that
    // reach the band's rows, its lines from their worked-out pieces
    // (`top`..`bottom`: the rows whose pieces can show in the band).
    // drawPlanned with the batch's areas and lines shared out to `threads`
    // threads when that gives the same pixels: all of them in one opaque
    // colour without antialiasing, each pixel is that colour or untouched
    // whatever the order, so each thread draws its share into an image of its
    // own, and the shares' pixels are set in this one. Markers follow as usual.
    // `st`: the batch's style with pens of this thread's own (see ownStyle).
    void drawPlannedShared(const PlannedBatch& b, const Style& st, const std::vector<std::uint32_t>& shapes,
                           double top, double bottom, int threads) {
        const bool areas =
            b.anyPolygon && (st.areaBrush.style() != Qt::NoBrush || st.areaPen.style() != Qt::NoPen);
        QColor colour;
        bool one = !mO.antialias && mTinyDirect && threads > 1;
        auto uses = [&](const QColor& c) {
            if (!colour.isValid()) colour = c;
            one = one && c.alpha() == 255 && c == colour;
        };
        if (areas) {
            if (st.areaBrush.style() != Qt::NoBrush) uses(st.areaBrush.color());
            if (st.areaPen.style() != Qt::NoPen) uses(st.areaPen.color());
        }
        if (b.anyLine) {
            if (st.lineOutlinePen.style() != Qt::NoPen) uses(st.lineOutlinePen.color());
            if (st.linePen.style() != Qt::NoPen) uses(st.linePen.color());
        }
        if (!one || !colour.isValid() || (!areas && !b.anyLine))
            return drawPlanned(b, st, shapes, top, bottom);

        const QTransform tr = mP.transform();
        const QPointF origin = patternOrigin(mT);
        const bool clipped = mP.hasClipping();
        const QRegion clip = clipped ? mP.clipRegion() : QRegion();
        std::vector<QImage> shares(std::size_t(threads - 1));
        auto share = [&](int k, QPainter& sp, const Style& st) {
            LayerPainter lp(sp, mL, mT, mO, mArea, mLineArea);
            if (areas) {
                sp.setPen(st.areaPen);
                sp.setBrush(st.areaBrush);
                // every threads-th shape: large shapes often come together
                for (std::size_t j = std::size_t(k); j < shapes.size(); j += std::size_t(threads))
                    if (mL.type(shapes[j]) == ShapeType::Polygon) lp.drawPolygon(shapes[j], st);
            }
            if (b.anyLine)
                for (const auto* pen : {&st.lineOutlinePen, &st.linePen}) {
                    if (pen->style() == Qt::NoPen) continue;
                    const std::vector<LinePieces>& chunks = pen == &st.linePen ? b.line : b.outline;
                    lp.drawPieces(chunks, b.shapes, *pen, top, bottom, std::size_t(k), std::size_t(threads));
                }
        };
        {
            std::vector<std::jthread> team;
            for (int k = 1; k < threads; ++k)
                team.emplace_back([&, k] {
                    QImage& img = shares[std::size_t(k - 1)];
                    img = QImage(mTarget.size, QImage::Format_ARGB32_Premultiplied);
                    img.fill(Qt::transparent);
                    QPainter sp(&img);
                    sp.setTransform(tr);
                    if (clipped) sp.setClipRegion(clip); // lines are cut as in the band itself
                    sp.setBrushOrigin(origin);
                    sp.setRenderHint(QPainter::Antialiasing, false);
                    share(k, sp, ownStyle(st));
                });
            share(0, mP, st);
        }
        const QRect& r = mTarget.rect;
        for (const QImage& img : shares)
            for (int y = r.top(); y < r.top() + r.height(); ++y) {
                const auto* from =
                    reinterpret_cast<const quint32*>(img.constScanLine(y + mTarget.offset.y()));
                quint32* to = mTarget.pixel(r.left(), y);
                for (int x = 0; x < r.width(); ++x)
                    to[x] = over(from[x + r.left() + mTarget.offset.x()], to[x]);
            }
        if (b.anyPoint && st.marker.size > 0) drawMarkers(shapes, st.marker, b.sprite.get());
    }

    void drawPlanned(const PlannedBatch& b, const Style& st, const std::vector<std::uint32_t>& shapes,
                     double top, double bottom) {
        if (st.areaBrush.style() != Qt::NoBrush || st.areaPen.style() != Qt::NoPen) {
            mP.setPen(st.areaPen);
            mP.setBrush(st.areaBrush);
            for (std::uint32_t i : shapes)
                if (mL.type(i) == ShapeType::Polygon) drawPolygon(i, st);
            shapePen(st.areaPen);
        }
        if (b.anyLine) {
            if (st.lineOutlinePen.style() != Qt::NoPen)
                drawPieces(b.outline, b.shapes, st.lineOutlinePen, top, bottom);
            if (st.linePen.style() != Qt::NoPen) drawPieces(b.line, b.shapes, st.linePen, top, bottom);
        }
        if (b.anyPoint && st.marker.size > 0) drawMarkers(shapes, st.marker, b.sprite.get());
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
        if (c.isValid()) tinyAt(mT.toDevice(e.center()), c);
        return true;
    }
    void tinyAt(QPointF d, const QColor& c) {
        if (mTinyDirect) {
            // the pixel QPainter fills for an aliased point at floor + 0.5 (it rounds half up)
            const double fx = std::floor(d.x()) + 1, fy = std::floor(d.y()) + 1;
            const QRect& r = mTarget.rect;
            if (!(fx >= r.left() && fx < r.left() + r.width() && fy >= r.top() && fy < r.top() + r.height()))
                return;
            if (c != mTinyColor || !mTinyArgbSet) {
                mTinyColor = c;
                mTinyArgb = qPremultiply(c.rgba());
                mTinyArgbSet = true;
            }
            quint32* px = mTarget.pixel(int(fx), int(fy));
            *px = over(mTinyArgb, *px);
            return;
        }
        if (!mTinyPen || mTinyColor != c) {
            mP.setPen(QPen(c, 0));
            mTinyPen = true;
            mTinyColor = c;
        }
        mP.drawPoint(QPointF(std::floor(d.x()) + 0.5, std::floor(d.y()) + 0.5));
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

    // What drawLines(shapes, pen) draws, from the pieces lineSpans gave
    // (`shapes`: the batch's, which the pieces stand for: its sub-pixel lines
    // are found again here, in their place among the pieces).
    // (`part` of `parts`: only every parts-th chunk from the part-th, for drawPlannedShared)
    void drawPieces(const std::vector<LinePieces>& chunks, const std::vector<std::uint32_t>& shapes,
                    const QPen& pen, double top, double bottom, std::size_t part = 0, std::size_t parts = 1) {
        mP.setPen(pen);
        mP.setBrush(Qt::NoBrush);
        const bool split = mO.antialias;
        const double zoom = mT.zoom();
        for (std::size_t ci = part; ci < chunks.size(); ci += parts) {
            const LinePieces& c = chunks[ci];
            const LineSpan* sp = c.spans.data();
            const LineSpan* const spEnd = sp + c.spans.size();
            for (std::uint32_t pos = c.begin; pos < c.end; ++pos) {
                const std::uint32_t i = shapes[pos];
                if (mL.type(i) != ShapeType::Line) continue;
                const Extent& e = mL.shapeExtent(i);
                if (e.width() * zoom < 1.0 && e.height() * zoom < 1.0) {
                    const QPointF d = mT.toDevice(e.center());
                    // (a row that is not finite was drawn in every band)
                    if (std::isfinite(d.y()) && (d.y() < top || d.y() > bottom)) continue;
                    tinyAt(d, pen.color());
                    continue;
                }
                for (; sp != spEnd && sp->owner == pos; ++sp) {
                    if (sp->bottom < top || sp->top > bottom) continue;
                    const QPointF* pts = c.points.data() + sp->first;
                    shapePen(pen);
                    if (sp->kind == LineSpan::Dot) {
                        mP.drawPoint(pts[0]);
                    } else if (!split || sp->count <= 64) {
                        mP.drawPolyline(pts, int(sp->count));
                    } else {
                        for (std::uint32_t b = 0; b + 1 < sp->count; b += 63)
                            mP.drawPolyline(pts + b, int(std::min<std::uint32_t>(64, sp->count - b)));
                    }
                }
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

    // `sprite`: the marker's pixels made ahead, if any (the same as made here).
    void drawMarkers(const std::vector<std::uint32_t>& shapes, const MarkerParams& m,
                     const SpritePixels* sprite = nullptr) {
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
            if (direct && sprite) {
                forEachFreePixel(shapes, [&](const QPointF&, QPoint px) { sprite->blit(target, px); });
                return;
            }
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
    bool mTinyDirect = false;
    PixelTarget mTarget;
    quint32 mTinyArgb = 0;
    bool mTinyArgbSet = false;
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

// Labels that would overlap one already placed are left out. Placed labels
// are listed by the cells of a grid over the target (cells beyond it taken
// as the grid's border cells: that only makes those cells' lists longer).
class LabelSpace {
public:
    explicit LabelSpace(const QRectF& target)
        : mX0(int(std::floor(target.left() / kCell)) - 8), mY0(int(std::floor(target.top() / kCell)) - 4),
          mNx(int(std::ceil(target.width() / kCell)) + 17), mNy(int(std::ceil(target.height() / kCell)) + 9),
          mCells(std::size_t(mNx) * std::size_t(mNy)) {}
    // A label already placed that r meets (its number), or -1.
    int blocker(const QRectF& r) const {
        int x0, x1, y0, y1;
        cells(r, x0, x1, y0, y1);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                for (const int o : mCells[std::size_t(y) * std::size_t(mNx) + std::size_t(x)])
                    if (mPlaced[std::size_t(o)].intersects(r)) return o;
        return -1;
    }
    const QRectF& placed(int k) const { return mPlaced[std::size_t(k)]; }
    // Places r unless it meets a placed label: -1, or the label it meets.
    int take(const QRectF& r) {
        if (const int b = blocker(r); b >= 0) return b;
        int x0, x1, y0, y1;
        cells(r, x0, x1, y0, y1);
        const int k = int(mPlaced.size());
        mPlaced.push_back(r);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                mCells[std::size_t(y) * std::size_t(mNx) + std::size_t(x)].push_back(k);
        return -1;
    }

private:
    static constexpr double kCell = 64;
    int cell(double v, int origin, int n) const {
        const double c = std::floor(v / kCell) - origin;
        if (!(c > 0)) return 0; // NaN too
        return c >= n - 1 ? n - 1 : int(c);
    }
    void cells(const QRectF& r, int& x0, int& x1, int& y0, int& y1) const {
        x0 = cell(r.left(), mX0, mNx), x1 = cell(r.right(), mX0, mNx);
        y0 = cell(r.top(), mY0, mNy), y1 = cell(r.bottom(), mY0, mNy);
    }
    int mX0, mY0, mNx, mNy;
    std::vector<QRectF> mPlaced;
    std::vector<std::vector<int>> mCells;
};

// The device anchors of the labels of `shapes` that can show in the target.
// (the shapes at(begin), ..., at(end - 1))
template <class At>
void labelAnchors(const VectorLayer& l, std::size_t begin, std::size_t end, At at, const MapTransform& t,
                  std::vector<std::pair<std::uint32_t, QPointF>>& out) {
    const QRectF reach = t.target().adjusted(-200, -50, 200, 50);
    for (std::size_t k = begin; k < end; ++k) {
        const std::uint32_t i = at(k);
        if (l.isDeleted(i)) continue; // (listed shapes never are)
        const QPointF a = t.toDevice(labelAnchor(l, i));
        if (reach.contains(a)) out.emplace_back(i, a);
    }
}

// A label placed and still to be drawn (see drawLabels).
struct PlacedLabel {
    QRectF box;
    QString text;
};

// The anchors of the labels of the shapes at(0), ..., at(n - 1) (see
// labelAnchors) a slice at a time: f(list) for each list in order. (Kept for
// no longer than two slices: a season's segments would need a hundred
// megabytes of them.) With `threads` > 1, one slice is worked out on that
// many threads, or, when there are more, a helper works out the next slice
// while f takes this one (no wait for a team at every slice).
template <class At, class F>
void forEachAnchorSlice(const VectorLayer& l, std::size_t n, At at, const MapTransform& t, int threads,
                        F&& f) {
    using Anchors = std::vector<std::pair<std::uint32_t, QPointF>>;
    constexpr std::size_t kSlice = std::size_t(1) << 18, kPart = std::size_t(1) << 14;
    if (threads <= 1) {
        Anchors anchors;
        for (std::size_t k = 0; k < n; k += kSlice) {
            anchors.clear();
            labelAnchors(l, k, std::min(n, k + kSlice), at, t, anchors);
            f(std::as_const(anchors));
        }
        return;
    }
    if (n <= kSlice) {
        const std::size_t count = (n + kPart - 1) / kPart;
        std::vector<Anchors> parts(count);
        parallelFor(count, threads, [&](std::size_t c) {
            labelAnchors(l, c * kPart, std::min(n, (c + 1) * kPart), at, t, parts[c]);
        });
        for (const Anchors& part : parts)
            f(part);
        return;
    }
    // slices of kSlice after a short first one, so that f starts soon
    auto sliceBegin = [&](std::size_t s) { return s == 0 ? 0 : std::min(n, kPart + (s - 1) * kSlice); };
    const std::size_t slices = 1 + (n - kPart + kSlice - 1) / kSlice;
    Anchors buffers[2];
    std::mutex m;
    std::condition_variable cv;
    std::size_t made = 0, taken = 0;
    std::jthread helper([&] {
        for (std::size_t s = 0; s < slices; ++s) {
            {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return s < taken + 2; }); // its buffer was taken two slices ago
            }
            Anchors& out = buffers[s % 2];
            out.clear();
            labelAnchors(l, sliceBegin(s), sliceBegin(s + 1), at, t, out);
            {
                std::lock_guard lock(m);
                ++made;
            }
            cv.notify_all();
        }
    });
    for (std::size_t s = 0; s < slices; ++s) {
        {
            std::unique_lock lock(m);
            cv.wait(lock, [&] { return s < made; });
        }
        f(std::as_const(buffers[s % 2]));
        {
            std::lock_guard lock(m);
            ++taken;
        }
        cv.notify_all();
    }
}

// Places the labels whose anchors `slices` hands out (slices(f) calls f with
// each list of anchors, in order) and draws them; with `later`, the labels
// are only listed there, to be drawn in that order with the painter's font
// and pen as this call leaves them (their places do not depend on the pixels
// under them).
template <class Slices>
void drawLabels(QPainter& p, const VectorLayer& l, const Section& s, Slices&& slices, const MapTransform& t,
                const RenderOptions& o, LabelSpace& space, std::vector<PlacedLabel>* later = nullptr) {
    const int f = l.findField(s.label.field);
    if (f < 0) return;
    QFont font = p.font();
    font.setPointSizeF(std::max(1, s.label.fontSize));
    p.setFont(font);
    p.setPen(s.label.color.isValid() ? s.label.color : QColor(Qt::black));
    const QFontMetricsF fm(font, p.device());
    const double gap = 3 * o.pixelSize;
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
    // the text and width of each value once: a dense layer repeats its values,
    // and measuring a text costs more than all the rest of a label
    struct Measured {
        QString text;
        double width = 0;
    };
    QHash<quint64, Measured> numbers;
    QHash<QString, Measured> texts;
    const Field& field = l.field(f);
    auto measure = [&](const Value& v) -> const Measured* {
        const Value::Storage& st = v.storage();
        quint64 key = 0;
        bool numeric = false;
        if (const double* d = std::get_if<double>(&st)) {
            std::memcpy(&key, d, sizeof key);
            key = (key << 1) | 1; // the lowest bit tells doubles from integers
            numeric = true;
        } else if (const std::int64_t* n = std::get_if<std::int64_t>(&st)) {
            // integers that keep their value after the shift (all but the extremes)
            key = quint64(*n) << 1;
            numeric = (quint64(*n) >> 62) == 0 || (quint64(*n) >> 62) == 3;
        }
        if (numeric) {
            auto it = numbers.find(key);
            if (it == numbers.end()) {
                Measured m{toText(v, field), 0};
                if (!m.text.isEmpty()) m.width = fm.horizontalAdvance(m.text);
                it = numbers.insert(key, m);
            }
            return &*it;
        }
        QString text = toText(v, field);
        auto it = texts.find(text);
        if (it == texts.end()) {
            Measured m{text, text.isEmpty() ? 0.0 : fm.horizontalAdvance(text)};
            it = texts.insert(text, m);
        }
        return &*it;
    };
    // per pixel of the anchors' reach, the label that last blocked one there,
    // tried first (labels are only added, so it often blocks the next too)
    const QRect reach = t.target().toAlignedRect().adjusted(-201, -51, 201, 51);
    const std::size_t reachPixels = std::size_t(reach.width()) * std::size_t(reach.height());
    const bool memos = reachPixels <= (std::size_t(1) << 24); // not for a print's page
    std::vector<std::int32_t> lastBlocker;                    // made with the first anchors
    slices([&](const std::vector<std::pair<std::uint32_t, QPointF>>& anchors) {
        if (memos && lastBlocker.empty() && !anchors.empty()) lastBlocker.assign(reachPixels, -1);
        for (const auto& [i, a] : anchors) {
            // the label's box holds its box at the least width: when that one
            // meets a placed label, so does the label (most of a dense layer's
            // labels end here, before their text is made and measured)
            const QRectF least = placed(a, minWidth);
            const long long px = floorInt(a.x()) - reach.left(), py = floorInt(a.y()) - reach.top();
            std::int32_t* memo =
                memos && px >= 0 && py >= 0 && px < reach.width() && py < reach.height()
                    ? &lastBlocker[std::size_t(py) * std::size_t(reach.width()) + std::size_t(px)]
                    : nullptr;
            if (memo && *memo >= 0 && space.placed(*memo).intersects(least)) continue;
            if (const int b = space.blocker(least); b >= 0) {
                if (memo) *memo = b;
                continue;
            }
            const Measured* m = measure(l.value(i, f));
            if (m->text.isEmpty()) continue;
            const QRectF r = placed(a, std::max(m->width, minWidth));
            if (memo && *memo >= 0 && space.placed(*memo).intersects(r)) continue;
            if (const int b = space.take(r); b >= 0) {
                if (memo) *memo = b;
                continue;
            }
            if (later)
                later->push_back({r, m->text});
            else
                p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, m->text);
        }
    });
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

// The items of `in` (or with `in` null, 0 .. n - 1) that pass `keep`, in
// order, found on up to `threads` threads.
template <class Keep>
void filterInOrder(const std::uint32_t* in, std::size_t n, int threads, std::vector<std::uint32_t>& out,
                   Keep keep) {
    constexpr std::size_t kChunk = 1 << 18;
    auto pass = [&](std::size_t from, std::size_t to, std::vector<std::uint32_t>& into) {
        if (in) {
            for (std::size_t k = from; k < to; ++k)
                if (keep(in[k])) into.push_back(in[k]);
        } else {
            for (std::size_t k = from; k < to; ++k)
                if (keep(std::uint32_t(k))) into.push_back(std::uint32_t(k));
        }
    };
    if (threads <= 1 || n <= kChunk) {
        pass(0, n, out);
        return;
    }
    const std::size_t chunks = (n + kChunk - 1) / kChunk;
    std::vector<std::vector<std::uint32_t>> parts(chunks);
    parallelFor(chunks, threads, [&](std::size_t c) {
        std::vector<std::uint32_t> part; // filled here, not in the shared array (false sharing)
        part.reserve(std::min(kChunk, n - c * kChunk));
        pass(c * kChunk, std::min(n, (c + 1) * kChunk), part);
        parts[c] = std::move(part);
    });
    std::size_t total = out.size();
    for (const std::vector<std::uint32_t>& p : parts)
        total += p.size();
    out.reserve(total);
    for (const std::vector<std::uint32_t>& p : parts)
        out.insert(out.end(), p.begin(), p.end());
}

// The batches a layer's features are drawn in, in order: per visible section
// in range its shapes in view (per zone of a ramp), then its labels.
// The ramp's zones are found on `threads` threads.
std::vector<PlannedBatch> collectBatches(const VectorLayer& layer, const Candidates& cands, double zoom,
                                         double scale, const RenderOptions& o, int threads) {
    std::vector<PlannedBatch> out;
    for (int s = 0; s < int(layer.sections().size()); ++s) {
        const Section& sec = layer.sections()[std::size_t(s)];
        if (!sec.visible || !Renderer::inRange(sec, zoom, scale)) continue;
        // (a section of every shape goes without its list, as long as the layer)
        const VectorLayer::SectionMembership ms = layer.sectionMembership(s);
        const std::vector<bool>* members = ms.members;
        if (!members) continue; // a query that does not parse draws nothing
        const bool every = ms.all;
        const std::vector<std::uint32_t>* list = ms.list;
        const std::size_t listed = every ? layer.shapeCount() : list->size();
        const std::uint32_t* listData = every ? nullptr : list->data(); // null: 0 .. n - 1
        // the section's shapes in view: walk the smaller of the two sets
        std::vector<std::uint32_t> batch;
        if (cands.scanning()) {
            const Extent& v = cands.view();
            filterInOrder(listData, listed, threads, batch, [&](std::uint32_t i) {
                return !layer.isDeleted(i) && layer.shapeExtent(i).intersects(v);
            });
        } else if (cands.all() && layer.liveCount() == layer.shapeCount()) {
            if (every) {
                batch.resize(listed);
                std::iota(batch.begin(), batch.end(), std::uint32_t(0));
            } else {
                batch = *list;
            }
        } else if (cands.all()) {
            filterInOrder(listData, listed, threads, batch,
                          [&](std::uint32_t i) { return !layer.isDeleted(i); });
        } else if (cands.size() <= listed) {
            filterInOrder(cands.hits().data(), cands.size(), threads, batch,
                          [&](std::uint32_t i) { return bool((*members)[i]); });
        } else {
            const std::vector<bool>& in = cands.bitmap();
            filterInOrder(listData, listed, threads, batch, [&](std::uint32_t i) { return bool(in[i]); });
        }
        if (batch.empty()) continue;

        Style st;
        st.linePen = makePen(sec.line.color, sec.line.pattern, sec.line.width, o.pixelSize);
        st.lineOutlinePen = sec.line.outlineColor.isValid() && sec.line.outlineWidth > 0
                                ? makePen(sec.line.outlineColor, sec.line.pattern,
                                          sec.line.width + 2 * sec.line.outlineWidth, o.pixelSize)
                                : QPen(Qt::NoPen);
        st.areaPen = sec.area.outlineWidth > 0 ? makePen(sec.area.outlineColor, sec.area.outlinePattern,
                                                         sec.area.outlineWidth, o.pixelSize)
                                               : QPen(Qt::NoPen);
        st.areaBrush = sec.area.color.isValid() ? QBrush(sec.area.color, brushStyle(sec.area.pattern))
                                                : QBrush(Qt::NoBrush);
        st.marker = sec.marker;

        const int rampField = sec.render.active() ? layer.findField(sec.render.expression) : -1;
        const bool labels = o.drawLabels && sec.label.visible && !sec.label.field.isEmpty();
        // a section with nothing to draw (the first one under a colouring) is skipped
        if (!labels && st.areaBrush.style() == Qt::NoBrush && st.areaPen.style() == Qt::NoPen &&
            st.linePen.style() == Qt::NoPen && st.lineOutlinePen.style() == Qt::NoPen && st.marker.size <= 0)
            continue;
        // labels of every live shape in order need no list of their own
        const bool leading = labels && every && cands.all();
        if (rampField < 0) {
            PlannedBatch b;
            b.st = st;
            b.shapes = labels && !leading ? batch : std::move(batch);
            out.push_back(std::move(b));
        } else {
            // zone 0 holds the shapes outside the ramp (default colour)
            const double span = sec.render.maxValue - sec.render.minValue;
            const std::size_t nz = std::size_t(std::max(sec.render.zones, 0)) + 1;
            std::vector<std::vector<std::uint32_t>> zones(nz);
            auto split = [&](auto zoneOf) { // (a vector of the narrowest type that holds a zone)
                using Z = typename decltype(zoneOf)::value_type;
                zoneOf.resize(batch.size());
                const std::size_t chunk = 65536, chunks = (batch.size() + chunk - 1) / chunk;
                parallelFor(chunks, threads, [&](std::size_t c) {
                    for (std::size_t k = c * chunk, e = std::min(batch.size(), k + chunk); k < e; ++k) {
                        const Value v = layer.value(batch[k], rampField);
                        const double x = v.isNull() ? std::nan("") : v.toDouble();
                        int z = 0;
                        if (std::isfinite(x) && x >= sec.render.minValue && x <= sec.render.maxValue)
                            z = 1 + (span > 0 ? std::clamp(int(std::floor((x - sec.render.minValue) / span *
                                                                          sec.render.zones)),
                                                           0, sec.render.zones - 1)
                                              : 0);
                        zoneOf[k] = Z(z);
                    }
                });
                std::vector<std::size_t> sizes(nz, 0);
                for (const Z z : zoneOf)
                    ++sizes[z];
                for (std::size_t z = 0; z < nz; ++z)
                    zones[z].reserve(sizes[z]);
                for (std::size_t k = 0; k < batch.size(); ++k)
                    zones[zoneOf[k]].push_back(batch[k]);
            };
            if (nz <= 0xFFFF)
                split(std::vector<std::uint16_t>());
            else
                split(std::vector<std::uint32_t>());
            if (leading) std::vector<std::uint32_t>().swap(batch);
            for (std::size_t z = 0; z < zones.size(); ++z) {
                if (zones[z].empty()) continue;
                QColor c = z == 0 ? sec.render.defaultColor
                                  : Renderer::rampColor(sec.render, sec.render.minValue +
                                                                        (double(z) - 0.5) / sec.render.zones *
                                                                            (span > 0 ? span : 0));
                PlannedBatch b;
                b.st = st;
                if (b.st.linePen.style() != Qt::NoPen) b.st.linePen.setColor(c);
                if (b.st.areaBrush.style() != Qt::NoBrush) b.st.areaBrush.setColor(c);
                b.st.marker.color = c;
                b.shapes = std::move(zones[z]);
                out.push_back(std::move(b));
            }
        }
        if (labels) {
            PlannedBatch b;
            b.labelSection = s;
            if (leading)
                b.leading = std::uint32_t(layer.shapeCount());
            else
                b.shapes = std::move(batch);
            out.push_back(std::move(b));
        }
    }
    return out;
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
    p.setBrushOrigin(patternOrigin(t));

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
        LabelSpace labels(t.target());
        for (const PlannedBatch& b : collectBatches(layer, cands, zoom, scale, mOptions, 1)) {
            if (b.labelSection < 0) {
                lp.drawBatch(b.shapes, b.st);
                continue;
            }
            // anchors a slice at a time, labels placed in the same order
            drawLabels(
                p, layer, layer.sections()[std::size_t(b.labelSection)],
                [&](auto&& f) {
                    forEachAnchorSlice(
                        layer, b.labelCount(), [&](std::size_t k) { return b.labelShape(k); }, t, 1, f);
                },
                t, mOptions, labels);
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

struct LayerPlan {
    const VectorLayer* layer = nullptr;
    MapTransform t;
    std::vector<QRect> bands;
    bool whole = false;    // one band, the whole target (no clip)
    bool fallback = false; // bands too thin: each band drawn by renderLayer
    double margin = 0;
    int threads = 1; // the plan's, for the work left to drawing
    std::vector<PlannedBatch> batches;
};

std::shared_ptr<const LayerPlan> Renderer::planFeatures(const VectorLayer& layer, const MapTransform& t,
                                                        const std::vector<QRect>& bands, int threads) const {
    auto plan = std::make_shared<LayerPlan>();
    plan->layer = &layer;
    plan->t = t;
    plan->bands = bands;
    plan->threads = std::max(threads, 1);
    if (!t.isValid() || layer.liveCount() == 0 || bands.empty()) return plan;
    const QRect full = t.target().toAlignedRect();
    plan->whole = bands.size() == 1 && bands.front() == full;
    for (const QRect& b : bands)
        plan->fallback |=
            std::int64_t(b.width()) * b.height() * 8 < std::int64_t(full.width()) * full.height();
    // a layer of many sections (a colouring) is drawn band by band: its
    // batches are small, and working them out one after another before the
    // bands start took longer than each band walking them (at a season's scale)
    plan->fallback |= bands.size() > 1 && layer.sections().size() > 32;
    if (plan->fallback) return plan;
    const double margin = (maxMarkerSize(layer) + maxLineWidth(layer)) * mOptions.pixelSize + 2;
    plan->margin = margin;
    const Extent view = t.toMap(QRectF(full).adjusted(-margin, -margin, margin, margin));
    if (!view.intersects(layer.extent())) return plan;
    const Candidates cands(layer, view, view, threads, true);
    plan->batches =
        collectBatches(layer, cands, t.zoom(), scaleOf(t.zoom(), mOptions.dpi), mOptions, threads);

    // pieces of work: runs of a batch's shapes of about the same number of vertices
    struct Piece {
        std::size_t batch, begin, end;
        std::vector<std::vector<std::uint32_t>> bands;
        LinePieces outline, line;
        bool anyLine = false, anyPoint = false, anyPolygon = false;
    };
    std::vector<Piece> pieces;
    constexpr std::size_t kShapes = 16384, kVertices = 65536;
    for (std::size_t b = 0; b < plan->batches.size(); ++b) {
        if (plan->batches[b].labelSection >= 0) continue; // anchored as they are drawn
        const std::vector<std::uint32_t>& sh = plan->batches[b].shapes;
        // the batch's vertices per shape, from a sample of its shapes
        std::size_t sampled = 0, vertices = 0;
        for (std::size_t k = 0; k < sh.size(); k += std::max<std::size_t>(1, sh.size() / 64), ++sampled)
            vertices += layer.points(sh[k]).size();
        const std::size_t perShape = std::max<std::size_t>(1, vertices / std::max<std::size_t>(1, sampled));
        const std::size_t size = std::clamp<std::size_t>(kVertices / perShape, 1, kShapes);
        for (std::size_t begin = 0; begin < sh.size(); begin += size)
            pieces.push_back({b, begin, std::min(sh.size(), begin + size), {}, {}, {}});
    }
    const std::size_t nb = bands.size();
    parallelFor(pieces.size(), threads, [&](std::size_t k) {
        // filled in locals and moved in at the end: pieces side by side in
        // the array would share cache lines with every push
        Piece& pc = pieces[k];
        const PlannedBatch& b = plan->batches[pc.batch];
        const std::span<const std::uint32_t> sh(b.shapes.data() + pc.begin, pc.end - pc.begin);
        std::vector<std::vector<std::uint32_t>> inBands(plan->whole ? 0 : nb);
        bool anyLine = false, anyPoint = false, anyPolygon = false;
        for (std::uint32_t i : sh) {
            const ShapeType ty = layer.type(i);
            anyLine |= ty == ShapeType::Line;
            anyPolygon |= ty == ShapeType::Polygon;
            anyPoint |= ty == ShapeType::Point || ty == ShapeType::MultiPoint;
            if (plan->whole || ty == ShapeType::Line) continue;
            const Extent e = layer.shapeExtent(i);
            const double top = t.toDeviceY(e.ymax) - margin, bottom = t.toDeviceY(e.ymin) + margin;
            const bool known = std::isfinite(top) && std::isfinite(bottom);
            for (std::size_t j = 0; j < nb; ++j)
                if (!known || (bottom >= bands[j].top() && top <= bands[j].top() + bands[j].height()))
                    inBands[j].push_back(i);
        }
        LinePieces outline, line;
        if (anyLine) {
            if (b.st.lineOutlinePen.style() != Qt::NoPen)
                lineSpans(layer, t, full, b.st.lineOutlinePen.widthF(), sh, std::uint32_t(pc.begin), outline);
            if (b.st.linePen.style() != Qt::NoPen)
                lineSpans(layer, t, full, b.st.linePen.widthF(), sh, std::uint32_t(pc.begin), line);
        }
        pc.bands = std::move(inBands);
        pc.outline = std::move(outline);
        pc.line = std::move(line);
        pc.anyLine = anyLine;
        pc.anyPoint = anyPoint;
        pc.anyPolygon = anyPolygon;
    });
    // the markers' sprites, once for all bands
    std::vector<std::size_t> withMarkers;
    for (std::size_t b = 0; b < plan->batches.size(); ++b)
        if (const MarkerParams& m = plan->batches[b].st.marker;
            plan->batches[b].labelSection < 0 && plan->batches[b].anyPoint && m.size > 0 &&
            (m.size * mOptions.pixelSize > 1.5 || isLineMarker(m.style)))
            withMarkers.push_back(b);
    parallelFor(withMarkers.size(), threads, [&](std::size_t k) {
        PlannedBatch& b = plan->batches[withMarkers[k]];
        const MarkerParams& m = b.st.marker;
        b.sprite = std::make_shared<const SpritePixels>(
            makeSprite(m.style, m.size * mOptions.pixelSize, m.color, m.outlineColor, true));
    });
    for (Piece& pc : pieces) {
        PlannedBatch& b = plan->batches[pc.batch];
        b.anyLine |= pc.anyLine;
        b.anyPoint |= pc.anyPoint;
        b.anyPolygon |= pc.anyPolygon;
        b.outline.push_back(std::move(pc.outline));
        b.line.push_back(std::move(pc.line));
        if (!plan->whole) b.bands.resize(nb);
    }
    if (!plan->whole) { // each band's lists joined in order, the bands side by side
        parallelFor(nb, threads, [&](std::size_t j) {
            std::vector<std::size_t> sizes(plan->batches.size(), 0);
            for (const Piece& pc : pieces)
                if (!pc.bands.empty()) sizes[pc.batch] += pc.bands[j].size();
            for (std::size_t b = 0; b < sizes.size(); ++b)
                if (sizes[b]) plan->batches[b].bands[j].reserve(sizes[b]);
            for (Piece& pc : pieces) {
                if (pc.bands.empty()) continue;
                std::vector<std::uint32_t>& to = plan->batches[pc.batch].bands[j];
                to.insert(to.end(), pc.bands[j].begin(), pc.bands[j].end());
                std::vector<std::uint32_t>().swap(pc.bands[j]);
            }
        });
        // the bands draw their own lists: a batch's whole list stays only for its lines
        for (PlannedBatch& b : plan->batches)
            if (b.labelSection < 0 && !b.anyLine) std::vector<std::uint32_t>().swap(b.shapes);
    }
    return plan;
}

void Renderer::renderPlanned(QPainter& p, const LayerPlan& plan, std::size_t band) const {
    const VectorLayer& layer = *plan.layer;
    const MapTransform& t = plan.t;
    if (band >= plan.bands.size()) return;
    if (plan.fallback) {
        renderLayer(p, layer, t, Features, plan.bands[band]);
        return;
    }
    if (plan.batches.empty()) return;
    const QRect full = t.target().toAlignedRect();
    const QRect area = plan.whole ? full : plan.bands[band];
    const double margin = plan.margin;
    const Extent view = t.toMap(QRectF(area).adjusted(-margin, -margin, margin, margin));
    if (!view.intersects(layer.extent())) return;

    p.save();
    if (!plan.whole) p.setClipRect(area, Qt::IntersectClip);
    p.setRenderHint(QPainter::Antialiasing, mOptions.antialias);
    p.setBrushOrigin(patternOrigin(t));
    LabelSpace labels(t.target());
    // a label batch's anchors, worked out a slice at a time on the plan's threads
    auto anchorsOf = [&](const PlannedBatch& b) {
        return [&](auto&& f) {
            forEachAnchorSlice(
                layer, b.labelCount(), [&](std::size_t k) { return b.labelShape(k); }, t, plan.threads, f);
        };
    };
    const double top = area.top() - margin, bottom = area.top() + area.height() + margin;
    // a large batch drawn in one piece, or a band holding many of its
    // shapes, is shared out to threads of its own where that keeps the pixels
    auto drawBatch = [&](LayerPainter& lp, const PlannedBatch& b) {
        const std::vector<std::uint32_t>& shapes = plan.whole ? b.shapes : b.bands[band];
        const bool large = shapes.size() >= std::max<std::size_t>(mOptions.parallelShareShapes, 1) ||
                           (plan.whole && b.line.size() >= 16);
        const int share =
            large
                ? std::clamp(mOptions.walkThreads > 0 ? mOptions.walkThreads : workerThreadCount(0) / 2, 1, 4)
                : 1;
        lp.drawPlannedShared(b, ownStyle(b.st), shapes, top, bottom, share);
    };

    // Many labels that come last (the analysis' segments): placing them takes
    // longer than drawing the batches under them, and their places do not
    // depend on those pixels. So a helper draws the batches through a painter
    // of its own onto the same pixels while this thread places the labels;
    // the labels are then drawn on top, as in one pass.
    const PlannedBatch& last = plan.batches.back();
    const std::size_t anchors = last.labelSection >= 0 ? last.labelCount() : 0;
    QPaintDevice* dev = p.device();
    if (plan.batches.size() > 1 && last.labelSection >= 0 &&
        anchors >= std::max<std::size_t>(mOptions.overlapLabels, 1) && dev &&
        dev->devType() == QInternal::Image && p.paintEngine() &&
        p.paintEngine()->type() == QPaintEngine::Raster &&
        std::none_of(plan.batches.begin(), plan.batches.end() - 1,
                     [](const PlannedBatch& b) { return b.labelSection >= 0; })) {
        auto* img = static_cast<QImage*>(dev);
        uchar* bits = img->bits(); // on this thread: the helper's image only views them
        const QTransform tr = p.transform();
        const bool clipped = p.hasClipping();
        const QRegion clip = clipped ? p.clipRegion() : QRegion();
        const QPainter::RenderHints hints = p.renderHints();
        const QPointF origin = patternOrigin(t);
        std::vector<PlacedLabel> placed;
        {
            std::jthread helper([&] {
                QImage view(bits, img->width(), img->height(), img->bytesPerLine(), img->format());
                QPainter hp(&view);
                hp.setRenderHints(hints);
                hp.setTransform(tr);
                if (clipped) hp.setClipRegion(clip);
                hp.setBrushOrigin(origin);
                LayerPainter lp(hp, layer, t, mOptions, area, full);
                for (std::size_t k = 0; k + 1 < plan.batches.size(); ++k)
                    drawBatch(lp, plan.batches[k]);
            });
            drawLabels(p, layer, layer.sections()[std::size_t(last.labelSection)], anchorsOf(last), t,
                       mOptions, labels, &placed);
        }
        for (const PlacedLabel& l : placed)
            p.drawText(l.box, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip, l.text);
        p.restore();
        return;
    }

    LayerPainter lp(p, layer, t, mOptions, area, full);
    for (const PlannedBatch& b : plan.batches) {
        if (b.labelSection >= 0)
            drawLabels(p, layer, layer.sections()[std::size_t(b.labelSection)], anchorsOf(b), t, mOptions,
                       labels);
        else
            drawBatch(lp, b);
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
