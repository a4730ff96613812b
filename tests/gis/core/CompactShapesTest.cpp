// Shapes kept in a short form (rings around a centre, two-point segments,
// segments sharing their ends) read, search, edit, copy and write exactly as
// the same shapes stored in full.
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <bit>
#include <cmath>
#include <limits>
#include <thread>

using namespace gis;

namespace {

// Offsets in eighths, so that centre + offset - offset gives the centre back.
std::vector<Point> ringOffsets() {
    std::vector<Point> r;
    // Twelve vertices 30 degrees apart at radius 20, snapped to eighths: for k = 1 the cosine
    // gives 138.56, rounded to 139, so x is 17.375, and y is 80 / 8 = 10.
    for (int k = 0; k < 12; ++k) {
        const double a = k * 3.14159265358979 / 6;
        r.push_back({std::round(std::cos(a) * 160) / 8, std::round(std::sin(a) * 160) / 8});
    }
    // Repeating the first vertex closes the ring and makes it 13 points long.
    r.push_back(r.front());
    return r;
}

// Adds centre + offset in that order, the sum that a ring read back from its centre has to
// reproduce to the last bit.
std::vector<Point> ringAt(Point c, const std::vector<Point>& offsets) {
    std::vector<Point> r;
    for (Point o : offsets)
        r.push_back({c.x + o.x, c.y + o.y});
    return r;
}

// Compares bit patterns instead of using ==, so 0.0 and -0.0 differ while a NaN matches the same
// NaN. The cases contain both.
bool sameBits(std::span<const Point> a, std::span<const Point> b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::bit_cast<std::uint64_t>(a[i].x) != std::bit_cast<std::uint64_t>(b[i].x) ||
            std::bit_cast<std::uint64_t>(a[i].y) != std::bit_cast<std::uint64_t>(b[i].y))
            return false;
    return true;
}

struct Case {
    const char* what;
    ShapeType type;
    // Holds the centre alone when `around` is set, otherwise the complete vertex list.
    std::vector<Point> points;
    // Index of the first vertex of each part: {0, 1} splits two points into two parts.
    std::vector<std::uint32_t> starts;
    bool around;         // added with addRingAround(points[0])
    bool kept;           // expected to be kept as its centre
    bool shares = false; // expected to share its first point with the shape before
};

// The position in this list becomes the shape's index, and the tests address shapes by it: 0 and 1
// are rings, 7 is the lone point, 13 to 52 are the buffers. Inserting a case shifts those numbers
// and can also change what the next one shares.
std::vector<Case> cases() {
    const auto off = ringOffsets();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Case> c;
    c.push_back({"ring around a centre", ShapeType::Polygon, {{500123.5, 300456.25}}, {}, true, true});
    c.push_back(
        {"the same ring given in full", ShapeType::Polygon, ringAt({1000.5, 2000.25}, off), {}, false, true});
    auto moved = ringAt({1010.5, 2000.25}, off);
    // The smallest change a double can take. The sum no longer gives this vertex back, so storing
    // the centre would lose it.
    moved[5].x = std::nextafter(moved[5].x, 1e9);
    c.push_back({"one vertex one step off", ShapeType::Polygon, moved, {}, false, false});
    // The vertices at k = 3 and k = 9 have x equal to 0. A centre of 0 plus their offset gives
    // +0.0, so a ring holding -0.0 there has to stay in full.
    auto negZero = ringAt({0, 0}, off);
    for (Point& p : negZero)
        if (p.x == 0) p.x = -0.0;
    c.push_back({"a negative zero the sum does not give", ShapeType::Polygon, negZero, {}, false, false});
    c.push_back({"the ring as a line", ShapeType::Line, ringAt({1020.5, 2000.25}, off), {}, false, false});
    auto shorter = ringAt({1030.5, 2000.25}, off);
    shorter.pop_back();
    c.push_back({"a ring of other length", ShapeType::Polygon, shorter, {}, false, false});
    // Goes in through addRingAround like the kept rings, yet a NaN centre is expected to end up as
    // full vertices.
    c.push_back({"a ring around no number", ShapeType::Polygon, {{nan, 5}}, {}, true, false});
    c.push_back({"a point", ShapeType::Point, {{1040, 2040}}, {}, false, false});
    c.push_back({"a segment", ShapeType::Line, {{1041, 2041}, {1042.5, 2039}}, {}, false, false});
    c.push_back({"two points", ShapeType::MultiPoint, {{1043, 2043}, {1044, 2044}}, {}, false, false});
    c.push_back(
        {"two parts of a point each", ShapeType::Line, {{1045, 2045}, {1046, 2046}}, {0, 1}, false, false});
    c.push_back(
        {"a longer line", ShapeType::Line, {{1047, 2047}, {1048, 2049}, {1050, 2047}}, {}, false, false});
    c.push_back({"nothing", ShapeType::Unknown, {}, {}, false, false});
    // Centres move by (0.75, 0.5) while the radius is 20, so neighbouring rings overlap heavily
    // and one search window meets many of them.
    for (int k = 0; k < 40; ++k) // a dense run of buffers along a track
        c.push_back({"buffer on a track",
                     ShapeType::Polygon,
                     {{1100.0 + k * 0.75, 2100.0 + k * 0.5}},
                     {},
                     true,
                     true});
    // a track's segments, each from the last one's end
    c.push_back(
        {"a segment after the buffers", ShapeType::Line, {{1041, 2041}, {1042.5, 2039}}, {}, false, false});
    c.push_back({"the next segment from its end",
                 ShapeType::Line,
                 {{1042.5, 2039}, {1043, 2038}},
                 {},
                 false,
                 false,
                 true});
    c.push_back({"and the next", ShapeType::Line, {{1043, 2038}, {1043, 2038.5}}, {}, false, false, true});
    c.push_back(
        {"a segment from a negative zero", ShapeType::Line, {{1043, -0.0}, {1043, 0.0}}, {}, false, false});
    // The segment before ends at (1043, 0.0). That equals this start under == but not in its bits,
    // so sharing the point would turn -0.0 into 0.0.
    c.push_back({"then from a zero", ShapeType::Line, {{1043, -0.0}, {1044, 0.0}}, {}, false, false});
    c.push_back({"a segment from no number", ShapeType::Line, {{nan, 2038}, {nan, 2038}}, {}, false, false});
    // The opposite of the zeros: NaN is unequal to itself under ==, but the bits agree with the
    // last end, so the point is shared.
    c.push_back(
        {"from the same no number", ShapeType::Line, {{nan, 2038}, {1044, 2040}}, {}, false, false, true});
    c.push_back(
        {"a segment after those", ShapeType::Line, {{1044, 2040}, {1045, 2040}}, {}, false, false, true});
    // Starts exactly where the last segment ended, but its two parts rule out sharing.
    c.push_back(
        {"a segment of two parts", ShapeType::Line, {{1045, 2040}, {1046, 2041}}, {0, 1}, false, false});
    return c;
}

// Fills `full` with every case stored in full and `compact` the way the run
// fills a buffer layer.
void fill(VectorLayer& full, VectorLayer& compact) {
    const auto off = ringOffsets();
    // Both settings come before the first shape, since they decide how the shapes added below are
    // stored. `full` gets neither and serves as the reference.
    compact.setRingTemplate(off);
    compact.setShareSegmentEnds(true);
    for (VectorLayer* l : {&full, &compact}) {
        l->addField("NR", FieldType::Number, 10);
        l->addField("OPIS", FieldType::Text, 20);
    }
    int k = 0;
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.what);
        // `full` receives the expanded ring even where `compact` is given just the centre.
        const auto pts = c.around ? ringAt(c.points[0], off) : c.points;
        full.addShape(c.type, pts, c.starts);
        const Shape s =
            c.around ? compact.addRingAround(c.points[0]) : compact.addShape(c.type, pts, c.starts);
        EXPECT_EQ(compact.isStoredAroundCentre(s.index()), c.kept);
        // Sharing shows as an address: the shape's first point is the very element that ends the
        // shape before. A predecessor kept as its centre has no stored vertices to point into, so
        // it is skipped. The case "nothing" has no points, hence the empty() test ahead of back().
        if (s.index() > 0 && !compact.isStoredAroundCentre(s.index() - 1)) {
            const auto before = compact.points(s.index() - 1);
            EXPECT_EQ(!before.empty() && compact.points(s.index()).data() == &before.back(), c.shares);
        }
        for (VectorLayer* l : {&full, &compact}) {
            // Values differ from row to row, so attributes attached to the wrong shape show up.
            l->setValue(std::uint32_t(k), 0, Value(k * 3));
            l->setValue(std::uint32_t(k), 1, Value(QString::fromUtf8(c.what)));
        }
        ++k;
    }
}

// A failed ASSERT leaves this helper but not the calling test. The counts are asserted because the
// loops below index both layers by them.
void expectSameShapes(const VectorLayer& a, const VectorLayer& b) {
    ASSERT_EQ(a.shapeCount(), b.shapeCount());
    for (std::uint32_t i = 0; i < a.shapeCount(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(a.type(i), b.type(i));
        ASSERT_EQ(a.partCount(i), b.partCount(i));
        EXPECT_TRUE(sameBits(a.points(i), b.points(i)));
        for (int p = 0; p < a.partCount(i); ++p)
            EXPECT_TRUE(sameBits(a.part(i, p), b.part(i, p)));
        const Extent ea = a.shapeExtent(i), eb = b.shapeExtent(i);
        EXPECT_EQ(ea.isEmpty(), eb.isEmpty());
        if (!ea.isEmpty()) EXPECT_TRUE(ea == eb);
        EXPECT_EQ(a.isDeleted(i), b.isDeleted(i));
        EXPECT_EQ(toText(a.value(i, 0)), toText(b.value(i, 0)));
        EXPECT_EQ(toText(a.value(i, 1)), toText(b.value(i, 1)));
        // shape() needs a layer that is not const. The handles are just read here, and the layers
        // passed in are not const objects themselves.
        auto* la = const_cast<VectorLayer*>(&a);
        auto* lb = const_cast<VectorLayer*>(&b);
        const Shape sa = la->shape(i), sb = lb->shape(i);
        // Bits again, so that a result of NaN still compares equal and a difference in rounding
        // does not pass.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(sa.area()), std::bit_cast<std::uint64_t>(sb.area()));
        EXPECT_EQ(std::bit_cast<std::uint64_t>(sa.length()), std::bit_cast<std::uint64_t>(sb.length()));
        const Point ca = sa.centroid(), cb = sb.centroid();
        EXPECT_TRUE(sameBits(std::span<const Point>(&ca, 1), std::span<const Point>(&cb, 1)));
    }
}

void expectSameSearches(const VectorLayer& a, const VectorLayer& b) {
    a.buildIndex();
    b.buildIndex();
    // Windows are 12.5 wide at steps of 7.5, so neighbours overlap by 5 and leave no gap along x.
    for (double x = -30; x < 1200; x += 7.5)
        for (double y : {-30.0, 0.0, 1990.0, 2040.0, 2100.0, 2110.0, 300456.0}) {
            const Extent e = Extent::of(x, y, x + 12.5, y + 20);
            ASSERT_EQ(a.search(e), b.search(e)) << x << " " << y;
            const Point p{x, y + 3};
            EXPECT_EQ(a.locate(p, 2.0), b.locate(p, 2.0)) << x << " " << y;
        }
    // Case 0 is filled around (500123.5, 300456.25), far beyond the grid above, and needs a window
    // of its own.
    const Extent far = Extent::of(500000, 300000, 501000, 301000);
    EXPECT_EQ(a.search(far), b.search(far));
    EXPECT_EQ(a.search(Extent::wholePlane()), b.search(Extent::wholePlane()));
    EXPECT_TRUE(a.extent() == b.extent());
}

// A file that cannot be opened reads as empty, which is why the caller checks for emptiness before
// comparing.
QByteArray bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void expectSameFiles(const VectorLayer& a, const VectorLayer& b, const QString& dir) {
    const QString pa = dir + QStringLiteral("/a.shp"), pb = dir + QStringLiteral("/b.shp");
    ASSERT_TRUE(writeShapefile(a, pa, ShapefileOptions(ShapeType::Polygon, {}, true)).hasValue());
    ASSERT_TRUE(writeShapefile(b, pb, ShapefileOptions(ShapeType::Polygon, {}, true)).hasValue());
    for (const char* ext : {".shp", ".shx", ".dbf"}) {
        SCOPED_TRACE(ext);
        const QByteArray fa = bytes(dir + QStringLiteral("/a") + QLatin1String(ext));
        EXPECT_FALSE(fa.isEmpty());
        EXPECT_EQ(fa, bytes(dir + QStringLiteral("/b") + QLatin1String(ext)));
    }
}

} // namespace

TEST(CompactShapes, ReadSearchAndWriteAsShapesStoredInFull) {
    VectorLayer full("full"), compact("compact");
    fill(full, compact);
    expectSameShapes(full, compact);
    expectSameSearches(full, compact);
    QTemporaryDir dir;
    expectSameFiles(full, compact, dir.path());
    std::size_t shared = 0;
    for (const Case& c : cases())
        shared += c.shares;
    // A kept ring counts with its 13 vertices, but a shared point counts once. Four cases share,
    // so `compact` reports four vertices fewer.
    EXPECT_EQ(full.vertexCount(), compact.vertexCount() + shared);
    EXPECT_LT(compact.memoryUsage(), full.memoryUsage());

    // two shapes read side by side, and the parts of one against its points
    const auto a = compact.points(0), b = compact.points(20);
    // Both spans were taken before either is compared: reading shape 20 must not overwrite the
    // points handed out for shape 0.
    EXPECT_TRUE(sameBits(a, full.points(0)));
    EXPECT_TRUE(sameBits(b, full.points(20)));
    // Same address, not just same values, so positions in a part can be related to positions in
    // the shape.
    EXPECT_EQ(compact.part(20, 0).data(), compact.points(20).data());

    // on other threads, each with storage of its own
    std::vector<std::thread> readers;
    // Mismatches from the four threads are counted atomically and checked once, after the joins.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            for (int round = 0; round < 50; ++round)
                for (std::uint32_t i = 0; i < compact.shapeCount(); ++i)
                    if (!sameBits(compact.points(i), full.points(i))) ++wrong;
        });
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(CompactShapes, EditsCopiesAndTheWholeCoordinateArray) {
    VectorLayer full("full"), compact("compact");
    fill(full, compact);
    expectSameSearches(full, compact); // the index built before the edits
    const auto off = ringOffsets();
    // a kept ring moved elsewhere, one replaced by a line, a line by a ring, one removed
    for (VectorLayer* l : {&full, &compact}) {
        // Given as full vertices, yet the ring fits the template and has to be recognised as one.
        l->setGeometry(0, ShapeType::Polygon, ringAt({1005.5, 2005.25}, off));
        l->setGeometry(20, ShapeType::Line, std::vector<Point>{{1, 1}, {2, 3}});
        l->setGeometry(7, ShapeType::Polygon, ringAt({1060.5, 2060.5}, off));
        l->removeShape(25);
    }
    EXPECT_TRUE(compact.isStoredAroundCentre(0));
    EXPECT_FALSE(compact.isStoredAroundCentre(20));
    EXPECT_TRUE(compact.isStoredAroundCentre(7));
    expectSameShapes(full, compact);
    expectSameSearches(full, compact);
    // Shape 20 shrank from 13 vertices to 2, and the array must hold no leftovers. `compact` is
    // not asked here because coordinates() would expand its rings.
    EXPECT_EQ(full.vertexCount() - full.coordinates().size(), 0u);

    // copies into a layer without the template, shape by shape and in one go
    VectorLayer byShape("s"), inOneGo("g");
    for (VectorLayer* l : {&byShape, &inOneGo}) {
        l->addField("NR", FieldType::Number, 10);
        l->addField("OPIS", FieldType::Text, 20);
    }
    std::vector<std::uint32_t> rows;
    for (std::uint32_t i = 0; i < compact.shapeCount(); ++i) {
        byShape.addShapeCopy(compact.shape(i));
        rows.push_back(i);
    }
    inOneGo.appendShapes(compact, rows, inOneGo.mapFields(compact));
    // The reference for both copies, made from the same rows of `full`.
    VectorLayer fullCopy("f");
    fullCopy.addField("NR", FieldType::Number, 10);
    fullCopy.addField("OPIS", FieldType::Text, 20);
    fullCopy.appendShapes(full, rows, fullCopy.mapFields(full));
    expectSameShapes(fullCopy, byShape);
    expectSameShapes(fullCopy, inOneGo);
    // a copy within the layer itself
    full.addShapeCopy(full.shape(1));
    // Shape 1 is a kept ring, and this layer still has its template, so the copy takes the short
    // form too.
    compact.addShapeCopy(compact.shape(1));
    EXPECT_TRUE(compact.isStoredAroundCentre(compact.shapeCount() - 1));
    expectSameShapes(full, compact);
    QTemporaryDir dir;
    expectSameFiles(full, compact, dir.path());

    // the whole coordinate array (for transforms) holds every ring in full
    const std::size_t vertices = compact.vertexCount();
    // Callers may change this array in place, so asking for it expands the rings for good. The
    // vertex count is therefore taken first.
    const std::size_t kept = compact.coordinates().size();
    EXPECT_GE(kept, vertices); // and the centres, no longer used
    for (std::uint32_t i = 0; i < compact.shapeCount(); ++i)
        EXPECT_FALSE(compact.isStoredAroundCentre(i));
    expectSameShapes(full, compact);
    // Walking the array instead of the shapes moves a stored point once, even if two segments use
    // it.
    for (Point& p : compact.coordinates())
        p.x += 1000;
    // Writing through the array leaves the extents at the old place until they are recomputed.
    compact.recomputeExtents();
    for (Point& p : full.coordinates())
        p.x += 1000;
    full.recomputeExtents();
    expectSameShapes(full, compact);
    expectSameSearches(full, compact);

    // emptied and filled again around the same template
    compact.clearShapes();
    // clearShapes drops the shapes but not the template, so the new ring is short again at index
    // 0.
    EXPECT_TRUE(compact.addRingAround({7.5, 8.5}).isValid());
    EXPECT_TRUE(compact.isStoredAroundCentre(0));
    EXPECT_TRUE(sameBits(compact.points(0), ringAt({7.5, 8.5}, off)));
}

TEST(CompactShapes, AnotherTemplateStoresTheEarlierRingsInFull) {
    VectorLayer l("l");
    const auto off = ringOffsets();
    l.setRingTemplate(off);
    l.addRingAround({10, 20});
    std::vector<Point> small{{0, 1}, {1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    // Ring 0 has to be expanded before the offsets change, or its centre (10, 20) would be read
    // back with the small ring's five points.
    l.setRingTemplate(small);
    EXPECT_FALSE(l.isStoredAroundCentre(0));
    EXPECT_TRUE(sameBits(l.points(0), ringAt({10, 20}, off)));
    l.addRingAround({3, 4});
    EXPECT_TRUE(l.isStoredAroundCentre(1));
    EXPECT_TRUE(sameBits(l.points(1), ringAt({3, 4}, small)));
    // Centre (3, 4) with offsets of at most 1 each way spans 2 to 4 in x and 3 to 5 in y.
    EXPECT_TRUE(l.shapeExtent(1) == Extent::of(2, 3, 4, 5));
    // no template: rings in full
    l.setRingTemplate({});
    EXPECT_FALSE(l.isStoredAroundCentre(1));
    EXPECT_TRUE(sameBits(l.points(1), ringAt({3, 4}, small)));
}

TEST(CompactShapes, AShortFormTakesItsCoordinateAndFiveBytes) {
    // a fix, a segment sharing its start and a ring around a centre: one
    // coordinate, a type and a place each; with room reserved for them all
    // (the room includes a part record each, and two bits for the selection
    // and deletion)
    constexpr std::uint32_t n = 100000;
    std::vector<Point> fixes;
    // One fix more than n, because n segments in a chain have n + 1 ends.
    for (std::uint32_t i = 0; i <= n; ++i)
        fixes.push_back({500000.0 + i, 300000.0 + i % 7});
    VectorLayer points("p"), segments("s"), rings("r");
    // Reserving up front keeps spare room from growing arrays out of the measured memory.
    for (VectorLayer* l : {&points, &segments, &rings})
        l->reserve(n, n + 1);
    points.addPoints(std::span<const Point>(fixes).first(n));
    segments.setShareSegmentEnds(true);
    rings.setRingTemplate(ringOffsets());
    for (std::uint32_t i = 0; i < n; ++i) {
        const Point s[2] = {fixes[i], fixes[i + 1]};
        // Starts at the fix that ended the previous segment, so one new coordinate is stored per
        // segment after the first.
        segments.addShape(ShapeType::Line, s);
        rings.addRingAround(fixes[i]);
    }
    for (const VectorLayer* l : {&points, &segments, &rings}) {
        SCOPED_TRACE(l->name().toStdString());
        ASSERT_EQ(l->shapeCount(), n);
        // With a 16-byte Point the limit is 29 bytes a shape plus 64 KiB, 2,965,536 in total.
        // Segments storing both ends would need 3,200,000 for coordinates alone, and full rings
        // 208 bytes each.
        EXPECT_LE(l->memoryUsage(), std::size_t(n) * (sizeof(Point) + 5 + 8) + 64 * 1024);
    }
    // The last shapes are read back as well, so the small size is not reached by losing points.
    EXPECT_TRUE(sameBits(segments.points(n - 1), std::vector<Point>{fixes[n - 1], fixes[n]}));
    EXPECT_TRUE(sameBits(rings.points(n - 1), ringAt(fixes[n - 1], ringOffsets())));
}
