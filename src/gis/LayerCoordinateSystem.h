#pragma once
// Which coordinate system a layer file is in, as far as the file says: a GPX
// file is always WGS 84; a shapefile has its .prj beside it; MapInfo and DXF
// files are asked through OGR. Used to warn when a layer does not match the
// map's system; nothing is converted.
#include <QString>

namespace gis {

struct LayerCoordinateSystem {
    QString name; // as the definition names it, for messages
    QString wkt;  // the definition; empty when the file says nothing
    bool isKnown() const { return !wkt.isEmpty(); }
};

// Unknown (empty) when the file names no system or cannot be read.
LayerCoordinateSystem coordinateSystemOfFile(const QString& path);
// Whether two known definitions describe the same system (axis order and
// the text's flavour aside); false when either is unknown.
bool sameCoordinateSystem(const LayerCoordinateSystem& a, const LayerCoordinateSystem& b);

} // namespace gis
