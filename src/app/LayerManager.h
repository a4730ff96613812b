#pragma once
// Filling and emptying the map: "Otwórz warstwy do analizy ...", removing one
// layer or all of them, the legend's choice of a layer (CurrentLayer and the
// status text) and the layer properties item.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

namespace gis {
class MapModel;
class UserMessages;
class VectorLayer;
} // namespace gis

namespace trakvis::app {

class FileChooser;
struct LayerReaders;

class LayerManager : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        // Reads and writes DirOpen of the settings file.
        std::function<QString()> dirOpen;
        std::function<void(const QString&)> setDirOpen;
        // Shows the whole map without recording the view; repaints the legend.
        std::function<void()> zoomToFullExtent;
        // The status bar's choice text (panel 1).
        std::function<void(const QString&)> setChoiceText;
        // Attribute table panel: emptied, refilled for a layer, caption reset.
        std::function<void()> clearTable;
        std::function<void(gis::VectorLayer*)> refillTable;
        std::function<void()> resetTableCaption;
        // The legend's chosen layer (any kind), or null.
        std::function<gis::VectorLayer*()> legendChosenLayer;
        // Runs the layer properties dialog for a layer.
        std::function<void(gis::VectorLayer*)> showProperties;
    };

    LayerManager(QWidget* window, gis::MapModel& map, gis::UserMessages& messages, FileChooser& files,
                 Hooks hooks, std::function<LayerReaders()> readers);

    gis::VectorLayer* currentLayer() const { return mCurrent; }

    // acOpen.
    void openLayers();
    // Opens given paths as if the dialog had returned them (the start-up demo, tests).
    void openPaths(const QStringList& paths);
    // Adds result files of a run (the merge) on top, in order; an error ends it
    // with a message. Returns whether every file came in.
    bool addLayerFiles(const QStringList& paths);
    // "Usuń warstwę".
    void removeChosenLayer();
    // acMapClear.
    void removeAllLayers();
    // The legend reports its chosen layer (null: none).
    void legendLayerSelected(gis::VectorLayer* layer);
    // "Właściwości".
    void showChosenLayerProperties();

    static QString openFilter();
    static QString initialChoiceText() { return QStringLiteral("Brak warstwy w selekcji"); }

private:
    void setCurrent(gis::VectorLayer* layer);

    QWidget* mWindow;
    gis::MapModel& mMap;
    gis::UserMessages& mMessages;
    FileChooser& mFiles;
    Hooks mHooks;
    std::function<LayerReaders()> mReaders;
    gis::VectorLayer* mCurrent = nullptr;
};

} // namespace trakvis::app
