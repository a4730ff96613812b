/*
 * Saves a layer's settings and changed data, or the whole map as a project, and reports the
 * outcome through UserMessages. writeLayerConfiguration() does the silent work and returns errors
 * as values; saveLayerSettings() turns them into messages. In both paths state such as the dirty
 * flag or the project path is updated only after the write has succeeded.
 */
#include "app/ProjectSaving.h"

#include "gis/LayerSettings.h"
#include "gis/MapModel.h"
#include "gis/OgrLayerIo.h"
#include "gis/ShapefileWriter.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFileInfo>
#include <optional>

namespace trakvis {

namespace {

// Writes a layer's shapes back over its own file, for the kinds we write.
gis::Result<void> writeLayerData(const gis::VectorLayer& layer) {
    const QString& path = layer.path();
    // Lower case makes the match independent of spelling: "ROADS.SHP" gives "shp". Other suffixes
    // leave the format unset and end in the read-only error.
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::optional<gis::VectorFormat> format;
    if (suffix == u"shp")
        format = gis::VectorFormat::Shapefile;
    else if (suffix == u"mif")
        format = gis::VectorFormat::Mif;
    else if (suffix == u"dxf")
        format = gis::VectorFormat::Dxf;
    const QString file = QDir::toNativeSeparators(path);
    if (!format)
        return gis::Error(QStringLiteral("Nie można zapisać zmienionych danych warstwy „%1”: pliki %2 są "
                                         "tylko odczytywane (%3).")
                              .arg(layer.name(), suffix.toUpper(), file),
                          file);
    const auto r = gis::writeLayerFile(layer, path, gis::LayerWriteOptions(*format, true));
    if (!r.ok()) return gis::Error(r.message(), file);
    return {};
}

} // namespace

gis::Result<void> writeLayerConfiguration(gis::VectorLayer& layer) {
    // Switched off before the checks below, so it stays off even when the save then fails.
    layer.setSettingsInProject(false);
    if (layer.path().isEmpty()) {
        // An in-memory layer (a run's temporary layer) has no file to keep settings beside.
        return gis::Error{QStringLiteral("Warstwa „%1” nie ma pliku, więc jej ustawień nie można zapisać.")
                              .arg(layer.name()),
                          {},
                          -1,
                          layer.name()};
    }
    // Settings are written before data. If the data step fails, the new settings file is already
    // on disk and the caller still gets an error.
    if (gis::Result<void> settings = gis::writeLayerSettings(layer, gis::layerSettingsPath(layer.path()));
        !settings.ok())
        return settings;
    if (layer.isDirty()) {
        if (gis::Result<void> data = writeLayerData(layer); !data.ok()) return data;
        // Reached only after a successful write; after a failure the layer stays dirty and the
        // next save tries its data again.
        layer.setDirty(false);
    }
    return {};
}

bool ProjectSaving::saveLayerSettings(gis::VectorLayer* layer) {
    if (!layer) {
        mMessages.showMessage(noLayerText());
        return false;
    }
    if (const gis::Result<void> saved = writeLayerConfiguration(*layer); !saved.ok()) {
        mMessages.showError(saved.message());
        return false;
    }
    mMessages.showMessage(layerSavedText());
    return true;
}

ProjectDialogRequest ProjectSaving::projectDialog(const QString& dirOpen) {
    ProjectDialogRequest r;
    r.title = QStringLiteral("Zapisz plik projektu");
    r.directory = dirOpen;
    r.filter = QStringLiteral("Plik projektu (*.ttkgp)");
    r.defaultSuffix = QStringLiteral("ttkgp");
    return r;
}

QString ProjectSaving::saveProject(const QString& dirOpen, const gis::ProjectViewSettings& view,
                                   const AskPath& ask) {
    // Drawing settings go to the layers' own files, never into the project.
    for (gis::VectorLayer* l : mMap.layers())
        l->setSettingsInProject(false);
    // A missing callback counts as a cancelled dialog: nothing is written and no message appears.
    QString path = ask ? ask(projectDialog(dirOpen)) : QString();
    if (path.isEmpty()) return {};
    // Made absolute so that the stored and returned path does not depend on the current directory.
    path = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
    if (const gis::Result<void> written = gis::writeProject(mMap, view, path); !written.ok()) {
        // An error without text still needs a visible message, so a general one naming the path
        // replaces it.
        const QString error = written.message();
        mMessages.showError(error.isEmpty() ? QStringLiteral("Nie można zapisać pliku projektu %1.").arg(path)
                                            : error);
        return {};
    }
    mMap.setProjectPath(path);
    mMessages.showMessage(projectSavedText());
    return path;
}

} // namespace trakvis
