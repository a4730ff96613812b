#pragma once
// Line direction arrows drawn over a map window after each paint: for every
// non-internal layer from the top down, one arrow in the middle of each line
// meeting the view, pointing from the line's first vertex towards its last.
// A layer's walk (in layer order) stops at its first shape that is not a
// line. The shaft runs from H - 20 to H + 20 map units along the line when
// H = length / 2 > 40, else from 0.34 H to 1.66 H; the head's two barbs are
// a third of the shaft's screen length at 20 degrees either side, in a solid
// blue pen 3 pixels wide. Arrows live on the screen only: the viewer's print
// routine does not draw them.
#include "gis/Geometry.h"
#include "gisui/MapTransform.h"

#include <QImage>
#include <QLine>
#include <QObject>
#include <QPointer>
#include <utility>

class QPainter;

namespace gis {

class MapModel;
class MapViewer;
class Shape;

// Distances along a line of `length` map units where the shaft starts and ends.
std::pair<double, double> arrowShaftRange(double length);

struct ArrowLines {
    QLine shaft, barb1, barb2;
};
// The arrow from PA to PB (whole screen pixels), head at PB.
ArrowLines arrowLines(QPoint pa, QPoint pb);
// The arrow of one line shape under a transform.
ArrowLines arrowOf(const Shape& line, const MapTransform& t);

// Draws the arrows of every layer of `map` for the view `t` (its extent is
// the view; device pixels of a painter without scaling, else the painter's
// own lines are used); returns how many lines were walked. `scratch`, if
// given, is an image kept between calls (transparent) to draw into.
int drawDirectionArrows(QPainter& p, const MapModel& map, const MapTransform& t, QImage* scratch = nullptr);

// Hooks the drawing onto a viewer's after-paint event while switched on.
class DirectionArrows : public QObject {
    Q_OBJECT
public:
    explicit DirectionArrows(MapViewer& viewer);
    bool isOn() const { return mOn; }
    // Switches the arrows and repaints the map.
    void setOn(bool on);
    // Arrows drawn at the last paint.
    int lastCount() const { return mLastCount; }

private:
    QPointer<MapViewer> mViewer;
    bool mOn = false;
    int mLastCount = 0;
    QImage mScratch;
};

} // namespace gis
