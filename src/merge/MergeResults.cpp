/*
 * Loads each path into a layer of its own and hands it to the map, so one failure costs only that
 * layer.
 */
#include "merge/MergeResults.h"

#include "gis/LayerFactory.h"

#include <QFileInfo>

namespace trakvis {

int OpenMergeResults(gis::MapModel& map, const QStringList& paths, gis::UserMessages& messages) {
    int added = 0;
    for (const QString& path : paths) {
        QString error;
        std::unique_ptr<gis::VectorLayer> layer = gis::openLayerFile(path, QFileInfo(path).fileName(), &error);
        if (!layer) {
            messages.showMessage(error);
            continue;
        }
        // Ownership passes to the map here, so `layer` must not be used afterwards.
        if (!map.add(std::move(layer), &error)) {
            messages.showMessage(error);
            continue;
        }
        ++added;
    }
    return added;
}

} // namespace trakvis
