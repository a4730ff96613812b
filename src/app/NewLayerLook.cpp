/*
 * Picks a colour for a newly opened layer and paints its first section with it. No table of used
 * colours is kept: nextColour() asks colourOf() about the layers now in the map, so a removed
 * layer's colour becomes free again. withNewLayerLook() wraps a reader and applies this after a
 * successful read.
 */
#include "app/NewLayerLook.h"

#include "gis/MapModel.h"
#include "gis/VectorLayer.h"

#include <algorithm>
#include <array>

namespace trakvis {

std::span<const QColor> NewLayerLook::palette() {
    // Ten qualitative colours, none too light for thin lines on white.
    static const std::array<QColor, 10> colours = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                                   QColor(0x2c, 0xa0, 0x2c), QColor(0xff, 0x7f, 0x0e),
                                                   QColor(0x94, 0x67, 0xbd), QColor(0x8c, 0x56, 0x4b),
                                                   QColor(0xe3, 0x77, 0xc2), QColor(0x17, 0xbe, 0xcf),
                                                   QColor(0x7f, 0x7f, 0x7f), QColor(0xbc, 0xbd, 0x22)};
    return colours;
}

QColor NewLayerLook::colourOf(const gis::VectorLayer& layer) {
    if (layer.sections().empty()) return {};
    const QColor c = layer.sections().front().line.color;
    const auto p = palette();
    // A line colour from outside the palette gives an invalid colour, so it never blocks a palette
    // entry.
    return std::find(p.begin(), p.end(), c) != p.end() ? c : QColor();
}

QColor NewLayerLook::nextColour(const gis::MapModel& map) {
    const auto p = palette();
    for (const QColor& c : p) {
        bool taken = false;
        for (const gis::VectorLayer* l : map.layers())
            if (!l->isInternal() && colourOf(*l) == c) taken = true;
        if (!taken) return c;
    }
    // With all ten colours taken and a count of 12, 12 % 10 picks index 2, the third colour.
    return p[std::size_t(map.count()) % p.size()];
}

void NewLayerLook::apply(gis::VectorLayer& layer, const QColor& colour) {
    // front() on an empty list is undefined, so a section is made first.
    if (layer.sections().empty()) layer.sections().emplace_back();
    gis::Section& s = layer.sections().front();
    s.line.color = colour;
    s.marker.color = colour;
    QColor fill = colour;
    fill.setAlpha(fillAlpha);
    s.area.color = fill;
    s.area.pattern = gis::AreaPattern::Solid;
    s.area.outlineColor = colour;
    layer.sectionsChanged();
}

} // namespace trakvis

#include "gis/LayerSettings.h"

#include <QFileInfo>

namespace trakvis {

OpenLayerFunction withNewLayerLook(OpenLayerFunction open, const gis::MapModel& map) {
    // The map is captured by reference and must outlive the returned function; the colour is
    // chosen at each call, from the layers present then.
    return [open = std::move(open), &map](const QString& path, const QString& name) {
        // Tested before open() runs, so a settings file created during the read would not count.
        const bool hasSettings = QFileInfo::exists(gis::layerSettingsPath(path));
        gis::Result<std::unique_ptr<gis::VectorLayer>> read = open(path, name);
        if (read.hasValue() && read.value() && !hasSettings)
            NewLayerLook::apply(*read.value(), NewLayerLook::nextColour(map));
        return read;
    };
}

} // namespace trakvis
