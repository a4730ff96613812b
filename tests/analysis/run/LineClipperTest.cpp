#include "analysis/LineClipper.h"
#include "gis/ShapeGeometry.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>

using namespace gis;
using namespace trakvis;

namespace {
// A winding walk that crosses itself and the area's edges many times.
std::vector<Point> walk(int n) {
    std::vector<Point> pts;
    std::uint32_t seed = 7;
    auto rnd = [&] {
        seed = seed * 134775813u + 1u;
        return double(seed >> 8) / double(1u << 24);
    };
    Point p{520000, 350000};
    for (int i = 0; i < n; ++i) {
        pts.push_back(p);
        if (i % 50 == 7) pts.push_back(p); // standing still now and then
        p.x = std::clamp(p.x + (rnd() - 0.5) * 30, 519850.0, 520150.0);
        p.y = std::clamp(p.y + (rnd() - 0.5) * 30, 349850.0, 350150.0);
    }
    return pts;
}
} // namespace

TEST(LineClipper, SameLengthAsWholeLineIntersectionInTrackOrder) {
    Geos g;
    // a square with a hole and a notch, and (separately) a bow tie repaired first
    const std::vector<Point> area = {{519900, 349900}, {520100, 349900}, {520100, 350100}, {520000, 350100},
                                     {520000, 350020}, {519980, 350100}, {519900, 350100}, {519900, 349900},
                                     {519950, 349950}, {519990, 349950}, {519990, 349990}, {519950, 349990},
                                     {519950, 349950}};
    const std::uint32_t starts[] = {0, 8};
    const std::vector<Point> bow = {
        {519900, 349900}, {520100, 350100}, {520100, 349900}, {519900, 350100}, {519900, 349900}};
    const auto line = walk(3000);
    std::vector<GeosGeom> polys;
    polys.push_back(g.fromParts(ShapeType::Polygon, area, starts));
    polys.push_back(g.repaired(g.fromParts(ShapeType::Polygon, bow, {})));
    for (const auto& poly : polys) {
        ASSERT_TRUE(poly);
        Extent e;
        for (auto p : g.toShapeData(poly.get()).points)
            e.add(p);
        TLineClipper lc(g, poly.get(), e);
        for (std::uint32_t s = 0; s + 1 < line.size(); ++s)
            lc.addSegment(s, line[s], line[s + 1]);
        ASSERT_TRUE(lc.meets());
        double ours = 0;
        for (const auto& piece : lc.pieces()) {
            ASSERT_GE(piece.size(), 2u);
            ours += pathLength(piece, {});
        }
        auto whole = g.intersection(g.lineString(line).get(), poly.get()).take();
        const ShapeData d = g.toShapeData(whole.get());
        EXPECT_NEAR(ours, pathLength(d.points, d.partStarts), 1e-6);
        // pieces follow the walk: its vertices inside come in the walk's order
        std::size_t at = 0, seen = 0;
        for (const auto& piece : lc.pieces())
            for (Point p : piece) {
                const auto it = std::find(line.begin(), line.end(), p);
                if (it == line.end()) continue; // a crossing with the edge
                const auto k = std::size_t(it - line.begin());
                EXPECT_GE(k + 1, at) << "vertex " << k << " after " << at; // +1: a standstill's twin
                at = std::max(at, k);
                ++seen;
            }
        EXPECT_GT(seen, 100u);
    }
}

TEST(LineClipper, RunsAreSplitOnlyWhereTheLineLeaves) {
    Geos g;
    const std::vector<Point> sq = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    auto poly = g.fromParts(ShapeType::Polygon, sq, {});
    TLineClipper lc(g, poly.get(), Extent::of(0, 0, 100, 100));
    // in across the west edge, along the south edge, out, back in, out
    const std::vector<Point> l = {{-10, 50}, {50, 50}, {50, 0}, {80, 0}, {120, 40}, {90, 60}, {90, 120}};
    for (std::uint32_t s = 0; s + 1 < l.size(); ++s)
        lc.addSegment(s, l[s], l[s + 1]);
    ASSERT_EQ(lc.pieces().size(), 2u);
    EXPECT_EQ(lc.pieces()[0], (std::vector<Point>{{0, 50}, {50, 50}, {50, 0}, {80, 0}, {100, 20}}));
    ASSERT_EQ(lc.pieces()[1].size(), 3u);
    EXPECT_DOUBLE_EQ(lc.pieces()[1][0].x, 100);
    EXPECT_NEAR(lc.pieces()[1][0].y, 40 + 20 * 2.0 / 3, 1e-9);
    EXPECT_EQ(lc.pieces()[1][2], (Point{90, 100}));
    // touching a corner only: it meets, no piece
    TLineClipper touch(g, poly.get(), Extent::of(0, 0, 100, 100));
    touch.addSegment(0, {-10, 110}, {10, 90});
    touch.reset();
    touch.addSegment(0, {100, -10}, {110, 0});
    touch.addSegment(1, {110, 0}, {100, -5});
    EXPECT_FALSE(touch.meets());
    touch.addSegment(2, {100, -5}, {110, 10});
    touch.addSegment(3, {110, 10}, {100, 0}); // ends on the corner
    EXPECT_TRUE(touch.meets());
    EXPECT_TRUE(touch.pieces().empty());
}

namespace {
// Cuts every line with GEOS's overlay and with the edges near each segment
// and expects the same pieces, point for point; returns how many segments
// the edge cutting left to the overlay.
std::size_t expectSameCuts(Geos& g, const GEOSGeometry* area, const std::vector<std::vector<Point>>& lines,
                           TLineClipper::Method method = TLineClipper::Method::Edges) {
    Extent e;
    for (auto p : g.toShapeData(area).points)
        e.add(p);
    TLineClipper overlay(g, area, e, TLineClipper::Method::Overlay), edges(g, area, e, method);
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const auto& line = lines[li];
        overlay.reset();
        edges.reset();
        if (line.size() == 1) {
            overlay.addLonePoint(line[0]);
            edges.addLonePoint(line[0]);
        }
        for (std::uint32_t s = 0; s + 1 < line.size(); ++s) {
            overlay.addSegment(s, line[s], line[s + 1]);
            edges.addSegment(s, line[s], line[s + 1]);
        }
        EXPECT_EQ(overlay.meets(), edges.meets()) << "line " << li;
        EXPECT_EQ(overlay.pieces(), edges.pieces()) << "line " << li;
    }
    return edges.overlayCuts();
}

// A wavy ring of many vertices with a hole.
GeosGeom wavyDisk(Geos& g, int n) {
    std::vector<Point> pts;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * 3.14159265358979 * i / n;
        const double r = 1000 + 80 * std::sin(37 * t) + 15 * std::cos(211 * t);
        pts.push_back({500000 + r * std::cos(t), 300000 + r * std::sin(t)});
    }
    pts.push_back(pts.front());
    const auto hole = std::uint32_t(pts.size());
    for (Point p : {Point{499800, 299800}, Point{499800, 300200}, Point{500200, 300200},
                    Point{500200, 299800}, Point{499800, 299800}})
        pts.push_back(p);
    const std::uint32_t starts[] = {0, hole};
    return g.fromParts(ShapeType::Polygon, pts, starts);
}
} // namespace

TEST(LineClipper, EdgesNearEachSegmentCutAsTheOverlayOnWalksAndAlongTheBoundary) {
    Geos g;
    auto disk = wavyDisk(g, 6000);
    ASSERT_TRUE(g.isValid(disk.get()));
    const ShapeData rings = g.toShapeData(disk.get());
    std::vector<std::vector<Point>> lines;
    std::uint32_t seed = 11;
    auto rnd = [&] {
        seed = seed * 134775813u + 1u;
        return double(seed >> 8) / double(1u << 24);
    };
    std::size_t segments = 0;
    for (int w = 0; w < 12; ++w) { // walks across the boundary and the hole's, now and then standing
        std::vector<Point> l;
        Point p{500000 + (rnd() - 0.5) * 2400, 300000 + (rnd() - 0.5) * 2400};
        for (int i = 0; i < 1500; ++i) {
            l.push_back(p);
            if (i % 40 == 3) l.push_back(p);
            p.x += (rnd() - 0.5) * 60;
            p.y += (rnd() - 0.5) * 60;
        }
        segments += l.size() - 1;
        lines.push_back(std::move(l));
    }
    const auto outer = rings.part(0);
    for (std::size_t i = 1; i + 2 < outer.size(); i += 311) {
        const Point v = outer[i], u = outer[i - 1], w = outer[i + 1];
        lines.push_back({u, v, w, outer[i + 2]});                       // along the boundary
        lines.push_back({{2 * v.x - w.x, 2 * v.y - w.y}, v, w});        // through a vertex onto an edge
        lines.push_back({{v.x - 5, v.y}, v, {v.x + 5, v.y}});           // through a vertex
        lines.push_back({{v.x, v.y - 3}, v});                           // ends on a vertex
        lines.push_back({v, v, {(v.x + w.x) / 2, (v.y + w.y) / 2}, w}); // standing on it, then along
        lines.push_back({v});                                           // a lone point on it
        lines.push_back({{(u.x + v.x) / 2, (u.y + v.y) / 2}, {500000, 300000}}); // from an edge inwards
    }
    lines.push_back({{499800, 299700}, {499800, 300300}}); // along the hole's side and beyond
    lines.push_back({{499700, 299700}, {500300, 300300}}); // through two of its corners
    lines.push_back({{499700, 299900}, {499900, 299700}}); // touches a corner from outside
    const std::size_t left = expectSameCuts(g, disk.get(), lines, TLineClipper::Method::Auto);
    EXPECT_LT(left, segments / 100); // nearly every cut by the edges
}

TEST(LineClipper, EdgesNearEachSegmentCutAsTheOverlayAtExactCorners) {
    Geos g;
    // a square with a vertex at every unit of its sides (edges that run on
    // in a straight line), a step cut into its south side, and, as a second
    // polygon, a square touching it at a corner
    std::vector<Point> sq;
    for (int x = 0; x < 1000; ++x)
        sq.push_back({double(x), x >= 400 && x < 410 ? 10.0 : x == 410 ? 10.0 : 0.0});
    for (int y = 0; y < 1000; ++y)
        sq.push_back({1000, double(y)});
    for (int x = 1000; x > 0; --x)
        sq.push_back({double(x), 1000});
    for (int y = 1000; y > 0; --y)
        sq.push_back({0, double(y)});
    sq.push_back(sq.front());
    const auto second = std::uint32_t(sq.size());
    for (Point p :
         {Point{1000, 1000}, Point{1100, 1000}, Point{1100, 1100}, Point{1000, 1100}, Point{1000, 1000}})
        sq.push_back(p);
    const std::uint32_t starts[] = {0, second};
    auto area = g.repaired(g.fromParts(ShapeType::Polygon, sq, starts));
    ASSERT_TRUE(g.isValid(area.get()));
    const std::vector<std::vector<Point>> lines = {
        {{-5, 0}, {10.5, 0}},                  // along the side through many vertices
        {{5, 5}, {10, 0}, {15, 5}},            // touches the side at a vertex from inside
        {{5, -5}, {10, 0}, {15, -5}},          // the same from outside
        {{5.5, 5}, {5.5, 0}, {5.5, -5}},       // ends on an edge, then leaves
        {{395, 5}, {420, 5}},                  // across the step's two sides
        {{400, -5}, {400, 20}},                // along the step's west side
        {{-10, -10}, {20, 20}},                // in through the corner
        {{-10, 10}, {10, -10}},                // touches the corner only
        {{990, 990}, {1050, 1050}},            // through the point where the squares meet
        {{1000, 990}, {1000, 1050}},           // along an edge to that point and along the other's
        {{990, 1010}, {1010, 990}},            // across that point from outside both
        {{0, 500}, {0, 500}, {0, 501}},        // standing on the west side, then along it
        {{500, 500}, {700, 500}},              // wholly inside
        {{-50, -50}, {-20, -20}},              // wholly outside
        {{1000, 1000}},                        // a lone point where the squares meet
        {{-1, 3}},                             // a lone point outside
        {{3.25, 0.5}, {3.75, 0.5}, {3.75, 0}}, // inside, then down onto the side between vertices
    };
    EXPECT_EQ(expectSameCuts(g, area.get(), lines), 0u); // none left to the overlay
}
