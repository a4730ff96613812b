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
        auto whole = g.intersection(g.lineString(line).get(), poly.get());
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
