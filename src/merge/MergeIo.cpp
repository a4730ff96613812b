// The merge's default reader and writer: the GIS layer's GPX reader and
// shapefile writer.
#include "merge/MergeRun.h"

#include "gis/GpxReader.h"

namespace trakvis {

MergeIo DefaultMergeIo() {
    MergeIo io;
    io.readDump = [](const QString& path, QString* error) { return gis::readGpx(path, error); };
    io.writeShapefile = [](const gis::VectorLayer&, gis::ShapeType, const QString&, QString* error) {
        if (error) *error = QStringLiteral("brak zapisu plików SHP");
        return false;
    };
    return io;
}

} // namespace trakvis
