#include "gis/Geos.h"
#include "gis/ShapeGeometry.h"
#include "gis/VectorLayer.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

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

    auto b = g.shapeBuffer(pt, 20).take();
    ASSERT_TRUE(b);
    ShapeData d = g.toShapeData(b.get());
    EXPECT_EQ(d.type, ShapeType::Polygon);
    EXPECT_EQ(d.points.size(), 13u); // 3 segments per quarter circle, closed
    for (auto p : d.points)
        EXPECT_NEAR(std::hypot(p.x - X0, p.y - Y0), 20, 1e-9);

    // a point's buffer is the same polygon moved to the point, to the last bit
    const auto offsets = g.pointBufferOffsets(20);
    for (Point p : {Point{X0, Y0}, Point{612345.67, 287654.321}, Point{X0 + 1e-3, Y0 - 0.1}}) {
        ShapeData pb = g.toShapeData(g.buffer(g.point(p).get(), 20).take().get());
        ASSERT_EQ(pb.points.size(), offsets.size());
        for (std::size_t k = 0; k < offsets.size(); ++k)
            EXPECT_EQ(pb.points[k], (Point{p.x + offsets[k].x, p.y + offsets[k].y}));
    }

    // width 0: the object itself
    auto z = g.shapeBuffer(pt, 0).take();
    ASSERT_TRUE(z);
    EXPECT_EQ(GEOSGeomTypeId_r(g.handle(), z.get()), GEOS_POINT);
    auto zl = g.shapeBuffer(line, 0).take();
    EXPECT_EQ(g.toShapeData(zl.get()).type, ShapeType::Line);

    // negative: areas only, by the absolute width
    EXPECT_FALSE(g.shapeBuffer(pt, -5).take());
    EXPECT_FALSE(g.shapeBuffer(line, -5).take());
    auto np = g.shapeBuffer(poly, -5).take();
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
    auto cut = g.intersection(line.get(), poly.get()).take();
    ASSERT_TRUE(cut);
    ShapeData d = g.toShapeData(cut.get());
    EXPECT_EQ(d.type, ShapeType::Line);
    EXPECT_EQ(d.partCount(), 2);
    EXPECT_NEAR(pathLength(d.points, d.partStarts), 50 + 10 + 30, 1e-9);
    EXPECT_TRUE(g.intersects(line.get(), poly.get()));
    EXPECT_DOUBLE_EQ(g.distance(g.point({X0 - 15, Y0 + 50}).get(), poly.get()), 15);
    // a point inside and outside
    EXPECT_TRUE(g.intersection(g.point({X0 + 1, Y0 + 1}).get(), poly.get()).take());
    EXPECT_FALSE(g.intersection(g.point({X0 - 1, Y0 + 1}).get(), poly.get()).take());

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
    auto cut = g.intersection(line.get(), poly.get()).take();
    ASSERT_TRUE(cut);
    ShapeData d = g.toShapeData(cut.get());
    EXPECT_NEAR(pathLength(d.points, d.partStarts), 20, 1e-9); // 10 m in each triangle
    EXPECT_TRUE(g.intersects(line.get(), poly.get()));
    // told the input is valid when it is not: GEOS fails, and says why
    auto area2 = g.fromParts(ShapeType::Polygon, square(X0, Y0, 100), {});
    const auto unchecked = g.intersectionOfValid(area2.get(), poly.get());
    EXPECT_FALSE(unchecked.hasValue());
    EXPECT_TRUE(unchecked.message().startsWith(QStringLiteral("Błąd obliczeń geometrii (GEOS): ")) &&
                unchecked.message().contains(QStringLiteral("Self-intersection")))
        << unchecked.message().toStdString();
    EXPECT_TRUE(g.intersection(area2.get(), poly.get()).ok()); // repaired first
    // the buffer of an invalid area does not fail either
    const auto fixedBuffer = g.buffer(fixed.get(), 5);
    EXPECT_TRUE(fixedBuffer.ok() && fixedBuffer.value()) << fixedBuffer.message().toStdString();

    // degenerate rings give nothing, not a crash
    const std::vector<Point> flat = {{X0, Y0}, {X0 + 10, Y0}, {X0, Y0}};
    EXPECT_FALSE(g.fromParts(ShapeType::Polygon, flat, {}));
}

TEST(Geos, SimplifiedLineKeepsEveryVertexWithinTolerance) {
    // straight runs with jitter below the tolerance, a corner, a doubling back
    std::vector<Point> pts;
    for (int k = 0; k <= 100; ++k)
        pts.push_back({X0 + k, Y0 + (k % 2 ? 0.02 : -0.02)});
    for (int k = 1; k <= 50; ++k)
        pts.push_back({X0 + 100, Y0 + k});
    pts.push_back({X0 + 100, Y0 + 50.06}); // beyond the tolerance: kept
    for (int k = 1; k <= 30; ++k)
        pts.push_back({X0 + 100, Y0 + 50 - k}); // back over itself
    const auto s = Geos::simplifiedLine(pts, 0.05);
    ASSERT_GE(s.size(), 2u);
    EXPECT_EQ(s.front(), pts.front());
    EXPECT_EQ(s.back(), pts.back());
    EXPECT_LT(s.size(), 10u);
    Geos g;
    auto kept = g.lineString(s);
    for (Point p : pts)
        EXPECT_LE(g.distance(g.point(p).get(), kept.get()), 0.05 + 1e-9) << p.x << " " << p.y;
    EXPECT_NE(std::find(s.begin(), s.end(), Point{X0 + 100, Y0 + 50.06}), s.end());
    // nothing to drop, or no tolerance: unchanged
    const std::vector<Point> three = {{X0, Y0}, {X0 + 1, Y0 + 1}, {X0 + 2, Y0}};
    EXPECT_EQ(Geos::simplifiedLine(three, 0.05), three);
    EXPECT_EQ(Geos::simplifiedLine(pts, 0), pts);
}

TEST(Geos, MapBufferOfLongTrackStaysWithinToleranceOfTheBuffer) {
    // a day-like walk: slow steps with a wandering heading, standing still
    // with sub-centimetre jitter, a straight 200 m leg, a lost signal (a new
    // part) and a lone fix (a part of one vertex)
    std::vector<Point> pts;
    std::vector<std::uint32_t> starts{0};
    double x = X0, y = Y0, heading = 0;
    std::uint32_t seed = 12345;
    auto rnd = [&] { // in [0, 1)
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    for (int k = 0; k < 4000; ++k) {
        if (k == 2000) starts.push_back(std::uint32_t(pts.size()));
        if (k % 1000 < 200) { // standing
            pts.push_back({x + (rnd() - 0.5) * 0.01, y + (rnd() - 0.5) * 0.01});
            continue;
        }
        heading += (rnd() - 0.5) * 0.6;
        x += std::cos(heading) * (0.5 + rnd());
        y += std::sin(heading) * (0.5 + rnd());
        pts.push_back({x, y});
    }
    const Point legFrom{x, y}, legTo{x + 200, y};
    pts.push_back(legFrom);
    pts.push_back(legTo);
    starts.push_back(std::uint32_t(pts.size()));
    pts.push_back({X0 - 500, Y0 - 500});
    VectorLayer l("a");
    Shape track = l.addShape(ShapeType::Line, pts, starts);

    Geos g;
    const double width = 20, tol = 0.05;
    auto exact = g.shapeBuffer(track, width).take();
    ASSERT_TRUE(exact);
    auto line = g.fromShape(track);
    double exactLow = width, exactHigh = 0;
    for (Point p : g.toShapeData(exact.get()).points) {
        const double d = g.distance(g.point(p).get(), line.get());
        exactLow = std::min(exactLow, d);
        exactHigh = std::max(exactHigh, d);
    }
    // GEOS's own: chords of 3 segments per quarter circle, an input
    // simplification of 1% of the width
    EXPECT_GT(exactLow, width * 0.9);
    EXPECT_LT(exactHigh, width * 1.02);
    for (std::size_t piece : {std::size_t(0), std::size_t(300), std::size_t(40)}) {
        SCOPED_TRACE(piece);
        auto map = g.mapBuffer(track, width, tol, piece).take();
        ASSERT_TRUE(map);
        EXPECT_TRUE(g.isValid(map.get()));
        EXPECT_EQ(g.toShapeData(map.get()).type, ShapeType::Polygon);
        // every vertex of its outline is as far from the track as those of
        // the buffer of the whole unsimplified track are, give or take the
        // tolerance
        const double low = exactLow - tol - 1e-6, high = exactHigh + tol + 1e-6;
        const ShapeData outline = g.toShapeData(map.get());
        for (std::size_t k = 0; k < outline.points.size(); k += 3) {
            const double d = g.distance(g.point(outline.points[k]).get(), line.get());
            ASSERT_GE(d, low) << k;
            ASSERT_LE(d, high) << k;
        }
        // across the straight leg the edge is where it should be
        const Point mid{(legFrom.x + legTo.x) / 2, legFrom.y};
        for (double side : {-1.0, 1.0}) {
            EXPECT_TRUE(g.intersects(g.point({mid.x, mid.y + side * (width - 0.1)}).get(), map.get()));
            EXPECT_FALSE(g.intersects(g.point({mid.x, mid.y + side * (width + 0.1)}).get(), map.get()));
        }
        // points all around the track: what is clearly within the width is
        // inside, what is clearly beyond it is outside
        int inside = 0, outside = 0;
        for (int k = 0; k < 400; ++k) {
            const Point& near = pts[std::size_t(rnd() * double(pts.size()))];
            const Point p{near.x + (rnd() - 0.5) * 60, near.y + (rnd() - 0.5) * 60};
            auto gp = g.point(p);
            const double d = g.distance(gp.get(), line.get());
            const bool in = g.intersects(gp.get(), map.get());
            if (d <= width * std::cos(std::numbers::pi / 12) - tol - 1e-6) {
                EXPECT_TRUE(in) << d;
                ++inside;
            } else if (d >= width + tol + 1e-6) {
                EXPECT_FALSE(in) << d;
                ++outside;
            }
        }
        EXPECT_GT(inside, 50);
        EXPECT_GT(outside, 50);
    }
    // the lone fix gets a point's buffer; other shapes as shapeBuffer
    EXPECT_TRUE(g.intersects(g.point({X0 - 500 + width - 0.1, Y0 - 500}).get(),
                             g.mapBuffer(track, width, tol, 300).take().get()));
    Shape pt = l.addShape(ShapeType::Point, std::vector<Point>{{X0, Y0}});
    EXPECT_EQ(g.toShapeData(g.mapBuffer(pt, width, tol, 300).take().get()).points,
              g.toShapeData(g.shapeBuffer(pt, width).take().get()).points);
    EXPECT_FALSE(g.mapBuffer(track, -5, tol, 300).take());
}

TEST(Geos, MapBufferJoinsItsPiecesIntoTheirUnion) {
    // the pieces as mapBuffer cuts them (neighbours share their end vertex),
    // buffered one by one and joined by GEOS's union: the reference the
    // joining must give, hole for hole
    struct Case {
        const char* name;
        bool doublesBack; // walks home along its own way, 1 to 5 m aside
    };
    const Case cases[] = {{"wiggly day-long walk", false}, {"walk that doubles back on itself", true}};
    const double width = 20, tol = 0.05;
    const std::size_t piece = 300;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Point> pts;
        double x = X0, y = Y0, heading = 0;
        std::uint32_t seed = 777;
        auto rnd = [&] { // in [0, 1)
            seed = seed * 1664525u + 1013904223u;
            return (seed >> 8) / double(1u << 24);
        };
        const int steps = c.doublesBack ? 2500 : 5000;
        for (int k = 0; k < steps; ++k) {
            heading += (rnd() - 0.5) * 0.6;
            x += std::cos(heading) * (1 + 3 * rnd());
            y += std::sin(heading) * (1 + 3 * rnd());
            pts.push_back({x, y});
        }
        if (c.doublesBack)
            for (int k = steps - 1; k >= 0; --k)
                pts.push_back({pts[std::size_t(k)].x + 1 + 4 * rnd(), pts[std::size_t(k)].y + 1 + 4 * rnd()});
        VectorLayer l("a");
        Shape track = l.addShape(ShapeType::Line, pts);

        Geos g;
        auto h = g.handle();
        const std::vector<Point> line = Geos::simplifiedLine(pts, tol);
        ASSERT_GT(line.size(), 4 * piece);
        std::vector<GEOSGeometry*> buffers;
        for (std::size_t from = 0; from + 1 < line.size(); from += piece - 1) {
            const std::size_t n = std::min(piece, line.size() - from);
            buffers.push_back(
                g.buffer(g.lineString(std::span<const Point>(line).subspan(from, n)).get(), width)
                    .take()
                    .release());
        }
        auto all = g.own(GEOSGeom_createCollection_r(h, GEOS_GEOMETRYCOLLECTION, buffers.data(),
                                                     unsigned(buffers.size())));
        auto reference = g.own(GEOSUnaryUnion_r(h, all.get()));
        ASSERT_TRUE(reference);

        auto map = g.mapBuffer(track, width, tol, piece).take();
        ASSERT_TRUE(map);
        EXPECT_TRUE(g.isValid(map.get()));
        const ShapeData got = g.toShapeData(map.get()), want = g.toShapeData(reference.get());
        EXPECT_EQ(got.type, ShapeType::Polygon);
        // the same rings (outlines and holes) with the same vertices, up to rounding
        EXPECT_EQ(got.partCount(), want.partCount());
        EXPECT_EQ(got.points.size(), want.points.size());
        if (c.doublesBack) {
            EXPECT_GT(want.partCount(), 1); // the way home leaves holes between
        }
        auto between = g.own(GEOSSymDifference_r(h, map.get(), reference.get()));
        EXPECT_LT(g.area(between.get()), 1e-6);
        double apart = -1;
        ASSERT_EQ(GEOSHausdorffDistance_r(h, map.get(), reference.get(), &apart), 1);
        EXPECT_LT(apart, 1e-6);
        EXPECT_NEAR(g.area(map.get()), g.area(reference.get()), 1e-6 * g.area(reference.get()));
    }
}
