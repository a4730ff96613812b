/*
 * Bundles the gis file functions into a set of callbacks, with one layer opener serving both
 * single files and projects.
 */
#include "app/ProjectOpening.h"

#include "gis/LayerFactory.h"
#include "gis/ProjectFile.h"

namespace trakvis::app {

LayerReaders defaultLayerReaders() {
    LayerReaders r;
    r.openLayer = [](const QString& path, const QString& name) { return gis::openLayerFile(path, name); };
    r.knowsLayerKind = [](const QString& path) { return gis::isLayerFile(path); };
    r.coordinateSystem = [](const QString& path) { return gis::coordinateSystemOfFile(path); };
    // The project reader keeps its own copy, so replacing openLayer later does not affect it.
    auto open = r.openLayer;
    r.openProject = [open](const QString& path, gis::MapModel& map) {
        return gis::openProjectInto(path, map, open);
    };
    return r;
}

} // namespace trakvis::app
