#include "app/ProjectOpening.h"

#include "gis/LayerFactory.h"
#include "gis/LayerSettings.h"
#include "gis/MapModel.h"
#include "gis/ProjectFile.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFileInfo>

namespace trakvis::app {

gis::Result<void> openProjectInto(const QString& projectPath, gis::MapModel& map,
                                  const OpenLayerFunction& openLayer) {
    const QString file = QDir::toNativeSeparators(projectPath);
    gis::Result<gis::ProjectData> read = gis::readProject(projectPath);
    if (!read.hasValue()) return read.error();
    const gis::ProjectData project = read.take();
    map.clear();
    QStringList failed;
    for (const gis::ProjectLayerEntry& entry : project.layers) {
        const QString name = entry.name.isEmpty() ? QFileInfo(entry.path).fileName() : entry.name;
        gis::Result<std::unique_ptr<gis::VectorLayer>> read = openLayer(entry.path, name);
        QString why = read.message();
        std::unique_ptr<gis::VectorLayer> layer = read.take();
        if (layer) {
            // Keys kept in the project override those of the layer's own file.
            if (const gis::Result<void> applied = gis::applyLayerSettings(*layer, entry.settings, file);
                !applied.ok())
                why = applied.message();
            if (map.add(std::move(layer), &why)) continue;
        }
        failed << QDir::toNativeSeparators(entry.path) +
                      (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    map.setProjectPath(projectPath);
    if (failed.isEmpty()) return {};
    return gis::Error{
        QStringLiteral("Nie można otworzyć warstw projektu %1:\n%2").arg(file, failed.join(u'\n')), file};
}

LayerReaders defaultLayerReaders() {
    LayerReaders r;
    r.openLayer = [](const QString& path, const QString& name) { return gis::openLayerFile(path, name); };
    r.knowsLayerKind = [](const QString& path) { return gis::isLayerFile(path); };
    r.coordinateSystem = [](const QString& path) { return gis::coordinateSystemOfFile(path); };
    auto open = r.openLayer;
    r.openProject = [open](const QString& path, gis::MapModel& map) {
        return openProjectInto(path, map, open);
    };
    return r;
}

} // namespace trakvis::app
