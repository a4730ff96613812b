#include "gis/VectorLayer.h"
#include "gis/Column.h"
#include "gis/ShapeGeometry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace gis;

namespace {
Shape addLine(VectorLayer& l, std::vector<Point> pts, std::vector<std::uint32_t> starts = {}) {
    return l.addShape(ShapeType::Line, pts, starts);
}
} // namespace

TEST(VectorLayer, UidsFieldsAndValues) {
    VectorLayer l("a");
    const int f = l.addField("TLV_User", FieldType::Text, 20);
    EXPECT_EQ(l.findField("tlv_user"), f);
    EXPECT_EQ(l.addField("TLV_USER", FieldType::Number), f); // same name, not added twice
    l.addField("N", FieldType::Number, 10, 0);
    auto a = l.addPoint({1, 2});
    auto b = l.addPoint({3, 4});
    EXPECT_EQ(a.uid(), 1);
    EXPECT_EQ(b.uid(), 2);
    b.setValue("tlv_user", Value("Żaneta"));
    // Text goes into a number field here and comes back as the integer 12, so it is converted on
    // the way.
    b.setValue("N", Value("12"));
    EXPECT_EQ(b.value("TLV_USER").text(), QStringLiteral("Żaneta"));
    EXPECT_TRUE(a.value("TLV_USER").isNull());
    EXPECT_EQ(b.value("N").toInt(), 12);
    // Counts characters: the text has 6, though its UTF-8 form takes 7 bytes.
    EXPECT_EQ(l.maxTextLength(f), 6);
    // a field added later is null on existing shapes
    l.addField("D", FieldType::Date, 8);
    EXPECT_TRUE(a.value("D").isNull());
    b.remove();
    EXPECT_FALSE(l.shapeByUid(2).isValid());
    // Uid 2 is not given out again after its shape was removed, so an old uid cannot lead to a new
    // shape.
    EXPECT_EQ(l.addPoint({5, 5}).uid(), 3);
}

TEST(VectorLayer, SelectionDoesNotMakeTheLayerDirty) {
    VectorLayer l("a");
    auto s = l.addPoint({0, 0});
    // Clears what adding the point may have set, so that the check below sees the effect of the
    // selection alone.
    l.setDirty(false);
    s.setSelected(true);
    EXPECT_FALSE(l.isDirty());
    EXPECT_EQ(l.selectedCount(), 1u);
    l.invertSelection();
    EXPECT_EQ(l.selectedCount(), 0u);
    s.setValue(0, Value(1)); // no such field: ignored
    l.addField("X", FieldType::Number);
    EXPECT_TRUE(l.isDirty());
}

TEST(VectorLayer, SearchInLayerOrderThroughTheIndex) {
    VectorLayer l("a");
    // Point i lies at (i % 100, i / 100), so in the first row the index equals x.
    for (int i = 0; i < 10000; ++i)
        l.addPoint({double(i % 100), double(i / 100)});
    l.shape(5).remove();
    // The box has no height and ends on points 4 and 6: edges count as inside, and the removed 5
    // must not show.
    auto hits = l.search(Extent::of(4, 0, 6, 0));
    EXPECT_EQ(hits, (std::vector<std::uint32_t>{4, 6}));
    // shapes added after the index was built are still found, in order
    l.addPoint({4.5, 0});
    hits = l.search(Extent::of(4, 0, 6, 0));
    EXPECT_EQ(hits, (std::vector<std::uint32_t>{4, 6, 10000}));
    EXPECT_EQ(l.extent(), Extent::of(0, 0, 99, 99));
}

TEST(VectorLayer, CopyKeepsGeometryPartsAndValuesByName) {
    VectorLayer src("src"), dst("dst");
    src.addField("NAME", FieldType::Text);
    src.addField("ELE", FieldType::Text);
    auto s = addLine(src, {{0, 0}, {1, 0}, {5, 5}, {6, 5}}, {0, 2});
    s.setValue("NAME", Value("trasa"));
    // Adding ele first puts the fields in another order than in the source, so a copy by position
    // would put the name in the wrong field. The import then adds only NAME, as ele matches ELE
    // without regard to case.
    dst.addField("ele", FieldType::Text);
    dst.importStructure(src);
    ASSERT_EQ(dst.fieldCount(), 2);
    EXPECT_EQ(dst.field(0).name, QStringLiteral("ele"));
    auto c = dst.addShapeCopy(s);
    EXPECT_EQ(c.partCount(), 2);
    EXPECT_EQ(c.part(1)[0], (Point{5, 5}));
    EXPECT_EQ(c.value("NAME").text(), QStringLiteral("trasa"));
    EXPECT_DOUBLE_EQ(c.length(), 2.0); // the gap between parts does not count
}

TEST(VectorLayer, DefaultShapeType) {
    VectorLayer l("a");
    EXPECT_EQ(l.defaultShapeType(), ShapeType::Point);
    l.setSupportedTypes(CanLine | CanPolygon);
    EXPECT_EQ(l.defaultShapeType(), ShapeType::Line);
    l.setDeclaredType(ShapeType::Polygon);
    EXPECT_EQ(l.defaultShapeType(), ShapeType::Polygon);
}

TEST(ShapeGeometry, Measures) {
    VectorLayer l("a");
    // 10 x 10 square with a 2 x 2 hole
    auto poly =
        l.addShape(ShapeType::Polygon,
                   std::vector<Point>{
                       {0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}, {4, 4}, {4, 6}, {6, 6}, {6, 4}, {4, 4}},
                   std::vector<std::uint32_t>{0, 5});
    // 100 for the square less 4 for the hole, whose ring runs the other way round. The hole sits
    // in the middle, so the centroid stays at (5, 5).
    EXPECT_DOUBLE_EQ(poly.area(), 96.0);
    EXPECT_NEAR(poly.centroid().x, 5.0, 1e-12);
    EXPECT_NEAR(poly.centroid().y, 5.0, 1e-12);
    auto line = addLine(l, {{0, 0}, {3, 0}, {3, 4}});
    EXPECT_DOUBLE_EQ(line.length(), 7.0);
    // Half of the length 7 is 3.5: 3 along the first segment and 0.5 up the second.
    EXPECT_EQ(line.centroid(), (Point{3, 0.5}));
    EXPECT_EQ(line.pointAt(5), (Point{3, 2}));
    EXPECT_EQ(line.pointAt(100), (Point{3, 4}));
    auto pt = l.addPoint({7, 8});
    EXPECT_EQ(pt.centroid(), (Point{7, 8}));
    EXPECT_EQ(pt.length(), 0.0);
    EXPECT_TRUE(pointInPolygon({1, 1}, poly.points(), std::vector<std::uint32_t>{0, 5}));
    EXPECT_FALSE(pointInPolygon({5, 5}, poly.points(), std::vector<std::uint32_t>{0, 5}));
}

TEST(VectorLayer, LocateFindsTheNearestShapeWithinTolerance) {
    VectorLayer l("a");
    l.addPoint({0, 0});
    l.addPoint({10, 0});
    addLine(l, {{0, 5}, {10, 5}});
    // Tolerance 0 accepts an exact hit only, and -1 means that nothing was found.
    EXPECT_EQ(l.locate({0, 0}, 0), 0);
    EXPECT_EQ(l.locate({0.1, 0}, 0), -1);
    EXPECT_EQ(l.locate({9, 0.5}, 2), 1);
    EXPECT_EQ(l.locate({5, 4}, 2), 2);
}

TEST(VectorLayer, EditsReachSearchesAndTheExtent) {
    VectorLayer l("a");
    for (int i = 0; i < 6000; ++i)
        l.addPoint({double(i % 100), double(i / 100)});
    l.buildIndex();
    // moved far out: found at its new place only, and the extent follows it
    const Point moved{1000, 1000};
    l.setGeometry(7, ShapeType::Point, std::span<const Point>(&moved, 1));
    EXPECT_EQ(l.search(Extent::of(999, 999, 1001, 1001)), (std::vector<std::uint32_t>{7}));
    EXPECT_EQ(l.search(Extent::of(7, 0, 7, 0)), (std::vector<std::uint32_t>{}));
    EXPECT_EQ(l.extent(), Extent::of(0, 0, 1000, 1000));
    // moved again, and one emptied: the index follows every edit
    const Point back{7.5, 0};
    l.setGeometry(7, ShapeType::Point, std::span<const Point>(&back, 1));
    // A shape without points has no place, so it drops out of the search although it was not
    // removed.
    l.setGeometry(8, ShapeType::Point, {});
    EXPECT_EQ(l.search(Extent::of(7, 0, 8, 0)), (std::vector<std::uint32_t>{7}));
    EXPECT_TRUE(l.search(Extent::of(999, 999, 1001, 1001)).empty());
    l.setGeometry(7, ShapeType::Point, std::span<const Point>(&moved, 1));
    l.removeShape(7);
    // With the far point gone the extent has to shrink again, which cannot be done by only adding
    // to the old one. The rest of the grid still reaches all four sides.
    EXPECT_EQ(l.extent(), Extent::of(0, 0, 99, 59));
    EXPECT_TRUE(l.search(Extent::of(999, 999, 1001, 1001)).empty());
    // a small layer without an index takes the same edits
    VectorLayer s("s");
    s.addPoint({0, 0});
    s.addPoint({5, 5});
    s.search(Extent::of(0, 0, 1, 1));
    s.setGeometry(0, ShapeType::Point, std::span<const Point>(&moved, 1));
    EXPECT_EQ(s.search(Extent::of(999, 999, 1001, 1001)), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(s.extent(), Extent::of(5, 5, 1000, 1000));
}

// A large layer's index is made of pieces, built as the layer grows: every
// search finds what a scan of the shapes finds, edits in any piece included.
TEST(VectorLayer, AGrowingLayerIndexedInPiecesFindsWhatAScanFinds) {
    const std::uint32_t piece = VectorLayer::kIndexPiece;
    VectorLayer l("a");
    auto place = [](std::uint32_t i) { return Point{double(i % 1000), double(i / 1000)}; };
    // Adds shapes up to the total given and leaves earlier ones alone, so each stage grows the
    // same layer. One shape in seven is a small triangle, which gives the index extents with a
    // size among the points that have none.
    auto grow = [&](std::uint32_t to) {
        for (std::uint32_t i = l.shapeCount(); i < to; ++i)
            if (i % 7 == 3) {
                const Point p = place(i);
                const std::vector<Point> ring{p, {p.x + 0.5, p.y}, {p.x, p.y + 0.5}, p};
                l.addShape(ShapeType::Polygon, ring);
            } else {
                l.addPoint(place(i));
            }
    };
    auto scan = [&](const Extent& e) {
        std::vector<std::uint32_t> out;
        for (std::uint32_t i = 0; i < l.shapeCount(); ++i)
            if (!l.isDeleted(i) && l.shapeExtent(i).intersects(e)) out.push_back(i);
        return out;
    };
    // The thin third box lies between whole x values, so points cannot fall in it, only triangles
    // of column 500. The last box is empty until the edits put shapes at (3000.5, 0.5).
    const std::vector<Extent> searches{Extent::of(10, 10, 20, 12), Extent::of(0, 261, 999, 263),
                                       Extent::of(500.2, 300, 500.3, 700), Extent::of(-5, -5, 2000, 2000),
                                       Extent::of(3000, 0, 3001, 1)};
    auto same = [&](const char* when) {
        for (const Extent& e : searches)
            EXPECT_EQ(l.search(e), scan(e)) << when << " " << e.xmin << " " << e.ymin;
    };
    grow(piece + 1000);
    // Asks for the first piece alone and leaves 1000 shapes as a tail outside the index, which
    // searches still have to cover.
    l.buildIndex(piece);
    EXPECT_EQ(l.indexedCount(), piece);
    same("one whole piece and a tail");
    grow(2 * piece + 5000);
    l.buildIndex();
    EXPECT_EQ(l.indexedCount(), l.shapeCount());
    same("two pieces and a short one");
    // edits in the first, second and short pieces move their entries
    const Point far{3000.5, 0.5};
    for (std::uint32_t i : {std::uint32_t(17), piece + 3, 2 * piece + 2}) {
        l.setGeometry(i, ShapeType::Point, std::span<const Point>(&far, 1));
        l.removeShape(i + 1);
    }
    same("after edits");
    // the short piece grows into a whole one and more
    grow(3 * piece + 10);
    l.buildIndex();
    same("grown again");
    l.clearShapes();
    EXPECT_EQ(l.indexedCount(), 0u);
    EXPECT_TRUE(l.search(Extent::of(-5, -5, 2000, 2000)).empty());
}

TEST(ShapeGeometry, PointAtRunsThroughAllPartsInOrder) {
    VectorLayer l("a");
    // two parts of length 10 and 4, a gap of 90 between them that does not count
    auto line = addLine(l, {{0, 0}, {10, 0}, {100, 0}, {100, 4}}, {0, 2});
    EXPECT_DOUBLE_EQ(line.length(), 14.0);
    // 10 is where the first part ends; it gives that end and not the start of the second part. 11
    // is then 1 into the second.
    EXPECT_EQ(line.pointAt(10), (Point{10, 0}));
    EXPECT_EQ(line.pointAt(11), (Point{100, 1}));
    EXPECT_EQ(line.pointAt(-1), (Point{0, 0}));
    EXPECT_EQ(line.centroid(), (Point{7, 0}));
    // a clockwise outer ring (as shapefiles store them) with a counter-clockwise hole
    auto poly =
        l.addShape(ShapeType::Polygon,
                   std::vector<Point>{
                       {0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}, {6, 1}, {9, 1}, {9, 9}, {6, 9}, {6, 1}},
                   std::vector<std::uint32_t>{0, 5});
    EXPECT_DOUBLE_EQ(poly.area(), 76.0);
    // (100 * 5 - 24 * 7.5) / 76
    EXPECT_NEAR(poly.centroid().x, 320.0 / 76.0, 1e-12);
    EXPECT_NEAR(poly.centroid().y, 5.0, 1e-12);
}

// The analysis searches from worker threads; the lazy index (re)build and
// the caches must hold while they do.
TEST(VectorLayer, ConcurrentSearchesWhileTheIndexIsRebuilt) {
    VectorLayer l("a");
    l.addField("K", FieldType::Number);
    l.sections().push_back(Section{});
    l.sections().back().query = QStringLiteral("K = 1");
    // The query was written through a reference, so the layer has to be told that its sections
    // changed.
    l.sectionsChanged();
    auto expected = [&](const Extent& e) {
        std::vector<std::uint32_t> v;
        for (std::uint32_t i = 0; i < l.shapeCount(); ++i)
            if (!l.isDeleted(i) && l.shapeExtent(i).intersects(e)) v.push_back(i);
        return v;
    };
    for (int round = 0; round < 8; ++round) {
        // a tail big enough that the first search rebuilds the index
        for (int i = 0; i < 6000; ++i) {
            auto s = l.addPoint({double(i % 200), double(round * 30 + i / 200)});
            s.setValue(0, Value(i % 2));
        }
        const Extent box = Extent::of(10, 0, 20, round * 30 + 29);
        const auto want = expected(box);
        const auto wantExtent = Extent::of(0, 0, 199, round * 30 + 29);
        std::atomic<int> bad{0};
        std::vector<std::thread> workers;
        for (int t = 0; t < 6; ++t)
            workers.emplace_back([&, t] {
                for (int k = 0; k < 40; ++k) {
                    // One thread asks for a build while the others may be in the middle of their
                    // searches.
                    if (t == 0 && k == 3) l.buildIndex();
                    if (l.search(box) != want) ++bad;
                    if (!(l.extent() == wantExtent)) ++bad;
                    // Section 1 is the one added above. K is 1 for odd shapes, so entry 1 is true,
                    // entry 0 is false and half of the shapes are listed. Removed shapes still
                    // count: shape 1 goes at the end of round 1 and stays a member in the rounds
                    // after it.
                    const auto* m = l.sectionMembers(1);
                    if (!m || m->size() != l.shapeCount() || (*m)[1] != true || (*m)[0] != false) ++bad;
                    const auto* list = l.sectionMemberList(1);
                    if (!list || list->size() != l.shapeCount() / 2) ++bad;
                }
            });
        // The next round edits the layer, which must not happen while a worker still reads it.
        for (auto& w : workers)
            w.join();
        EXPECT_EQ(bad.load(), 0) << "round " << round;
        // Over the rounds this takes points 0 to 7 of the bottom row; others remain on both edges,
        // so the expected extent still begins at (0, 0).
        l.removeShape(std::uint32_t(round)); // invalidates the extent for the next round
    }
}

// Appending rows in one go gives what copying them shape by shape gives:
// geometry, parts, extents, every value, and the text dictionaries in the same order.
TEST(VectorLayer, AppendShapesMatchesCopyingOneByOne) {
    VectorLayer src("src");
    src.addField("NAME", FieldType::Text, 10);
    src.addField("N", FieldType::Number, 8, 0);
    src.addField("F", FieldType::Float);
    src.addField("OK", FieldType::Logical);
    src.addField("D", FieldType::Date);
    src.addField("NUM_AS_TEXT", FieldType::Number, 6, 0); // a text field of that name below
    // The different strides leave nulls in different rows for different fields, and one shape in
    // three is a line of two parts.
    for (int i = 0; i < 40; ++i) {
        Shape s = i % 3 == 0 ? addLine(src, {{0, 0}, {1, double(i)}, {2, 0}, {3, 1}}, {0, 2})
                             : src.addPoint({double(i), -double(i)});
        if (i % 4 != 0) s.setValue("NAME", Value(QStringLiteral("n%1").arg(i % 7)));
        if (i % 5 != 0) s.setValue("N", Value(i * 3));
        s.setValue("F", i % 6 == 0 ? Value() : Value(i / 3.0));
        if (i % 2 == 0) s.setValue("OK", Value(i % 4 == 0));
        if (i % 3 != 0) s.setValue("D", Value(QDate(2024, 2, 1).addDays(i)));
        s.setValue("NUM_AS_TEXT", Value(i));
        if (i == 17) s.remove();
    }
    // The fields stand in another order than in the source, one has another type, and a shape with
    // a text is already there. The copy can rely neither on equal positions nor on an empty
    // dictionary.
    auto target = [] {
        auto l = std::make_unique<VectorLayer>("dst");
        l->addField("F", FieldType::Float);
        l->addField("NAME", FieldType::Text, 10);
        l->addField("NUM_AS_TEXT", FieldType::Text, 10);
        l->addPoint({9, 9}).setValue("NAME", Value("n3")); // a text already there
        return l;
    };
    auto one = target(), bulk = target();
    one->importStructure(src);
    bulk->importStructure(src);
    const std::vector<std::uint32_t> rows{39, 0, 3, 3, 17, 5, 12, 30, 31, 2};
    for (std::uint32_t r : rows)
        one->addShapeCopy(src.shape(r), one->mapFields(src));
    // One shape is there already, so the first appended row lands at index 1.
    EXPECT_EQ(bulk->appendShapes(src, rows, bulk->mapFields(src)), 1u);
    ASSERT_EQ(bulk->shapeCount(), one->shapeCount());
    ASSERT_EQ(bulk->fieldCount(), one->fieldCount());
    for (std::uint32_t i = 0; i < one->shapeCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bulk->type(i), one->type(i));
        EXPECT_EQ(bulk->partCount(i), one->partCount(i));
        for (int p = 0; p < one->partCount(i); ++p) {
            const auto a = bulk->part(i, p), b = one->part(i, p);
            EXPECT_TRUE(std::equal(a.begin(), a.end(), b.begin(), b.end(),
                                   [](Point x, Point y) { return x.x == y.x && x.y == y.y; }));
        }
        EXPECT_EQ(bulk->shapeExtent(i), one->shapeExtent(i));
        for (int f = 0; f < one->fieldCount(); ++f)
            EXPECT_EQ(toText(bulk->value(i, f)), toText(one->value(i, f)))
                << one->field(f).name.toStdString();
    }
    for (const char* name : {"NAME", "NUM_AS_TEXT"}) {
        const auto* a = dynamic_cast<const TextColumn*>(bulk->column(bulk->findField(name)));
        const auto* b = dynamic_cast<const TextColumn*>(one->column(one->findField(name)));
        ASSERT_TRUE(a && b);
        ASSERT_EQ(a->dictionarySize(), b->dictionarySize()) << name;
        // Codes run from 1 up to and including the size. Equal text at each code means that both
        // ways added the texts in the same order.
        for (std::uint32_t c = 1; c <= a->dictionarySize(); ++c)
            EXPECT_EQ(a->utf8(c), b->utf8(c)) << name;
    }
    EXPECT_EQ(bulk->extent(), one->extent());
    EXPECT_TRUE(bulk->isDirty());

    // filling a range sets each shape as setValue / setTextUtf8 would
    bulk->fillTextUtf8(2, 5, bulk->findField("NAME"), "Łąka");
    bulk->fillValue(3, 4, bulk->findField("D"), Value(QDate(2020, 1, 2)));
    EXPECT_EQ(bulk->shape(1).text("NAME"), one->shape(1).text("NAME"));
    EXPECT_EQ(bulk->shape(4).text("NAME"), QStringLiteral("Łąka"));
    // The end of the range is left out: filling 2 to 5 changes shapes 2, 3 and 4.
    EXPECT_EQ(bulk->shape(5).text("NAME"), one->shape(5).text("NAME"));
    EXPECT_EQ(bulk->value(3, bulk->findField("D")).date(), QDate(2020, 1, 2));
    EXPECT_EQ(toText(bulk->value(2, bulk->findField("D"))), toText(one->value(2, one->findField("D"))));
}

// Points added in one go are the points added one by one: uids, extents, null
// values in every kind of column, the layer's extent and what searches find.
TEST(VectorLayer, AddPointsMatchesAddingOneByOne) {
    auto make = [] {
        auto l = std::make_unique<VectorLayer>("pts");
        l->addField("NAME", FieldType::Text, 10);
        l->addField("N", FieldType::Number, 8, 0);
        l->addField("F", FieldType::Float);
        l->addField("OK", FieldType::Logical);
        l->addField("D", FieldType::Date);
        addLine(*l, {{-5, -5}, {-4, -3}}); // a shape already there
        l->shape(0).setValue("NAME", Value("linia"));
        (void)l->extent(); // the layer's extent known before the points come
        return l;
    };
    const std::vector<Point> pts{{1, 2}, {-7, 3}, {4, 40}, {4, 40}, {0.5, -9}};
    auto one = make(), bulk = make();
    for (const Point& p : pts)
        one->addPoint(p);
    EXPECT_EQ(bulk->addPoints(pts), 1u);
    EXPECT_EQ(bulk->addPoints({}), 6u);
    ASSERT_EQ(bulk->shapeCount(), one->shapeCount());
    for (std::uint32_t i = 0; i < one->shapeCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(bulk->type(i), one->type(i));
        EXPECT_EQ(bulk->shape(i).uid(), one->shape(i).uid());
        EXPECT_EQ(bulk->partCount(i), one->partCount(i));
        EXPECT_EQ(bulk->shapeExtent(i), one->shapeExtent(i));
        EXPECT_FALSE(bulk->isSelected(i));
        for (int f = 0; f < one->fieldCount(); ++f)
            EXPECT_EQ(toText(bulk->value(i, f)), toText(one->value(i, f))) << f;
    }
    EXPECT_EQ(bulk->extent(), one->extent());
    EXPECT_EQ(bulk->extent(), Extent::of(-7, -9, 4, 40));
    EXPECT_TRUE(bulk->isDirty());
    EXPECT_EQ(bulk->search(Extent::of(0, 0, 5, 50)), one->search(Extent::of(0, 0, 5, 50)));
    EXPECT_EQ(bulk->search(Extent::of(0, 0, 5, 50)), (std::vector<std::uint32_t>{1, 3, 4}));
    // the new rows take values like any other
    bulk->shape(3).setValue("N", Value(7));
    EXPECT_EQ(bulk->shape(3).value("N").toInt(), 7);
    EXPECT_TRUE(bulk->shape(2).value("N").isNull());
}

// Dense tracks of points share index entries; searches, edits inside such runs
// and deletions give what a scan of every shape's extent gives.
TEST(VectorLayer, SearchesOverRunsOfPointsMatchAScan) {
    VectorLayer l("tracks");
    for (int t = 0; t < 20; ++t) // tracks 1 unit a step across a 10,000-unit area
        for (int k = 0; k < 800; ++k)
            l.addPoint({t * 500.0 + k * 0.7, 100.0 * t + std::sin(k / 40.0) * 30});
    // The 20 tracks of 800 points take indexes 0 to 15999, so this line is 16000.
    addLine(l, {{0, 0}, {9000, 2000}});
    auto scan = [&](const Extent& e) {
        std::vector<std::uint32_t> v;
        for (std::uint32_t i = 0; i < l.shapeCount(); ++i)
            if (!l.isDeleted(i) && l.shapeExtent(i).intersects(e)) v.push_back(i);
        return v;
    };
    l.buildIndex();
    auto check = [&](const char* what) {
        SCOPED_TRACE(what);
        for (int q = 0; q < 200; ++q) {
            // The remainders scatter the boxes over the area but give the same ones on each run.
            // Widths go from 1 to 109, and heights are half of that.
            const double x = (q * 7919) % 10500, y = (q * 104729) % 2100, w = 1 + q % 37 * 3.0;
            const Extent e = Extent::of(x, y, x + w, y + w / 2);
            ASSERT_EQ(l.search(e), scan(e)) << q;
        }
        // exactly on a point: edges count
        const Point p = l.points(4321)[0];
        EXPECT_EQ(l.search(Extent::ofPoint(p)), scan(Extent::ofPoint(p)));
    };
    check("built");
    // a box holding whole runs around the shapes edited below
    Extent around;
    // Taken before the edits, so the box still covers the places that shapes 10 to 13 leave.
    for (std::uint32_t i = 0; i < 40; ++i)
        around.add(l.shapeExtent(i));
    const Point far{20000, 20000}, near{1000.5, 205};
    // Shapes 10 to 13 are neighbours on one track, so these edits fall inside a run, while 4000 is
    // the first point of the sixth track.
    for (std::uint32_t i : {10u, 11u, 4000u})
        l.setGeometry(i, ShapeType::Point, std::span<const Point>(&far, 1));
    l.setGeometry(12, ShapeType::Point, std::span<const Point>(&near, 1));
    l.setGeometry(13, ShapeType::Line, std::vector<Point>{{0, 0}, {50, 50}});
    l.removeShape(500);
    check("edited");
    EXPECT_EQ(l.search(around), scan(around));
    EXPECT_EQ(l.search(Extent::ofPoint(far)), (std::vector<std::uint32_t>{10, 11, 4000}));
    l.setGeometry(10, ShapeType::Point, std::span<const Point>(&near, 1));
    check("edited twice");
    // At x 1000.5 the line itself runs near y 222, not 205. It is found because the search goes by
    // extents, and its box covers 0 to 9000 by 0 to 2000.
    EXPECT_EQ(l.search(Extent::ofPoint(near)), (std::vector<std::uint32_t>{10, 12, 16000})); // and the line
}

// A layer filled aside (the analysis's tracks, off the window's thread) moves
// into the shown one: everything of the filled layer arrives, the shown
// layer's name, look and settings stay, and views see newer revisions.
TEST(VectorLayer, TakeContentsMovesShapesValuesSelectionAndIndexButNotTheLook) {
    VectorLayer shown("_Trasa_Temp", "");
    shown.addField("Warstwa", FieldType::Text, 20);
    shown.addPoint({-50, -50});
    shown.sections().front().line.width = 2;
    shown.setVisible(false);
    shown.setShareSegmentEnds(true);
    shown.buildIndex();
    const std::uint64_t dataBefore = shown.dataRevision(), selBefore = shown.selectionRevision();
    const std::uint64_t styleBefore = shown.styleRevision();

    VectorLayer aside("aside", "/tmp/aside.shp");
    aside.addField("Warstwa", FieldType::Text, 20);
    aside.addField("Pkt_Ile", FieldType::Number, 9);
    for (int i = 0; i < 40; ++i) {
        Shape s = addLine(aside, {{double(i), 0}, {double(i), 10}, {double(i) + 1, 10}});
        s.setValue("Warstwa", Value(QStringLiteral("K%1_pkt").arg(i % 3)));
        s.setValue("Pkt_Ile", Value(std::int64_t(i)));
    }
    aside.removeShape(5);
    aside.setSelected(7, true);
    aside.buildIndex();
    // many revisions on the aside layer: the shown one's must still grow
    for (int i = 0; i < 50; ++i)
        aside.setValue(0, 1, Value(std::int64_t(0)));

    shown.takeContents(aside);
    EXPECT_EQ(shown.name(), "_Trasa_Temp");
    EXPECT_EQ(shown.path(), "");
    EXPECT_FALSE(shown.isVisible());
    EXPECT_TRUE(shown.sharesSegmentEnds());
    EXPECT_FALSE(aside.sharesSegmentEnds());
    EXPECT_EQ(shown.sections().front().line.width, 2);
    EXPECT_EQ(shown.styleRevision(), styleBefore);
    EXPECT_GT(shown.dataRevision(), std::max(dataBefore, aside.dataRevision()));
    EXPECT_GT(shown.selectionRevision(), selBefore);
    ASSERT_EQ(shown.fieldCount(), 2);
    EXPECT_EQ(shown.field(1).name, "Pkt_Ile");
    EXPECT_EQ(shown.shapeCount(), 40u);
    EXPECT_EQ(shown.liveCount(), 39u);
    EXPECT_TRUE(shown.isDeleted(5));
    EXPECT_TRUE(shown.isSelected(7));
    EXPECT_EQ(shown.selectedCount(), 1u);
    EXPECT_EQ(shown.value(12, 0).text(), "K0_pkt");
    EXPECT_EQ(shown.value(13, 1).toInt(), 13);
    EXPECT_EQ(shown.points(3).size(), 3u);
    EXPECT_EQ(shown.extent(), (Extent{0, 0, 40, 10}));
    // the index came along: searches find what a scan finds, the old point is gone
    EXPECT_EQ(shown.indexedCount(), 40u);
    EXPECT_EQ(shown.search(Extent::of(4.5, 1, 6.5, 2)), (std::vector<std::uint32_t>{4, 6}));
    EXPECT_TRUE(shown.search(Extent::of(-60, -60, -40, -40)).empty());

    // the shown layer's former contents went aside
    EXPECT_EQ(aside.name(), "aside");
    EXPECT_EQ(aside.shapeCount(), 1u);
    ASSERT_EQ(aside.fieldCount(), 1);
    EXPECT_EQ(aside.search(Extent::of(-60, -60, -40, -40)), (std::vector<std::uint32_t>{0}));
    // and the shown layer goes on growing as any other
    addLine(shown, {{100, 100}, {101, 101}});
    EXPECT_EQ(shown.search(Extent::of(99, 99, 102, 102)), (std::vector<std::uint32_t>{40}));
}
