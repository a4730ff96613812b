// The merge's default reader and writer: the GIS layer's GPX reader and
// shapefile writer.
#include "merge/MergeRun.h"

#include "gis/GpxReader.h"
#include "gis/ShapefileWriter.h"

namespace trakvis {

MergeIo DefaultMergeIo() {
    MergeIo io;
    io.readDump = [](const QString& path, QString* error, gis::GpxReadNotes* notes) {
        return gis::readGpx(path, error, notes);
    };
    io.writeShapefile = [](const gis::VectorLayer& layer, gis::ShapeType type, const QString& path,
                           const QByteArray* projection, QString* error) {
        gis::ShapefileOptions o;
        o.type = type;
        o.overwrite = false; // never overwrite a file
        if (projection) o.projection = *projection;
        o.commit = gis::ShapefileCommit::Direct; // the run commits its directory as a whole
        const gis::WriteResult r = gis::writeShapefile(layer, path, o);
        if (!r && error) *error = r.error;
        return bool(r);
    };
    return io;
}

} // namespace trakvis
