/*
 * Locates points against an area and gathers the edges near a box, using GEOS's predicates so that
 * the answers match its own. The constructor keeps the vertices, lists where each edge of non-zero
 * length starts and files the edge numbers in a grid by bounding box. locate() reads one row of
 * cells from the point rightwards, while edgesNear() reads a block of them. Both return early when
 * there are no edges.
 */
#include "analysis/AreaEdges.h"

#include <algorithm>
#include <cmath>

namespace trakvis {

using gis::Extent;
using gis::Point;

// The vertices are moved out of rings, so the loop reads them from mPoints and uses rings only for
// its parts.
AreaEdges::AreaEdges(gis::Geos& geos, gis::ShapeData rings) : mGeos(geos), mPoints(std::move(rings.points)) {
    Extent box;
    for (int r = 0; r < rings.partCount(); ++r) {
        const std::uint32_t b = rings.partStarts[std::size_t(r)];
        const auto e =
            std::uint32_t(std::size_t(r) + 1 < rings.partStarts.size() ? rings.partStarts[std::size_t(r) + 1]
                                                                       : mPoints.size());
        // Stopping one short of e keeps an edge from joining two rings. No closing edge is added,
        // since the rings come closed.
        for (std::uint32_t i = b; i + 1 < e; ++i)
            if (!(mPoints[i] == mPoints[i + 1])) mEdgeAt.push_back(i); // GEOS drops repeated vertices
    }
    for (const Point p : mPoints)
        box.add(p);
    // about two edges per cell
    const double cells = std::clamp(double(mEdgeAt.size()) / 2, 1.0, 4.0e6);
    const double w = std::max(box.width(), 1e-9), h = std::max(box.height(), 1e-9);
    mCols = std::clamp(int(std::sqrt(cells * w / h)), 1, 8192);
    mRows = std::clamp(int(cells / mCols), 1, 8192);
    mX0 = mEdgeAt.empty() ? 0 : box.xmin;
    mY0 = mEdgeAt.empty() ? 0 : box.ymin;
    mInvW = mCols / w;
    mInvH = mRows / h;
    mCellStart.assign(std::size_t(mCols) * std::size_t(mRows) + 1, 0);
    auto forCells = [&](const Extent& b, auto&& fn) {
        const int x0 = cellX(b.xmin), x1 = cellX(b.xmax), y0 = cellY(b.ymin), y1 = cellY(b.ymax);
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                fn(std::size_t(y) * std::size_t(mCols) + std::size_t(x));
    };
    // this->box is the method; the local Extent hides its name.
    for (std::uint32_t k = 0; k < mEdgeAt.size(); ++k)
        forCells(this->box(k), [&](std::size_t c) { ++mCellStart[c + 1]; });
    for (std::size_t c = 1; c < mCellStart.size(); ++c)
        mCellStart[c] += mCellStart[c - 1];
    mCellEdges.resize(mCellStart.back());
    std::vector<std::uint32_t> at(mCellStart.begin(), mCellStart.end() - 1);
    for (std::uint32_t k = 0; k < mEdgeAt.size(); ++k)
        forCells(this->box(k), [&](std::size_t c) { mCellEdges[at[c]++] = k; });
}

Extent AreaEdges::box(std::uint32_t k) const {
    const Edge e = edge(k);
    return Extent::of(e.s.x, e.s.y, e.e.x, e.e.y);
}

int AreaEdges::cellX(double x) const {
    return std::clamp(int(std::floor((x - mX0) * mInvW)), 0, mCols - 1);
}

int AreaEdges::cellY(double y) const {
    return std::clamp(int(std::floor((y - mY0) * mInvH)), 0, mRows - 1);
}

std::span<const std::uint32_t> AreaEdges::cell(int x, int y) const {
    const std::size_t c = std::size_t(y) * std::size_t(mCols) + std::size_t(x);
    return {mCellEdges.data() + mCellStart[c], mCellStart[c + 1] - mCellStart[c]};
}

int AreaEdges::orientation(Point a, Point b, Point p) const {
    // GEOS returns 2 when the test itself fails, which cutByEdges() checks for.
    return GEOSOrientationIndex_r(mGeos.handle(), a.x, a.y, b.x, b.y, p.x, p.y);
}

bool AreaEdges::crossing(Point a, Point b, Point s, Point e, Point& at) const {
    // No intersection and a GEOS error both give false, and the point is then not to be used.
    return GEOSSegmentIntersection_r(mGeos.handle(), a.x, a.y, b.x, b.y, s.x, s.y, e.x, e.y, &at.x, &at.y) ==
           1;
}

void AreaEdges::edgesNear(const Extent& box, std::vector<std::uint32_t>& out) const {
    out.clear();
    if (mEdgeAt.empty()) return;
    const int x0 = cellX(box.xmin), x1 = cellX(box.xmax), y0 = cellY(box.ymin), y1 = cellY(box.ymax);
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            for (std::uint32_t k : cell(x, y))
                out.push_back(k);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
}

// The crossings of the ray from p towards +x, counted as GEOS's
// RayCrossingCounter counts them: each edge once (in the first scanned cell
// of the row that holds it), so that the answer is that of every edge.
AreaLocation AreaEdges::locate(Point p) const {
    if (mEdgeAt.empty()) return AreaLocation::Exterior;
    const int row = cellY(p.y), from = cellX(p.x);
    int crossings = 0;
    for (int x = from; x < mCols; ++x)
        for (std::uint32_t k : cell(x, row)) {
            const auto [p1, p2] = edge(k);
            const Extent b = Extent::of(p1.x, p1.y, p2.x, p2.y);
            if (std::max(cellX(b.xmin), from) != x) continue;
            if (p1.x < p.x && p2.x < p.x) continue;
            // Testing the end alone is enough: in a closed ring each start is also the end of
            // another edge.
            if (p == p2) return AreaLocation::Boundary;
            if (p1.y == p.y && p2.y == p.y) {
                if (p.x >= b.xmin && p.x <= b.xmax) return AreaLocation::Boundary;
                continue;
            }
            // One end must lie strictly above p and the other at or below it. With p.y = 5, edges
            // running from 3 to 5 and from 5 to 8 add one crossing between them, from the second.
            if ((p1.y > p.y && p2.y <= p.y) || (p2.y > p.y && p1.y <= p.y)) {
                int o = orientation(p1, p2, p);
                if (o == 0) return AreaLocation::Boundary;
                // Flips the sign for downward edges, so that 1 means p is left of the edge taken
                // upwards and the ray meets it: for (4, 0) to (4, 10) and p = (1, 5) the result is
                // 1.
                if (p2.y < p1.y) o = -o;
                if (o == 1) ++crossings;
            }
        }
    return crossings % 2 ? AreaLocation::Interior : AreaLocation::Exterior;
}

} // namespace trakvis
