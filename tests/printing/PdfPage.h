#pragma once
// A printed PDF read back with poppler's tools: the words with their boxes
// (pdftotext -bbox) and the first page rasterised (pdftoppm) at 254 dpi, so
// that one pixel is 0.1 mm and one centimetre 100 pixels.
#include <QImage>
#include <QRectF>
#include <QString>
#include <vector>

namespace pdfpage {

constexpr double kPixelsPerCm = 100;

struct Word {
    QString text;
    QRectF box; // in pixels of the raster (0.1 mm)
};

struct Page {
    int pages = 0;
    QSizeF sizePt; // page size in points
    std::vector<Word> words;
    QImage image;
    QString text; // pdftotext of the whole document, in reading order
    // The first word with this text; an empty box if none.
    QRectF wordBox(const QString& text) const;
};

// Empty Page (pages == 0) when the tools fail.
Page read(const QString& pdfPath);

// Whether a pixel is close to a colour (each channel within `tol`).
bool near(QColor c, QColor want, int tol = 40);
bool isDark(QColor c); // a frame line or text

} // namespace pdfpage
