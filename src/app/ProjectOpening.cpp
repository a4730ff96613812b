#include "app/ProjectOpening.h"

#include "gis/LayerFactory.h"
#include "gis/LayerSettings.h"
#include "gis/MapModel.h"
#include "gis/ProjectFile.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFileInfo>

namespace trakvis::app {

bool openProjectInto(const QString& projectPath, gis::MapModel& map,
                     const std::function<std::unique_ptr<gis::VectorLayer>(const QString&, const QString&,
                                                                           QString*)>& openLayer,
                     QString* error) {
    gis::ProjectData project;
    QString readError;
    if (!gis::readProject(projectPath, &project, &readError)) {
        if (error) *error = readError;
        return false;
    }
    map.clear();
    QStringList failed;
    for (const gis::ProjectLayerEntry& entry : project.layers) {
        QString why;
        const QString name = entry.name.isEmpty() ? QFileInfo(entry.path).fileName() : entry.name;
        std::unique_ptr<gis::VectorLayer> layer = openLayer(entry.path, name, &why);
        if (layer) {
            // Keys kept in the project override those of the layer's own file.
            gis::applyLayerSettings(*layer, entry.settings, QDir::toNativeSeparators(projectPath), &why);
            if (map.add(std::move(layer), &why)) continue;
        }
        failed << QDir::toNativeSeparators(entry.path) +
                      (why.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(why));
    }
    map.setProjectPath(projectPath);
    if (failed.isEmpty()) return true;
    if (error)
        *error = QStringLiteral("Nie można otworzyć warstw projektu %1:\n%2")
                     .arg(QDir::toNativeSeparators(projectPath), failed.join(u'\n'));
    return false;
}

LayerReaders defaultLayerReaders() {
    LayerReaders r;
    r.openLayer = [](const QString& path, const QString& name, QString* error) {
        return gis::openLayerFile(path, name, error);
    };
    r.knowsLayerKind = [](const QString& path) { return gis::isLayerFile(path); };
    r.coordinateSystem = [](const QString& path) { return gis::coordinateSystemOfFile(path); };
    auto open = r.openLayer;
    r.openProject = [open](const QString& path, gis::MapModel& map, QString* error) {
        return openProjectInto(path, map, open, error);
    };
    return r;
}

} // namespace trakvis::app
