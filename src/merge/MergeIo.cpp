// The merge's default reader and writer: the GIS layer's GPX reader and
// shapefile writer.
#include "merge/MergeRun.h"

namespace trakvis {

MergeIo DefaultMergeIo() {
    MergeIo io;
    io.readDump = [](const QString&, QString* error) -> std::unique_ptr<gis::VectorLayer> {
        if (error) *error = QStringLiteral("brak czytnika GPX");
        return nullptr;
    };
    io.writeShapefile = [](const gis::VectorLayer&, gis::ShapeType, const QString&, QString* error) {
        if (error) *error = QStringLiteral("brak zapisu plików SHP");
        return false;
    };
    return io;
}

} // namespace trakvis
