/*
 * Measures how far points lie from an area, edge by edge when it is small and through a uniform
 * grid when it is large. The constructor flattens the rings into edges and files each edge's index
 * under every cell its bounding box touches. within() then walks the row of p to settle whether it
 * is inside and, failing that, scans the cells around p. The rings are kept by reference, so they
 * must outlive the object.
 */
#include "analysis/AreaDistance.h"

#include "gis/Geos.h"
#include "gis/ShapeGeometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace trakvis {

using gis::Point;

namespace {
// below this many vertices one pass over the edges is cheaper than the grid
constexpr std::size_t kGridVertices = 512;

// rounding of a computed point stays far inside this margin
double slack(Point p) {
    // The margin grows with the coordinates because double rounding does: at (500000, 300000) it
    // is about 0.0008.
    return 1e-9 * (1 + std::abs(p.x) + std::abs(p.y));
}
} // namespace

double AreaDistance::plain(Point p, const gis::ShapeData& rings) {
    if (gis::pointInPolygon(p, rings.points, rings.partStarts)) return 0;
    double d = std::numeric_limits<double>::infinity();
    for (int r = 0; r < rings.partCount(); ++r) {
        const auto ring = rings.part(r);
        for (std::size_t k = 1; k < ring.size(); ++k)
            d = std::min(d, gis::segmentDistance(p, ring[k - 1], ring[k]));
        if (ring.size() == 1) d = std::min(d, std::hypot(p.x - ring[0].x, p.y - ring[0].y));
    }
    return d;
}

AreaDistance::AreaDistance(const gis::ShapeData& rings) : mRings(rings) {
    if (rings.points.size() < kGridVertices) return;
    mGridded = true;
    gis::Extent box;
    for (int r = 0; r < rings.partCount(); ++r) {
        const auto ring = rings.part(r);
        const std::size_t n = ring.size();
        if (n == 1) mEdges.push_back({ring[0], ring[0], true, false});
        if (n < 2) continue;
        for (std::size_t i = 0; i < n; ++i) {
            const bool closing = i + 1 == n;
            // Two vertices get no closing edge, as it would only retrace the first. A triangle
            // gives edges 0-1 and 1-2, both measured, and 2-0, which counts for inside and on-edge
            // only.
            if (closing && n < 3) break;
            mEdges.push_back({ring[i], ring[closing ? 0 : i + 1], !closing, n >= 3});
        }
    }
    for (const Point q : rings.points)
        box.add(q);
    // about two edges per cell
    const double cells = std::clamp(double(mEdges.size()) / 2, 1.0, 4.0e6);
    // The floor keeps the divisions below finite when all vertices share an x or a y. With 2000
    // edges in a 200 by 100 box, cells is 1000, giving 44 columns and 22 rows.
    const double w = std::max(box.width(), 1e-9), h = std::max(box.height(), 1e-9);
    mCols = std::clamp(int(std::sqrt(cells * w / h)), 1, 8192);
    mRows = std::clamp(int(cells / mCols), 1, 8192);
    mX0 = box.xmin;
    mY0 = box.ymin;
    mInvW = mCols / w;
    mInvH = mRows / h;
    mCellStart.assign(std::size_t(mCols) * std::size_t(mRows) + 1, 0);
    auto forCells = [&](const Edge& e, auto&& fn) {
        const int x0 = cellX(std::min(e.s.x, e.e.x)), x1 = cellX(std::max(e.s.x, e.e.x));
        const int y0 = cellY(std::min(e.s.y, e.e.y)), y1 = cellY(std::max(e.s.y, e.e.y));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                fn(std::size_t(y) * std::size_t(mCols) + std::size_t(x));
    };
    // Counts go one slot to the right so that the running sum turns them into starts: counts 2, 0,
    // 3 become 0, 2, 2, 5, and cell c owns the entries from mCellStart[c] up to mCellStart[c + 1].
    for (const Edge& e : mEdges)
        forCells(e, [&](std::size_t c) { ++mCellStart[c + 1]; });
    for (std::size_t c = 1; c < mCellStart.size(); ++c)
        mCellStart[c] += mCellStart[c - 1];
    mCellEdges.resize(mCellStart.back());
    std::vector<std::uint32_t> at(mCellStart.begin(), mCellStart.end() - 1);
    for (std::uint32_t k = 0; k < mEdges.size(); ++k)
        forCells(mEdges[k], [&](std::size_t c) { mCellEdges[at[c]++] = k; });
}

int AreaDistance::cellX(double x) const {
    return std::clamp(int(std::floor((x - mX0) * mInvW)), 0, mCols - 1);
}

int AreaDistance::cellY(double y) const {
    return std::clamp(int(std::floor((y - mY0) * mInvH)), 0, mRows - 1);
}

double AreaDistance::within(Point p, double limit) const {
    if (!mGridded) return plain(p, mRings);
    const double m = slack(p);
    auto cell = [&](int x, int y) {
        const std::size_t c = std::size_t(y) * std::size_t(mCols) + std::size_t(x);
        return std::span<const std::uint32_t>(mCellEdges.data() + mCellStart[c],
                                              mCellStart[c + 1] - mCellStart[c]);
    };
    // inside: the edges crossing the row to the right of p, each counted once
    // (in the first scanned cell that holds it), the same test as ringContains
    bool in = false;
    const int row = cellY(p.y), from = cellX(p.x - m);
    for (int x = from; x < mCols; ++x)
        for (std::uint32_t k : cell(x, row)) {
            const Edge& e = mEdges[k];
            // An edge spanning columns 3 to 6 with from = 4 counts in column 4 alone; a second
            // toggle would cancel the first.
            if (!e.ring || std::max(cellX(std::min(e.s.x, e.e.x)), from) != x) continue;
            const Point a = e.e, b = e.s;
            // An end exactly at p.y counts as below, so a ring passing through a vertex at that
            // height toggles once, and horizontal edges drop out before the division.
            if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x) in = !in;
        }
    if (in) return 0;
    // on an edge, or the nearest edge within the limit
    const double reach = std::max(limit, 0.0) + m;
    // An infinite limit has no block of cells to scan.
    if (!std::isfinite(reach)) return plain(p, mRings);
    const int x0 = cellX(p.x - reach), x1 = cellX(p.x + reach);
    const int y0 = cellY(p.y - reach), y1 = cellY(p.y + reach);
    double d = std::numeric_limits<double>::infinity();
    bool onEdge = false;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (std::uint32_t k : cell(x, y)) {
                const Edge& e = mEdges[k];
                const double s = gis::segmentDistance(p, e.s, e.e);
                // Meeting an edge again in another cell does no harm here, since a minimum does
                // not change.
                if (e.ring && s == 0) onEdge = true;
                if (e.measured) d = std::min(d, s);
            }
    return onEdge ? 0 : d;
}

} // namespace trakvis
