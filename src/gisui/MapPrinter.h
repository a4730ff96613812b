#pragma once
// The map's print routine, apart from any window: draws the layers of a
// MapModel into a rectangle of a paint device at a given scale, as vectors,
// or (draft and force-bitmap modes, the print preview) as an image first.
//
// Scales are fractions (1:N is 1/N) of lengths on the device; the device's
// resolution comes from the painter's device (logical dpi). Map units are
// taken to be metres.
#include "gis/Geometry.h"
#include "gisui/MapTransform.h"
#include "gisui/Renderer.h"

#include <QFont>
#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <optional>

class QPainter;

namespace gis {

class MapModel;

struct PrintModes {
    // The map drawn at screen resolution (96 dpi) without antialiasing, as an
    // image stretched onto the page: quick, coarser.
    bool draft = false;
    // The map drawn into an image at the device's resolution first and handed
    // to the device as one picture, for printers that cannot take vector
    // content. The image is capped at kMaxBitmapPixels (lower resolution above).
    bool forceBitmap = false;
};

// The title font of printed pages until one is chosen: Arial, bold, 12
// points (16 pixels at 96 dpi).
QFont defaultPrintTitleFont();

inline constexpr double kMaxBitmapPixels = 36e6; // A4 at 600 dpi

// Below this a print scale counts as not given: the extent is fitted.
inline constexpr double kMinPrintScale = 1e-10;

// The transform of the print routine: `extent` fitted into `target`, then
// `scale` (at `dpi`) applied about the extent's centre when above kMinPrintScale.
MapTransform printTransform(const Extent& extent, const QRectF& target, double scale, double dpi);

// Draws the map into `target` (pixels of p's device; p has no scaling
// transform) and returns the scale used. Nothing is drawn for an empty extent
// or target (the scale is returned unchanged); nullopt when the image of a
// bitmap mode cannot be allocated (nothing drawn). `base` gives the selection
// colour and what to draw; dpi, pixel size and antialiasing are set here.
std::optional<double> printMap(QPainter& p, const QRectF& target, const MapModel& model,
                               const RenderOptions& base, const Extent& extent, double scale,
                               PrintModes modes = {});

// The map of a target `inches` wide and high, drawn into a new white image at
// `dpi` as printMap would draw it there; `usedScale` receives the scale.
// A null image when the size is empty or the image cannot be allocated.
// Safe on a worker thread while nothing changes the layers.
QImage renderMapImage(const MapModel& model, const RenderOptions& base, const Extent& extent, QSizeF inches,
                      double scale, double dpi, bool antialias, double* usedScale = nullptr);

} // namespace gis
