#pragma once
// The edges of a valid area in a grid, with GEOS's own predicates (its
// orientation test and its segment intersection), so that the cut of a short
// segment by the area worked out from the edges near it has the same points
// as GEOS's overlay of the segment with the whole area.
#include "gis/Geos.h"

#include <cstdint>
#include <span>
#include <vector>

namespace trakvis {

enum class AreaLocation { Exterior, Boundary, Interior };

class AreaEdges {
public:
    // `rings`: the area's rings as GEOS gives them (closed); the Geos object
    // is used for the predicates and must outlive this.
    AreaEdges(gis::Geos& geos, gis::ShapeData rings);

    struct Edge {
        gis::Point s, e;
    };

    // Where p lies, as GEOS's point-in-area locator says (ray crossings).
    AreaLocation locate(gis::Point p) const;
    // The edges whose cells meet the box, each once, in ascending order.
    void edgesNear(const gis::Extent& box, std::vector<std::uint32_t>& out) const;
    Edge edge(std::uint32_t k) const { return {mPoints[mEdgeAt[k]], mPoints[mEdgeAt[k] + 1]}; }
    // GEOS's orientation of p against the line a→b: 1 left, -1 right, 0 on it.
    int orientation(gis::Point a, gis::Point b, gis::Point p) const;
    // GEOS's intersection point of two segments that cross properly.
    bool crossing(gis::Point a, gis::Point b, gis::Point s, gis::Point e, gis::Point& at) const;

private:
    int cellX(double x) const;
    int cellY(double y) const;
    std::span<const std::uint32_t> cell(int x, int y) const;
    gis::Extent box(std::uint32_t k) const;

    gis::Geos& mGeos;
    std::vector<gis::Point> mPoints;    // the rings' vertices
    std::vector<std::uint32_t> mEdgeAt; // edge k runs from mPoints[mEdgeAt[k]] to the next vertex
    double mX0 = 0, mY0 = 0, mInvW = 0, mInvH = 0;
    int mCols = 1, mRows = 1;
    std::vector<std::uint32_t> mCellStart; // per cell (row-major), into mCellEdges
    std::vector<std::uint32_t> mCellEdges;
};

} // namespace trakvis
