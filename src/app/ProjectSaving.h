#pragma once
// "Zapisz ustawienia warstwy" and "Zapisz projekt okna mapy": a layer's
// drawing settings into its own settings file (layer file + ".ini"), and the
// map's layers and view into a project file (.ttkgp) with paths relative to
// it. Both keep the previous file as its tilde backup and write atomically;
// a file that cannot be written is reported and no confirmation follows.
#include "gis/ProjectFile.h"

#include <QString>
#include <functional>

namespace gis {
class MapModel;
class UserMessages;
class VectorLayer;
} // namespace gis

namespace trakvis {

struct ProjectDialogRequest {
    QString title;         // "Zapisz plik projektu"
    QString directory;     // DirOpen; saving does not change it
    QString filter;        // "Plik projektu (*.ttkgp)"
    QString defaultSuffix; // "ttkgp"
};

// Writes the settings file of a layer (and its data, if it holds unsaved
// changes of geometry or attributes) without any message: an error (Polish,
// naming the file) when something could not be written. Turns the layer's
// SettingsInProject switch off first.
gis::Result<void> writeLayerConfiguration(gis::VectorLayer& layer);

class ProjectSaving {
public:
    // Asks for the project file to write; empty: cancelled.
    using AskPath = std::function<QString(const ProjectDialogRequest&)>;

    ProjectSaving(gis::MapModel& map, gis::UserMessages& messages) : mMap(map), mMessages(messages) {}

    // acSaveLayerConf on CurrentLayer (null: none chosen). Returns whether it was saved.
    bool saveLayerSettings(gis::VectorLayer* layer);
    // acSaveProjekt: the switches of every layer off, the question, the file.
    // `dirOpen` is where the question starts. Returns the path written, or
    // empty when cancelled or failed.
    QString saveProject(const QString& dirOpen, const gis::ProjectViewSettings& view, const AskPath& ask);

    static QString noLayerText() {
        return QStringLiteral("Brak zaznaczonej warstwy wektorowej w legendzie !");
    }
    static QString layerSavedText() { return QStringLiteral("Zapisano konfiguracje warstwy."); }
    static QString projectSavedText() { return QStringLiteral("Zapisano plik projektu."); }
    static ProjectDialogRequest projectDialog(const QString& dirOpen);

private:
    gis::MapModel& mMap;
    gis::UserMessages& mMessages;
};

} // namespace trakvis
