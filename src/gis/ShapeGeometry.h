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
// Distance from p to a segment.
double segmentDistance(Point p, Point a, Point b);
// Point in polygon (even-odd over all rings); boundary counts as inside.
bool pointInPolygon(Point p, std::span<const Point> pts, std::span<const std::uint32_t> partStarts);

} // namespace gis
