// The gridded distance to an area against the measure over every edge.
#include "analysis/AreaDistance.h"

#include "gis/Geos.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <random>

using namespace trakvis;
using gis::Point;

namespace {

// A wavy outer ring of many vertices with a square hole and an axis-aligned
// notch (whose edges points can lie on exactly), plus a two-vertex and a
// one-vertex ring as a repaired layer may hand them over.
gis::ShapeData wavyArea() {
    gis::ShapeData d;
    d.type = gis::ShapeType::Polygon;
    const int n = 6000;
    for (int i = 0; i < n; ++i) {
        const double t = 2 * 3.14159265358979 * i / n;
        const double r = 1000 + 80 * std::sin(37 * t) + 15 * std::cos(211 * t);
        d.points.push_back({500000 + r * std::cos(t), 300000 + r * std::sin(t)});
    }
    // notch: along the x axis of the ring's start
    d.points.push_back({500500, 300000});
    d.points.push_back({500500, 300100});
    d.points.push_back({500000 + 1000 + 80 * std::sin(0.0) + 15, 300100});
    d.points.push_back(d.points.front());
    auto ring = [&](std::vector<Point> pts) {
        d.partStarts.push_back(std::uint32_t(d.points.size()));
        d.points.insert(d.points.end(), pts.begin(), pts.end());
    };
    d.partStarts.insert(d.partStarts.begin(), 0);
    ring({{499800, 299800}, {500200, 299800}, {500200, 300200}, {499800, 300200}, {499800, 299800}});
    ring({{503000, 300000}, {503010, 300020}});
    ring({{497000, 303000}});
    return d;
}

} // namespace

TEST(AreaDistance, GridAgreesWithEveryEdge) {
    const gis::ShapeData area = wavyArea();
    const AreaDistance grid(area);
    std::vector<Point> probes;
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ux(496500, 503500), uy(296500, 303500);
    for (int i = 0; i < 1500; ++i)
        probes.push_back({ux(rng), uy(rng)});
    // on vertices, on edges, in the hole, far away
    for (std::size_t i = 0; i < area.points.size(); i += 97) {
        probes.push_back(area.points[i]);
        probes.push_back({area.points[i].x + 2, area.points[i].y - 1.5});
    }
    probes.push_back({500500, 300050}); // on the notch's edge
    probes.push_back({500250, 300100}); // on its top edge
    probes.push_back({500000, 300000}); // in the hole
    probes.push_back({499800, 300000}); // on the hole's edge
    probes.push_back({503005, 300010}); // on the two-vertex ring
    probes.push_back({497000, 303000}); // on the lone vertex
    probes.push_back({-1e6, 5e6});
    const double inf = std::numeric_limits<double>::infinity();
    int inside = 0, near = 0;
    for (const Point p : probes) {
        const double want = AreaDistance::plain(p, area);
        inside += want == 0;
        for (double limit : {0.0, 0.5, 5.0, 60.0, 1e7, inf}) {
            const double got = grid.within(p, limit);
            if (want <= limit) {
                EXPECT_EQ(got, want) << p.x << " " << p.y << " limit " << limit;
                near += limit == 5.0 && want > 0;
            } else {
                EXPECT_GT(got, limit) << p.x << " " << p.y << " limit " << limit;
            }
        }
    }
    // the probes reach every case
    EXPECT_GT(inside, 100);
    EXPECT_GT(near, 20);
}
