#pragma once
// Geometry measures on raw parts, in map units.
#include "gis/Geometry.h"

#include <cstdint>
#include <span>
#include <vector>

namespace gis {

// Sum of straight distances between consecutive vertices of every part.
double pathLength(std::span<const Point> pts, std::span<const std::uint32_t> partStarts);
// Planar area of a polygon: outer rings counted positive, holes (rings inside
// another ring) subtracted. Rings are the parts.
double polygonArea(std::span<const Point> pts, std::span<const std::uint32_t> partStarts);
// Signed shoelace area of one ring (counter-clockwise positive).
double ringSignedArea(std::span<const Point> ring);
// Centroid of a polygon (area-weighted over rings, holes subtracted); falls
// back to the mean of the vertices for a degenerate polygon.
Point polygonCentroid(std::span<const Point> pts, std::span<const std::uint32_t> partStarts);
// Point at `distance` along the line through all parts in order (the gap
// between parts not counted); clamped to the ends.
Point pointAlong(std::span<const Point> pts, std::span<const std::uint32_t> partStarts, double distance);
// Even-odd test of p against one ring (closed or not); boundary undefined.
bool ringContains(std::span<const Point> ring, Point p);
// How the rings of one polygon nest, the one rule for every measure, writer
// and GEOS: for each ring, the index of the shell it is a hole of, or -1 for
// a shell. Ring a lies inside ring b when its first vertex that is not on b's
// boundary lies inside b (rings of a polygon may touch at vertices; a ring
// all on b's boundary is not inside it). A ring inside an odd number of rings
// is a hole of the innermost of them; inside an even number (none, or an
// island in a hole) it is a shell. Rings of fewer than 3 points contain none.
std::vector<int> ringShells(std::span<const std::span<const Point>> rings);
// Whether ring a lies inside ring b by the rule above.
bool ringInsideRing(std::span<const Point> a, std::span<const Point> b);
// Distance from p to a segment.
double segmentDistance(Point p, Point a, Point b);
// Point in polygon (even-odd over all rings); boundary counts as inside.
bool pointInPolygon(Point p, std::span<const Point> pts, std::span<const std::uint32_t> partStarts);

} // namespace gis
