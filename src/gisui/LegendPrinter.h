#pragma once
// The legend drawn into a rectangle of any paint device (the printed page):
// the visible non-internal layers of a MapModel, top layer first, each name
// in the legend's title font (Arial 11) with, below it, the captions of its
// visible sections in the subtitle font (Arial 9), each entry with its
// section's symbol. Sizes are those of the screen legend at 96 dpi, scaled to
// the device's resolution. A name or caption wider than the rectangle is
// elided in the middle, as the screen legend does; entries below its bottom
// are cut off.
#include "gis/Geometry.h"

#include <QRect>

class QPainter;

namespace gis {

class MapModel;
class VectorLayer;
struct Section;

// Shape type a legend symbol shows: the declared one, else the one type the
// layer holds, else (a mixed layer such as a GPX file) Unknown: all symbols.
ShapeType legendSymbolType(const VectorLayer& layer);
// Whether a section's symbol is shown in the legend for shapes of `type`.
bool shownInLegend(const Section& s, ShapeType type);

void printLegend(QPainter& p, const QRect& target, const MapModel& model);

} // namespace gis
