#pragma once
// The look of a layer opened without a settings file: its own colour from a
// fixed qualitative palette (so layers can be told apart), and polygons filled
// translucent with an outline in that colour, so layers under them stay
// visible. A layer with a settings file keeps what the file says.
#include <QColor>
#include <span>

namespace gis {
class MapModel;
class VectorLayer;
} // namespace gis

namespace trakvis {

class NewLayerLook {
public:
    static std::span<const QColor> palette();
    static constexpr int fillAlpha = 64; // of 255: the fill lets a quarter of the colour through

    // The first palette colour no layer of the map carries yet (all taken:
    // the palette again, by the map's layer count).
    static QColor nextColour(const gis::MapModel& map);
    // Line, marker and polygon colours of the layer's first section.
    static void apply(gis::VectorLayer& layer, const QColor& colour);
    // The palette colour a layer was given, or an invalid colour.
    static QColor colourOf(const gis::VectorLayer& layer);
};

} // namespace trakvis

#include "app/LayerOpener.h"

namespace trakvis {

// A layer reader that gives the new-layer look (the next colour for `map`)
// to each layer whose settings file does not exist.
OpenLayerFunction withNewLayerLook(OpenLayerFunction open, const gis::MapModel& map);

} // namespace trakvis
