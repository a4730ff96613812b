#pragma once
// Topology through GEOS's reentrant C API. A Geos object owns one GEOS
// context; geometries made by it are owned by GeosGeom handles that free
// themselves through the same context. One Geos per thread: a context and
// the geometries and prepared geometries made with it must not be used from
// two threads at once (create one Geos per worker instead).
//
// Coordinates are map units; tolerance is 0 throughout. GEOS errors never
// throw: the buffers and intersections give a gis::Error carrying GEOS's
// message; the tests give false, distance -1 and area 0. An empty handle in a
// result is an empty geometry, not a failure.
#define GEOS_USE_ONLY_R_API
#include <geos_c.h>

#include "gis/Geometry.h"
#include "gis/Result.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

namespace gis {

class Shape;
class VectorLayer;

struct GeosGeomDeleter {
    GEOSContextHandle_t ctx = nullptr;
    void operator()(GEOSGeometry* g) const {
        if (g) GEOSGeom_destroy_r(ctx, g);
    }
};
struct GeosPreparedDeleter {
    GEOSContextHandle_t ctx = nullptr;
    void operator()(const GEOSPreparedGeometry* g) const {
        if (g) GEOSPreparedGeom_destroy_r(ctx, g);
    }
};
using GeosGeom = std::unique_ptr<GEOSGeometry, GeosGeomDeleter>;
using GeosPrepared = std::unique_ptr<const GEOSPreparedGeometry, GeosPreparedDeleter>;

// Geometry in the layer's own form: type, all points, index of each part's first point.
struct ShapeData {
    ShapeType type = ShapeType::Unknown;
    std::vector<Point> points;
    std::vector<std::uint32_t> partStarts; // always one entry per part (first is 0)
    int partCount() const { return int(partStarts.size()); }
    std::span<const Point> part(int i) const;
    bool isEmpty() const { return points.empty(); }
};

class Geos {
public:
    Geos();
    ~Geos();
    Geos(const Geos&) = delete;
    Geos& operator=(const Geos&) = delete;

    GEOSContextHandle_t handle() const { return mCtx; }

    // --- conversion ---
    // A layer shape as GEOS geometry: a point, a multipoint, a (multi)line
    // (a part of one vertex becomes a point), a (multi)polygon whose rings are
    // told apart by nesting (a ring inside an odd number of others is a hole).
    // Rings are closed when open; rings of fewer than 3 distinct vertices are
    // dropped. Nothing convertible: empty handle.
    GeosGeom fromShape(const Shape& s);
    GeosGeom fromParts(ShapeType type, std::span<const Point> pts, std::span<const std::uint32_t> partStarts);
    GeosGeom point(Point p);
    GeosGeom segment(Point a, Point b);
    GeosGeom lineString(std::span<const Point> pts);
    // GEOS geometry in the layer's form. Collections give the parts of their
    // dominant dimension (a line result keeps only its lines).
    ShapeData toShapeData(const GEOSGeometry* g) const;
    // Adds the geometry to `layer` as a new shape (no attributes); invalid
    // handle if the geometry is empty.
    Shape addTo(VectorLayer& layer, const GEOSGeometry* g);

    // --- operations ---
    // Buffer with 3 segments per quarter circle, round joins and caps.
    Result<GeosGeom> buffer(const GEOSGeometry* g, double width);
    // Offsets from a point to the vertices of its buffer: the buffer of any
    // point p is exactly p plus these (GEOS computes p + w cos a, p + w sin a).
    std::vector<Point> pointBufferOffsets(double width);
    // The analysis's buffer of a shape: width > 0 the buffer; width 0 the
    // shape itself; width < 0 only area shapes, buffered by the absolute
    // width; otherwise (or empty result) an empty handle.
    Result<GeosGeom> shapeBuffer(const Shape& s, double width);
    // The same buffer for showing on a map, cheaper for long lines: each line
    // part is first simplified so that no point of it moves more than
    // `tolerance` (Douglas-Peucker), and parts longer than `pieceSize`
    // vertices (0: no limit) are buffered a piece at a time and the pieces
    // joined. The result lies within `tolerance` of shapeBuffer's (plus the
    // arc error of either). A piece GEOS fails on is left out: the rest comes
    // done in part, with that error. `progress`, if given, is told the share
    // of the work done (0 to 1) after each piece and once more at the end.
    Result<GeosGeom> mapBuffer(const Shape& s, double width, double tolerance, std::size_t pieceSize,
                               const std::function<void(double)>& progress = {});
    // Douglas-Peucker: the ends and the vertices needed so that every dropped
    // vertex lies within `tolerance` of the kept line.
    static std::vector<Point> simplifiedLine(std::span<const Point> pts, double tolerance);
    // Common part; polygons repaired first. Empty result: empty handle.
    Result<GeosGeom> intersection(const GEOSGeometry* a, const GEOSGeometry* b);
    // The same for inputs the caller knows to be valid (a large area checked
    // once, then cut by many small pieces): no validity test per call.
    Result<GeosGeom> intersectionOfValid(const GEOSGeometry* a, const GEOSGeometry* b);
    bool intersects(const GEOSGeometry* a, const GEOSGeometry* b);
    double distance(const GEOSGeometry* a, const GEOSGeometry* b); // -1 on error
    double area(const GEOSGeometry* g);                            // square map units; 0 on error
    bool isValid(const GEOSGeometry* g);
    bool isEmpty(const GEOSGeometry* g);
    // The geometry itself if valid, else GEOS's repair (GEOSMakeValid).
    GeosGeom repaired(GeosGeom g);
    GeosGeom clone(const GEOSGeometry* g);

    // --- prepared geometry (for many tests against one polygon) ---
    // The prepared form refers to `g`, which must outlive it.
    GeosPrepared prepare(const GEOSGeometry* g);
    bool preparedIntersects(const GEOSPreparedGeometry* p, const GEOSGeometry* g);
    bool preparedContainsProperly(const GEOSPreparedGeometry* p, const GEOSGeometry* g);
    bool preparedCovers(const GEOSPreparedGeometry* p, const GEOSGeometry* g);
    bool preparedDistanceWithin(const GEOSPreparedGeometry* p, const GEOSGeometry* g, double d);

    GeosGeom own(GEOSGeometry* g) const { return GeosGeom(g, GeosGeomDeleter{mCtx}); }

private:
    static void onError(const char* message, void* userdata);
    Error failure() const; // GEOS's last message, as an error
    GEOSContextHandle_t mCtx = nullptr;
    QString mError;
};

} // namespace gis
