/*
 * Supplies the program's action icons and map cursors, rendered from SVG files compiled into the
 * executable. Both constructors register the resource data first, then fill a map keyed by number,
 * and lookups afterwards only read that map. Icons are handed to QIcon by path, while cursors are
 * rasterised and reduced to two colours before use.
 */
#include "app/AppArt.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

// Stays outside the namespaces because Q_INIT_RESOURCE declares an external function, which would
// otherwise get a namespaced name and fail to link.
static void initShellResources() {
    Q_INIT_RESOURCE(trakvis);
}

namespace trakvis::app {
namespace {

// Black and white only: the cursors are monochrome, anything drawn lighter
// than mid-grey becomes white, transparent stays transparent.
QPixmap monochrome(const QString& svgPath) {
    QImage img(32, 32, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QSvgRenderer svg(svgPath);
    {
        // The inner scope ends the painter before the pixels are edited directly.
        QPainter p(&img);
        svg.render(&p);
    }
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = line[x];
            if (qAlpha(c) < 128) {
                line[x] = qRgba(0, 0, 0, 0);
                continue;
            }
            // Colour is unpremultiplied first: a stored grey of 100 at alpha 128 is really about
            // 199, so it turns white, not black.
            const QColor col = QColor::fromRgb(qUnpremultiply(c));
            line[x] = col.lightness() < 128 ? qRgba(0, 0, 0, 255) : qRgba(255, 255, 255, 255);
        }
    }
    return QPixmap::fromImage(img);
}

} // namespace

ImageListGis::ImageListGis() {
    initShellResources();
    // Names are padded to two digits, 00.svg to 26.svg.
    for (int i = 0; i < count; ++i)
        mIcons[i] = QIcon(QStringLiteral(":/icons/%1.svg").arg(i, 2, 10, QLatin1Char('0')));
}

QIcon ImageListGis::icon(int number) const {
    auto it = mIcons.find(number);
    return it == mIcons.end() ? QIcon() : it->second;
}

CursorSet::CursorSet() {
    initShellResources();
    struct Def {
        int id;
        int hx;
        int hy;
    };
    static const Def defs[] = {{crInfo, 0, 0},   {crSmoothZoom, 5, 5}, {crZoomRect, 10, 10}, {crPan, 8, 8},
                               {crSelect, 0, 0}, {crArea, 0, 0},       {crRuler, 0, 0}};
    for (const Def& d : defs)
        mCursors[d.id] = QCursor(monochrome(QStringLiteral(":/cursors/%1.svg").arg(d.id)), d.hx, d.hy);
}

QCursor CursorSet::cursor(int number) const {
    auto it = mCursors.find(number);
    return it == mCursors.end() ? QCursor(Qt::ArrowCursor) : it->second;
}

QPoint CursorSet::hotSpot(int number) const {
    return cursor(number).hotSpot();
}

} // namespace trakvis::app
