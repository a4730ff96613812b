#pragma once
// The pieces of a line inside an area, worked out segment by segment
// against the prepared area: a segment properly inside is kept whole, one
// that meets the boundary is cut by GEOS. The pieces are the line's maximal
// runs inside the area (edges included), in the line's order and direction,
// each starting and ending where it crosses the boundary (or at the line's
// ends). Self-crossings of the line do not split a piece. The total length
// is that of GEOS's intersection of the whole line with the area.
#include "gis/Geos.h"

#include <cstdint>
#include <vector>

namespace trakvis {

class TLineClipper {
public:
    // `area` must outlive the clipper; it is used as given (repair it first).
    TLineClipper(gis::Geos& geos, const GEOSGeometry* area, const gis::Extent& areaExtent);

    void reset(); // starts a new line
    // Segment number `s` of the line, from a to b; segments in ascending order
    // (segments left out are taken as lying outside).
    void addSegment(std::uint32_t s, gis::Point a, gis::Point b);
    // A line of one vertex.
    void addLonePoint(gis::Point p);

    bool meets() const { return mMeets; } // the line has a point in common with the area
    const std::vector<std::vector<gis::Point>>& pieces() const { return mPieces; }

private:
    void append(const gis::Point* begin, const gis::Point* end, std::uint32_t seg);

    gis::Geos& mGeos;
    const GEOSGeometry* mArea;
    gis::GeosPrepared mPrepared;
    gis::Extent mExtent;
    int mAreaValid = -1; // checked on the first cut: -1 not yet, else 0/1
    bool mMeets = false;
    std::int64_t mLastSeg = -2;
    std::vector<std::vector<gis::Point>> mPieces;
};

} // namespace trakvis
