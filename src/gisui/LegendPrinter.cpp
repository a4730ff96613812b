/*
 * Paints the visible layers of a map model and their captioned sections down a rectangle, and
 * holds the two rules on legend symbols that the on-screen legend shares. legendSymbolType picks
 * the shape type for a layer, shownInLegend decides from it whether a section gets a symbol, and
 * printLegend applies both to each layer it prints.
 */
#include "gisui/LegendPrinter.h"
#include "gisui/UiText.h"

#include "gis/MapModel.h"
#include "gis/VectorLayer.h"
#include "gisui/Renderer.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>

namespace gis {

// A declared type is returned as it is; otherwise the undeleted shapes decide. Point and
// MultiPoint together give Point, but one Line among them gives Unknown, as does a layer without
// shapes.
ShapeType legendSymbolType(const VectorLayer& l) {
    if (l.declaredType() != ShapeType::Unknown) return l.declaredType();
    ShapeType seen = ShapeType::Unknown;
    for (std::uint32_t i = 0; i < l.shapeCount(); ++i) {
        if (l.isDeleted(i)) continue;
        ShapeType t = l.type(i);
        if (t == ShapeType::MultiPoint) t = ShapeType::Point;
        if (seen == ShapeType::Unknown)
            seen = t;
        else if (t != seen)
            return ShapeType::Unknown;
    }
    return seen;
}

bool shownInLegend(const Section& s, ShapeType t) {
    switch (t) {
    case ShapeType::Point:
    case ShapeType::MultiPoint:
        return s.marker.showLegend;
    case ShapeType::Line:
        return s.line.showLegend;
    case ShapeType::Polygon:
        return s.area.showLegend;
    // With an unknown or mixed type, one flag of the three is enough.
    default:
        return s.marker.showLegend || s.line.showLegend || s.area.showLegend;
    }
}

void printLegend(QPainter& p, const QRect& target, const MapModel& model) {
    if (target.isEmpty()) return;
    const QPaintDevice* dev = p.device();
    // At 96 dpi k is 1; at 300 dpi it is 3.125, which makes a symbol 75 device pixels wide.
    const double k = (dev ? dev->logicalDpiY() : 96.0) / 96.0; // device pixels per screen pixel
    const QFont title = sansFont(11), subtitle = sansFont(9);
    const double spacing = 3 * k, symbolW = 24 * k, symbolH = 16 * k, indent = 14 * k, gap = 4 * k;

    p.save();
    p.setClipRect(target, Qt::IntersectClip);
    p.setPen(Qt::black);
    double y = target.top();
    auto entry = [&](double x, const QString& text, const QFont& font, const Section* symbol,
                     ShapeType type) {
        p.setFont(font);
        const QFontMetricsF fm(font, const_cast<QPaintDevice*>(dev));
        // The taller of text and symbol sets the row height, and both are centred in it. With k 1
        // and text 12 high beside a symbol, h is 16, the text starts 2 lower and y grows by 19.
        const double h = std::max(fm.height(), symbol ? symbolH : 0.0);
        if (symbol) {
            p.save();
            p.translate(x, y + (h - symbolH) / 2);
            p.scale(k, k);
            Renderer::drawSymbol(p, QRect(0, 0, 24, 16), *symbol, type);
            p.restore();
        }
        const double tx = x + (symbol ? symbolW + gap : 0.0);
        p.setPen(Qt::black);
        // A name wider than the box loses its middle, as on the screen: the
        // start and the end (often a date or the file's extension) stay readable.
        const double room = target.left() + target.width() - tx;
        p.drawText(QPointF(tx, y + (h - fm.height()) / 2 + fm.ascent()),
                   fm.elidedText(text, Qt::ElideMiddle, std::max(room, 0.0)));
        y += h + spacing;
    };
    // No new layer starts below the target; rows of the last one that run over are cut by the
    // clip.
    for (int i = model.count() - 1; i >= 0 && y < target.bottom(); --i) {
        const VectorLayer& l = *model.at(i);
        if (l.isInternal() || !l.isVisible()) continue;
        const ShapeType type = legendSymbolType(l);
        const auto& secs = l.sections();
        // one section without a caption: its symbol stands by the layer's name
        const Section* own =
            secs.size() == 1 && secs.front().caption.isEmpty() && shownInLegend(secs.front(), type)
                ? &secs.front()
                : nullptr;
        entry(target.left(), l.name(), title, own, type);
        for (const Section& s : secs) {
            if (s.caption.isEmpty() || !s.visible) continue;
            entry(target.left() + indent, s.caption, subtitle, shownInLegend(s, type) ? &s : nullptr, type);
        }
    }
    p.restore();
}

} // namespace gis
