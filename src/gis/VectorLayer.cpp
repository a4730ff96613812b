/*
 * Keeps the shapes of a vector layer in flat arrays (types, geometry references, coordinates,
 * selection and deletion flags) beside one attribute column per field, with one row per shape.
 * Adding or editing a shape appends coordinates through pushGeometry, and part() and points() turn
 * the reference back into spans. Changes go through touchData, whose revision tells the cached
 * section memberships that they are out of date. Rectangle searches read R-trees built on demand
 * plus a linear scan of newer shapes, and locate() combines such a search with the memberships.
 * Const functions lock their caches, while editing functions expect no other thread to be using
 * the layer.
 */
#include "gis/VectorLayer.h"

#include "gis/Column.h"
#include "gis/Query.h"
#include "gis/ShapeGeometry.h"
#include "gis/WorkerTeam.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <cmath>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;

namespace gis {

using BPoint = bg::model::point<double, 2, bg::cs::cartesian>;
using BBox = bg::model::box<BPoint>;
// An entry covers a run of consecutive shapes: first | count << 32, its box
// the union of theirs. Nearby GPS fixes share one entry, so the tree stays
// small beside millions of points; a search checks each shape of a run met
// by its own extent unless the run's box lies inside the search. Every shape
// has one entry (an edit splits its run).
using BEntry = std::pair<BBox, std::uint64_t>;

// Readers unpack the code by casting to 32 bits for the first shape and shifting right by 32 for
// the count. Shapes 5, 6 and 7 give 5 in the low half and 3 in the high half. Count has to be
// widened before the shift, as a 32-bit value can't be shifted by 32.
std::uint64_t runCode(std::uint32_t first, std::uint32_t count) {
    return std::uint64_t(first) | std::uint64_t(count) << 32;
}

// R-trees over the first `indexed` shapes, one per piece of consecutive
// shapes (VectorLayer::kIndexPiece each but the last): a growing layer gets
// trees for its new pieces instead of one rebuild of the whole, and the
// pieces of a large layer are built side by side. Shapes appended later are
// scanned linearly until the tail is large enough to pay for indexing it.
// Searches hold `mutex` shared while they read the trees, a build holds it
// exclusively, so worker threads may search while one of them builds.
// `cacheMutex` guards the other lazy caches of const functions (the extent
// and the section memberships).
struct SpatialIndexPiece {
    bgi::rtree<BEntry, bgi::rstar<16>> tree;
    // Half-open range: `end` belongs to the next piece.
    std::uint32_t begin = 0, end = 0; // the shapes it holds

    SpatialIndexPiece(decltype(tree) t, std::uint32_t b, std::uint32_t e)
        : tree(std::move(t)), begin(b), end(e) {}
    // The tree's move throws nothing (it hands over its nodes): said so, the
    // pieces' array moves its trees as it grows instead of copying them all.
    SpatialIndexPiece(SpatialIndexPiece&& o) noexcept : tree(std::move(o.tree)), begin(o.begin), end(o.end) {}
    // Written out because declaring the move constructor suppresses the implicit assignment
    // operators.
    SpatialIndexPiece& operator=(SpatialIndexPiece&& o) noexcept {
        tree = std::move(o.tree);
        begin = o.begin;
        end = o.end;
        return *this;
    }
};
// Growth of `pieces` in buildIndex moves trees that are already built, and a move that threw
// halfway would leave the array broken.
static_assert(std::is_nothrow_move_constructible_v<SpatialIndexPiece>);
struct SpatialIndex {
    using Piece = SpatialIndexPiece;
    std::shared_mutex mutex;
    std::vector<Piece> pieces; // in shape order, together [0, indexed)
    // Equals the end of the last piece after a build; shapes from here on are the tail that
    // search() scans.
    std::uint32_t indexed = 0;
    // Set when stored extents were worked out again, so the boxes may no longer fit. Readers then
    // count zero shapes as indexed, and the next build drops the trees first.
    bool stale = false;
    std::mutex cacheMutex;

    // Finds the first piece whose end lies beyond the shape. With pieces ending at 100 and 200,
    // shape 99 gives the first, shape 100 the second and shape 200 null. The caller must hold
    // `mutex` for as long as it uses the pointer.
    Piece* pieceOf(std::uint32_t shape) {
        auto it = std::upper_bound(pieces.begin(), pieces.end(), shape,
                                   [](std::uint32_t i, const Piece& p) { return i < p.end; });
        return it == pieces.end() ? nullptr : &*it;
    }
    void clear() {
        pieces.clear();
        indexed = 0;
        stale = false;
    }
};

namespace {
// Callers test isEmpty() first, so an empty extent never becomes a box in a tree or a query.
BBox toBox(const Extent& e) {
    return BBox(BPoint(e.xmin, e.ymin), BPoint(e.xmax, e.ymax));
}

// A field of type Text may get either of two column classes, depending on its name, so code that
// holds a text field has to ask kind() before casting to TextColumn. The flag passed for Number is
// true when the field has 0 decimals and so holds integers.
std::unique_ptr<Column> makeColumn(const Field& f) {
    switch (f.type) {
    case FieldType::Text:
        // GPS time stamps: one distinct text per fix
        if (f.name.compare(QLatin1String("TIME"), Qt::CaseInsensitive) == 0)
            return std::make_unique<TimeTextColumn>();
        return std::make_unique<TextColumn>();
    case FieldType::Number:
        return std::make_unique<DoubleColumn>(f.decimals == 0);
    case FieldType::Float:
        return std::make_unique<DoubleColumn>(false);
    case FieldType::Logical:
        return std::make_unique<BoolColumn>();
    case FieldType::Date:
        return std::make_unique<DateColumn>();
    }
    // Reached just for a value outside the enumerators, as each case above returns.
    return std::make_unique<TextColumn>();
}

// Gives the part starts as offsets from the shape's own first point, found by pointer difference,
// which works because the parts of a shape lie one after another in memory. Parts of 4 and 3
// points give {0, 4}. A shape of one part gives an empty list, which pushGeometry also reads as
// one part.
std::vector<std::uint32_t> relativeStarts(const VectorLayer& l, std::uint32_t i) {
    std::vector<std::uint32_t> s;
    const int n = l.partCount(i);
    if (n <= 1) return s;
    const Point* base = l.points(i).data();
    for (int p = 0; p < n; ++p)
        s.push_back(std::uint32_t(l.part(i, p).data() - base));
    return s;
}
} // namespace

// ---------------------------------------------------------------- Shape

ShapeType Shape::type() const {
    // A Shape is a handle of layer and index and holds no data, so it shows later edits of the
    // layer and must not outlive it.
    return mLayer->type(mIndex);
}
int Shape::partCount() const {
    return mLayer->partCount(mIndex);
}
std::span<const Point> Shape::part(int i) const {
    return mLayer->part(mIndex, i);
}
std::span<const Point> Shape::points() const {
    return mLayer->points(mIndex);
}
Extent Shape::extent() const {
    return mLayer->shapeExtent(mIndex);
}
Value Shape::value(int field) const {
    return mLayer->value(mIndex, field);
}
// An unknown field name and a null attribute both come back as a null value; use findField to tell
// them apart.
Value Shape::value(const QString& name) const {
    const int f = mLayer->findField(name);
    return f < 0 ? Value() : mLayer->value(mIndex, f);
}
void Shape::setValue(int field, const Value& v) {
    mLayer->setValue(mIndex, field, v);
}
// True says that the field exists, not that the value was kept: the layer converts it to the
// field's type, and text that can't be parsed becomes null.
bool Shape::setValue(const QString& name, const Value& v) {
    const int f = mLayer->findField(name);
    if (f < 0) return false;
    mLayer->setValue(mIndex, f, v);
    return true;
}
bool Shape::isSelected() const {
    return mLayer->isSelected(mIndex);
}
void Shape::setSelected(bool on) {
    mLayer->setSelected(mIndex, on);
}
bool Shape::isDeleted() const {
    return mLayer->isDeleted(mIndex);
}
void Shape::remove() {
    mLayer->removeShape(mIndex);
}

// Points and multipoints have no length. Lines are measured along their stored vertices, polygons
// also along the edge that closes each ring.
double Shape::length() const {
    const auto t = type();
    if (t != ShapeType::Line && t != ShapeType::Polygon) return 0;
    auto starts = relativeStarts(*mLayer, mIndex);
    if (t == ShapeType::Line) return pathLength(points(), starts);
    // a polygon's perimeter closes each ring
    double len = pathLength(points(), starts);
    // A ring may be stored with or without its first point repeated at the end. A square of side
    // 10 stored as 4 points measures 30 along its path and gets 10 more here; stored as 5 points
    // it measures 40 already and the test skips it.
    for (int p = 0; p < partCount(); ++p) {
        auto r = part(p);
        if (r.size() > 1 && !(r.front() == r.back()))
            len += std::hypot(r.back().x - r.front().x, r.back().y - r.front().y);
    }
    return len;
}
double Shape::area() const {
    if (type() != ShapeType::Polygon) return 0;
    return polygonArea(points(), relativeStarts(*mLayer, mIndex));
}
// A representative point whose meaning depends on the type. A shape without points gives a default
// Point, which callers can't tell from a real position.
Point Shape::centroid() const {
    const auto pts = points();
    if (pts.empty()) return {};
    switch (type()) {
    case ShapeType::Polygon:
        return polygonCentroid(pts, relativeStarts(*mLayer, mIndex));
    case ShapeType::Line:
        // Halfway along the path, not the mean of the vertices, so unevenly spaced vertices don't
        // pull it to one side.
        return pointAt(length() / 2);
    case ShapeType::MultiPoint: {
        Point c;
        for (auto p : pts) {
            c.x += p.x;
            c.y += p.y;
        }
        return {c.x / double(pts.size()), c.y / double(pts.size())};
    }
    default:
        return pts.front();
    }
}
// For points and multipoints the distance has no meaning and the first point is returned.
Point Shape::pointAt(double distance) const {
    const auto pts = points();
    if (pts.empty()) return {};
    if (type() != ShapeType::Line && type() != ShapeType::Polygon) return pts.front();
    return pointAlong(pts, relativeStarts(*mLayer, mIndex), distance);
}

// ---------------------------------------------------------------- VectorLayer

VectorLayer::VectorLayer(QString name, QString path)
    : mName(std::move(name)), mPath(std::move(path)), mIndex(std::make_unique<SpatialIndex>()) {
    // A new layer starts with one default section, so section 0 exists.
    mSections.emplace_back();
    // Even an empty layer takes a serial of its own, so that rings kept by aroundCentre for
    // another layer can't be mistaken for this one's.
    newGeometrySerial();
}
// Defined here because SpatialIndex is complete only in this source file, and the unique_ptr needs
// the whole type to delete it.
VectorLayer::~VectorLayer() = default;

// The declared type wins. Otherwise the first supported type in the order below is taken, so a
// layer that supports both lines and polygons gives Line.
ShapeType VectorLayer::defaultShapeType() const {
    if (mDeclaredType != ShapeType::Unknown) return mDeclaredType;
    if (mSupported & CanPoint) return ShapeType::Point;
    if (mSupported & CanMultiPoint) return ShapeType::MultiPoint;
    if (mSupported & CanLine) return ShapeType::Line;
    if (mSupported & CanPolygon) return ShapeType::Polygon;
    return ShapeType::Unknown;
}

int VectorLayer::findField(const QString& name) const {
    for (std::size_t i = 0; i < mFields.size(); ++i)
        if (mFields[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

// If the name exists in any case, its index is returned and the existing type and width stay, so
// callers can't assume the definition they passed. mFields and mColumns run in parallel, and a new
// column gets a row for each present shape at once, because reads index columns by shape number
// without a check.
int VectorLayer::addField(const Field& f) {
    if (int i = findField(f.name); i >= 0) return i;
    mFields.push_back(f);
    mColumns.push_back(makeColumn(f));
    mColumns.back()->resize(shapeCount());
    touchData();
    return int(mFields.size() - 1);
}

// Fields that exist here under the same name keep their own definition, even where the source's
// type differs.
void VectorLayer::importStructure(const VectorLayer& src) {
    for (const auto& f : src.mFields)
        if (findField(f.name) < 0) addField(f);
}

// Indexed by the source's field number, giving this layer's number or -1. With source fields A, B
// and only B here as field 0, the result is {-1, 0}. addShapeCopy and appendShapes take maps of
// this form.
std::vector<int> VectorLayer::mapFields(const VectorLayer& src) const {
    std::vector<int> m(src.mFields.size(), -1);
    for (std::size_t i = 0; i < src.mFields.size(); ++i)
        m[i] = findField(src.mFields[i].name);
    return m;
}

// Drops fields from the end, so the indices of those kept stay valid. A negative count, or one
// that would drop nothing, changes nothing and leaves the layer's dirty state alone.
void VectorLayer::truncateFields(int keep) {
    if (keep < 0 || keep >= fieldCount()) return;
    mFields.resize(std::size_t(keep));
    mColumns.resize(std::size_t(keep));
    touchData();
}

// Has to follow a change of shapes or attributes: membersLocked compares the revision to decide
// whether a cached membership still holds.
void VectorLayer::touchData() {
    ++mDataRevision;
    mDirty = true;
}

// Uids are the shape index plus one: uid 1 is shape 0. They stay stable because removeShape only
// marks a shape. Out-of-range and deleted ids give a default Shape, which callers must test for
// before use.
Shape VectorLayer::shapeByUid(std::int64_t uid) {
    if (uid < 1 || uid > std::int64_t(shapeCount()) || mDeleted[std::size_t(uid - 1)]) return {};
    return Shape(this, std::uint32_t(uid - 1));
}

namespace {
// One counter for all layers, so that a serial names one state of one layer. aroundCentre relies
// on it, as its per-thread storage is shared between layers.
std::atomic<std::uint64_t> geometrySerials{0};

// Stricter than ==: 0.0 and -0.0 differ, while a NaN equals itself if its bits match. Geometry
// kept in a shorter form must read back exactly as it was given.
bool sameBits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}
// Rings are tested and rebuilt through this one sum; computing it another way in one place could
// round differently and change vertices.
Point around(Point c, Point offset) {
    return {c.x + offset.x, c.y + offset.y};
}
} // namespace

// The first serial is 1, so the 0 of an unused slot in aroundCentre matches no layer. Relaxed
// order is enough, as only the uniqueness of the number counts.
void VectorLayer::newGeometrySerial() {
    mGeometrySerial = geometrySerials.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Appends the coordinates in the shortest form that reads back unchanged and returns the
// reference, without adding a shape. The caller hands the result to pushGeom or setGeom. The
// compact forms have no ShapeAux, so their extent is worked out from the coordinates when asked;
// other shapes get a ShapeAux with their parts and extent.
VectorLayer::GeomRef VectorLayer::pushGeometry(ShapeType type, std::span<const Point> pts,
                                               std::span<const std::uint32_t> starts) {
    const auto base = std::uint32_t(mCoords.size());
    const bool onePart = starts.empty() || (starts.size() == 1 && starts[0] == 0);
    // With a first offset of (5, 0) and a first vertex of (105, 20), the centre tried is (100,
    // 20). One vertex that differs in a single bit sends the polygon to the general form below.
    // Reading pts[0] is possible because the template isn't empty and the sizes agree.
    if (onePart && type == ShapeType::Polygon && !mTemplate.empty() && pts.size() == mTemplate.size()) {
        // kept as its centre when every vertex is exactly centre + offset
        const Point c{pts[0].x - mTemplate[0].x, pts[0].y - mTemplate[0].y};
        bool fits = std::isfinite(c.x) && std::isfinite(c.y);
        for (std::size_t v = 0; fits && v < pts.size(); ++v) {
            const Point q = around(c, mTemplate[v]);
            fits = sameBits(q.x, pts[v].x) && sameBits(q.y, pts[v].y);
        }
        if (fits) {
            mCoords.push_back(c);
            ++mAroundCount;
            return GeomRef{base, kAroundCentre};
        }
    }
    // For a track of segments (0,0)-(1,0) and (1,0)-(1,1), the second adds just (1,1) and refers
    // to the coordinate before it. What the last coordinate belongs to doesn't matter, only that
    // its bits match. The test of `base` comes before back(), which needs a non-empty array.
    if (pts.size() == 2 && onePart && mShareSegmentEnds && base > 0 && sameBits(mCoords.back().x, pts[0].x) &&
        sameBits(mCoords.back().y, pts[0].y)) {
        // starts where the last shape ended: that coordinate serves both
        // (coordinates are only ever appended, so neither can change the other's)
        mCoords.push_back(pts[1]);
        return GeomRef{base - 1, kTwoPoints};
    }
    // The points must not be a view into mCoords, since growing the array would move them during
    // the insertion. addShapeCopy and setGeometry copy such points first.
    mCoords.insert(mCoords.end(), pts.begin(), pts.end());
    if (pts.size() == 1 && onePart) return GeomRef{base, kOnePoint};
    if (pts.size() == 2 && onePart) return GeomRef{base, kTwoPoints};
    ShapeAux a{std::uint32_t(mParts.size()), 0, Extent()};
    // An empty shape of unknown type has no part at all, which points() checks for. An empty shape
    // of another type given without starts still gets one part of zero points.
    if (pts.empty() && type == ShapeType::Unknown) {
        a.partCount = 0;
    } else if (starts.empty()) {
        mParts.push_back({base, std::uint32_t(pts.size())});
        a.partCount = 1;
    } else {
        a.partCount = std::uint32_t(starts.size());
        for (std::size_t p = 0; p < starts.size(); ++p) {
            const std::uint32_t b = starts[p];
            // A part ends where the next one starts, the last one at the end of the points: 7
            // points with starts {0, 4} give parts of 4 and 3 points. Starts must ascend and stay
            // within the points, as the unsigned difference would wrap around otherwise.
            const std::uint32_t e = p + 1 < starts.size() ? starts[p + 1] : std::uint32_t(pts.size());
            mParts.push_back({base + b, e - b});
        }
    }
    for (auto p : pts)
        a.extent.add(p);
    mAux.push_back(a);
    return GeomRef{base, std::uint32_t(mAux.size() - 1)};
}

// Geometry goes first, since pushGeom makes shapeCount() include the new shape; flags and columns
// then grow to match. The spatial index isn't touched: the shape falls in the tail that search()
// scans. A valid extent cache is extended instead of being computed again.
Shape VectorLayer::addShape(ShapeType type, std::span<const Point> points,
                            std::span<const std::uint32_t> partStarts) {
    pushGeom(pushGeometry(type, points, partStarts), type);
    const Extent e = shapeExtent(shapeCount() - 1);
    mSelected.push_back(false);
    mDeleted.push_back(false);
    const auto n = shapeCount();
    for (auto& c : mColumns)
        c->resize(n);
    if (mExtentValid) mExtentCache.add(e);
    touchData();
    return Shape(this, n - 1);
}

// Gives what addShape gives for each point, but grows the flags and columns once for the whole
// batch. Returns the index of the first new shape; the rest follow in order. The span must not
// view this layer's coordinates.
std::uint32_t VectorLayer::addPoints(std::span<const Point> points) {
    const std::uint32_t first = shapeCount();
    for (const Point& p : points) {
        // The reference is made before the coordinate is appended, because it takes the array's
        // present size as its position.
        pushGeom(GeomRef{std::uint32_t(mCoords.size()), kOnePoint}, ShapeType::Point);
        mCoords.push_back(p);
        if (mExtentValid) {
            Extent e;
            e.add(p);
            mExtentCache.add(e);
        }
    }
    const std::uint32_t n = shapeCount();
    mSelected.resize(n, false);
    mDeleted.resize(n, false);
    for (auto& c : mColumns)
        c->resize(n);
    touchData();
    return first;
}

// Stores just the centre, without building the ring and testing it as pushGeometry does. With a
// non-finite centre the vertices are stored one by one, and without a template the result is a
// polygon with no points.
Shape VectorLayer::addRingAround(Point centre) {
    if (mTemplate.empty() || !std::isfinite(centre.x) || !std::isfinite(centre.y)) {
        std::vector<Point> ring;
        for (const Point& o : mTemplate)
            ring.push_back(around(centre, o));
        return addShape(ShapeType::Polygon, ring);
    }
    pushGeom(GeomRef{std::uint32_t(mCoords.size()), kAroundCentre}, ShapeType::Polygon);
    mCoords.push_back(centre);
    ++mAroundCount;
    mSelected.push_back(false);
    mDeleted.push_back(false);
    const auto n = shapeCount();
    for (auto& c : mColumns)
        c->resize(n);
    if (mExtentValid) mExtentCache.add(shapeExtent(n - 1));
    touchData();
    return Shape(this, n - 1);
}

void VectorLayer::setRingTemplate(std::span<const Point> offsets) {
    if (std::equal(offsets.begin(), offsets.end(), mTemplate.begin(), mTemplate.end(),
                   [](Point a, Point b) { return sameBits(a.x, b.x) && sameBits(a.y, b.y); }))
        return;
    // Must come before the template changes: shapes kept as a centre take their outline from it
    // and would otherwise turn into the new ring.
    expandAroundCentre();
    mTemplate.assign(offsets.begin(), offsets.end());
    mTemplateExtent = Extent();
    for (const Point& o : mTemplate)
        mTemplateExtent.add(o);
    // Rings that aroundCentre holds under the old serial were made from the old template.
    newGeometrySerial();
}

void VectorLayer::expandAroundCentre() {
    if (mAroundCount == 0) return;
    // in place of each centre, the ring itself (at the end of the coordinates)
    mCoords.reserve(mCoords.size() + std::size_t(mAroundCount) * mTemplate.size());
    // The old centre coordinate stays in mCoords, as a segment added after it may share it. The
    // outlines don't change, so the R-trees stay valid.
    for (std::uint32_t i = 0; i < shapeCount(); ++i) {
        const GeomRef g = geom(i);
        if (g.aux != kAroundCentre) continue;
        const Point c = mCoords[g.at];
        const auto base = std::uint32_t(mCoords.size());
        for (const Point& o : mTemplate)
            mCoords.push_back(around(c, o));
        // The extent is asked for while the shape is still stored as a centre; setGeom below
        // replaces that form.
        ShapeAux a{std::uint32_t(mParts.size()), 1, shapeExtent(i)};
        mParts.push_back({base, std::uint32_t(mTemplate.size())});
        mAux.push_back(a);
        setGeom(i, GeomRef{base, std::uint32_t(mAux.size() - 1)}, type(i));
    }
    mAroundCount = 0;
    newGeometrySerial();
    touchData();
}

// Builds the ring in storage of the calling thread, so readers need no lock. The span holds only
// until the same thread has read kAroundSlots other rings, when the slot is used again. Code that
// keeps a ring for longer has to copy it.
std::span<const Point> VectorLayer::aroundCentre(std::uint32_t at) const {
    struct Slot {
        std::uint64_t serial = 0;
        std::uint32_t at = 0;
        std::vector<Point> points;
    };
    // A slot is matched by layer serial and coordinate position together. Two layers can have a
    // centre at the same position, and a position gets a new meaning once a layer is cleared.
    thread_local std::array<Slot, kAroundSlots> held;
    thread_local unsigned next = 0;
    // the same shape read again (its parts, then all its points) gets the same storage
    for (Slot& s : held)
        if (s.serial == mGeometrySerial && s.at == at) return s.points;
    Slot& s = held[next];
    next = (next + 1) % kAroundSlots;
    s.serial = mGeometrySerial;
    s.at = at;
    s.points.resize(mTemplate.size());
    const Point c = mCoords[at];
    for (std::size_t v = 0; v < mTemplate.size(); ++v)
        s.points[v] = around(c, mTemplate[v]);
    return s.points;
}

// A ring takes one coordinate but stands for a whole template. With 10 rings of 36 vertices and
// nothing else, that is 10 + 10 * 35 = 360. An empty template makes the bracket wrap, but then no
// shape is kept as a centre and the product is 0.
std::size_t VectorLayer::vertexCount() const {
    return mCoords.size() + std::size_t(mAroundCount) * (mTemplate.size() - 1);
}

// Copies geometry and attributes; the copy starts unselected and not deleted. An empty map means
// matching fields by name. Entries of -1 are skipped and leave the new row null.
Shape VectorLayer::addShapeCopy(const Shape& src, const std::vector<int>& fieldMap) {
    const VectorLayer& sl = *src.layer();
    const auto si = src.index();
    std::vector<std::uint32_t> starts = relativeStarts(sl, si);
    Shape s;
    if (&sl == this) {
        // copy the points first: this layer's arrays grow below
        std::vector<Point> pts(sl.points(si).begin(), sl.points(si).end());
        s = addShape(sl.type(si), pts, starts);
    } else {
        s = addShape(sl.type(si), sl.points(si), starts);
    }
    const std::vector<int> byName = fieldMap.empty() ? mapFields(sl) : std::vector<int>();
    const std::vector<int>& m = fieldMap.empty() ? byName : fieldMap;
    for (std::size_t f = 0; f < m.size() && f < sl.mFields.size(); ++f) {
        if (m[f] < 0) continue;
        const auto df = std::size_t(m[f]);
        const Column& sc = *sl.mColumns[f];
        Column& dc = *mColumns[df];
        if (sc.kind() == Column::Kind::Text && dc.kind() == Column::Kind::Text) {
            // fast path: no QString round trip
            const auto& st = static_cast<const TextColumn&>(sc);
            auto& dt = static_cast<TextColumn&>(dc);
            const auto c = st.code(si);
            // Codes belong to one column's dictionary, so the text itself is interned here to get
            // this column's code. Code 0 stands for null.
            if (c != 0) dt.setCode(s.index(), dt.intern(st.utf8(c)));
        } else if (sc.kind() == Column::Kind::TimeText && dc.kind() == Column::Kind::TimeText) {
            const std::uint32_t row[] = {si};
            dc.copyRows(sc, row, s.index());
        } else {
            const Value v = sl.value(si, int(f));
            if (!v.isNull()) setValue(s.index(), m[f], v); // the new row is null already
        }
    }
    return s;
}

// The batch form of addShapeCopy; returns the index of the first new shape, with the others in the
// order of `rows`. Geometry is added for all rows first and attributes follow field by field. For
// another source layer, only fields listed in the map are copied.
std::uint32_t VectorLayer::appendShapes(const VectorLayer& src, std::span<const std::uint32_t> rows,
                                        const std::vector<int>& fieldMap) {
    const std::uint32_t first = shapeCount();
    if (&src == this) { // the arrays read from grow meanwhile
        const std::vector<std::uint32_t> copy(rows.begin(), rows.end());
        for (std::uint32_t si : copy)
            addShapeCopy(shape(si), fieldMap);
        return first;
    }
    std::size_t points = 0;
    for (std::uint32_t si : rows)
        points += src.points(si).size();
    // room for the rows, growing geometrically over many appends
    auto room = [](auto& v, std::size_t extra) {
        // Reserving the exact need on each call would copy the whole array at each append. With
        // capacity 1000, 990 in use and 20 more to come, this reserves 2000 instead of 1010.
        if (v.size() + extra > v.capacity()) v.reserve(std::max(v.size() + extra, v.capacity() * 2));
    };
    room(mCoords, points);
    room(mTypes, rows.size());
    room(mAt, rows.size());
    std::vector<std::uint32_t> starts;
    for (std::uint32_t si : rows) {
        const ShapeType type = src.type(si);
        // Polygons are left out because pushGeometry may keep a one-vertex polygon as a centre,
        // depending on this layer's template.
        if (src.geom(si).aux == kOnePoint && type != ShapeType::Polygon) {
            // a GPS fix: its coordinate alone, as pushGeometry keeps it
            const Point p = src.mCoords[src.geom(si).at];
            pushGeom(GeomRef{std::uint32_t(mCoords.size()), kOnePoint}, type);
            mCoords.push_back(p);
            if (mExtentValid) {
                Extent e;
                e.add(p);
                mExtentCache.add(e);
            }
            continue;
        }
        starts.clear();
        const int parts = src.partCount(si);
        if (parts > 1) {
            const Point* base = src.points(si).data();
            for (int p = 0; p < parts; ++p)
                starts.push_back(std::uint32_t(src.part(si, p).data() - base));
        }
        // The form is chosen anew, since this layer may have another template or setting for
        // shared segment ends than the source.
        pushGeom(pushGeometry(src.type(si), src.points(si), starts), src.type(si));
        if (mExtentValid) mExtentCache.add(shapeExtent(shapeCount() - 1));
    }
    const std::uint32_t n = shapeCount();
    // Rows must exist before the attribute loops below write to them.
    mSelected.resize(n, false);
    mDeleted.resize(n, false);
    for (auto& c : mColumns)
        c->resize(n);
    for (std::size_t f = 0; f < fieldMap.size() && f < src.mFields.size(); ++f) {
        if (fieldMap[f] < 0) continue;
        const auto df = std::size_t(fieldMap[f]);
        if (src.mColumns[f]->kind() == Column::Kind::Text && mColumns[df]->kind() == Column::Kind::Text) {
            // each source code interned once, in the order of the rows (so the
            // dictionary comes out as copying shape by shape makes it)
            const auto* st = static_cast<const TextColumn*>(src.mColumns[f].get());
            auto* dt = static_cast<TextColumn*>(mColumns[df].get());
            // Translates source codes to codes of this column, filled in as they are met. Codes
            // run from 1 to the dictionary size, hence one extra slot for the 0 of null.
            std::vector<std::uint32_t> remap(std::size_t(st->dictionarySize()) + 1, UINT32_MAX);
            forEachRowStretch(rows, [&](std::uint32_t b, std::uint32_t e, std::uint32_t k) {
                // Added to a source row, this gives the target row. With first = 100 and rows 7 to
                // 9 starting at position 2, it is 95, so row 8 goes to 103. The difference may
                // wrap below zero, and the later addition wraps it back.
                const std::uint32_t at = first + k - b;
                st->codes().forEachRunIn(b, e, [&](std::uint32_t rb, std::uint32_t re, std::uint32_t c) {
                    if (c == 0) return;
                    std::uint32_t& to = remap[c];
                    if (to == UINT32_MAX) to = dt->intern(st->utf8(c));
                    if (re == rb + 1)
                        dt->setCode(at + rb, to);
                    else
                        dt->fillCode(at + rb, at + re, to);
                });
            });
        } else if (!mColumns[df]->copyRows(*src.mColumns[f], rows, first)) {
            // Reached when the columns can't copy rows directly: values then go one by one through
            // setValue, which converts them to the target field's type.
            std::uint32_t i = first;
            for (std::uint32_t si : rows) {
                const Value v = src.value(si, int(f));
                if (!v.isNull()) setValue(i, int(df), v);
                ++i;
            }
        }
    }
    touchData();
    return first;
}

// Sets rows [begin, end) to one text, interning it once however long the range is. Fields of
// another type are left unchanged.
void VectorLayer::fillTextUtf8(std::uint32_t begin, std::uint32_t end, int field, std::string_view utf8) {
    if (field < 0 || field >= fieldCount() || mFields[std::size_t(field)].type != FieldType::Text) return;
    Column& col = *mColumns[std::size_t(field)];
    if (col.kind() == Column::Kind::TimeText) {
        static_cast<TimeTextColumn&>(col).fill(begin, end, utf8);
        touchData();
        return;
    }
    auto* tc = static_cast<TextColumn*>(&col);
    tc->fillCode(begin, end, tc->intern(utf8));
    touchData();
}

// Converts the value once for the whole range; setValue would convert it and raise the data
// revision for each row.
void VectorLayer::fillValue(std::uint32_t begin, std::uint32_t end, int field, const Value& v) {
    if (field < 0 || field >= fieldCount()) return;
    const Value c = convertTo(v, mFields[std::size_t(field)].type);
    mColumns[std::size_t(field)]->setRange(begin, end, c);
    touchData();
}

// Replaces the geometry but keeps index, attributes, selection and deletion mark. The new
// coordinates go to the end and the old ones stay, because a neighbouring segment may share them.
void VectorLayer::setGeometry(std::uint32_t index, ShapeType type, std::span<const Point> points,
                              std::span<const std::uint32_t> partStarts) {
    // The caller may pass a span from points() or part(), which the appending below could move.
    std::vector<Point> pts(points.begin(), points.end());
    // Read before setGeom, since the index entry to replace can be found only by the old box.
    const Extent old = shapeExtent(index);
    // Taken off before the new geometry is pushed; pushGeometry counts the shape again if it is
    // still kept as a centre.
    if (geom(index).aux == kAroundCentre) --mAroundCount;
    setGeom(index, pushGeometry(type, pts, partStarts), type);
    const Extent e = shapeExtent(index);
    // An edit may shrink the total, which adding the new extent couldn't show.
    mExtentValid = false;
    {
        // An edit moves one entry of the index instead of forcing a rebuild;
        // a run holding the shape is split into entries of its own first, so
        // that every entry's box still covers its shapes.
        std::unique_lock lock(mIndex->mutex);
        // No entry needs moving if the trees will be rebuilt anyway, if the shape lies in the
        // unindexed tail, or if its extent stayed the same.
        SpatialIndex::Piece* piece =
            !mIndex->stale && index < mIndex->indexed && !(old == e) ? mIndex->pieceOf(index) : nullptr;
        if (piece) {
            auto& tree = piece->tree;
            if (!old.isEmpty()) {
                std::vector<BEntry> near;
                tree.query(bgi::intersects(toBox(old)), std::back_inserter(near));
                // The query also finds neighbours, so the entry is recognised by its range.
                // Editing shape 40 in a run of 16 from shape 32 removes that entry, adds 15 single
                // ones, and the line after the loop adds shape 40 with its new box. A shape whose
                // old extent was empty had no entry to remove.
                for (const BEntry& h : near) {
                    const auto first = std::uint32_t(h.second);
                    const auto end = first + std::uint32_t(h.second >> 32);
                    if (index < first || index >= end) continue;
                    tree.remove(h);
                    for (std::uint32_t k = first; k < end; ++k)
                        if (k != index) {
                            const Extent ek = shapeExtent(k);
                            if (!ek.isEmpty()) tree.insert(BEntry(toBox(ek), runCode(k, 1)));
                        }
                    break;
                }
            }
            if (!e.isEmpty()) tree.insert(BEntry(toBox(e), runCode(index, 1)));
        }
    }
    touchData();
}

// Only marks the shape: indices, attributes and index entries stay, and readers such as search()
// filter by the mark. The shape is also deselected, since a deleted shape must not count as
// selected.
void VectorLayer::removeShape(std::uint32_t index) {
    if (mDeleted[index]) return;
    mDeleted[index] = true;
    ++mDeletedCount;
    if (mSelected[index]) {
        mSelected[index] = false;
        --mSelectedCount;
        ++mSelectionRevision;
    }
    mExtentValid = false;
    touchData();
}

// Removes shapes and their rows but keeps the fields, sections and ring template.
void VectorLayer::clearShapes() {
    mTypes.clear();
    mAt.clear();
    mParts.clear();
    mCoords.clear();
    mAux.clear();
    mAroundCount = 0;
    // Coordinate positions start at 0 again, so rings held for old centres must no longer match.
    newGeometrySerial();
    mSelected.clear();
    mDeleted.clear();
    mSelectedCount = mDeletedCount = 0;
    for (auto& c : mColumns)
        c->resize(0);
    for (auto& c : mColumns) {
        if (c->kind() == Column::Kind::Text) static_cast<TextColumn&>(*c).clear();
        if (c->kind() == Column::Kind::TimeText) static_cast<TimeTextColumn&>(*c).clear();
    }
    {
        std::unique_lock lock(mIndex->mutex);
        mIndex->clear();
    }
    // An empty extent is exact for no shapes, so it is marked valid and the shapes added next can
    // extend it as they come.
    mExtentCache = Extent();
    mExtentValid = true;
    ++mSelectionRevision;
    touchData();
}

// Exchanges the contents, so `from` ends up with this layer's old shapes and fields. Name, path
// and sections stay with their layers.
void VectorLayer::takeContents(VectorLayer& from) {
    if (&from == this) return;
    std::swap(mFields, from.mFields);
    std::swap(mColumns, from.mColumns);
    std::swap(mTypes, from.mTypes);
    std::swap(mAt, from.mAt);
    std::swap(mParts, from.mParts);
    std::swap(mCoords, from.mCoords);
    std::swap(mAux, from.mAux);
    std::swap(mTemplate, from.mTemplate);
    std::swap(mTemplateExtent, from.mTemplateExtent);
    std::swap(mAroundCount, from.mAroundCount);
    std::swap(mSelected, from.mSelected);
    std::swap(mDeleted, from.mDeleted);
    std::swap(mSelectedCount, from.mSelectedCount);
    std::swap(mDeletedCount, from.mDeletedCount);
    // The locks move along with the trees, so no other thread may use either layer during the
    // exchange.
    std::swap(mIndex, from.mIndex);
    std::swap(mExtentCache, from.mExtentCache);
    std::swap(mExtentValid, from.mExtentValid);
    // revisions only grow, so that views holding the old ones redraw
    for (VectorLayer* l : {this, &from}) {
        // Slots in aroundCentre and cached memberships describe the contents each layer had
        // before.
        l->newGeometrySerial();
        l->mMembership.clear();
        ++l->mSelectionRevision;
        l->touchData();
    }
    // Goes beyond both revisions, so a reader that remembers either one sees a change.
    mDataRevision = std::max(mDataRevision, from.mDataRevision) + 1;
}

void VectorLayer::reserve(std::uint32_t shapes, std::uint32_t points) {
    mTypes.reserve(shapes);
    mAt.reserve(shapes);
    mParts.reserve(shapes);
    mSelected.reserve(shapes);
    mDeleted.reserve(shapes);
    mCoords.reserve(points);
    for (auto& c : mColumns)
        c->reserve(shapes);
}

// The compact forms have one part, so p is not looked at for them. Spans into mCoords last until
// coordinates are next added; for rings the shorter life described at aroundCentre applies.
std::span<const Point> VectorLayer::part(std::uint32_t i, int p) const {
    const GeomRef g = geom(i);
    if (g.aux == kOnePoint) return std::span<const Point>(mCoords.data() + g.at, 1);
    if (g.aux == kTwoPoints) return std::span<const Point>(mCoords.data() + g.at, 2);
    if (g.aux == kAroundCentre) return aroundCentre(g.at);
    const auto& pr = mParts[mAux[g.aux].partBegin + std::uint32_t(p)];
    return std::span<const Point>(mCoords.data() + pr.pointBegin, pr.pointCount);
}

std::span<const Point> VectorLayer::points(std::uint32_t i) const {
    const GeomRef g = geom(i);
    if (g.aux == kOnePoint) return std::span<const Point>(mCoords.data() + g.at, 1);
    if (g.aux == kTwoPoints) return std::span<const Point>(mCoords.data() + g.at, 2);
    if (g.aux == kAroundCentre) return aroundCentre(g.at);
    const ShapeAux& a = mAux[g.aux];
    // Without parts, the lookup of the first and last one below would read entries of other
    // shapes.
    if (a.partCount == 0) return {};
    const auto& first = mParts[a.partBegin];
    const auto& last = mParts[a.partBegin + a.partCount - 1];
    // Covers all parts as one stretch, relying on pushGeometry storing them one after another. A
    // first part at 10 and a last part at 14 with 3 points give 7 points.
    return std::span<const Point>(mCoords.data() + first.pointBegin,
                                  last.pointBegin + last.pointCount - first.pointBegin);
}

// Works the stored extents out again from the coordinates. The index is only marked stale, without
// its lock, so no search may run at the same time; the next build starts from nothing.
void VectorLayer::recomputeExtents() {
    for (std::uint32_t i = 0; i < shapeCount(); ++i) {
        const GeomRef g = geom(i);
        // The values from kAroundCentre up are markers for the compact forms, not positions in
        // mAux.
        if (g.aux >= kAroundCentre) continue; // worked out from the points when asked
        Extent e;
        for (auto p : points(i))
            e.add(p);
        mAux[g.aux].extent = e;
    }
    mExtentValid = false;
    mIndex->stale = true;
    touchData();
}

Value VectorLayer::value(std::uint32_t i, int field) const {
    if (field < 0 || field >= fieldCount()) return {};
    return mColumns[std::size_t(field)]->get(i);
}

// Converts first, so a column receives a value of its field's own type or null. A field out of
// range is ignored.
void VectorLayer::setValue(std::uint32_t i, int field, const Value& v) {
    if (field < 0 || field >= fieldCount()) return;
    mColumns[std::size_t(field)]->set(i, convertTo(v, mFields[std::size_t(field)].type));
    touchData();
}

// Appending to a null stores the text as if it were set, and appending an empty text to an
// existing one changes nothing. Without `append` the old text is replaced.
void VectorLayer::setTextUtf8(std::uint32_t i, int field, std::string_view utf8, bool append) {
    if (field < 0 || field >= fieldCount() || mFields[std::size_t(field)].type != FieldType::Text) return;
    Column& col = *mColumns[std::size_t(field)];
    if (col.kind() == Column::Kind::TimeText) {
        auto& tt = static_cast<TimeTextColumn&>(col);
        if (append && !tt.isNull(i) && !utf8.empty()) {
            const Utf8Text old = tt.text(i);
            std::string joined(old.view());
            joined.append(utf8);
            tt.setUtf8(i, joined);
        } else if (!append || tt.isNull(i)) {
            tt.setUtf8(i, utf8);
        }
        touchData();
        return;
    }
    auto* tc = static_cast<TextColumn*>(&col);
    const std::uint32_t old = tc->code(i);
    if (append && old != 0 && !utf8.empty()) {
        // Joined in a separate string, because intern may add to the dictionary that the old text
        // is read from.
        std::string joined(tc->utf8(old));
        joined.append(utf8);
        tc->setCode(i, tc->intern(joined));
    } else if (!append || old == 0) {
        tc->setCode(i, tc->intern(utf8));
    }
    touchData();
}

Utf8Text VectorLayer::textUtf8(std::uint32_t i, int field) const {
    if (field < 0 || field >= fieldCount() || mFields[std::size_t(field)].type != FieldType::Text) return {};
    const Column& col = *mColumns[std::size_t(field)];
    if (col.kind() == Column::Kind::TimeText) return static_cast<const TimeTextColumn&>(col).text(i);
    const auto& tc = static_cast<const TextColumn&>(col);
    const std::uint32_t c = tc.code(i);
    return c == 0 ? Utf8Text() : Utf8Text(tc.utf8(c));
}

// Measured in QString characters, not UTF-8 bytes: "é" takes two bytes but counts as one. Deleted
// shapes don't count. The field number must be valid, as it isn't checked.
int VectorLayer::maxTextLength(int field) const {
    int m = 0;
    const Column& col = *mColumns[std::size_t(field)];
    if (col.kind() == Column::Kind::TimeText)
        return static_cast<const TimeTextColumn&>(col).maxLength(
            shapeCount(), [&](std::uint32_t i) { return !mDeleted[i]; });
    const auto* tc = col.kind() == Column::Kind::Text ? static_cast<const TextColumn*>(&col) : nullptr;
    if (tc) {
        // over the distinct texts in use
        std::vector<bool> used(tc->dictionarySize() + 1, false);
        for (std::uint32_t i = 0; i < shapeCount(); ++i)
            if (!mDeleted[i]) used[tc->code(i)] = true;
        // Each text in use is converted once, however many rows share it. The loop starts at 1
        // because code 0 is null.
        for (std::uint32_t c = 1; c < used.size(); ++c)
            if (used[c]) {
                auto s = tc->utf8(c);
                m = std::max(m, int(QString::fromUtf8(s.data(), qsizetype(s.size())).size()));
            }
        return m;
    }
    for (std::uint32_t i = 0; i < shapeCount(); ++i)
        if (!mDeleted[i]) m = std::max(m, int(toText(value(i, field)).size()));
    return m;
}

// Returns early if nothing would change, so the count stays exact and the revision doesn't make
// memberships that use the selection stale for nothing.
void VectorLayer::setSelected(std::uint32_t i, bool on) {
    if (mSelected[i] == on || (on && mDeleted[i])) return;
    mSelected[i] = on;
    on ? ++mSelectedCount : --mSelectedCount;
    ++mSelectionRevision;
}

void VectorLayer::clearSelection() {
    if (mSelectedCount == 0) return;
    std::fill(mSelected.begin(), mSelected.end(), false);
    mSelectedCount = 0;
    ++mSelectionRevision;
}

// Deleted shapes stay unselected, so the count is built up again rather than subtracted from the
// total.
void VectorLayer::invertSelection() {
    mSelectedCount = 0;
    for (std::uint32_t i = 0; i < shapeCount(); ++i) {
        mSelected[i] = !mDeleted[i] && !mSelected[i];
        if (mSelected[i]) ++mSelectedCount;
    }
    ++mSelectionRevision;
}

// Deleted shapes are left out. The lock lets several threads ask at once: the first computes the
// cache and the others wait for it.
Extent VectorLayer::extent() const {
    std::lock_guard lock(mIndex->cacheMutex);
    if (!mExtentValid) {
        Extent e;
        for (std::uint32_t i = 0; i < shapeCount(); ++i)
            if (!mDeleted[i]) e.add(shapeExtent(i));
        mExtentCache = e;
        mExtentValid = true;
    }
    return mExtentCache;
}

void VectorLayer::buildIndex() const {
    buildIndex(shapeCount());
}

// Extends the trees to the first `upTo` shapes, or to all if there are fewer; the rest remain in
// the scanned tail. Returns at once if that many are covered already, which also settles the case
// of two searches asking for a build together.
void VectorLayer::buildIndex(std::uint32_t upTo) const {
    std::unique_lock lock(mIndex->mutex);
    const std::uint32_t n = std::min(upTo, shapeCount());
    if (mIndex->stale) mIndex->clear();
    if (mIndex->indexed >= n) return;
    // a short last piece is made again with what follows it
    std::uint32_t from = mIndex->indexed;
    if (!mIndex->pieces.empty() && mIndex->pieces.back().end - mIndex->pieces.back().begin < kIndexPiece) {
        from = mIndex->pieces.back().begin;
        mIndex->pieces.pop_back();
    }
    const std::size_t first = mIndex->pieces.size();
    // The step is cut to what remains, so b ends exactly at n and can't overflow. All pieces are
    // created before the workers start, as growing the array while they write would move the
    // trees.
    for (std::uint32_t b = from; b < n; b += std::min(kIndexPiece, n - b))
        mIndex->pieces.push_back(
            SpatialIndexPiece{decltype(SpatialIndexPiece::tree)(), b, b + std::min(kIndexPiece, n - b)});
    const std::size_t count = mIndex->pieces.size() - first;
    parallelFor(count, count > 1 ? workerThreadCount(0) : 1,
                [&](std::size_t k) { indexPiece(mIndex->pieces[first + k]); });
    mIndex->indexed = n;
}

std::uint32_t VectorLayer::indexedCount() const {
    std::shared_lock lock(mIndex->mutex);
    return mIndex->stale ? 0 : mIndex->indexed;
}

void VectorLayer::indexPiece(SpatialIndexPiece& piece) const {
    // runs of up to 16 consecutive small shapes (points, two-point segments,
    // rings around a centre) whose box grows by at most a small share of the
    // piece's extent beyond the largest of them; any other shape has an entry
    // of its own
    Extent all;
    for (std::uint32_t i = piece.begin; i < piece.end; ++i)
        all.add(shapeExtent(i));
    // The slack a run's box may have beyond its largest shape. A piece 20480 units across gives
    // 10, so consecutive points share an entry while they fit in a box 10 wide and 10 high.
    const double span = std::max(all.width(), all.height()) / 2048;
    std::vector<BEntry> entries;
    Extent run;
    double runLimit = 0;
    std::uint32_t runFirst = 0, runCount = 0;
    auto closeRun = [&] {
        if (runCount > 0) entries.emplace_back(toBox(run), runCode(runFirst, runCount));
        runCount = 0;
    };
    for (std::uint32_t i = piece.begin; i < piece.end; ++i) {
        const Extent e = shapeExtent(i);
        // A shape without extent gets no entry. The run has to end here, because its code stands
        // for an unbroken range of shape numbers.
        if (e.isEmpty()) {
            closeRun();
            continue;
        }
        if (geom(i).aux < kAroundCentre) {
            closeRun();
            entries.emplace_back(toBox(e), runCode(i, 1));
            continue;
        }
        const double size = std::max(e.width(), e.height());
        if (runCount > 0) {
            Extent grown = run;
            grown.add(e);
            // The limit follows the largest shape in the run and doesn't shrink when a small one
            // joins.
            const double limit = std::max(runLimit, span + size);
            if (runCount == 16 || grown.width() > limit || grown.height() > limit) {
                closeRun();
            } else {
                run = grown;
                runLimit = limit;
                ++runCount;
                continue;
            }
        }
        run = e;
        runLimit = span + size;
        runFirst = i;
        runCount = 1;
    }
    closeRun();
    piece.tree = decltype(piece.tree)(entries.begin(), entries.end()); // packed bulk load
}

// Returns the undeleted shapes whose extent meets e, in ascending order and without duplicates. It
// compares extents, not outlines; locate() does the exact test itself.
std::vector<std::uint32_t> VectorLayer::search(const Extent& e) const {
    std::vector<std::uint32_t> out;
    if (e.isEmpty()) return out;
    const std::uint32_t n = shapeCount();
    std::shared_lock lock(mIndex->mutex);
    std::uint32_t indexed = mIndex->stale ? 0 : mIndex->indexed;
    const std::uint32_t tail = n - indexed;
    // With 100000 shapes the tail must exceed 12500 before it is indexed; with 20000 the floor of
    // 4096 decides.
    if (tail > 4096 && tail > n / 8) {
        // A shared lock can't be turned into an exclusive one, and buildIndex would wait for this
        // thread forever. After locking again the count is read anew, since the trees have
        // changed.
        lock.unlock();
        buildIndex();
        lock.lock();
        indexed = mIndex->stale ? 0 : mIndex->indexed;
    }
    if (indexed > 0) {
        std::vector<BEntry> hits;
        for (const auto& piece : mIndex->pieces)
            piece.tree.query(bgi::intersects(toBox(e)), std::back_inserter(hits));
        out.reserve(hits.size());
        for (const auto& h : hits) {
            const auto first = std::uint32_t(h.second);
            const auto end = first + std::uint32_t(h.second >> 32);
            const BBox& box = h.first;
            // a box inside the search holds only shapes inside it
            const bool inside = e.xmin <= box.min_corner().get<0>() && box.max_corner().get<0>() <= e.xmax &&
                                e.ymin <= box.min_corner().get<1>() && box.max_corner().get<1>() <= e.ymax;
            for (std::uint32_t i = first; i < end; ++i)
                if (!mDeleted[i] && (inside || shapeExtent(i).intersects(e))) out.push_back(i);
        }
        // The trees return entries in no useful order. Tail shapes have higher numbers than
        // indexed ones, so appending them below keeps the whole list sorted.
        std::sort(out.begin(), out.end());
    }
    lock.unlock();
    for (std::uint32_t i = indexed; i < n; ++i)
        if (!mDeleted[i] && shapeExtent(i).intersects(e)) out.push_back(i);
    return out;
}

// A query that can't be parsed returns its error before searching. Otherwise the rectangle narrows
// the shapes first and the query is evaluated on the hits alone.
Result<std::vector<std::uint32_t>> VectorLayer::search(const Extent& e, const QString& query) const {
    const Result<Query> parsed = Query::parse(query);
    if (!parsed.hasValue()) return parsed.error();
    const Query& q = parsed.value();
    auto hits = search(e);
    if (q.matchesAll()) return hits;
    BoundQuery b = q.bind(*this);
    std::erase_if(hits, [&](std::uint32_t i) { return !b.matches(i); });
    return hits;
}

// Null for a section out of range or one whose query can't be parsed. The pointer leads into the
// cache and is used after the lock is released, so the layer must not change while it is held.
const std::vector<bool>* VectorLayer::sectionMembers(int section) const {
    if (section < 0 || section >= int(mSections.size())) return nullptr;
    std::lock_guard lock(mIndex->cacheMutex);
    return membersLocked(section);
}

namespace {

// Runs fn(chunk, begin, end) over [0, n) cut into chunks of `chunk` items
// (the last one shorter), the chunks taken in turn by the run's worker threads.
template <class Fn> void forChunks(std::uint32_t n, std::uint32_t chunk, Fn&& fn) {
    // For n = 10000 and chunks of 4096 this gives 3 chunks, ending at 4096, 8192 and 10000. Zero
    // items need their own case, as n - 1 would wrap.
    const std::uint32_t chunks = n == 0 ? 0 : (n - 1) / chunk + 1;
    parallelFor(chunks, workerThreadCount(0), [&](std::size_t c) {
        const auto k = std::uint32_t(c);
        fn(k, k * chunk, std::min(n, (k + 1) * chunk));
    });
}

// Chunks of shapes for parallel passes: a multiple of 4096, so that two
// threads never write the same word of a bit vector, and at most about 64
// chunks, so that per-chunk counters stay small.
std::uint32_t shapeChunk(std::uint32_t n) {
    // For 1000000 shapes, 15625 is rounded up to 16384, which makes 62 chunks. Below 64 shapes the
    // division gives 0, so the minimum of 4096 applies.
    const std::uint32_t c = (n / 64 + 4095) / 4096 * 4096;
    return std::max<std::uint32_t>(c, 4096);
}

} // namespace

// The caller must hold cacheMutex, which isn't taken again here. A query that doesn't use the
// selection is stored with selRev 0, so selecting shapes leaves its membership fresh.
const std::vector<bool>* VectorLayer::membersLocked(int section) const {
    if (mMembership.size() != mSections.size()) {
        mMembership.clear();
        mMembership.resize(mSections.size());
    }
    auto fresh = [&](const std::unique_ptr<Membership>& m) {
        return m && m->dataRev == mDataRevision && (m->selRev == mSelectionRevision || m->selRev == 0) &&
               m->bits.size() == shapeCount();
    };
    if (!fresh(mMembership[std::size_t(section)])) {
        // Every stale section is resolved now, in one pass over the shapes
        // per kind of query, rather than one pass per section on demand.
        std::vector<int> stale;
        for (int s = 0; s < int(mSections.size()); ++s)
            if (!fresh(mMembership[std::size_t(s)])) stale.push_back(s);
        resolveMemberships(stale);
    }
    const auto& m = mMembership[std::size_t(section)];
    return m->ok ? &m->bits : nullptr;
}

// Sorts the sections into three kinds: those matching everything are finished at once, single
// comparisons on a text column are grouped by field, and the others are evaluated shape by shape.
// The caller holds cacheMutex; the worker threads below write to separate parts of the results.
void VectorLayer::resolveMemberships(const std::vector<int>& sections) const {
    const std::uint32_t n = shapeCount();
    const std::uint32_t chunk = shapeChunk(n);

    // One comparison on a text field: the sections that each dictionary code
    // meets, so that a shape visits only the sections it belongs to.
    struct TextGroup {
        int field;
        const TextColumn* column;
        std::vector<int> sections;                    // into mMembership
        std::vector<std::vector<std::uint8_t>> codes; // per section: result per code
    };
    std::vector<TextGroup> groups;
    std::vector<int> generic;
    std::vector<BoundQuery> bound;

    for (int s : sections) {
        const Result<Query> read = Query::parse(mSections[std::size_t(s)].query);
        const Query parsed = read.hasValue() ? read.value() : Query();
        auto m = std::make_unique<Membership>();
        m->dataRev = mDataRevision;
        m->selRev = parsed.usesSelection() ? mSelectionRevision : 0;
        m->ok = read.hasValue();
        m->all = m->ok && parsed.matchesAll();
        // Deleted shapes are set too; locate() looks only at hits from search(), which leaves them
        // out.
        if (m->all) m->bits.assign(n, true);
        if (m->ok && !parsed.matchesAll()) {
            m->bits.assign(n, false);
            BoundQuery b = parsed.bind(*this);
            int field = -1;
            const std::vector<std::uint8_t>* codes = b.codeResults(&field);
            // Text fields kept in a TimeTextColumn have no such codes, so the cast gives null and
            // the query goes to the generic pass.
            const auto* column =
                codes ? dynamic_cast<const TextColumn*>(mColumns[std::size_t(field)].get()) : nullptr;
            if (column) {
                auto g = std::find_if(groups.begin(), groups.end(),
                                      [&](const TextGroup& t) { return t.field == field; });
                if (g == groups.end()) g = groups.insert(groups.end(), TextGroup{field, column, {}, {}});
                g->sections.push_back(s);
                g->codes.push_back(*codes);
            } else {
                generic.push_back(s);
                bound.push_back(std::move(b));
            }
        }
        // Stored before the passes below, whose workers reach the result through mMembership.
        mMembership[std::size_t(s)] = std::move(m);
    }

    for (const TextGroup& g : groups) {
        const std::size_t k = g.sections.size();
        // code -> local section numbers (CSR)
        const std::uint32_t dict = g.column->dictionarySize();
        // The slots are codes 0 to dict plus an end mark. If section 0 matches code 1 and section
        // 1 matches codes 1 and 2, start becomes {0, 0, 2, 3} and members {0, 1, 1}: code 1 reads
        // sections 0 and 1, code 2 reads section 1.
        std::vector<std::uint32_t> start(std::size_t(dict) + 2, 0);
        for (std::size_t j = 0; j < k; ++j)
            for (std::uint32_t c = 0; c <= dict && c < g.codes[j].size(); ++c)
                if (g.codes[j][c]) ++start[c + 1];
        for (std::uint32_t c = 0; c <= dict; ++c)
            start[c + 1] += start[c];
        // Write positions that move on as members are filled in; start itself must stay as it is
        // for the look-ups.
        std::vector<std::uint32_t> at(start.begin(), start.end() - 1);
        std::vector<std::uint32_t> members(start.back());
        for (std::size_t j = 0; j < k; ++j)
            for (std::uint32_t c = 0; c <= dict && c < g.codes[j].size(); ++c)
                if (g.codes[j][c]) members[at[c]++] = std::uint32_t(j);
        auto sectionsOf = [&](std::uint32_t i) {
            const std::uint32_t c = g.column->code(i);
            if (c > dict) return std::span<const std::uint32_t>();
            return std::span<const std::uint32_t>(members.data() + start[c], start[c + 1] - start[c]);
        };

        // count per chunk and section, then each chunk fills its slice of
        // every section's ascending list
        const std::uint32_t chunks = n == 0 ? 0 : (n - 1) / chunk + 1;
        std::vector<std::uint32_t> count(std::size_t(chunks) * k, 0);
        forChunks(n, chunk, [&](std::uint32_t c, std::uint32_t b, std::uint32_t e) {
            std::uint32_t* row = count.data() + std::size_t(c) * k;
            for (std::uint32_t i = b; i < e; ++i)
                for (std::uint32_t j : sectionsOf(i))
                    ++row[j];
        });
        // Turns counts into starting positions: chunks with 3, 0 and 5 members start at 0, 3 and
        // 3, and the list gets 8 places. The lists are sized here, before any worker writes to
        // them.
        for (std::size_t j = 0; j < k; ++j) {
            std::uint32_t total = 0;
            for (std::uint32_t c = 0; c < chunks; ++c) {
                std::uint32_t& v = count[std::size_t(c) * k + j];
                const std::uint32_t here = v;
                v = total; // where chunk c starts in section j's list
                total += here;
            }
            Membership& m = *mMembership[std::size_t(g.sections[j])];
            m.list.resize(total);
            m.listed = true;
        }
        // Must cut the shapes exactly as the counting pass did. Each chunk then fills its own
        // slice of each list without locks, and the lists come out ascending.
        forChunks(n, chunk, [&](std::uint32_t c, std::uint32_t b, std::uint32_t e) {
            std::uint32_t* row = count.data() + std::size_t(c) * k;
            for (std::uint32_t i = b; i < e; ++i)
                for (std::uint32_t j : sectionsOf(i))
                    mMembership[std::size_t(g.sections[j])]->list[row[j]++] = i;
        });
        // One section per task, so just one thread writes to a given bit vector.
        forChunks(std::uint32_t(k), 1, [&](std::uint32_t j, std::uint32_t, std::uint32_t) {
            Membership& m = *mMembership[std::size_t(g.sections[j])];
            for (std::uint32_t i : m.list)
                m.bits[i] = true;
        });
    }

    if (!generic.empty()) {
        // each query parsed and bound once, evaluated over ranges of shapes in
        // parallel; ranges start on a word of the bit vectors
        forChunks(n, chunk, [&](std::uint32_t, std::uint32_t b, std::uint32_t e) {
            // Workers share each bound query, so BoundQuery::matches must be able to run on
            // several threads at once.
            for (std::size_t j = 0; j < generic.size(); ++j) {
                std::vector<bool>& bits = mMembership[std::size_t(generic[j])]->bits;
                for (std::uint32_t i = b; i < e; ++i)
                    if (bound[j].matches(i)) bits[i] = true;
            }
        });
    }
}

namespace {

// A membership's list, made from its bits on first use.
void listMembers(const std::vector<bool>& bits, bool& listed, std::vector<std::uint32_t>& list) {
    // Sections from the text groups arrive with their list already filled.
    if (listed) return;
    list.clear();
    for (std::uint32_t i = 0, n = std::uint32_t(bits.size()); i < n; ++i)
        if (bits[i]) list.push_back(i);
    listed = true;
}

} // namespace

const std::vector<std::uint32_t>* VectorLayer::sectionMemberList(int section) const {
    if (section < 0 || section >= int(mSections.size())) return nullptr;
    std::lock_guard lock(mIndex->cacheMutex);
    // Has to come before the Membership is looked up, because refreshing replaces the object.
    if (!membersLocked(section)) return nullptr;
    auto& m = *mMembership[std::size_t(section)];
    listMembers(m.bits, m.listed, m.list);
    return &m.list;
}

VectorLayer::SectionMembership VectorLayer::sectionMembership(int section) const {
    SectionMembership out;
    if (section < 0 || section >= int(mSections.size())) return out;
    std::lock_guard lock(mIndex->cacheMutex); // once: bands draw side by side
    out.members = membersLocked(section);
    if (!out.members) return out;
    Membership& m = *mMembership[std::size_t(section)];
    out.all = m.all;
    // For a section that holds everything the list stays null and isn't built; callers must check
    // `all` first.
    if (out.all) return out;
    listMembers(m.bits, m.listed, m.list);
    out.list = &m.list;
    return out;
}

// Returns the index of the nearest shape within the tolerance that belongs to a visible section,
// or -1. This is the shape index, not the uid, which is one higher.
std::int64_t VectorLayer::locate(Point p, double tolerance) const {
    const Extent e{p.x - tolerance, p.y - tolerance, p.x + tolerance, p.y + tolerance};
    std::int64_t best = -1;
    double bestD = std::numeric_limits<double>::infinity();
    for (std::uint32_t i : search(e)) {
        bool visible = false;
        for (int s = 0; s < int(mSections.size()) && !visible; ++s) {
            if (!mSections[std::size_t(s)].visible) continue;
            const auto* m = sectionMembers(s);
            visible = m && (*m)[i];
        }
        if (!visible) continue;
        double d = std::numeric_limits<double>::infinity();
        const auto pts = points(i);
        switch (type(i)) {
        case ShapeType::Point:
        case ShapeType::MultiPoint:
            for (auto q : pts)
                d = std::min(d, std::hypot(q.x - p.x, q.y - p.y));
            break;
        case ShapeType::Line:
        case ShapeType::Polygon: {
            for (int k = 0; k < partCount(i); ++k) {
                auto r = part(i, k);
                if (r.size() == 1) d = std::min(d, std::hypot(r[0].x - p.x, r[0].y - p.y));
                for (std::size_t j = 1; j < r.size(); ++j)
                    d = std::min(d, segmentDistance(p, r[j - 1], r[j]));
                // The edge closing the ring, which the loop over stored vertices doesn't cover.
                if (type(i) == ShapeType::Polygon && r.size() > 2)
                    d = std::min(d, segmentDistance(p, r.back(), r.front()));
            }
            // A point inside counts as distance 0, so a polygon around p beats a line that merely
            // passes near it.
            if (type(i) == ShapeType::Polygon && pointInPolygon(p, pts, relativeStarts(*this, i))) d = 0;
            break;
        }
        default:
            break;
        }
        // The search box is square, so its corners lie beyond the tolerance: with 5, a point off
        // by (4, 4) is found but is 5.66 away and is rejected. The strict comparison gives ties to
        // the lowest index.
        if (d <= tolerance && d < bestD) {
            bestD = d;
            best = i;
        }
    }
    return best;
}

// An estimate: arrays count with their capacity, flags with one bit each, and tree entries with 8
// bytes extra for the nodes. Cached memberships aren't included. The lock keeps a build from
// changing the pieces meanwhile.
std::size_t VectorLayer::memoryUsage() const {
    std::size_t b = sizeof(*this);
    b += mTypes.capacity() + mAt.capacity() * 4 + mParts.capacity() * sizeof(PartRef) +
         mCoords.capacity() * sizeof(Point) + mAux.capacity() * sizeof(ShapeAux) +
         (mSelected.capacity() + mDeleted.capacity()) / 8;
    for (const auto& c : mColumns)
        b += c->memoryUsage();
    std::shared_lock lock(mIndex->mutex);
    for (const auto& piece : mIndex->pieces)
        b += std::size_t(piece.tree.size()) * (sizeof(BEntry) + 8);
    return b;
}

} // namespace gis
