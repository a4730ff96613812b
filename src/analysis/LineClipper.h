#pragma once
// The pieces of a line inside an area, worked out segment by segment
// against the prepared area: a segment properly inside is kept whole, one
// that meets the boundary is cut by GEOS. The pieces are the line's maximal
// runs inside the area (edges included), in the line's order and direction,
// each starting and ending where it crosses the boundary (or at the line's
// ends). Self-crossings of the line do not split a piece. The total length
// is that of GEOS's intersection of the whole line with the area.
//
// An area of many vertices is not handed to GEOS for each cut (its overlay
// walks every vertex): the segment is cut by the edges near it with GEOS's
// own segment predicates, and the pieces between the cut points are placed
// by GEOS's point-in-area rule, which gives the same points. A cut too close
// to call (two cut points or a cut and another edge a hair apart) is left to
// GEOS as before.
#include "analysis/AreaEdges.h"
#include "gis/Geos.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace trakvis {

class TLineClipper {
public:
    enum class Method {
        Auto,    // the edges near each segment when the area has many vertices
        Overlay, // GEOS's overlay of each segment with the whole area
        Edges,   // the edges near each segment (where the area is valid)
    };
    // `area` must outlive the clipper; it is used as given (repair it first).
    // `knownValid`: the caller has checked that the area is valid.
    TLineClipper(gis::Geos& geos, const GEOSGeometry* area, const gis::Extent& areaExtent,
                 Method method = Method::Auto, bool knownValid = false);

    void reset(); // starts a new line
    // Segment number `s` of the line, from a to b; segments in ascending order
    // (segments left out are taken as lying outside).
    void addSegment(std::uint32_t s, gis::Point a, gis::Point b);
    // A line of one vertex.
    void addLonePoint(gis::Point p);

    bool meets() const { return mMeets; } // the line has a point in common with the area
    const std::vector<std::vector<gis::Point>>& pieces() const { return mPieces; }

    // Segments cut by GEOS's overlay since the start (for tests).
    std::size_t overlayCuts() const { return mOverlayCuts; }

private:
    void append(const gis::Point* begin, const gis::Point* end, std::uint32_t seg);
    bool areaValid();
    const AreaEdges* edges();
    bool located(gis::Point p); // inside or on the boundary
    void cutByOverlay(std::uint32_t s, gis::Point a, gis::Point b);
    // False when the cut is too close to call (left to the overlay).
    bool cutByEdges(std::uint32_t s, gis::Point a, gis::Point b);

    gis::Geos& mGeos;
    const GEOSGeometry* mArea;
    gis::GeosPrepared mPrepared;
    gis::Extent mExtent;
    Method mMethod;
    int mAreaValid = -1;               // checked on the first cut: -1 not yet, else 0/1
    std::unique_ptr<AreaEdges> mEdges; // made on the first cut that needs them
    std::vector<std::uint32_t> mNear;
    std::vector<gis::Point> mNodes;
    // where the end of the last segment cut by the edges lies (a track's next
    // segment starts there): spares a ray across the area per segment
    bool mEndKnown = false;
    gis::Point mEnd;
    AreaLocation mEndAt = AreaLocation::Exterior;
    std::size_t mOverlayCuts = 0;
    bool mMeets = false;
    std::int64_t mLastSeg = -2;
    std::vector<std::vector<gis::Point>> mPieces;
};

} // namespace trakvis
