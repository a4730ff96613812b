/*
 * Measures and point tests on polygons and lines given as one flat point array plus the start
 * index of each part. forParts does the splitting, and the measures of whole shapes go through it.
 * For area and centroid, ringShells first decides which rings are holes, so the stored direction
 * of a ring doesn't matter; pointInPolygon needs no nesting and toggles per ring instead. The
 * functions keep no shared state, and rings may be closed or not, since the edge loops wrap from
 * the last vertex to the first.
 */
#include "gis/ShapeGeometry.h"

#include <algorithm>
#include <cmath>

namespace gis {

namespace {
// Without starts the whole array is one part, so f runs once even for no points. Otherwise a part
// ends where the next begins and the last at the end of pts: starts {0, 4} with 7 points give [0,
// 4) and [4, 7). Starts must not decrease or exceed pts.size(), or e - b wraps.
template <class F> void forParts(std::span<const Point> pts, std::span<const std::uint32_t> starts, F&& f) {
    if (starts.empty()) {
        f(pts);
        return;
    }
    for (std::size_t p = 0; p < starts.size(); ++p) {
        const std::size_t b = starts[p];
        const std::size_t e = p + 1 < starts.size() ? starts[p + 1] : pts.size();
        f(pts.subspan(b, e - b));
    }
}
} // namespace

bool ringContains(std::span<const Point> r, Point p) {
    bool in = false;
    const std::size_t n = r.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point a = r[i], b = r[j];
        // The strict > on both ends counts a vertex at p's height for one side only, so a ray
        // through a vertex isn't counted twice. It also rules out horizontal edges before the
        // division by b.y - a.y.
        if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
    }
    return in;
}

double pathLength(std::span<const Point> pts, std::span<const std::uint32_t> starts) {
    double len = 0;
    forParts(pts, starts, [&](std::span<const Point> r) {
        for (std::size_t i = 1; i < r.size(); ++i)
            len += std::hypot(r[i].x - r[i - 1].x, r[i].y - r[i - 1].y);
    });
    return len;
}

double ringSignedArea(std::span<const Point> r) {
    if (r.size() < 3) return 0;
    double s = 0;
    // relative to the first vertex, for precision with large coordinates
    const Point o = r[0];
    for (std::size_t i = 0; i < r.size(); ++i) {
        const Point a = r[i], b = r[(i + 1) % r.size()];
        s += (a.x - o.x) * (b.y - o.y) - (b.x - o.x) * (a.y - o.y);
    }
    return s / 2;
}

namespace {
// A point farther than this from a box is farther than 1e-9 from everything
// in it, whatever the rounding: such edge tests are skipped.
double edgeSlack(Point p) {
    return 1e-6 + 1e-9 * (std::abs(p.x) + std::abs(p.y));
}
bool outsideBox(Point p, Point c, Point d, double m) {
    return p.x < std::min(c.x, d.x) - m || p.x > std::max(c.x, d.x) + m || p.y < std::min(c.y, d.y) - m ||
           p.y > std::max(c.y, d.y) + m;
}
// bBox must be the box of b; ringShells passes one computed beforehand to avoid rebuilding it for
// each pair.
bool insideRing(std::span<const Point> a, std::span<const Point> b, const Extent& bBox) {
    if (a.empty() || b.size() < 3) return false;
    // off the box: not on an edge, not inside
    if (outsideBox(a[0], {bBox.xmin, bBox.ymin}, {bBox.xmax, bBox.ymax}, edgeSlack(a[0]))) return false;
    for (const Point p : a) {
        const double m = edgeSlack(p);
        bool onEdge = false;
        for (std::size_t k = 0; k < b.size() && !onEdge; ++k) {
            const Point c = b[k], d = b[(k + 1) % b.size()];
            onEdge = !outsideBox(p, c, d, m) && segmentDistance(p, c, d) < 1e-9;
        }
        // The first vertex off b's edges decides alone, which relies on the rings touching but not
        // crossing.
        if (!onEdge) return ringContains(b, p);
    }
    return false;
}
Extent boxOf(std::span<const Point> r) {
    Extent e;
    for (const Point q : r)
        e.add(q);
    return e;
}
} // namespace

bool ringInsideRing(std::span<const Point> a, std::span<const Point> b) {
    return insideRing(a, b, boxOf(b));
}

std::vector<int> ringShells(std::span<const std::span<const Point>> rings) {
    const std::size_t n = rings.size();
    std::vector<int> shell(n, -1);
    if (n < 2) return shell;
    std::vector<Extent> box(n);
    for (std::size_t i = 0; i < n; ++i)
        box[i] = boxOf(rings[i]);
    // containers[i] lists every ring that holds ring i, so its size is the nesting depth. For
    // three nested rings the sizes are 0, 1 and 2, giving shells -1, 0 and -1.
    std::vector<std::vector<int>> containers(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (j != i && insideRing(rings[i], rings[j], box[j])) containers[i].push_back(int(j));
    for (std::size_t i = 0; i < n; ++i) {
        if (containers[i].size() % 2 == 0) continue;
        // the innermost container is the one inside all the others
        int inner = containers[i][0];
        for (int c : containers[i])
            if (containers[std::size_t(c)].size() > containers[std::size_t(inner)].size()) inner = c;
        shell[i] = inner;
    }
    return shell;
}

namespace {
std::vector<std::span<const Point>> ringsOf(std::span<const Point> pts,
                                            std::span<const std::uint32_t> starts) {
    std::vector<std::span<const Point>> rings;
    forParts(pts, starts, [&](std::span<const Point> r) { rings.push_back(r); });
    return rings;
}
} // namespace

double polygonArea(std::span<const Point> pts, std::span<const std::uint32_t> starts) {
    const auto rings = ringsOf(pts, starts);
    if (rings.size() == 1) return std::fabs(ringSignedArea(rings[0]));
    const auto shell = ringShells(rings);
    double a = 0;
    for (std::size_t i = 0; i < rings.size(); ++i) {
        const double r = std::fabs(ringSignedArea(rings[i]));
        // A 10 x 10 shell with a 4 x 4 hole gives 100 - 16 = 84.
        a += shell[i] >= 0 ? -r : r;
    }
    return std::fabs(a);
}

Point polygonCentroid(std::span<const Point> pts, std::span<const std::uint32_t> starts) {
    const auto rings = ringsOf(pts, starts);
    const auto shell = ringShells(rings);
    if (pts.empty()) return {};
    const Point o = pts[0];
    double cx = 0, cy = 0, aw = 0;
    for (std::size_t k = 0; k < rings.size(); ++k) {
        const auto r = rings[k];
        if (r.size() < 3) continue;
        double a = 0, x = 0, y = 0;
        for (std::size_t i = 0; i < r.size(); ++i) {
            const Point p = {r[i].x - o.x, r[i].y - o.y};
            const Point q = {r[(i + 1) % r.size()].x - o.x, r[(i + 1) % r.size()].y - o.y};
            const double c = p.x * q.y - q.x * p.y;
            a += c;
            x += (p.x + q.x) * c;
            y += (p.y + q.y) * c;
        }
        // A ring without area has no direction to orient by and would add no weight.
        if (a == 0) continue;
        // orient each ring: outer positive, holes negative
        const double sign = ((a > 0) != (shell[k] >= 0)) ? 1.0 : -1.0;
        cx += sign * x;
        cy += sign * y;
        aw += sign * a;
    }
    if (aw == 0) {
        Point m;
        for (auto p : pts) {
            m.x += p.x;
            m.y += p.y;
        }
        return {m.x / double(pts.size()), m.y / double(pts.size())};
    }
    // aw is twice the area, so the usual divisor of six times the area becomes 3 * aw. The sums
    // are relative to o, which is added back here.
    return {o.x + cx / (3 * aw), o.y + cy / (3 * aw)};
}

Point pointAlong(std::span<const Point> pts, std::span<const std::uint32_t> starts, double distance) {
    if (pts.empty()) return {};
    if (distance <= 0) return pts.front();
    double left = distance;
    bool done = false;
    // Stays the answer when distance exceeds the total length.
    Point result = pts.back();
    forParts(pts, starts, [&](std::span<const Point> r) {
        // forParts can't be stopped early, so the remaining parts are skipped here.
        if (done) return;
        for (std::size_t i = 1; i < r.size(); ++i) {
            const double d = std::hypot(r[i].x - r[i - 1].x, r[i].y - r[i - 1].y);
            // d > 0 keeps repeated vertices out of the division below.
            if (d > 0 && left <= d) {
                const double t = left / d;
                result = {r[i - 1].x + t * (r[i].x - r[i - 1].x), r[i - 1].y + t * (r[i].y - r[i - 1].y)};
                done = true;
                return;
            }
            // The remainder carries over into the next part: with parts (0,0)-(10,0) and
            // (20,0)-(30,0), distance 12 leaves 2 and gives (22,0).
            left -= d;
        }
    });
    return result;
}

double segmentDistance(Point p, Point a, Point b) {
    const double dx = b.x - a.x, dy = b.y - a.y;
    const double l2 = dx * dx + dy * dy;
    // A segment of zero length takes t = 0, so the result is the distance to a.
    double t = l2 > 0 ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / l2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(p.x - (a.x + t * dx), p.y - (a.y + t * dy));
}

bool pointInPolygon(Point p, std::span<const Point> pts, std::span<const std::uint32_t> starts) {
    bool in = false;
    bool onEdge = false;
    forParts(pts, starts, [&](std::span<const Point> r) {
        if (r.size() < 3) return;
        for (std::size_t i = 0; i < r.size(); ++i)
            if (segmentDistance(p, r[i], r[(i + 1) % r.size()]) == 0) onEdge = true;
        // A point in a hole toggles twice and ends up outside, while one on a hole's edge still
        // counts as inside through onEdge.
        if (ringContains(r, p)) in = !in;
    });
    return in || onEdge;
}

} // namespace gis
