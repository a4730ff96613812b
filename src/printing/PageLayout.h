#pragma once
// Where everything of the printed page goes, in the page's device pixels
// (origin at the top-left corner of the printable area, y downwards). Lengths
// given in millimetres become centimetres (mm / 10) and then pixels, rounded
// to the nearest pixel with ties to the even one.
//
// Conversions: when previewing, CmToPixels with the resolution of the page's
// font for both directions; when printing, CmToPixelsX / CmToPixelsY with the
// device's horizontal / vertical resolution. ShrinkRect always uses the
// device's resolutions.
#include "printing/PrintPageSettings.h"

#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QString>
#include <vector>

namespace trakvis {

// The page as the device reports it.
struct PageDevice {
    int width = 0, height = 0;   // W and H: the printable area in device pixels
    double dpiX = 96, dpiY = 96; // the device's pixels per inch
    double fontDpi = 96;         // pixels per inch of the page's font
};

// A rectangle by its edges; right and bottom are just outside it.
struct PageRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const PageRect&) const = default;
};

// Nearest whole number, a tie going to the even one.
int roundHalfEven(double v);
int CmToPixels(double fontDpi, double cm);
int CmToPixelsX(const PageDevice& d, double cm);
int CmToPixelsY(const PageDevice& d, double cm);
PageRect ShrinkRect(PageRect r, double cm, const PageDevice& d);

struct PageLayout {
    double headerCm = 0;            // 0, 0.5 or 1: title and scale lines
    int L = 0, T = 0, R = 0, B = 0; // the margins in pixels
    PageRect map;                   // where the map is drawn
    bool legend = false;
    PageRect legendBox, legendInner; // white framed box; the legend 1 mm inside
    PageRect logoBox, logoInner;     // 4 x 0.8 cm at the bottom right inside the margins
    bool title = false;
    QPoint titleAt;     // top-left corner of the title text
    QString secondLine; // "Skala 1 : N   Data: d"; empty: not drawn
    QPoint secondLineAt;
    std::vector<PageRect> frames; // one-pixel black frames, in drawing order
};

// The page of `s` on `d`; `locale` gives the short date format.
PageLayout layoutPage(const PrintPageSettings& s, const PageDevice& d, const QLocale& locale = QLocale());

// The scale line: "Skala 1 : " + the trimmed scale text + three blanks when
// the scale is on, then "Data: " + the short date when the date is on.
QString secondLineText(const PrintPageSettings& s, const QLocale& locale = QLocale());

// N of a scale text typed as a whole number (blanks around allowed); 0 for
// anything else, including zero and negative numbers.
qint64 parseScaleDenominator(const QString& text);

// The zoom (screen pixels per metre) that shows 1:n on a screen of `dpi`:
// 56692.913385826774 / n (1440 / 0.0254 / n) in the unit of 1440 per inch.
double screenZoomForScale(qint64 n, double dpi);

} // namespace trakvis
