/*
 * Turns a printed PDF into data that tests can compare, by running poppler's command line tools
 * and parsing what they write. The page count and size come from pdfinfo, the text and word boxes
 * from two runs of pdftotext, and the picture from pdftoppm. Word boxes are scaled from points to
 * the raster's pixels, so a word can be looked up and the image inspected at the same coordinates.
 * The colour helpers then judge single pixels of that image.
 */
#include "PdfPage.h"

#include "common/TestUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>

namespace pdfpage {

QRectF Page::wordBox(const QString& t) const {
    for (const Word& w : words)
        if (w.text == t) return w.box;
    return {};
}

// Nothing is stored in the page until all four runs have succeeded, so a failure gives a wholly
// empty Page, not a half filled one.
Page read(const QString& pdf) {
    Page page;
    QTemporaryDir tmp;
    const auto info = testutil::runProcess("pdfinfo", {pdf});
    if (info.code != 0) return page;
    const auto m = QRegularExpression("Pages:\\s+(\\d+)").match(info.out);
    const auto size = QRegularExpression("Page size:\\s+([\\d.]+) x ([\\d.]+) pts").match(info.out);
    if (!m.hasMatch() || !size.hasMatch()) return page;
    const auto text = testutil::runProcess("pdftotext", {"-layout", pdf, "-"});
    const QString html = tmp.filePath("words.html");
    const auto bbox = testutil::runProcess("pdftotext", {"-bbox", pdf, html});
    // -singlefile drops the page number from the name, so the picture is exactly page.png.
    const auto ppm = testutil::runProcess(
        "pdftoppm", {"-r", "254", "-f", "1", "-l", "1", "-png", "-singlefile", pdf, tmp.filePath("page")});
    if (text.code != 0 || bbox.code != 0 || ppm.code != 0) return page;
    page.text = text.out;
    // About 3.53, so a word at 72 points lies at pixel 254.
    const double k = 254.0 / 72.0; // points to raster pixels
    const QString words = QString::fromUtf8(testutil::readFile(html));
    // Entities stay as pdftotext writes them: an ampersand in a word is found as &amp;.
    static const QRegularExpression re(
        "<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>");
    for (auto it = re.globalMatch(words); it.hasNext();) {
        const auto w = it.next();
        page.words.push_back(
            {w.captured(5), QRectF(QPointF(w.captured(1).toDouble() * k, w.captured(2).toDouble() * k),
                                   QPointF(w.captured(3).toDouble() * k, w.captured(4).toDouble() * k))});
    }
    page.image = QImage(tmp.filePath("page.png")).convertToFormat(QImage::Format_RGB32);
    page.sizePt = QSizeF(size.captured(1).toDouble(), size.captured(2).toDouble());
    page.pages = m.captured(1).toInt();
    return page;
}

bool near(QColor c, QColor want, int tol) {
    return std::abs(c.red() - want.red()) <= tol && std::abs(c.green() - want.green()) <= tol &&
           std::abs(c.blue() - want.blue()) <= tol;
}

// All three channels must be low, so pure blue is not dark.
bool isDark(QColor c) {
    return c.red() < 110 && c.green() < 110 && c.blue() < 110;
}

} // namespace pdfpage
