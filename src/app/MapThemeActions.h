#pragma once
// The main window's thematic colouring (six actions), "Zapisz ustawienia
// warstwy", "Zapisz projekt okna mapy" and "Historia zmian .pdf". Owns the
// program's one colour generator (seed 0 when the window is made).
#include "app/DocumentOpener.h"
#include "app/ThematicColouring.h"

#include <QObject>
#include <functional>

namespace gis {
class Legend;
class MapModel;
class MapViewer;
class UserMessages;
class VectorLayer;
} // namespace gis

namespace trakvis {

class AppSettings;

namespace app {
class FileChooser;
class ShellActions;
} // namespace app

class MapThemeActions : public QObject {
    Q_OBJECT
public:
    struct Context {
        QWidget* window = nullptr; // parent of the file dialog; owns this object
        gis::MapModel* map = nullptr;
        gis::MapViewer* viewer = nullptr;
        gis::Legend* legend = nullptr;
        gis::UserMessages* messages = nullptr;
        app::FileChooser* files = nullptr;
        AppSettings* settings = nullptr;
        QString appDir;                                  // with a trailing separator
        std::function<gis::VectorLayer*()> currentLayer; // CurrentLayer
    };

    MapThemeActions(Context context, app::ShellActions& actions);

    // The one-layer colourings act when the legend has a chosen layer and CurrentLayer is set.
    void colourCurrentLayer(ColourBy by);
    void colourAllLayers(ColourBy by);
    void saveLayerSettings();
    void saveProject();
    void openChangeHistory();

    ThematicColouring& colouring() { return mColouring; }
    // Tests hand in a launcher that records instead of starting a viewer.
    void setDocumentOpener(DocumentOpener opener) { mOpener = std::move(opener); }
    QString changeHistoryPath() const;

private:
    Context mContext;
    ThematicColouring mColouring;
    DocumentOpener mOpener;
};

} // namespace trakvis
