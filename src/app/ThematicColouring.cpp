/*
 * Colours layers by the distinct texts of one field. valuesInOrderMet() gathers the texts from the
 * live records. The free colourLayer() sorts them, cuts the layer's sections down to one invisible
 * template and appends a copy of it per value, each with its own query. The class methods wrap
 * that function and notify the map afterwards. They share one colour generator, so every new
 * section moves it on.
 */
#include "app/ThematicColouring.h"

#include "gis/Column.h"
#include "gis/MapModel.h"
#include "gis/Query.h"
#include "gis/VectorLayer.h"

#include <QCollator>
#include <QLocale>
#include <set>
#include <vector>

namespace trakvis {

namespace {

// Distinct non-empty texts of a field in the order first met.
std::vector<QString> valuesInOrderMet(const gis::VectorLayer& layer, int field) {
    std::vector<QString> out;
    const std::uint32_t n = layer.shapeCount();
    if (const auto* text = dynamic_cast<const gis::TextColumn*>(layer.column(field))) {
        // Dictionary codes: each distinct text is converted once.
        std::vector<bool> seen(std::size_t(text->dictionarySize()) + 1, false);
        // Code 0 is null, so marking it as seen skips empty records. Codes run up to the
        // dictionary size: 3 texts need 4 flags, 0 to 3.
        seen[0] = true; // null
        for (std::uint32_t i = 0; i < n; ++i) {
            if (layer.isDeleted(i)) continue;
            const std::uint32_t c = text->code(i);
            if (seen[c]) continue;
            seen[c] = true;
            const std::string_view s = text->utf8(c);
            if (!s.empty()) out.push_back(QString::fromUtf8(s.data(), qsizetype(s.size())));
        }
        return out;
    }
    // Other columns have no codes, so values are compared as texts. The set rejects repeats that
    // are not neighbours: 5, 5, 7, 5 is converted three times but gives two texts.
    std::set<QString> exact;
    gis::Value previous;
    bool havePrevious = false;
    for (std::uint32_t i = 0; i < n; ++i) {
        if (layer.isDeleted(i)) continue;
        gis::Value v = layer.value(i, field);
        if (havePrevious && v == previous) continue; // runs of one value are common
        previous = v;
        havePrevious = true;
        QString t = gis::toText(v);
        if (t.isEmpty() || !exact.insert(t).second) continue;
        out.push_back(std::move(t));
    }
    return out;
}

} // namespace

QString colourFieldName(ColourBy by) {
    switch (by) {
    case ColourBy::Performer:
        return QStringLiteral("TLV_USER");
    case ColourBy::Date:
        return QStringLiteral("TLV_DATA");
    case ColourBy::PerformerAndDate:
        break;
    }
    return QStringLiteral("TLV_UD");
}

int colourLayer(gis::VectorLayer& layer, const QString& field, RandomColour& colours) {
    // 1. The values, sorted by the locale's order without regard to case; of
    // spellings that compare equal the first met stays.
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // The set keeps this comparison, which refers to the collator, so the collator must be
    // declared before the set and outlive it.
    auto less = [&collator](const QString& a, const QString& b) { return collator.compare(a, b) < 0; };
    std::set<QString, decltype(less)> sorted(less);
    const int f = layer.findField(field);
    if (f >= 0)
        for (QString& v : valuesInOrderMet(layer, f))
            sorted.insert(std::move(v));

    // 2.-3. The first section alone, drawing nothing.
    std::vector<gis::Section>& secs = layer.sections();
    if (secs.empty()) secs.emplace_back();
    // The first section survives with the settings not reset below, and every value section
    // inherits them as a copy.
    secs.resize(1);
    gis::Section& first = secs.front();
    first.caption.clear();
    first.line.pattern = gis::LinePattern::Transparent;
    first.line.showLegend = false;
    first.marker.size = 0;
    first.marker.showLegend = false;
    first.minZoom = 0;
    first.minScale = 0;
    first.maxScale = 1.7e308;

    // 4. One section per value.
    const gis::ShapeType type = layer.defaultShapeType();
    // Reserving may move the sections in memory, after which `first` no longer refers to a valid
    // one; the loop therefore reads the template through secs.front().
    secs.reserve(sorted.size() + 1);
    for (const QString& value : sorted) {
        gis::Section s = secs.front();
        s.query = field + QStringLiteral(" = ") + gis::quoteLiteral(value);
        if (type == gis::ShapeType::Line) {
            s.line.pattern = gis::LinePattern::Solid;
            s.line.color = colours.next();
            s.line.showLegend = true;
        } else if (type == gis::ShapeType::Point) {
            s.marker.size = 8;
            s.marker.color = colours.next();
            s.marker.showLegend = true;
        }
        s.caption = value;
        secs.push_back(std::move(s));
    }
    // The sections were edited in place through a reference, so the layer is told once, after the
    // last one is added.
    layer.sectionsChanged();
    return int(sorted.size());
}

int ThematicColouring::colourLayer(gis::VectorLayer& layer, ColourBy by) {
    // The namespace is spelled out because the member of the same name hides the free function.
    const int n = trakvis::colourLayer(layer, colourFieldName(by), mColours);
    mMap.notifyLayerChanged(&layer);
    return n;
}

int ThematicColouring::colourAllLayers(ColourBy by) {
    const QString field = colourFieldName(by);
    int coloured = 0;
    for (gis::VectorLayer* layer : mMap.layers()) {
        // Layers without the field are skipped and keep their sections, whereas the one-layer
        // action would leave such a layer with only the invisible one.
        if (layer->findField(field) < 0) continue;
        trakvis::colourLayer(*layer, field, mColours);
        mMap.notifyLayerChanged(layer);
        ++coloured;
    }
    return coloured;
}

} // namespace trakvis
