/*
 * Connects the thematic colouring and saving actions to the objects that do the work. The
 * constructor registers a handler for each action; the handlers gather the current layer, view or
 * directory from the context and pass them to the colouring or to a ProjectSaving made for that
 * one call. The context's pointers are borrowed and, apart from settings, used without a null
 * test.
 */
#include "app/MapThemeActions.h"

#include "app/ActionCatalogue.h"
#include "app/FileChooser.h"
#include "app/ProjectSaving.h"
#include "app/ShellActions.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gisui/Legend.h"
#include "gisui/MapViewer.h"
#include "ui/AppSettings.h"

#include <QWidget>

namespace trakvis {

MapThemeActions::MapThemeActions(Context context, app::ShellActions& actions)
    : QObject(context.window), mContext(std::move(context)), mColouring(*mContext.map) {
    // The handlers capture `this`, so they must not be called once this object is gone.
    actions.setHandler(ActionId::acTematUser, [this] { colourCurrentLayer(ColourBy::Performer); });
    actions.setHandler(ActionId::acTematData, [this] { colourCurrentLayer(ColourBy::Date); });
    actions.setHandler(ActionId::acTematUD, [this] { colourCurrentLayer(ColourBy::PerformerAndDate); });
    actions.setHandler(ActionId::acTematAllUser, [this] { colourAllLayers(ColourBy::Performer); });
    actions.setHandler(ActionId::acTematAllData, [this] { colourAllLayers(ColourBy::Date); });
    actions.setHandler(ActionId::acTematAllUD, [this] { colourAllLayers(ColourBy::PerformerAndDate); });
    actions.setHandler(ActionId::acSaveLayerConf, [this] { saveLayerSettings(); });
    actions.setHandler(ActionId::acSaveProjekt, [this] { saveProject(); });
}

void MapThemeActions::colourCurrentLayer(ColourBy by) {
    gis::VectorLayer* layer = mContext.currentLayer ? mContext.currentLayer() : nullptr;
    // Both must be set, yet it is the current layer that gets coloured, not the legend's chosen
    // one.
    if (!layer || !mContext.legend->chosenLayer()) return;
    mColouring.colourLayer(*layer, by);
}

void MapThemeActions::colourAllLayers(ColourBy by) {
    mColouring.colourAllLayers(by);
}

void MapThemeActions::saveLayerSettings() {
    ProjectSaving saving(*mContext.map, *mContext.messages);
    // A missing current layer is passed on as null, leaving that case to ProjectSaving.
    saving.saveLayerSettings(mContext.currentLayer ? mContext.currentLayer() : nullptr);
}

void MapThemeActions::saveProject() {
    ProjectSaving saving(*mContext.map, *mContext.messages);
    gis::ProjectViewSettings view;
    view.visibleExtent = mContext.viewer->visibleExtent();
    // Without settings the dialog starts in the program's directory.
    const QString dirOpen = mContext.settings ? mContext.settings->dirOpen() : mContext.appDir;
    // ProjectSaving asks for the target through this callback and so needs no dialog of its own; a
    // cancelled dialog comes back as an empty string.
    saving.saveProject(dirOpen, view, [this](const ProjectDialogRequest& r) {
        app::FileDialogOptions o;
        o.title = r.title;
        o.directory = r.directory;
        o.filter = r.filter;
        o.defaultSuffix = r.defaultSuffix;
        return mContext.files->saveFile(mContext.window, o);
    });
}

QString MapThemeActions::changeHistoryPath() const {
    // Joined without a separator: "/opt/app/" works, while "/opt/app" would give
    // "/opt/appHistoria_zmian.pdf".
    return mContext.appDir + QStringLiteral("Historia_zmian.pdf");
}

void MapThemeActions::openChangeHistory() {
    const QString path = changeHistoryPath();
    const int code = mOpener.open(path);
    // Codes up to 32 count as failure, as with ShellExecute on Windows; from 33 on nothing is
    // shown.
    if (code <= 32) mContext.messages->showMessage(DocumentOpener::messageFor(code, path));
}

} // namespace trakvis
