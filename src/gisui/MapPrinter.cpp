/*
 * Prints a map either straight into the painter as vectors or by way of an image stretched onto
 * the target. printMap picks the way from the print modes; both ways build their transform with
 * printTransform and draw with Renderer, so the scale on paper agrees. Resolution, pixel size and
 * antialiasing replace those in the caller's options, which stay untouched.
 */
#include "gisui/MapPrinter.h"
#include "gisui/UiText.h"

#include "gis/MapModel.h"

#include <QPaintDevice>
#include <QPainter>
#include <cmath>

namespace gis {

namespace {

constexpr double kDraftDpi = 96;

RenderOptions printOptions(const RenderOptions& base, double dpi, bool antialias) {
    RenderOptions o = base;
    o.dpi = dpi;
    // Widths given in 96 dpi pixels keep their size on paper: at 600 dpi one such pixel becomes
    // 6.25 device pixels.
    o.pixelSize = dpi / 96.0;
    o.antialias = antialias;
    return o;
}

} // namespace

QFont defaultPrintTitleFont() {
    QFont f = sansFont(12);
    f.setBold(true);
    return f;
}

MapTransform printTransform(const Extent& extent, const QRectF& target, double scale, double dpi) {
    const MapTransform fitted = MapTransform::fit(extent, target);
    // The negated test also sends a NaN scale to the fitted transform.
    if (!(scale > kMinPrintScale)) return fitted;
    return MapTransform(extent.center(), Renderer::zoomOf(scale, dpi), target);
}

QImage renderMapImage(const MapModel& model, const RenderOptions& base, const Extent& extent, QSizeF inches,
                      double scale, double dpi, bool antialias, double* usedScale) {
    if (usedScale) *usedScale = scale;
    const int w = int(std::lround(inches.width() * dpi)), h = int(std::lround(inches.height() * dpi));
    if (w <= 0 || h <= 0 || extent.isEmpty()) return {};
    QImage img(w, h, QImage::Format_RGB32);
    if (img.isNull()) return {};
    img.setDotsPerMeterX(int(std::lround(dpi / 0.0254)));
    img.setDotsPerMeterY(int(std::lround(dpi / 0.0254)));
    img.fill(Qt::white);
    const QRectF target(0, 0, w, h);
    const MapTransform t = printTransform(extent, target, scale, dpi);
    QPainter p(&img);
    Renderer(printOptions(base, dpi, antialias)).render(p, model, t);
    if (usedScale) *usedScale = Renderer::scaleOf(t.zoom(), dpi);
    return img;
}

std::optional<double> printMap(QPainter& p, const QRectF& target, const MapModel& model,
                               const RenderOptions& base, const Extent& extent, double scale,
                               PrintModes modes) {
    if (target.isEmpty() || extent.isEmpty()) return scale;
    const QPaintDevice* dev = p.device();
    const double dpi = dev ? dev->logicalDpiX() : 96.0;
    if (!modes.draft && !modes.forceBitmap) {
        const MapTransform t = printTransform(extent, target, scale, dpi);
        p.save();
        p.setClipRect(target, Qt::IntersectClip);
        Renderer(printOptions(base, dpi, true)).render(p, model, t);
        p.restore();
        return Renderer::scaleOf(t.zoom(), dpi);
    }
    const QSizeF inches(target.width() / dpi, target.height() / dpi);
    double imageDpi = modes.draft ? std::min(dpi, kDraftDpi) : dpi;
    const double pixels = inches.width() * inches.height() * imageDpi * imageDpi;
    // Pixels grow with the square of the resolution, hence the root: 8 by 12 inches at 1200 dpi is
    // 138.24 million pixels, so the resolution drops to about 612 dpi.
    if (pixels > kMaxBitmapPixels) imageDpi *= std::sqrt(kMaxBitmapPixels / pixels);
    double used = scale;
    // The scale is applied at the image's own resolution, so stretching the image onto the target
    // leaves lengths on paper right.
    const QImage img = renderMapImage(model, base, extent, inches, scale, imageDpi, !modes.draft, &used);
    if (img.isNull()) return std::nullopt;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform, !modes.draft);
    p.drawImage(target, img);
    p.restore();
    return used;
}

} // namespace gis
