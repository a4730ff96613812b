#pragma once
// Distances from points to an area given by its rings, in map units: 0 inside
// or on an edge (a ring of three or more vertices, its closing edge included),
// else the least distance to the rings' consecutive edges and lone vertices.
// An area of many vertices is measured through a grid of its edges, so a
// point costs the edges near it and those its row crosses, not every edge.
#include "gis/Geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace gis {
struct ShapeData;
}

namespace trakvis {

class AreaDistance {
public:
    explicit AreaDistance(const gis::ShapeData& rings);

    // The distance when it is at most `limit`; otherwise some value above
    // `limit` (possibly infinity).
    double within(gis::Point p, double limit) const;

    // The same measure over every edge (what the grid must agree with).
    static double plain(gis::Point p, const gis::ShapeData& rings);

private:
    struct Edge {
        gis::Point s, e;
        bool measured; // a consecutive edge or a lone vertex (s == e): counts for the distance
        bool ring;     // of a ring of three or more vertices: counts for inside and on-edge
    };
    int cellX(double x) const;
    int cellY(double y) const;

    const gis::ShapeData& mRings;
    bool mGridded = false;
    std::vector<Edge> mEdges;
    double mX0 = 0, mY0 = 0, mInvW = 0, mInvH = 0;
    int mCols = 0, mRows = 0;
    std::vector<std::uint32_t> mCellStart; // per cell (row-major), into mCellEdges
    std::vector<std::uint32_t> mCellEdges;
};

} // namespace trakvis
