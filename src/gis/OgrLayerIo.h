#pragma once
// Vector files through GDAL/OGR: reading ESRI Shapefile, MapInfo TAB and
// MIF/MID and DXF into our columnar layers, and writing MIF/MID and DXF.
// (Shapefiles are written by our own writer, ShapefileWriter.h, which
// writeLayerFile() uses for ".shp".)
//
// Reading maps field types: OGR string -> Text (its width), integer ->
// Number(width, 0) (boolean subtype -> Logical), real -> Number(width,
// precision), or Float when the file gives no width, date and date-time ->
// Date, anything else -> Text. Geometries: point -> Point, multipoint ->
// MultiPoint, (multi)linestring -> Line with one part per linestring,
// (multi)polygon -> Polygon with every ring a part (holes included); curves
// are approximated by lines, Z and M dropped, and the members of a geometry
// collection become shapes of their own with the feature's values. Texts come
// in the file's encoding (a shapefile's .cpg or language byte, MapInfo's
// Charset), converted to UTF-8; the layer's codePage() names the file's one.
// A shapefile table that names no encoding (no .cpg, language byte 0) is read
// as CP1250, the code page of the Polish Windows programs that write such files.
// The declared shape type is the file's (unknown for mixed MapInfo and DXF
// files, which then support all types). In DXF files closed polylines are read
// as polygons.
//
// Writing MIF/MID: fields with the same types and widths as the shapefile
// writer (texts widened to the longest value, capped at 254; numbers as
// Decimal(width, decimals), or Integer up to 9 digits; dates as Date; logical
// values as Integer 1 / 0, since GDAL's MapInfo writer has no Logical),
// texts in the layer's code page (UTF-8 layers are written as CP1250, the
// Polish MapInfo charset). DXF holds geometry only (no attribute table).
// A coordinate system given in the options goes into the MIF header; one
// GDAL cannot read is an error naming the file.
// Files are written into a temporary directory beside the target and moved
// into place; an existing target is refused unless `overwrite` is set.
//
// Errors give a gis::Error with a Polish message naming the file; GDAL's own
// message is appended where it has one.
#include "gis/Result.h"
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"

#include <QString>
#include <cstdint>
#include <memory>

namespace gis {

Result<std::unique_ptr<VectorLayer>> readOgrLayer(const QString& path);

enum class VectorFormat { Shapefile, Mif, Dxf };

struct LayerWriteOptions {
    VectorFormat format = VectorFormat::Shapefile;
    ShapeType type = ShapeType::Unknown; // shapefile: the file's shape type (Unknown: the layer's default)
    QString codePage;                    // empty: the layer's
    bool overwrite = false;
    // MIF: the coordinate system written into the file, as WKT (ESRI's .prj
    // form included); empty: none. Shapefiles and DXF ignore it.
    QString crsWkt;
    LayerWriteOptions() = default;
    explicit LayerWriteOptions(VectorFormat f, bool overwriteExisting = false)
        : format(f), overwrite(overwriteExisting) {}
};

// Writes the live shapes of a layer in the given format and gives the number
// of shapes written. For MIF the path is the .mif (the .mid goes beside it).
Result<std::uint32_t> writeLayerFile(const VectorLayer& layer, const QString& path,
                                     const LayerWriteOptions& options);

} // namespace gis
