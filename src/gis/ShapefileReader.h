#pragma once
// Fast reader for plain ESRI shapefiles (the kind our writer and most GIS
// programs write): dBASE III table with C, N, F, L and D fields, shape types
// point, multipoint, polyline and polygon (Z and M values dropped). The files
// are mapped into memory and decoded straight into the columnar layer, about
// five times faster than through OGR; layers of millions of GPS points open
// in well under a second.
//
// What it delivers is what the OGR adapter delivers for the same file (same
// fields, values and shapes; rings and parts in file order), except that a
// logical field (L) is read as Logical, where OGR gives text. Texts are
// decoded from the .cpg's encoding, else the language byte's (0xC8 CP1250,
// 0x57 ISO-8859-1, as GDAL reads it), else CP1250; values are trimmed like
// GDAL trims them. Deleted records are skipped.
//
// Anything else (memo fields, other dBASE versions, multipatches, an
// encoding it does not know, records that do not match, a part list whose
// first part does not start at the first vertex) is left to OGR:
// readShapefile() then returns no result at all. A file it takes but cannot
// read gives an error naming the file, in Polish.
#include "gis/Result.h"
#include "gis/VectorLayer.h"

#include <QString>
#include <memory>
#include <optional>

namespace gis {

// std::nullopt: not a file of the kind read here (left to OGR).
std::optional<Result<std::unique_ptr<VectorLayer>>> readShapefile(const QString& path);

// The shapefile reader above, falling back to the OGR adapter.
Result<std::unique_ptr<VectorLayer>> readShapefileOrOgr(const QString& path);

} // namespace gis
