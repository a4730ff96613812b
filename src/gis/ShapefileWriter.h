#pragma once
// Writes a VectorLayer as an ESRI shapefile (.shp, .shx, .dbf and a .cpg
// naming the text encoding). Our own writer: GDAL's is several times slower
// for layers of hundreds of thousands of points, and the attribute table must
// follow our widths exactly.
//
// The .dbf:
// - field names upper-cased, cut to 10 bytes, made unique (NAME_1, ...);
// - Text: type C, as wide as the field's width or the longest value written
//   (in bytes of the encoding), at least 1, at most 254 (longer values are cut
//   at a character boundary);
// - Number: type N with the field's width and decimals (width 0: 10), widened
//   when a value needs more; Float: type N, width 24 with 15 decimals unless
//   the field gives a width; Logical: L of 1 (T, F, ? for null);
//   Date: D of 8 (YYYYMMDD, blank for null); a null number is written as '*'.
// - texts in the layer's code page ("UTF-8" by default, or e.g. "CP1250"),
//   named in the .cpg ("UTF-8", "1250") and in the header's language byte.
//
// The .shp holds the live shapes of the file's type in layer order (a point
// file points, a multipoint file points and multipoints, a line file lines, a
// polygon file polygons); other shapes are left out. A shape without vertices
// is written as a null shape. Polygon rings are written outer clockwise and
// holes counter-clockwise, closed; empty parts are dropped.
//
// Each file goes to a temporary file that is renamed once written, so an
// existing file is never left half overwritten; the .shp is put in place
// last, after the .shx, .dbf, .cpg and .prj, so an interrupted save never
// leaves a set that reads as complete. Direct commits write the files in
// place without a sync each, for a directory that its writer commits as a
// whole (and whose files' write-out it may start as each is done). Unless `overwrite` is set, an existing
// .shp or .dbf makes the call fail before anything is written.
#include "gis/Result.h"
#include "gis/VectorLayer.h"
#include "gis/WriteBehind.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

namespace gis {

enum class ShapefileCommit { Atomic, Direct };

struct ShapefileOptions {
    ShapeType type = ShapeType::Unknown; // Unknown: the layer's default shape type
    QString codePage;                    // empty: the layer's code page
    bool overwrite = false;
    std::optional<QByteArray> projection; // the .prj text, written with the set when given
    ShapefileCommit commit = ShapefileCommit::Atomic;
    // Direct commits: the files' data is handed to it as it is written.
    WriteBehind* writeBehind = nullptr;
    ShapefileOptions() = default;
    explicit ShapefileOptions(ShapeType t, QString cp = {}, bool overwriteExisting = false)
        : type(t), codePage(std::move(cp)), overwrite(overwriteExisting) {}
};

// `path` is the .shp path (another extension is replaced by .shp; an upper-case
// .SHP gets upper-case companions). Gives the number of shape records written,
// or an error naming the file, in Polish.
Result<std::uint32_t> writeShapefile(const VectorLayer& layer, const QString& path,
                                     const ShapefileOptions& options = {});

} // namespace gis
