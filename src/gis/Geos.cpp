/*
 * Converts layer shapes to GEOS geometries and back, and runs buffers, intersections, distances
 * and spatial tests on them through one GEOS context. Points with part starts become geometries in
 * fromParts, the operations work on those, and toShapeData flattens a result into points and part
 * starts that addTo can put in a layer. Null handles pass through as empty geometry, so calls can
 * be chained without a test after each. The context's error handler stores GEOS's latest message
 * in the object, and failure() turns it into the returned Error, so it has to be read before
 * another GEOS call overwrites it.
 */
#include "gis/Geos.h"
#include "gis/ShapeGeometry.h"

#include "gis/VectorLayer.h"

#include <algorithm>
#include <cstdarg>

namespace gis {

// Point arrays are handed to GEOS as flat x, y, x, y buffers, and results are copied straight back
// into them. Padding or an extra member in Point would shift every coordinate after the first.
static_assert(sizeof(Point) == 2 * sizeof(double), "Point must be two packed doubles");

// A part ends where the next one starts, and the last ends with the points. With 7 points and
// starts {0, 4}, part 1 is points 4 to 6. The index is not checked, and the span is valid only
// while `points` is not reallocated.
std::span<const Point> ShapeData::part(int i) const {
    const std::size_t b = partStarts[std::size_t(i)];
    const std::size_t e =
        std::size_t(i) + 1 < partStarts.size() ? partStarts[std::size_t(i) + 1] : points.size();
    return std::span<const Point>(points.data() + b, e - b);
}

namespace {
struct SeqDeleter {
    GEOSContextHandle_t ctx;
    void operator()(GEOSCoordSequence* s) const {
        if (s) GEOSCoordSeq_destroy_r(ctx, s);
    }
};
using SeqPtr = std::unique_ptr<GEOSCoordSequence, SeqDeleter>;

// Cuts the points into views without copying, so the caller's array must outlive them. No starts
// means one part holding everything. Empty parts are dropped: 5 points with starts {0, 2, 2} give
// [0, 2) and [2, 5). Code that takes a part's first vertex relies on this.
std::vector<std::span<const Point>> splitParts(std::span<const Point> pts,
                                               std::span<const std::uint32_t> starts) {
    std::vector<std::span<const Point>> parts;
    if (starts.empty()) {
        if (!pts.empty()) parts.push_back(pts);
        return parts;
    }
    for (std::size_t p = 0; p < starts.size(); ++p) {
        const std::size_t b = starts[p];
        const std::size_t e = p + 1 < starts.size() ? starts[p + 1] : pts.size();
        if (e > b) parts.push_back(pts.subspan(b, e - b));
    }
    return parts;
}

// Recovers each part's start index by pointer subtraction, which works only because the part spans
// point into the same array as s.points().
std::vector<std::uint32_t> shapeStarts(const Shape& s) {
    std::vector<std::uint32_t> st;
    const Point* base = s.points().data();
    for (int p = 0; p < s.partCount(); ++p)
        st.push_back(std::uint32_t(s.part(p).data() - base));
    return st;
}
} // namespace

// GEOS calls this through a plain function pointer, so the object arrives as userdata. The text is
// copied because the message belongs to GEOS.
void Geos::onError(const char* message, void* userdata) {
    static_cast<Geos*>(userdata)->mError = QString::fromUtf8(message);
}

Error Geos::failure() const {
    return Error(QStringLiteral("Błąd obliczeń geometrii (GEOS): %1").arg(mError));
}

// The context keeps `this` for its error handler, so the object must stay at the same address for
// as long as the context lives.
Geos::Geos() : mCtx(GEOS_init_r()) {
    GEOSContext_setErrorMessageHandler_r(mCtx, &Geos::onError, this);
}

// Handles carry the raw context in their deleters, so geometries and prepared geometries must be
// destroyed before this object.
Geos::~Geos() {
    GEOS_finish_r(mCtx);
}

GeosGeom Geos::point(Point p) {
    return own(GEOSGeom_createPointFromXY_r(mCtx, p.x, p.y));
}

GeosGeom Geos::lineString(std::span<const Point> pts) {
    // GEOS rejects a line of one vertex, so it becomes a point, and no vertices give a null
    // handle. Callers may therefore get something other than a line back.
    if (pts.size() < 2) return pts.empty() ? GeosGeom(nullptr, GeosGeomDeleter{mCtx}) : point(pts[0]);
    auto* seq = GEOSCoordSeq_copyFromBuffer_r(mCtx, &pts.data()->x, unsigned(pts.size()), 0, 0);
    if (!seq) return own(nullptr);
    return own(GEOSGeom_createLineString_r(mCtx, seq)); // takes the sequence
}

GeosGeom Geos::segment(Point a, Point b) {
    const Point pts[2] = {a, b};
    auto* seq = GEOSCoordSeq_copyFromBuffer_r(mCtx, &pts[0].x, 2, 0, 0);
    if (!seq) return own(nullptr);
    return own(GEOSGeom_createLineString_r(mCtx, seq));
}

// The starts are held in a local because fromParts only views them.
GeosGeom Geos::fromShape(const Shape& s) {
    const auto starts = shapeStarts(s);
    return fromParts(s.type(), s.points(), starts);
}

GeosGeom Geos::fromParts(ShapeType type, std::span<const Point> pts,
                         std::span<const std::uint32_t> partStarts) {
    const auto parts = splitParts(pts, partStarts);
    // From here on there is at least one part and none is empty.
    if (parts.empty()) return own(nullptr);
    switch (type) {
    case ShapeType::Point:
        // A Point shape holding several points falls through and becomes a multipoint.
        if (pts.size() == 1) return point(pts[0]);
        [[fallthrough]];
    case ShapeType::MultiPoint: {
        // Raw pointers, because the collection takes ownership of its members; only the array
        // itself stays ours.
        std::vector<GEOSGeometry*> g;
        for (auto p : pts)
            g.push_back(GEOSGeom_createPointFromXY_r(mCtx, p.x, p.y));
        return own(GEOSGeom_createCollection_r(mCtx, GEOS_MULTIPOINT, g.data(), unsigned(g.size())));
    }
    case ShapeType::Line: {
        if (parts.size() == 1) return lineString(parts[0]);
        // One-vertex parts cannot join a multilinestring, so they are gathered apart. Parts of 3,
        // 1 and 2 vertices give a collection of one multilinestring with two lines, plus one
        // point. If every part has a single vertex, the result is a plain multipoint.
        std::vector<GEOSGeometry*> lines, points;
        for (auto r : parts) {
            if (r.size() == 1)
                points.push_back(GEOSGeom_createPointFromXY_r(mCtx, r[0].x, r[0].y));
            else
                lines.push_back(lineString(r).release());
        }
        if (lines.empty())
            return own(
                GEOSGeom_createCollection_r(mCtx, GEOS_MULTIPOINT, points.data(), unsigned(points.size())));
        auto ml = own(
            GEOSGeom_createCollection_r(mCtx, GEOS_MULTILINESTRING, lines.data(), unsigned(lines.size())));
        if (points.empty()) return ml;
        std::vector<GEOSGeometry*> all{ml.release()};
        all.insert(all.end(), points.begin(), points.end());
        return own(
            GEOSGeom_createCollection_r(mCtx, GEOS_GEOMETRYCOLLECTION, all.data(), unsigned(all.size())));
    }
    case ShapeType::Polygon: {
        // closed copies of usable rings
        std::vector<std::vector<Point>> rings;
        for (auto r : parts) {
            std::vector<Point> ring(r.begin(), r.end());
            // GEOS accepts only closed linear rings, so the first vertex is repeated at the end
            // when it is not already there.
            if (!(ring.front() == ring.back())) ring.push_back(ring.front());
            // three distinct vertices: one differing from the first, one from both
            const Point p0 = ring.front();
            auto p1 = std::find_if(ring.begin(), ring.end(), [&](Point q) { return !(q == p0); });
            // A ring A, B, A has p1 = B and nothing that differs from both, so it is skipped. It
            // encloses no area, and GEOS could not build a usable ring from it.
            if (p1 == ring.end() ||
                std::none_of(p1, ring.end(), [&](Point q) { return !(q == p0) && !(q == *p1); }))
                continue;
            rings.push_back(std::move(ring));
        }
        if (rings.empty()) return own(nullptr);
        std::vector<std::span<const Point>> views(rings.begin(), rings.end());
        // Computed on the filtered rings, so its indexes match `rings` and not `parts`. A negative
        // entry marks an outer ring; otherwise it is the index of the ring this one is a hole of.
        // An outer ring, its hole and an island in that hole give {-1, 0, -1}, hence two polygons.
        const std::vector<int> shell = ringShells(views);
        auto makeRing = [&](const std::vector<Point>& r) {
            auto* seq = GEOSCoordSeq_copyFromBuffer_r(mCtx, &r.data()->x, unsigned(r.size()), 0, 0);
            return seq ? GEOSGeom_createLinearRing_r(mCtx, seq) : nullptr;
        };
        std::vector<GEOSGeometry*> polys;
        for (std::size_t i = 0; i < rings.size(); ++i) {
            if (shell[i] >= 0) continue;
            std::vector<GEOSGeometry*> holes;
            for (std::size_t h = 0; h < rings.size(); ++h) {
                if (shell[h] != int(i)) continue;
                if (auto* hr = makeRing(rings[h])) holes.push_back(hr);
            }
            // Inside this loop body the name now hides the index vector `shell`, so the lookups in
            // it have to come before this line.
            GEOSGeometry* shell = makeRing(rings[i]);
            if (!shell) {
                // The holes have not been handed to a polygon yet, so they must be freed here.
                for (auto* hr : holes)
                    GEOSGeom_destroy_r(mCtx, hr);
                continue;
            }
            if (auto* p = GEOSGeom_createPolygon_r(mCtx, shell, holes.data(), unsigned(holes.size())))
                polys.push_back(p);
        }
        if (polys.empty()) return own(nullptr);
        if (polys.size() == 1) return own(polys[0]);
        return own(
            GEOSGeom_createCollection_r(mCtx, GEOS_MULTIPOLYGON, polys.data(), unsigned(polys.size())));
    }
    default:
        return own(nullptr);
    }
}

namespace {
// Gives 0 for points, 1 for lines and 2 for areas. A geometry collection gives -1, since its
// members may differ; maxDimension looks inside it instead.
int dimensionOf(GEOSContextHandle_t ctx, const GEOSGeometry* g) {
    switch (GEOSGeomTypeId_r(ctx, g)) {
    case GEOS_POINT:
    case GEOS_MULTIPOINT:
        return 0;
    case GEOS_LINESTRING:
    case GEOS_LINEARRING:
    case GEOS_MULTILINESTRING:
        return 1;
    case GEOS_POLYGON:
    case GEOS_MULTIPOLYGON:
        return 2;
    default:
        return -1;
    }
}

void appendSeq(GEOSContextHandle_t ctx, const GEOSCoordSequence* seq, ShapeData& out) {
    unsigned n = 0;
    // Returns before a start is recorded, so an empty sequence leaves no empty part behind.
    if (!seq || !GEOSCoordSeq_getSize_r(ctx, seq, &n) || n == 0) return;
    const std::size_t at = out.points.size();
    out.partStarts.push_back(std::uint32_t(at));
    out.points.resize(at + n);
    // The address is taken after the resize, which may have moved the array.
    GEOSCoordSeq_copyToBuffer_r(ctx, seq, &out.points[at].x, 0, 0);
}

// Appends the parts of `g` of dimension `dim`.
void collect(GEOSContextHandle_t ctx, const GEOSGeometry* g, int dim, ShapeData& out) {
    if (GEOSisEmpty_r(ctx, g) == 1) return;
    const int t = GEOSGeomTypeId_r(ctx, g);
    // Multi-geometries and collections are unpacked recursively, however deeply nested, so each
    // simple member ends up as parts of its own.
    if (t == GEOS_MULTIPOINT || t == GEOS_MULTILINESTRING || t == GEOS_MULTIPOLYGON ||
        t == GEOS_GEOMETRYCOLLECTION) {
        const int n = GEOSGetNumGeometries_r(ctx, g);
        for (int i = 0; i < n; ++i)
            collect(ctx, GEOSGetGeometryN_r(ctx, g, i), dim, out);
        return;
    }
    // Members of a lower dimension are dropped here, such as the point where two areas merely
    // touch beside a real overlap.
    if (dimensionOf(ctx, g) != dim) return;
    if (t == GEOS_POLYGON) {
        // The outer ring goes first and its holes follow as ordinary parts. Nothing marks them as
        // holes; fromParts finds that out again from the nesting.
        appendSeq(ctx, GEOSGeom_getCoordSeq_r(ctx, GEOSGetExteriorRing_r(ctx, g)), out);
        const int h = GEOSGetNumInteriorRings_r(ctx, g);
        for (int i = 0; i < h; ++i)
            appendSeq(ctx, GEOSGeom_getCoordSeq_r(ctx, GEOSGetInteriorRingN_r(ctx, g, i)), out);
    } else {
        appendSeq(ctx, GEOSGeom_getCoordSeq_r(ctx, g), out);
    }
}

// The highest dimension among the non-empty members, or -1 if there are none. A collection of a
// polygon and a line gives 2, and collect() then leaves the line out.
int maxDimension(GEOSContextHandle_t ctx, const GEOSGeometry* g) {
    if (GEOSisEmpty_r(ctx, g) == 1) return -1;
    if (GEOSGeomTypeId_r(ctx, g) == GEOS_GEOMETRYCOLLECTION) {
        int d = -1;
        const int n = GEOSGetNumGeometries_r(ctx, g);
        for (int i = 0; i < n; ++i)
            d = std::max(d, maxDimension(ctx, GEOSGetGeometryN_r(ctx, g, i)));
        return d;
    }
    return dimensionOf(ctx, g);
}
} // namespace

ShapeData Geos::toShapeData(const GEOSGeometry* g) const {
    ShapeData out;
    if (!g) return out;
    const int dim = maxDimension(mCtx, g);
    if (dim < 0) return out;
    collect(mCtx, g, dim, out);
    if (dim == 2)
        out.type = ShapeType::Polygon;
    else if (dim == 1)
        out.type = ShapeType::Line;
    else
        out.type = out.points.size() == 1 ? ShapeType::Point : ShapeType::MultiPoint;
    // collect() recorded one start per point, but a multipoint is a single part: three points turn
    // {0, 1, 2} into {0}.
    if (out.type == ShapeType::MultiPoint) out.partStarts = {0};
    return out;
}

// The shape type follows from the geometry's dimension and not from the layer, so an intersection
// of two areas that share only an edge is added as a line.
Shape Geos::addTo(VectorLayer& layer, const GEOSGeometry* g) {
    ShapeData d = toShapeData(g);
    if (d.isEmpty()) return {};
    return layer.addShape(d.type, d.points, d.partStarts);
}

Result<GeosGeom> Geos::buffer(const GEOSGeometry* g, double width) {
    if (!g) return own(nullptr);
    // Three segments per quarter make a full circle of 12 segments.
    auto b = own(GEOSBuffer_r(mCtx, g, width, 3));
    if (!b) return failure();
    // An empty buffer becomes a null handle without an error, which lets callers tell it from a
    // GEOS failure.
    if (GEOSisEmpty_r(mCtx, b.get()) == 1) b.reset();
    return b;
}

std::vector<Point> Geos::pointBufferOffsets(double width) {
    // The temporary point lives until the end of this statement, long enough for the call. The
    // offsets form a closed ring, so the last repeats the first: 13 points for 12 segments. A
    // failure or an empty buffer gives an empty vector.
    const auto b = buffer(point({0, 0}).get(), width);
    return b.hasValue() ? toShapeData(b.value().get()).points : std::vector<Point>();
}

Result<GeosGeom> Geos::shapeBuffer(const Shape& s, double width) {
    const bool area = s.type() == ShapeType::Polygon;
    // A negative width applies to areas alone. A polygon with width -5 is still buffered outwards
    // by 5, because the absolute value is used below, while a line or point gives an empty handle.
    if (width < 0 && !area) return own(nullptr);
    auto g = fromShape(s);
    if (!g) return g;
    // Returned before the repair, so width 0 hands back a polygon exactly as converted, even an
    // invalid one.
    if (width == 0) return g;
    if (area) g = repaired(std::move(g));
    return buffer(g.get(), std::abs(width));
}

std::vector<Point> Geos::simplifiedLine(std::span<const Point> pts, double tolerance) {
    if (pts.size() < 3 || !(tolerance > 0)) return {pts.begin(), pts.end()};
    // squared distance to the segment, not its line: a track may double back
    auto dist2 = [](Point p, Point a, Point b) {
        const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
        // Clamping t keeps the nearest point on the segment. For a = (0, 0), b = (10, 0) and p =
        // (15, 0), t is 1.5 and becomes 1, giving 25 where the endless line would give 0. When
        // both ends coincide, as in a closed track, t is 0 and the distance is to that end.
        double t = len2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0;
        t = std::clamp(t, 0.0, 1.0);
        const double ex = a.x + t * dx - p.x, ey = a.y + t * dy - p.y;
        return ex * ex + ey * ey;
    };
    std::vector<char> keep(pts.size(), 0);
    keep.front() = keep.back() = 1;
    const double tol2 = tolerance * tolerance;
    // An explicit stack of index ranges avoids deep recursion on long tracks. Every range has at
    // least one vertex between its ends. The order of work does not matter, since only flags are
    // set and the output is read in input order.
    std::vector<std::pair<std::size_t, std::size_t>> todo{{0, pts.size() - 1}};
    while (!todo.empty()) {
        const auto [a, b] = todo.back();
        todo.pop_back();
        double worst = -1;
        std::size_t at = a;
        for (std::size_t k = a + 1; k < b; ++k)
            if (const double d = dist2(pts[k], pts[a], pts[b]); d > worst) {
                worst = d;
                at = k;
            }
        // Compared as squares, and strictly: for (0, 0), (5, 3), (10, 0) the middle vertex has 9,
        // so tolerance 2 keeps it (9 > 4) and tolerance 3 drops it.
        if (worst > tol2) {
            keep[at] = 1;
            if (at > a + 1) todo.emplace_back(a, at);
            if (b > at + 1) todo.emplace_back(at, b);
        }
    }
    std::vector<Point> out;
    for (std::size_t k = 0; k < pts.size(); ++k)
        if (keep[k]) out.push_back(pts[k]);
    return out;
}

Result<GeosGeom> Geos::mapBuffer(const Shape& s, double width, double tolerance, std::size_t pieceSize,
                                 const std::function<void(double)>& progress) {
    struct Told { // the end of the work, however it ends
        const std::function<void(double)>& progress;
        ~Told() {
            if (progress) progress(1.0);
        }
    } told{progress};
    // Only lines with a positive width gain from simplifying and cutting; the rest take the
    // ordinary path.
    if (s.type() != ShapeType::Line || !(width > 0)) return shapeBuffer(s, width);
    const auto starts = shapeStarts(s);
    std::vector<GEOSGeometry*> pieces;
    Error failed;
    auto add = [&](Result<GeosGeom> b) {
        // Only the first error is kept. Failed and empty pieces both leave a null handle and add
        // nothing, so the work goes on with the remaining pieces.
        if (b.hasError() && failed.text.isEmpty()) failed = b.error();
        if (GeosGeom g = b.take()) pieces.push_back(g.release());
    };
    std::vector<std::vector<Point>> lines;
    std::size_t vertices = 0;
    // All parts are simplified before any is buffered, so the total vertex count is known when
    // progress is first reported.
    for (auto part : splitParts(s.points(), starts)) {
        lines.push_back(simplifiedLine(part, tolerance));
        vertices += lines.back().size();
    }
    // the pieces' buffers are most of the work, joining them the rest
    constexpr double kPiecesShare = 0.7;
    std::size_t buffered = 0;
    auto tell = [&](std::size_t n) {
        buffered += n;
        if (progress && vertices > 0) progress(kPiecesShare * double(buffered) / double(vertices));
    };
    for (const std::vector<Point>& line : lines) {
        // A piece size below 2 means no cutting. This also protects the loop below, whose step of
        // pieceSize - 1 would be 0 for size 1 and never advance.
        if (line.size() < 2 || pieceSize < 2 || line.size() <= pieceSize) {
            add(buffer(lineString(line).get(), width));
            tell(line.size());
            continue;
        }
        // neighbouring pieces share their end vertex
        for (std::size_t from = 0; from + 1 < line.size(); from += pieceSize - 1) {
            const std::size_t n = std::min(pieceSize, line.size() - from);
            add(buffer(lineString(std::span<const Point>(line).subspan(from, n)).get(), width));
            // The shared vertex is left out of the count so that progress cannot run past its
            // share.
            tell(n - 1);
        }
    }
    // Value and error travel together: the caller may receive a usable buffer along with the error
    // of a piece that was left out.
    if (pieces.empty()) return {own(nullptr), failed};
    if (pieces.size() == 1) return {own(pieces[0]), failed};
    auto all = own(
        GEOSGeom_createCollection_r(mCtx, GEOS_GEOMETRYCOLLECTION, pieces.data(), unsigned(pieces.size())));
    if (!all) {
        for (auto* g : pieces)
            GEOSGeom_destroy_r(mCtx, g);
        return failure();
    }
    // joined as one buffer of width 0: GEOS nodes all the outlines at once and
    // keeps what lies inside any of them, the same polygon as a union of the
    // pieces at less than half the cost (a cascade of pairwise overlays); its
    // holes may come in another order and crossings differ in their last bits,
    // which neither the map nor a selection can tell
    auto u = own(GEOSBuffer_r(mCtx, all.get(), 0, 3));
    if (!u) return failure();
    if (GEOSisEmpty_r(mCtx, u.get()) == 1) u.reset();
    return {std::move(u), failed};
}

bool Geos::isValid(const GEOSGeometry* g) {
    return g && GEOSisValid_r(mCtx, g) == 1;
}
// Starts from 0 and checks GEOS's return code, so null and failure both read as no area.
double Geos::area(const GEOSGeometry* g) {
    double a = 0;
    if (!g || GEOSArea_r(mCtx, g, &a) != 1) return 0;
    return a;
}

bool Geos::isEmpty(const GEOSGeometry* g) {
    return !g || GEOSisEmpty_r(mCtx, g) == 1;
}

GeosGeom Geos::clone(const GEOSGeometry* g) {
    return own(g ? GEOSGeom_clone_r(mCtx, g) : nullptr);
}

GeosGeom Geos::repaired(GeosGeom g) {
    // Takes ownership and hands the same geometry back when there is nothing to repair. Points,
    // lines and geometry collections are never repaired.
    if (!g || dimensionOf(mCtx, g.get()) != 2 || GEOSisValid_r(mCtx, g.get()) == 1) return g;
    auto fixed = own(GEOSMakeValid_r(mCtx, g.get()));
    // If the repair itself fails, the caller gets the invalid original and not null.
    if (!fixed) return g;
    // keep only the areas (a bow tie repairs into polygons, sometimes with lines)
    if (GEOSGeomTypeId_r(mCtx, fixed.get()) == GEOS_GEOMETRYCOLLECTION) {
        ShapeData d = toShapeData(fixed.get());
        // True only if the repair holds some area. A collection without any is returned as it is.
        if (d.type == ShapeType::Polygon) {
            std::vector<GEOSGeometry*> polys;
            const int n = GEOSGetNumGeometries_r(mCtx, fixed.get());
            for (int i = 0; i < n; ++i) {
                const GEOSGeometry* c = GEOSGetGeometryN_r(mCtx, fixed.get(), i);
                const int t = GEOSGeomTypeId_r(mCtx, c);
                if (t == GEOS_POLYGON)
                    polys.push_back(GEOSGeom_clone_r(mCtx, c));
                else if (t == GEOS_MULTIPOLYGON)
                    for (int k = 0; k < GEOSGetNumGeometries_r(mCtx, c); ++k)
                        polys.push_back(GEOSGeom_clone_r(mCtx, GEOSGetGeometryN_r(mCtx, c, k)));
            }
            return own(
                GEOSGeom_createCollection_r(mCtx, GEOS_MULTIPOLYGON, polys.data(), unsigned(polys.size())));
        }
    }
    return fixed;
}

Result<GeosGeom> Geos::intersection(const GEOSGeometry* a, const GEOSGeometry* b) {
    if (!a || !b) return own(nullptr);
    // Declared outside the branches because a and b are redirected to these copies, which must
    // live until the intersection is done. The caller's geometries stay unchanged.
    GeosGeom ra, rb;
    if (dimensionOf(mCtx, a) == 2 && !isValid(a)) {
        ra = repaired(clone(a));
        a = ra.get();
    }
    if (dimensionOf(mCtx, b) == 2 && !isValid(b)) {
        rb = repaired(clone(b));
        b = rb.get();
    }
    return intersectionOfValid(a, b);
}

// Skips the validity test, which costs time on every call; an invalid polygon passed here may make
// GEOS fail and come back as an Error.
Result<GeosGeom> Geos::intersectionOfValid(const GEOSGeometry* a, const GEOSGeometry* b) {
    if (!a || !b) return own(nullptr);
    auto r = own(GEOSIntersection_r(mCtx, a, b));
    if (!r) return failure();
    if (GEOSisEmpty_r(mCtx, r.get()) == 1) r.reset();
    return r;
}

bool Geos::intersects(const GEOSGeometry* a, const GEOSGeometry* b) {
    if (!a || !b) return false;
    // The GEOS predicates return 0, 1 or 2, where 2 means an exception, so the result cannot be
    // used as a bool. The costly repair is done only in that case, and a second failure counts as
    // false.
    char r = GEOSIntersects_r(mCtx, a, b);
    if (r == 2) { // topology error on an invalid input: decide on the repaired forms
        auto ra = repaired(clone(a));
        auto rb = repaired(clone(b));
        r = GEOSIntersects_r(mCtx, ra.get(), rb.get());
    }
    return r == 1;
}

double Geos::distance(const GEOSGeometry* a, const GEOSGeometry* b) {
    // Null input and GEOS errors share -1, which no real distance can be, so test for it before
    // comparing against a limit.
    double d = -1;
    if (!a || !b || !GEOSDistance_r(mCtx, a, b, &d)) return -1;
    return d;
}

// Null gives a null handle, for which the prepared tests below answer false.
GeosPrepared Geos::prepare(const GEOSGeometry* g) {
    return GeosPrepared(g ? GEOSPrepare_r(mCtx, g) : nullptr, GeosPreparedDeleter{mCtx});
}

// Comparing with 1 makes a GEOS exception (2) read as false, here and in the tests below. A false
// answer therefore does not prove that the geometries are apart.
bool Geos::preparedIntersects(const GEOSPreparedGeometry* p, const GEOSGeometry* g) {
    return p && g && GEOSPreparedIntersects_r(mCtx, p, g) == 1;
}
bool Geos::preparedContainsProperly(const GEOSPreparedGeometry* p, const GEOSGeometry* g) {
    return p && g && GEOSPreparedContainsProperly_r(mCtx, p, g) == 1;
}
bool Geos::preparedCovers(const GEOSPreparedGeometry* p, const GEOSGeometry* g) {
    return p && g && GEOSPreparedCovers_r(mCtx, p, g) == 1;
}
bool Geos::preparedDistanceWithin(const GEOSPreparedGeometry* p, const GEOSGeometry* g, double d) {
    return p && g && GEOSPreparedDistanceWithin_r(mCtx, p, g, d) == 1;
}

} // namespace gis
