#pragma once
// The main window: map viewer, legend, actions, tool bar, menus and status
// bar. It wires the actions to collaborators (navigation, layers) and to the
// dialogs of the other subsystems; it holds no logic of its own.
//
// Plugging a dialog in:  window.actions().setHandler(ActionId::acScalaj, [&window] { ... });
// it can reach mapModel(), viewer(), settings(), configPath(), messages() and zoomAll().
#include "app/AppArt.h"
#include "app/ShellActions.h"
#include "app/TfrmDlgStartup.h"
#include "gis/MapModel.h"
#include "ui/ProgramFiles.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <memory>

class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;

namespace gis {
class GisTexts;
class Legend;
class MapViewer;
class UserMessages;
} // namespace gis

namespace gis {
class DirectionArrows;
}

namespace trakvis {
class AppSettings;
class AttributeTablePanel;
class MapThemeActions;
class Measuring;
class MessageBoxes;
} // namespace trakvis

namespace trakvis::app {
class FileChooser;
class LayerManager;
class MapNavigator;
struct LayerReaders;
} // namespace trakvis::app

namespace trakvis {

class TfrmTrakvis : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        QString appDir;                          // empty: the executable's directory
        gis::UserMessages* messages = nullptr;   // null: message boxes
        app::FileChooser* fileChooser = nullptr; // null: the file dialogs
        bool startupChooser = true;              // first activation: maximise, show the chooser
        // null: the file system's answer; decides where Config.ini and trans.log go
        DirectoryWritable writableDirectory;
    };
    explicit TfrmTrakvis(Options options);
    TfrmTrakvis() : TfrmTrakvis(Options{}) {}
    ~TfrmTrakvis() override;

    // What dialogs of the other subsystems use.
    gis::MapModel& mapModel() { return mModel; }
    gis::MapViewer& viewer() { return *mGis; }
    gis::Legend& legend() { return *mGisLegend; }
    gis::UserMessages& messages() { return *mMessages; }
    const gis::GisTexts& gisTexts() const { return *mTexts; }
    trakvis::AppSettings& settings() { return *mSettings; }
    app::ShellActions& actions() { return *mActions; }
    const QString& appDir() const { return mAppDir; } // with a trailing separator
    QString configPath() const;                       // Config.ini (see ProgramFiles.h)
    QString logPath() const;                          // trans.log, the same way
    QString applicationTitle() const { return mAppTitle; }
    gis::VectorLayer* currentLayer() const;
    // "Widok całości": the whole map, recorded in the view history.
    void zoomAll();

    // Collaborators (for the dialogs' wiring and for tests).
    app::MapNavigator& navigator() { return *mNavigator; }
    app::LayerManager& layers() { return *mLayers; }
    TfrmDlgStartup* startupChooser() const { return mStartup; }
    QComboBox* scaleBox() const { return mCbScala; }
    QString statusText(int panel) const;
    QMenu* popupMenu() const { return mPopup; }
    trakvis::AttributeTablePanel& attributeTable() { return *mTable; }
    trakvis::Measuring& measuring() { return *mMeasuring; }
    gis::DirectionArrows& directionArrows() { return *mArrows; }
    trakvis::MapThemeActions& mapTheme() { return *mTheme; }
    QToolBar* toolBar() const { return mToolBar; }

    // Hooks the dialogs' wiring may set; each has a plain default.
    struct Extensions {
        std::function<void(const gis::Shape&)> showObjectInfo; // info tool found a shape
    };
    Extensions& extensions() { return mExt; }

    // Enabling and check marks (also run whenever the map changes).
    void updateActions();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void buildPanels();
    void buildToolBar();
    void buildMenus();
    void buildPopupMenu();
    void wireActions();
    void wireMapTools();
    void loadGisTexts();
    void firstActivation();
    void escape();
    void openChangeHistory();
    app::LayerReaders layerReaders();
    QString readDirOpen() const;
    void writeDirOpen(const QString& dir);

    Options mOptions;
    QString mAppDir;
    ProgramFileDirs mOwnFileDirs; // of Config.ini and trans.log
    QString mAppTitle;
    std::unique_ptr<MessageBoxes> mOwnMessages;
    gis::UserMessages* mMessages = nullptr;
    std::unique_ptr<app::FileChooser> mOwnFiles;
    app::FileChooser* mFiles = nullptr;
    std::unique_ptr<gis::GisTexts> mTexts;
    std::unique_ptr<trakvis::AppSettings> mSettings;

    gis::MapModel mModel;
    app::ImageListGis mImageListGis;
    app::CursorSet mCursors;
    app::ShellActions* mActions = nullptr;
    gis::MapViewer* mGis = nullptr;
    gis::Legend* mGisLegend = nullptr;
    QToolBar* mToolBar = nullptr;
    QMenu* mPopup = nullptr;
    QLabel* mPanels[3] = {nullptr, nullptr, nullptr};
    QLabel* mLbScala = nullptr;
    QComboBox* mCbScala = nullptr;
    QDockWidget* mTabela = nullptr;
    std::unique_ptr<app::MapNavigator> mNavigator;
    std::unique_ptr<app::LayerManager> mLayers;
    std::unique_ptr<trakvis::AttributeTablePanel> mTable;
    trakvis::Measuring* mMeasuring = nullptr;   // a child of the viewer
    gis::DirectionArrows* mArrows = nullptr;    // a child of the viewer
    trakvis::MapThemeActions* mTheme = nullptr; // a child of the window
    QPointer<TfrmDlgStartup> mStartup;
    Extensions mExt;

    bool mStartupChooserShown = false;
};

} // namespace trakvis
