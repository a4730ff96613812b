/*
 * Keeps the map's layers, the current layer, the attribute table and the status text in step as
 * layers are opened, picked and removed. Paths from the dialog or the caller go through
 * openPaths() to a LayerOpener, while addLayerFiles() feeds the map directly and leaves the
 * current layer, DirOpen and the zoom alone. The current layer is a raw pointer that the map owns,
 * so it is dropped before or while its layer goes. Hooks may be left unset and are tested before
 * each call; the readers factory is called untested and must be set.
 */
#include "app/LayerManager.h"

#include "app/FileChooser.h"
#include "app/LayerOpener.h"
#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"

#include <QCoreApplication>

namespace trakvis::app {

LayerManager::LayerManager(QWidget* window, gis::MapModel& map, gis::UserMessages& messages,
                           FileChooser& files, Hooks hooks, std::function<LayerReaders()> readers)
    : QObject(nullptr), mWindow(window), mMap(map), mMessages(messages), mFiles(files),
      mHooks(std::move(hooks)), mReaders(std::move(readers)) {
    // A layer leaving the map by any road must not leave CurrentLayer dangling.
    connect(&mMap, &gis::MapModel::layerAboutToBeRemoved, this, [this](gis::VectorLayer* l) {
        // Only the pointer is dropped here; the table and the status text are left to the method
        // that caused the removal.
        if (l == mCurrent) mCurrent = nullptr;
    });
}

QString LayerManager::openFilter() {
    // Qt reads the patterns from the brackets, separated by blanks.
    return QStringLiteral("Wszystkie (*.gpx *.shp *.tab *.mif *.ttkgp);;Garmin GPX (*.gpx);;"
                          "ArcView Shape (*.shp);;MapInfo (*.tab);;MapInfo plik wymiany (*.mif);;"
                          "Plik projektu (*.ttkgp)");
}

void LayerManager::openLayers() {
    FileDialogOptions opts;
    opts.title = QStringLiteral("Wskaż pliki");
    opts.directory = mHooks.dirOpen ? mHooks.dirOpen() : QString();
    opts.filter = openFilter();
    const QStringList paths = mFiles.openFiles(mWindow, opts);
    if (paths.isEmpty()) return;
    openPaths(paths);
}

void LayerManager::openPaths(const QStringList& paths) {
    if (paths.isEmpty()) return;
    if (mHooks.clearTable) mHooks.clearTable();
    mCurrent = nullptr;                // the status text stays as it is
    QCoreApplication::processEvents(); // let the dialog leave the screen

    // The factory is asked anew for each opening, so the opener works with its own set of readers.
    LayerOpener opener(mMap, mReaders(), mMessages);
    const OpenOutcome out = opener.open(paths);
    // After a failure the remembered directory and the view stay as they were, though layers added
    // before it remain in the map.
    if (!out.completed) return;
    if (mHooks.setDirOpen) mHooks.setDirOpen(out.dirOpen);
    if (mHooks.zoomToFullExtent) mHooks.zoomToFullExtent();
}

bool LayerManager::addLayerFiles(const QStringList& paths) {
    const LayerReaders readers = mReaders();
    for (const QString& path : paths) {
        gis::Result<std::unique_ptr<gis::VectorLayer>> read =
            readers.openLayer(path, LayerOpener::layerNameFor(path));
        QString error = read.message();
        std::unique_ptr<gis::VectorLayer> layer = read.take();
        // A layer that comes with a message was read with a complaint: the message is shown and
        // the layer is still added. Without a layer the same text is an error and ends the loop.
        if (layer && !error.isEmpty()) mMessages.showMessage(error);
        if (!layer) {
            mMessages.showError(error);
            // Files added earlier in the list stay in the map; nothing is rolled back.
            return false;
        }
        if (const gis::Result<gis::VectorLayer*> added = mMap.add(std::move(layer)); !added.hasValue()) {
            mMessages.showError(added.message());
            return false;
        }
    }
    return true;
}

void LayerManager::removeChosenLayer() {
    gis::VectorLayer* chosen = mHooks.legendChosenLayer ? mHooks.legendChosenLayer() : nullptr;
    if (!chosen) return;
    // The name is copied because it serves twice: to recognise the current layer and, after the
    // hooks have run, to remove the layer from the map.
    const QString name = chosen->name();
    if (mCurrent && mCurrent->name() == name) {
        if (mHooks.setChoiceText) mHooks.setChoiceText(initialChoiceText());
        mCurrent = nullptr;
        if (mHooks.clearTable) mHooks.clearTable();
    }
    mMap.remove(name);
}

void LayerManager::removeAllLayers() {
    mCurrent = nullptr;
    if (mHooks.clearTable) mHooks.clearTable();
    mMap.clear();
    // An emptied map no longer belongs to a project, so its path goes too.
    mMap.setProjectPath(QString());
}

void LayerManager::legendLayerSelected(gis::VectorLayer* layer) {
    if (!layer) {
        mCurrent = nullptr;
        if (mHooks.setChoiceText) mHooks.setChoiceText(QStringLiteral("Brak warstwy w Selekcji"));
        if (mHooks.resetTableCaption) mHooks.resetTableCaption();
        if (mHooks.clearTable) mHooks.clearTable();
        return;
    }
    // Every layer of our map is a vector layer.
    mCurrent = layer;
    if (mHooks.setChoiceText) mHooks.setChoiceText(QStringLiteral("Selekcja: ") + layer->name());
    if (mHooks.refillTable) mHooks.refillTable(layer);
}

void LayerManager::showChosenLayerProperties() {
    gis::VectorLayer* chosen = mHooks.legendChosenLayer ? mHooks.legendChosenLayer() : nullptr;
    // Works on the legend's chosen layer, which need not be mCurrent.
    if (chosen && mHooks.showProperties) mHooks.showProperties(chosen);
}

} // namespace trakvis::app
