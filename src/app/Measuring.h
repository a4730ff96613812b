#pragma once
// Measuring a distance or an area: the shape is drawn with the viewer's editor
// in the internal layer "Warstwa pomocnicza 1" (created on first use, kept in
// the map, never listed) and read out in the TdlgAreaDistance window. The
// caller sets the tool mode, the viewer's mode and its cursor; this class
// prepares the layer and the window, starts the shape on the first press and
// ends the measurement on Esc or when the window closes.
#include "gis/Geometry.h"

#include <QObject>
#include <QPointer>
#include <functional>

namespace gis {
class MapModel;
class MapViewer;
class VectorLayer;
} // namespace gis

namespace trakvis {

class TdlgAreaDistance;

class Measuring : public QObject {
    Q_OBJECT
public:
    enum class Kind { Area, Ruler };
    struct Hooks {
        std::function<gis::Point()> lastMapPoint; // where a press starts the shape
        std::function<bool()> measuring;          // the tool is area or ruler
        std::function<void()> endTool;            // Esc: select by pointing and repaint
    };

    Measuring(gis::MapViewer& viewer, gis::MapModel& map, Hooks hooks);
    ~Measuring() override;

    static QString layerName() { return QStringLiteral("Warstwa pomocnicza 1"); }

    // A measuring tool chosen: ends an edit, prepares the layer empty, shows
    // the read-out window with 0 and 0.
    void start(Kind kind);
    // A press on the map while a measuring tool is on.
    void press();
    // The editor changed the shape: the read-outs follow.
    void editorChanged();
    // Esc: ends the edit and empties the layer (the caller switches the tool).
    void end();

    gis::VectorLayer* layer() const { return mLayer; }
    TdlgAreaDistance* window() const; // nullptr when closed

private:
    gis::VectorLayer* prepareLayer();
    void showWindow();

    gis::MapViewer& mViewer;
    gis::MapModel& mMap;
    Hooks mHooks;
    Kind mKind = Kind::Ruler;
    gis::VectorLayer* mLayer = nullptr;
    QPointer<TdlgAreaDistance> mWindow;
};

} // namespace trakvis
