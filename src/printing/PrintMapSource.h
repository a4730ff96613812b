#pragma once
// What the printed page takes from the map window: its view, its print
// routine, its legend and its print title font (ModelPrintSource: of the main
// window's map viewer, or of layers with no window).
#include "gis/Geometry.h"

#include <QFont>
#include <QRect>
#include <optional>

class QPainter;

namespace trakvis {

class PrintMapSource {
public:
    virtual ~PrintMapSource() = default;
    virtual gis::Extent visibleExtent() const = 0;
    // The print routine: the map of `extent` into `target` at `scale` (a
    // fraction of lengths on the device; at most kMinPrintScale: fitted).
    // Returns the scale used; nullopt when the map could not be drawn.
    virtual std::optional<double> printMap(QPainter& p, const QRect& target, const gis::Extent& extent,
                                           double scale) = 0;
    // Sets the map window's zoom so that it shows 1:n on the screen, keeping
    // its centre (nothing where there is no window).
    virtual void showScreenScale(qint64 n) = 0;
    virtual void printLegend(QPainter& p, const QRect& target) = 0;
    virtual QFont printTitleFont() const = 0;
};

} // namespace trakvis
