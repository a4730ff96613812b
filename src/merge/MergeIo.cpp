// The merge's default reader and writer: the GIS layer's GPX reader and
// shapefile writer.
#include "merge/MergeRun.h"

#include "gis/GpxReader.h"
#include "gis/ShapefileWriter.h"

namespace trakvis {

MergeIo DefaultMergeIo() {
    MergeIo io;
    io.readDump = [](const QString& path, gis::GpxReadNotes* notes) { return gis::readGpx(path, notes); };
    io.writeShapefile = [](const gis::VectorLayer& layer, gis::ShapeType type, const QString& path,
                           const QByteArray* projection, gis::WriteBehind* writeBehind) -> gis::Result<void> {
        gis::ShapefileOptions o;
        o.type = type;
        o.overwrite = false; // never overwrite a file
        if (projection) o.projection = *projection;
        o.commit = gis::ShapefileCommit::Direct; // the run commits its directory as a whole
        o.writeBehind = writeBehind;
        const auto written = gis::writeShapefile(layer, path, o);
        if (!written.ok()) return written.error();
        return {};
    };
    return io;
}

} // namespace trakvis
