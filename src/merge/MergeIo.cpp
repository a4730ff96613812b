// The merge's default reader and writer: the GIS layer's GPX reader and
// shapefile writer.
#include "merge/MergeRun.h"

#include "gis/GpxReader.h"
#include "gis/ShapefileWriter.h"

namespace trakvis {

MergeIo DefaultMergeIo() {
    MergeIo io;
    io.readDump = [](const QString& path, QString* error) { return gis::readGpx(path, error); };
    io.writeShapefile = [](const gis::VectorLayer& layer, gis::ShapeType type, const QString& path,
                           QString* error) {
        gis::ShapefileOptions o;
        o.type = type;
        o.overwrite = false; // never overwrite a file
        const gis::WriteResult r = gis::writeShapefile(layer, path, o);
        if (!r && error) *error = r.error;
        return bool(r);
    };
    return io;
}

} // namespace trakvis
