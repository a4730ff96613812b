#pragma once
// Plain geometry values of the GIS layer. Coordinates are in map units of
// the layer (metres in projected systems, degrees in WGS 84); x is easting or
// longitude, y northing or latitude.
#include <algorithm>
#include <cmath>
#include <limits>

namespace gis {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// Axis-aligned extent; an empty extent has xmin > xmax.
struct Extent {
    double xmin = std::numeric_limits<double>::infinity();
    double ymin = std::numeric_limits<double>::infinity();
    double xmax = -std::numeric_limits<double>::infinity();
    double ymax = -std::numeric_limits<double>::infinity();

    static Extent of(double x1, double y1, double x2, double y2) {
        return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    }
    static Extent ofPoint(Point p) { return {p.x, p.y, p.x, p.y}; }
    // Covers the whole plane, as the analysis uses for "no restriction".
    static Extent wholePlane() { return {-8.5e307, -8.5e307, 8.5e307, 8.5e307}; }

    bool isEmpty() const { return !(xmin <= xmax && ymin <= ymax); }
    double width() const { return isEmpty() ? 0 : xmax - xmin; }
    double height() const { return isEmpty() ? 0 : ymax - ymin; }
    Point center() const { return {(xmin + xmax) / 2, (ymin + ymax) / 2}; }
    // Edges included: touching extents meet.
    bool intersects(const Extent& o) const {
        return !isEmpty() && !o.isEmpty() && xmin <= o.xmax && o.xmin <= xmax && ymin <= o.ymax &&
               o.ymin <= ymax;
    }
    bool contains(Point p) const { return p.x >= xmin && p.x <= xmax && p.y >= ymin && p.y <= ymax; }
    void add(Point p) {
        xmin = std::min(xmin, p.x);
        ymin = std::min(ymin, p.y);
        xmax = std::max(xmax, p.x);
        ymax = std::max(ymax, p.y);
    }
    void add(const Extent& o) {
        if (o.isEmpty()) return;
        xmin = std::min(xmin, o.xmin);
        ymin = std::min(ymin, o.ymin);
        xmax = std::max(xmax, o.xmax);
        ymax = std::max(ymax, o.ymax);
    }
    // Widened by d on every side (an empty extent stays empty).
    Extent grown(double d) const {
        if (isEmpty()) return *this;
        return {xmin - d, ymin - d, xmax + d, ymax + d};
    }
    friend bool operator==(const Extent&, const Extent&) = default;
};

enum class ShapeType : unsigned char { Unknown = 0, Point, MultiPoint, Line, Polygon };

} // namespace gis
