#pragma once
// Moving around the map and pointing at shapes: the pointing tools and their
// cursors, zoom buttons, wheel, scale box, whole map / layer / selection
// views, the previous view, arrow keys, the coordinate read-out, and clearing
// and inverting the selection. Keeps ToolMode, LastMapPoint and ViewHistory.
#include "app/ActionCatalogue.h"
#include "app/ViewHistory.h"
#include "gis/Geometry.h"
#include "gis/VectorLayer.h"

#include <QObject>
#include <QPointF>
#include <functional>

class QComboBox;
class QMouseEvent;
class QWheelEvent;

namespace gis {
class MapModel;
class MapViewer;
class UserMessages;
} // namespace gis

namespace trakvis::app {

class CursorSet;

class MapNavigator : public QObject {
    Q_OBJECT
public:
    struct Hooks {
        std::function<gis::VectorLayer*()> currentLayer;       // CurrentLayer
        std::function<gis::VectorLayer*()> legendChosenLayer;  // the legend's chosen layer
        std::function<void(const QString&)> setCoordinateText; // status panel 0
        // The object information window for a shape found by the info tool.
        std::function<void(const gis::Shape&)> showObjectInfo;
        // Mouse press in the measuring modes (8, 9).
        std::function<void()> measuringPress;
        // Tool mode changed (check marks follow it).
        std::function<void()> toolChanged;
        // An information box (information icon, OK); null: a plain message.
        std::function<void(const QString&)> showInformation;
    };

    MapNavigator(gis::MapViewer& viewer, gis::MapModel& map, gis::UserMessages& messages,
                 const CursorSet& cursors, QComboBox& scaleBox, Hooks hooks);

    ToolMode toolMode() const { return mTool; }
    // Sets the tool, the viewer's mode and cursor (measuring tools included).
    void setTool(ToolMode mode);
    gis::Point lastMapPoint() const { return mLastMapPoint; }
    const ViewHistory& history() const { return mHistory; }
    bool mapIsEmpty() const;

    // Actions.
    void zoomPlus();
    void zoomMinus();
    void zoomAll(); // acZoomAll: full extent, recorded
    void zoomLayer();
    void zoomSelected();
    void zoomPrev();
    // Arrow keys: one line is a tenth of the window; dx +1 = east, dy +1 = south (down).
    void scrollLines(int dx, int dy);
    // The arrow keys: one line, then the view is recorded.
    void arrowKey(int dx, int dy);
    void clearSelection();
    void invertSelection();
    // Shows the whole map without recording it (after opening layers).
    void showFullExtent();
    void recordView();

    // Handlers of the map viewer; the window routes its events here.
    void mouseMoved(gis::Point map);
    // `map`: where the press was; `buttons`: every button held during the
    // press (the pressed one included).
    void mousePressed(gis::Point map, Qt::MouseButton button, Qt::MouseButtons buttons,
                      Qt::KeyboardModifiers mods);
    void mouseReleased();
    // A wheel turn at `pixel` (viewer coordinates); false when that lies outside the map window.
    bool wheel(QPointF pixel, int delta, Qt::KeyboardModifiers mods);

    // The scale box: a typed key (false drops it), Enter, a pick from the list.
    bool scaleKeyAccepted(const QString& text) const;
    void applyScaleBox();
    void zoomChanged();

    static QString noLayerText() {
        return QStringLiteral("Brak zaznaczonej warstwy wektorowej w legendzie !");
    }

private:
    gis::Shape shapeUnderMouse(gis::VectorLayer& layer) const;
    void selectByPointing(bool additive);
    void setVisibleExtent(const gis::Extent& e);

    gis::MapViewer& mViewer;
    gis::MapModel& mMap;
    gis::UserMessages& mMessages;
    const CursorSet& mCursors;
    QComboBox& mScaleBox;
    Hooks mHooks;
    ToolMode mTool = ToolMode::None;
    gis::Point mLastMapPoint;
    ViewHistory mHistory;
};

} // namespace trakvis::app
