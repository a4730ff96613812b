#include "gis/Geos.h"
#include "gis/ShapeGeometry.h"
#include "gis/VectorLayer.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace gis;

namespace {
// A square plot in PL-1992 coordinates.
std::vector<Point> square(double x, double y, double s) {
    return {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}, {x, y}};
}
constexpr double X0 = 500000, Y0 = 300000;
} // namespace

TEST(Geos, RoundTripOfShapes) {
    Geos g;
    VectorLayer l("a");
    // polygon with a hole, given as two rings in any orientation
    std::vector<Point> pts = square(X0, Y0, 100);
    auto hole = square(X0 + 40, Y0 + 40, 20);
    pts.insert(pts.end(), hole.begin(), hole.end());
    const std::uint32_t starts[] = {0, 5};
    Shape poly = l.addShape(ShapeType::Polygon, pts, starts);
    auto gp = g.fromShape(poly);
    ASSERT_TRUE(gp);
    double area = 0;
    GEOSArea_r(g.handle(), gp.get(), &area);
    EXPECT_DOUBLE_EQ(area, 10000 - 400);
    Shape back = g.addTo(l, gp.get());
    ASSERT_TRUE(back);
    EXPECT_EQ(back.type(), ShapeType::Polygon);
    EXPECT_EQ(back.partCount(), 2);
    EXPECT_DOUBLE_EQ(back.area(), poly.area());

    // a line of two parts, one of them a single vertex
    const std::vector<Point> lp = {{X0, Y0}, {X0 + 10, Y0}, {X0 + 20, Y0 + 5}};
    const std::uint32_t ls[] = {0, 2};
    auto gl = g.fromParts(ShapeType::Line, lp, ls);
    ASSERT_TRUE(gl);
    ShapeData d = g.toShapeData(gl.get());
    EXPECT_EQ(d.type, ShapeType::Line); // the lone vertex is not part of the line work
    EXPECT_EQ(d.partCount(), 1);
    EXPECT_EQ(d.points.size(), 2u);
}

TEST(Geos, BufferWidths) {
    Geos g;
    VectorLayer l("a");
    Shape pt = l.addPoint({X0, Y0});
    Shape line = l.addShape(ShapeType::Line, std::vector<Point>{{X0, Y0}, {X0 + 100, Y0}});
    auto sq = square(X0, Y0, 50);
    Shape poly = l.addShape(ShapeType::Polygon, sq);

    auto b = g.shapeBuffer(pt, 20);
    ASSERT_TRUE(b);
    ShapeData d = g.toShapeData(b.get());
    EXPECT_EQ(d.type, ShapeType::Polygon);
    EXPECT_EQ(d.points.size(), 13u); // 3 segments per quarter circle, closed
    for (auto p : d.points)
        EXPECT_NEAR(std::hypot(p.x - X0, p.y - Y0), 20, 1e-9);

    // a point's buffer is the same polygon moved to the point, to the last bit
    const auto offsets = g.pointBufferOffsets(20);
    for (Point p : {Point{X0, Y0}, Point{612345.67, 287654.321}, Point{X0 + 1e-3, Y0 - 0.1}}) {
        ShapeData pb = g.toShapeData(g.buffer(g.point(p).get(), 20).get());
        ASSERT_EQ(pb.points.size(), offsets.size());
        for (std::size_t k = 0; k < offsets.size(); ++k)
            EXPECT_EQ(pb.points[k], (Point{p.x + offsets[k].x, p.y + offsets[k].y}));
    }

    // width 0: the object itself
    auto z = g.shapeBuffer(pt, 0);
    ASSERT_TRUE(z);
    EXPECT_EQ(GEOSGeomTypeId_r(g.handle(), z.get()), GEOS_POINT);
    auto zl = g.shapeBuffer(line, 0);
    EXPECT_EQ(g.toShapeData(zl.get()).type, ShapeType::Line);

    // negative: areas only, by the absolute width
    EXPECT_FALSE(g.shapeBuffer(pt, -5));
    EXPECT_FALSE(g.shapeBuffer(line, -5));
    auto np = g.shapeBuffer(poly, -5);
    ASSERT_TRUE(np);
    double area = 0;
    GEOSArea_r(g.handle(), np.get(), &area);
    EXPECT_GT(area, 2500 + 4 * 50 * 5);
}

TEST(Geos, LineCutByPolygonGivesItsInsidePieces) {
    Geos g;
    auto sq = square(X0, Y0, 100);
    auto poly = g.fromParts(ShapeType::Polygon, sq, {});
    // enters, leaves, enters again
    const std::vector<Point> lp = {
        {X0 - 10, Y0 + 10}, {X0 + 50, Y0 + 10}, {X0 + 50, Y0 - 20}, {X0 + 80, Y0 - 20}, {X0 + 80, Y0 + 30}};
    auto line = g.lineString(lp);
    auto cut = g.intersection(line.get(), poly.get());
    ASSERT_TRUE(cut);
    ShapeData d = g.toShapeData(cut.get());
    EXPECT_EQ(d.type, ShapeType::Line);
    EXPECT_EQ(d.partCount(), 2);
    EXPECT_NEAR(pathLength(d.points, d.partStarts), 50 + 10 + 30, 1e-9);
    EXPECT_TRUE(g.intersects(line.get(), poly.get()));
    EXPECT_DOUBLE_EQ(g.distance(g.point({X0 - 15, Y0 + 50}).get(), poly.get()), 15);
    // a point inside and outside
    EXPECT_TRUE(g.intersection(g.point({X0 + 1, Y0 + 1}).get(), poly.get()));
    EXPECT_FALSE(g.intersection(g.point({X0 - 1, Y0 + 1}).get(), poly.get()));

    auto prep = g.prepare(poly.get());
    EXPECT_TRUE(g.preparedDistanceWithin(prep.get(), g.point({X0 - 15, Y0 + 50}).get(), 15));
    EXPECT_FALSE(g.preparedDistanceWithin(prep.get(), g.point({X0 - 15.001, Y0 + 50}).get(), 15));
    EXPECT_TRUE(g.preparedContainsProperly(prep.get(), g.segment({X0 + 1, Y0 + 1}, {X0 + 9, Y0 + 9}).get()));
    EXPECT_FALSE(g.preparedContainsProperly(prep.get(), g.segment({X0, Y0 + 1}, {X0 + 9, Y0 + 9}).get()));
}

TEST(Geos, InvalidPolygonsAreRepairedBeforeOverlay) {
    Geos g;
    // a bow tie: two triangles meeting in the middle, invalid as one ring
    const std::vector<Point> bow = {{X0, Y0}, {X0 + 100, Y0 + 100}, {X0 + 100, Y0}, {X0, Y0 + 100}, {X0, Y0}};
    auto poly = g.fromParts(ShapeType::Polygon, bow, {});
    ASSERT_TRUE(poly);
    EXPECT_FALSE(g.isValid(poly.get()));
    auto fixed = g.repaired(g.clone(poly.get()));
    EXPECT_TRUE(g.isValid(fixed.get()));
    double area = 0;
    GEOSArea_r(g.handle(), fixed.get(), &area);
    EXPECT_DOUBLE_EQ(area, 5000);

    auto line = g.lineString(std::vector<Point>{{X0 - 10, Y0 + 10}, {X0 + 110, Y0 + 10}});
    auto cut = g.intersection(line.get(), poly.get());
    ASSERT_TRUE(cut);
    ShapeData d = g.toShapeData(cut.get());
    EXPECT_NEAR(pathLength(d.points, d.partStarts), 20, 1e-9); // 10 m in each triangle
    EXPECT_TRUE(g.intersects(line.get(), poly.get()));
    // the buffer of an invalid area does not fail either
    EXPECT_TRUE(g.buffer(fixed.get(), 5));

    // degenerate rings give nothing, not a crash
    const std::vector<Point> flat = {{X0, Y0}, {X0 + 10, Y0}, {X0, Y0}};
    EXPECT_FALSE(g.fromParts(ShapeType::Polygon, flat, {}));
}
