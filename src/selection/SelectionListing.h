#pragma once
// What the selection manager lists for one layer: the selected live shapes in
// layer order, each line the uid or "uid=value" when a field is chosen, their
// combined extent, and the sums of areas (polygon layers) and lengths
// (polygon and line layers; perimeters for polygons), in map units.
// Built once; lines are made on demand so that a long list costs no texts.
#include "gis/Geometry.h"

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace gis {
class VectorLayer;
}

namespace trakvis {

class SelectionListing {
public:
    SelectionListing() = default;
    // `field` is the index of the field whose value each line shows, or -1.
    // The layer must outlive the listing (lines read its values live).
    SelectionListing(const gis::VectorLayer& layer, int field);

    const gis::VectorLayer* layer() const { return mLayer; }
    int field() const { return mField; }
    int count() const { return int(mRows.size()); }
    std::uint32_t shapeIndex(int row) const { return mRows[std::size_t(row)]; }
    QString line(int row) const;
    const gis::Extent& extent() const { return mExtent; }
    double areaSum() const { return mArea; }     // square map units
    double lengthSum() const { return mLength; } // map units

private:
    const gis::VectorLayer* mLayer = nullptr;
    int mField = -1;
    std::vector<std::uint32_t> mRows;
    gis::Extent mExtent;
    double mArea = 0, mLength = 0;
};

// The uid a line names: the whole line, or the text before the first "="
// when a field is chosen; nothing when that is no decimal integer.
std::optional<std::int64_t> uidOfLine(const QString& line, bool withField);

// "%.2f" with the given decimal separator (no grouping).
QString formatTwoDecimals(double v, QChar decimalPoint);
// The same with the default locale's separator.
QString formatTwoDecimals(double v);

} // namespace trakvis
