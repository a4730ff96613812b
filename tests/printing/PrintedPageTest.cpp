// The printed page, printed to PDF with QPrinter and read back with poppler:
// where its parts are (raster at 0.1 mm a pixel), what it says (text), one page.
#include "PdfPage.h"

#include "common/TestUtil.h"

#include "gis/MapModel.h"
#include "gis/UserMessages.h"
#include "gis/VectorLayer.h"
#include "printing/GisPrintPage.h"
#include "printing/ModelPrintSource.h"

#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace gis;
using namespace trakvis;
using pdfpage::isDark;
using pdfpage::near;

namespace {

const QColor kBlue(0, 0, 255), kWhite(255, 255, 255);

class Recorder final : public UserMessages {
public:
    void showMessage(const QString& t) override { messages << t; }
    void showError(const QString& t) override { errors << t; }
    bool askYesNo(const QString&, const QString&) override { return false; }
    QStringList messages, errors;
};

// A blue area far larger than any view, so the map fills its rectangle, and
// a 100 m square outlined in red at (0,0)-(100,100) for measuring the scale.
struct Fixture {
    MapModel map;
    QTemporaryDir tmp;
    Recorder messages;
    Fixture() {
        auto area = std::make_unique<VectorLayer>("obszar");
        area->addShape(ShapeType::Polygon,
                       std::vector<Point>{{-1e5, -1e5}, {1e5, -1e5}, {1e5, 1e5}, {-1e5, 1e5}});
        area->sections().front().area.color = kBlue;
        area->sections().front().area.outlineWidth = 0;
        area->sectionsChanged();
        EXPECT_TRUE(map.add(std::move(area)).ok());
        auto square = std::make_unique<VectorLayer>("kwadrat");
        square->addShape(ShapeType::Polygon, std::vector<Point>{{0, 0}, {100, 0}, {100, 100}, {0, 100}});
        square->sections().front().area.color = QColor(255, 255, 0);
        square->sections().front().area.outlineWidth = 0;
        square->sectionsChanged();
        EXPECT_TRUE(map.add(std::move(square)).ok());
    }
    // Prints one page (as a print job, or as the preview draws it) and reads it back.
    pdfpage::Page print(const PrintPageSettings& s, double& scale, bool printing = true,
                        const Extent& view = Extent::of(-450, -450, 550, 550), PrintModes modes = {}) {
        const QString path = tmp.filePath(QString("page%1.pdf").arg(++mCount));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        ModelPrintLook look;
        look.modes = modes;
        ModelPrintSource source(map, view, look);
        lastPath = path;
        if (printing) {
            printPageOn(printer, s, scale, source, messages);
        } else {
            QPainter p(&printer);
            PrintPageSettings preview = s;
            preview.printing = false;
            GisPrintPage(p, pageDeviceOf(printer), 1, preview, scale, source, messages);
        }
        return pdfpage::read(path);
    }
    int mCount = 0;
    QString lastPath;
};

PrintPageSettings defaults() {
    PrintPageSettings s;
    s.scaleText = "5000";
    s.dateValue = QDate(2026, 12, 21);
    return s;
}

QColor at(const pdfpage::Page& p, double xCm, double yCm) {
    return p.image.pixelColor(int(std::lround(xCm * 100)), int(std::lround(yCm * 100)));
}

// The first row (going down from `fromCm`) at column xCm whose pixel is dark.
int firstDarkRow(const pdfpage::Page& p, double xCm, double fromCm, double toCm) {
    for (int y = int(fromCm * 100); y < int(toCm * 100); ++y)
        if (isDark(p.image.pixelColor(int(std::lround(xCm * 100)), y))) return y;
    return -1;
}

// The same along row yCm, going right.
int firstDarkColumn(const pdfpage::Page& p, double yCm, double fromCm, double toCm) {
    for (int x = int(fromCm * 100); x < int(toCm * 100); ++x)
        if (isDark(p.image.pixelColor(x, int(std::lround(yCm * 100))))) return x;
    return -1;
}

} // namespace

TEST(PrintedPage, AllOptionsOnAtZeroMargins) {
    Fixture f;
    double scale = 1.0 / 5000;
    const auto page = f.print(defaults(), scale);
    ASSERT_EQ(page.pages, 1);
    ASSERT_FALSE(page.image.isNull());
    EXPECT_TRUE(f.messages.errors.isEmpty()) << f.messages.errors.join('\n').toStdString();
    EXPECT_NEAR(page.image.width(), 2100, 2);
    EXPECT_NEAR(page.image.height(), 2970, 2);

    // header band: the frames at 0, 0.5 cm and 1 cm, white between them
    EXPECT_NEAR(firstDarkRow(page, 10, 0, 0.3), 0, 1);
    EXPECT_NEAR(firstDarkRow(page, 10, 0.3, 0.8), 50, 2);
    EXPECT_NEAR(firstDarkRow(page, 10, 0.8, 1.3), 100, 2);
    EXPECT_TRUE(near(at(page, 10, 0.3), kWhite));
    EXPECT_TRUE(near(at(page, 10, 0.75), kWhite));
    // on paper the map starts right under the header and reaches the page's edges
    EXPECT_TRUE(near(at(page, 10, 1.05), kBlue));
    EXPECT_TRUE(near(at(page, 20.97, 15), kBlue));
    EXPECT_TRUE(near(at(page, 5, 29.65), kBlue));
    EXPECT_TRUE(near(at(page, 0.03, 15), kBlue));

    // title at the top-left corner (after its leading blank), the scale and date line below it
    const QRectF title = page.wordBox("Trakvis");
    ASSERT_FALSE(title.isEmpty()) << page.text.toStdString();
    EXPECT_GT(title.left(), 5); // the blank before it
    EXPECT_LT(title.left(), 60);
    EXPECT_LT(title.bottom(), 52);
    EXPECT_TRUE(page.text.contains("Skala 1 : 5000   Data: 21.12.2026")) << page.text.toStdString();
    const QRectF line = page.wordBox("Skala");
    EXPECT_NEAR(line.left(), 0, 8);
    EXPECT_GT(line.top(), 48);
    EXPECT_LT(line.bottom(), 102);

    // the legend box: 1 mm from the left margin, 1 mm below the header, 30 x 70 mm, white, framed
    EXPECT_NEAR(firstDarkColumn(page, 5, 0.05, 0.5), 10, 2);
    EXPECT_TRUE(near(at(page, 0.05, 5), kBlue));
    EXPECT_TRUE(near(at(page, 3.0, 7.9), kWhite));
    EXPECT_TRUE(near(at(page, 3.15, 7.9), kBlue));
    EXPECT_TRUE(near(at(page, 2, 8.15), kBlue));
    EXPECT_NEAR(firstDarkRow(page, 2.9, 1.05, 1.2), 110, 2);
    const QRectF entry = page.wordBox("obszar");
    EXPECT_TRUE(QRectF(20, 120, 290, 690).contains(entry)) << entry.left() << "," << entry.top();

    // the logo box: 4 x 0.8 cm in the bottom-right corner, framed, the logo 1 mm inside
    EXPECT_NEAR(firstDarkRow(page, 18, 28.0, 29.5), 2890, 2);
    EXPECT_TRUE(near(at(page, 16.95, 29.5), kBlue));
    EXPECT_TRUE(near(at(page, 17.05, 28.95), kWhite));
    int logoInk = 0;
    for (int x = 1720; x < 2080; ++x)
        for (int y = 2910; y < 2955; ++y)
            if (!near(page.image.pixelColor(x, y), kWhite, 30)) ++logoInk;
    EXPECT_GT(logoInk, 1000);

    // the scale printed is the scale on paper: the 100 m square spans 2 cm
    int yellow = 0;
    for (int x = 0; x < page.image.width(); ++x)
        if (near(page.image.pixelColor(x, 1535), QColor(255, 255, 0))) ++yellow;
    EXPECT_NEAR(yellow, 200, 3);
    EXPECT_DOUBLE_EQ(scale, 1.0 / 5000);
}

TEST(PrintedPage, ALongLayerNameLosesItsMiddleInTheLegendBox) {
    Fixture f;
    const QString name = "Zrzuty_GPS_Kowalski_Zespol_Poludniowy_Nadlesnictwo_2009-05-22_pkt.shp";
    auto l = std::make_unique<VectorLayer>(name);
    l->addPoint({50, 50});
    l->sections().front().caption = "Kowalski_Zespol_Poludniowy_2009-05-22";
    l->sectionsChanged();
    ASSERT_TRUE(f.map.add(std::move(l)).ok());
    double scale = 1.0 / 5000;
    const auto page = f.print(defaults(), scale);
    ASSERT_EQ(page.pages, 1);
    const QRectF inner(20, 120, 290, 690); // the legend box inside its frame (0.1 mm)
    int elided = 0;
    for (const pdfpage::Word& w : page.words) {
        // the start and the end of each stay, the middle gives way to an ellipsis
        const bool layer = w.text.startsWith("Zrz") && w.text.endsWith(".shp");
        const bool caption = w.text.startsWith("Kow") && w.text.endsWith("22");
        if (!layer && !caption) continue;
        ++elided;
        EXPECT_TRUE(w.text.contains(QChar(0x2026))) << w.text.toStdString();
        EXPECT_LT(w.text.size(), (layer ? name : QString("Kowalski_Zespol_Poludniowy_2009-05-22")).size());
        EXPECT_LE(w.box.right(), inner.right()) << w.text.toStdString(); // within the frame
    }
    EXPECT_EQ(elided, 2) << page.text.toStdString();
    // short names stay whole
    EXPECT_FALSE(page.wordBox("obszar").isEmpty());
    EXPECT_FALSE(page.wordBox("kwadrat").isEmpty());
}

TEST(PrintedPage, MarginsAndThePreviewsInnerMap) {
    Fixture f;
    PrintPageSettings s = defaults();
    s.margins = {10, 20, 15, 5};
    s.legend = false;
    double scale = 1.0 / 5000;
    const auto paper = f.print(s, scale);
    ASSERT_EQ(paper.pages, 1);
    // the outer frame on the margins; outside it the page stays white
    EXPECT_NEAR(firstDarkRow(paper, 10, 0.5, 1.3), 100, 2);
    EXPECT_TRUE(near(at(paper, 10, 0.5), kWhite));
    EXPECT_TRUE(near(at(paper, 1.4, 15), kWhite));
    EXPECT_TRUE(near(at(paper, 20.55, 15), kWhite));
    EXPECT_TRUE(near(at(paper, 10, 28.9), kWhite));
    // on paper the map reaches the margins
    EXPECT_TRUE(near(at(paper, 1.53, 15), kBlue));
    EXPECT_TRUE(near(at(paper, 20.47, 15), kBlue));
    EXPECT_TRUE(near(at(paper, 10, 27.67), kBlue));
    EXPECT_TRUE(near(at(paper, 10, 2.03), kBlue));

    // in the preview it stops 1 mm inside them (white between)
    const auto preview = f.print(s, scale, false);
    EXPECT_TRUE(near(at(preview, 1.55, 15), kWhite));
    EXPECT_TRUE(near(at(preview, 1.63, 15), kBlue));
    EXPECT_TRUE(near(at(preview, 20.45, 15), kWhite));
    EXPECT_TRUE(near(at(preview, 20.37, 15), kBlue));
    EXPECT_TRUE(near(at(preview, 10, 2.05), kWhite));
    EXPECT_TRUE(near(at(preview, 10, 2.13), kBlue));
    EXPECT_TRUE(near(at(preview, 10, 27.65), kWhite));
    EXPECT_TRUE(near(at(preview, 10, 27.57), kBlue));
    // the logo box sits in the corner inside the margins in both
    for (const auto* p : {&paper, &preview}) {
        EXPECT_NEAR(firstDarkRow(*p, 18, 26.5, 28.5), 2690, 2);
        EXPECT_NEAR(firstDarkColumn(*p, 27.3, 16, 17), 1650, 2);
        EXPECT_TRUE(near(at(*p, 16.45, 27.3), kBlue));
    }
}

TEST(PrintedPage, HeaderBandFollowsTitleAndScale) {
    Fixture f;
    double scale = 1.0 / 5000;
    {
        // title off, scale on: a 0.5 cm band with the scale line at the top margin
        PrintPageSettings s = defaults();
        s.title = false;
        const auto page = f.print(s, scale);
        EXPECT_FALSE(page.text.contains("Trakvis"));
        EXPECT_TRUE(page.text.contains("Skala 1 : 5000   Data: 21.12.2026"));
        EXPECT_LT(page.wordBox("Skala").bottom(), 52);
        EXPECT_NEAR(firstDarkRow(page, 10, 0.3, 0.8), 50, 2);
        EXPECT_TRUE(near(at(page, 10, 0.55), kBlue));
    }
    {
        // title and scale off, date on: no band; the date line over the map at the corner
        PrintPageSettings s = defaults();
        s.title = false;
        s.scale = false;
        const auto page = f.print(s, scale);
        EXPECT_FALSE(page.text.contains("Skala"));
        const QRectF date = page.wordBox("Data:");
        ASSERT_FALSE(date.isEmpty()) << page.text.toStdString();
        EXPECT_NEAR(date.left(), 0, 8);
        EXPECT_LT(date.top(), 15);
        EXPECT_TRUE(page.text.contains("21.12.2026"));
        EXPECT_TRUE(near(at(page, 10, 0.3), kBlue)); // the map under the line, beside the text
        // the text is on white: the blank between its words is not the map's blue
        const QRectF day = page.wordBox("21.12.2026");
        ASSERT_FALSE(day.isEmpty());
        EXPECT_TRUE(near(page.image.pixelColor(int((date.right() + day.left()) / 2), int(date.center().y())),
                         kWhite));
    }
    {
        // nothing in the header, no frame: the map fills the page but for the boxes
        PrintPageSettings s = defaults();
        s.title = s.scale = s.date = s.frame = false;
        const auto page = f.print(s, scale);
        EXPECT_TRUE(near(at(page, 10, 0.02), kBlue));
        EXPECT_EQ(firstDarkRow(page, 10, 0, 28), -1);
        EXPECT_TRUE(page.text.contains("obszar"));
        EXPECT_FALSE(page.text.contains("Data"));
    }
}

TEST(PrintedPage, ScaleWrittenBackAndErrorsEndThePage) {
    Fixture f;
    // no scale given: the view is fitted, the scale used is handed back
    double scale = 0;
    PrintPageSettings s = defaults();
    const auto fitted = f.print(s, scale);
    // 1000 m across 21 cm of paper
    EXPECT_NEAR(1.0 / scale, 1000 / 0.21, 1000 / 0.21 * 0.002);

    // an unreadable scale in the scale box stops the page at the legend: the
    // map is there, the legend box, logo, title and frames are not
    s.scaleText = "12a";
    scale = 1.0 / 5000;
    const auto broken = f.print(s, scale);
    ASSERT_EQ(broken.pages, 1);
    EXPECT_EQ(f.messages.errors, QStringList{"Skala „12a” nie jest dodatnią liczbą całkowitą."});
    EXPECT_TRUE(near(at(broken, 2, 5), kBlue));
    EXPECT_FALSE(broken.text.contains("Trakvis"));
    EXPECT_FALSE(broken.text.contains("obszar"));
    EXPECT_TRUE(near(at(broken, 3.0, 7.9), kBlue));
    EXPECT_EQ(firstDarkRow(broken, 10, 0.3, 1.3), -1);

    // with the legend off the scale box is not read
    f.messages.errors.clear();
    s.legend = false;
    const auto noLegend = f.print(s, scale);
    EXPECT_TRUE(f.messages.errors.isEmpty());
    EXPECT_TRUE(noLegend.text.contains("Skala 1 : 12a"));
}

TEST(PrintedPage, BitmapModesDrawTheMapAsOneImage) {
    Fixture f;
    PrintPageSettings s = defaults();
    s.legend = false;
    // widths of the images in the PDF (pdfimages -list: the fourth column)
    auto imageWidths = [&] {
        QList<int> widths;
        const auto r = testutil::runProcess("pdfimages", {"-list", f.lastPath});
        for (const QString& line : r.out.split('\n').mid(2))
            if (line.simplified().split(' ').size() > 4) widths << line.simplified().split(' ')[3].toInt();
        return widths;
    };
    double scale = 1.0 / 5000;
    f.print(s, scale);
    const QList<int> plain = imageWidths();
    for (const bool draft : {true, false}) {
        PrintModes modes;
        (draft ? modes.draft : modes.forceBitmap) = true;
        scale = 1.0 / 5000;
        const auto page = f.print(s, scale, true, Extent::of(-450, -450, 550, 550), modes);
        ASSERT_EQ(page.pages, 1);
        EXPECT_DOUBLE_EQ(scale, 1.0 / 5000);
        QList<int> widths = imageWidths();
        for (int w : plain)
            widths.removeOne(w); // the logo's, if any
        ASSERT_EQ(widths.size(), 1) << draft;
        // the map's 21 cm: at 96 dpi in draft, at the device's resolution
        // (1200 dpi here, capped at 36 million pixels) otherwise
        EXPECT_NEAR(widths[0],
                    draft ? 794 : 21 / 2.54 * 1200 * std::sqrt(36e6 / (21 * 28.7 / 6.4516 * 1200 * 1200)), 3)
            << draft;
        EXPECT_TRUE(near(at(page, 10, 5), kBlue));
        EXPECT_TRUE(page.text.contains("Skala 1 : 5000"));
        // the square at 1:5000 is still 2 cm wide (in draft to within its coarser pixels)
        int yellow = 0;
        for (int x = 0; x < page.image.width(); ++x)
            if (near(page.image.pixelColor(x, 1535), QColor(255, 255, 0))) ++yellow;
        EXPECT_NEAR(yellow, 200, draft ? 12 : 4) << draft;
    }
}
