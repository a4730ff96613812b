/*
 * Turns print settings and a device's size and resolution into pixel rectangles and text
 * positions, without painting. Settings in millimetres are divided by 10 and go through the
 * centimetre conversions, which share one rounding rule. Margins and header height are fixed
 * first, because the map, legend, logo and frames are placed from them.
 */
#include "printing/PageLayout.h"

#include <cmath>

namespace trakvis {

// An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4. Flooring first keeps this
// true below zero, so -2.5 gives -2.
int roundHalfEven(double v) {
    const double f = std::floor(v);
    const double frac = v - f;
    if (frac > 0.5) return int(f + 1);
    if (frac < 0.5) return int(f);
    return std::fmod(f, 2.0) == 0 ? int(f) : int(f + 1);
}

int CmToPixels(double fontDpi, double cm) {
    return roundHalfEven(fontDpi * cm / 2.54);
}
int CmToPixelsX(const PageDevice& d, double cm) {
    return roundHalfEven(d.dpiX * cm / 2.54);
}
int CmToPixelsY(const PageDevice& d, double cm) {
    return roundHalfEven(d.dpiY * cm / 2.54);
}

// The inset is taken from both sides, so a box narrower than twice the inset comes back with right
// below left; callers must check for that before drawing.
PageRect ShrinkRect(PageRect r, double cm, const PageDevice& d) {
    const int dx = CmToPixelsX(d, cm), dy = CmToPixelsY(d, cm);
    return {r.left + dx, r.top + dy, r.right - dx, r.bottom - dy};
}

QString secondLineText(const PrintPageSettings& s, const QLocale& locale) {
    QString line;
    if (s.scale) line = QStringLiteral("Skala 1 : ") + s.scaleText.trimmed() + QStringLiteral("   ");
    if (s.date) line += QStringLiteral("Data: ") + locale.toString(s.dateValue, QLocale::ShortFormat);
    return line;
}

// Zero stands for unusable text, such as empty, "abc" or "-5", so callers need only test for a
// positive result.
qint64 parseScaleDenominator(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok && n > 0 ? n : 0;
}

// n must not be zero, as it divides. For n = 1000 at 96 dpi the result is about 3.78.
double screenZoomForScale(qint64 n, double dpi) {
    const double twipsZoom = 56692.913385826774 / double(n);
    return twipsZoom * dpi / 1440.0;
}

PageLayout layoutPage(const PrintPageSettings& s, const PageDevice& d, const QLocale& locale) {
    // h and v: the conversions of the mode
    auto h = [&](double cm) { return s.printing ? CmToPixelsX(d, cm) : CmToPixels(d.fontDpi, cm); };
    auto v = [&](double cm) { return s.printing ? CmToPixelsY(d, cm) : CmToPixels(d.fontDpi, cm); };
    PageLayout p;
    p.headerCm = (s.title ? 0.5 : 0.0) + (s.scale ? 0.5 : 0.0);
    p.L = h(s.margins.left / 10.0);
    p.T = v(s.margins.top / 10.0);
    p.R = h(s.margins.right / 10.0);
    p.B = v(s.margins.bottom / 10.0);
    const int W = d.width, H = d.height;

    p.map = {p.L, p.T + v(p.headerCm), W - p.R, H - p.B};
    if (!s.printing) p.map = ShrinkRect(p.map, 0.1, d);

    p.legend = s.legend;
    if (s.legend) {
        const int left = p.L + h(s.legendBox.left / 10.0);
        const int top = p.T + v(p.headerCm) + v(s.legendBox.top / 10.0);
        p.legendBox = {left, top, left + h(s.legendBox.width / 10.0), top + v(s.legendBox.height / 10.0)};
        p.legendInner = ShrinkRect(p.legendBox, 0.1, d);
    }

    p.logoBox = {W - p.R - h(4), H - p.B - v(0.8), W - p.R, H - p.B};
    p.logoInner = ShrinkRect(p.logoBox, 0.1, d);

    p.title = s.title;
    p.titleAt = QPoint(p.L, p.T);
    if (s.scale || s.date) {
        p.secondLine = secondLineText(s, locale);
        p.secondLineAt = QPoint(p.L, s.title ? p.T + v(0.5) : p.T);
    }

    if (s.frame) {
        p.frames.push_back({p.L, p.T, W - p.R, H - p.B});
        // With title and scale both on, this 1 cm band and the 0.5 cm one below share a top edge,
        // which draws a line between the two rows.
        if (s.title && s.scale) p.frames.push_back({p.L, p.T, W - p.R, p.T + v(1)});
        if (s.title || s.scale) p.frames.push_back({p.L, p.T, W - p.R, p.T + v(0.5)});
    }
    return p;
}

} // namespace trakvis
