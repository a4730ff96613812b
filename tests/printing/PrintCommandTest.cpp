// trakvis-cli print run as a process on shapefiles written here; the PDF read
// back with poppler.
#include "PdfPage.h"

#include "common/TestUtil.h"
#include "gis/LayerFactory.h"
#include "gis/MapModel.h"
#include "gis/ProjectFile.h"
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTranslator>
#include <gtest/gtest.h>

using namespace gis;

namespace {

// The words given here follow the "print" subcommand, so a test passes only paths and options.
// qputenv changes the test process itself, and the setting stays in force for whatever runs later
// in it.
testutil::ProcessResult runCli(const QStringList& args) {
    // the page's date in the Polish short format
    qputenv("LC_ALL", "pl_PL.UTF-8");
    return testutil::runProcess(TRAKVIS_CLI, QStringList{"print"} + args);
}

// plots.shp: two squares 1 km apart; pkt.shp: three points between them.
void writeFixture(const QString& dir) {
    // The plots span x 0-1800 and y 0-400, with a gap from 400 to 1400. The tests build their
    // expected scale and positions on that 1800 m width, so moving a corner means recalculating
    // them.
    VectorLayer plots("plots");
    plots.addShape(ShapeType::Polygon, std::vector<Point>{{0, 0}, {0, 400}, {400, 400}, {400, 0}});
    plots.addShape(ShapeType::Polygon, std::vector<Point>{{1400, 0}, {1400, 400}, {1800, 400}, {1800, 0}});
    // ASSERT_TRUE leaves only this helper, which must therefore return void; the calling test
    // records the failure but still runs on.
    ASSERT_TRUE(writeShapefile(plots, dir + "/plots.shp", ShapefileOptions{ShapeType::Polygon}).ok());
    VectorLayer pts("pkt");
    // All three points lie in the gap between the plots, so adding this layer does not widen the
    // extent.
    for (double x : {500.0, 900.0, 1300.0})
        pts.addPoint({x, 200});
    ASSERT_TRUE(writeShapefile(pts, dir + "/pkt.shp", ShapefileOptions{ShapeType::Point}).ok());
}

// Gets the scale from the command's standard output, where the word is lower case, unlike "Skala"
// on the page. Without a match it gives -1, which no expected scale equals.
qint64 printedScale(const QString& out) {
    const auto m = QRegularExpression("skala 1 : (\\d+)").match(out);
    return m.hasMatch() ? m.captured(1).toLongLong() : -1;
}

} // namespace

TEST(PrintCommand, PrintsThePageOfTheLayers) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    writeFixture(d);
    const auto r =
        runCli({d + "/plots.shp", d + "/pkt.shp", "--out", d + "/strona.pdf", "--date", "2026-12-21"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    // the full extent (1800 m) across the 21 cm of an A4 sheet
    const qint64 n = printedScale(r.out);
    // 1800 / 0.21 is about 8571, so whole numbers from 8562 to 8581 pass.
    EXPECT_NEAR(n, 1800 / 0.21, 10) << r.out.toStdString();
    const auto page = pdfpage::read(d + "/strona.pdf");
    ASSERT_EQ(page.pages, 1);
    // Sizes are in points: 210 mm / 25.4 * 72 is 595.3, and 297 mm gives 841.9.
    EXPECT_NEAR(page.sizePt.width(), 595.3, 1);
    EXPECT_NEAR(page.sizePt.height(), 841.9, 1);
    EXPECT_TRUE(page.text.contains("Trakvis"));
    // The number reported on standard output must be the very one printed on the page. The date
    // goes in as year-month-day and comes out in the Polish order.
    EXPECT_TRUE(page.text.contains(QString("Skala 1 : %1   Data: 21.12.2026").arg(n)))
        << page.text.toStdString();
    // the legend lists the top layer first
    const QRectF top = page.wordBox("pkt.shp"), bottom = page.wordBox("plots.shp");
    ASSERT_FALSE(top.isEmpty());
    ASSERT_FALSE(bottom.isEmpty());
    EXPECT_LT(top.top(), bottom.top());
    // Positions are in 0.1 mm. The legend box starts 1 mm below the 1 cm header and is 70 mm tall,
    // so it ends at 11 + 70 = 81 mm, or 810.
    EXPECT_LT(bottom.bottom(), 810);
    // frames of the header at 0.5 and 1 cm
    int rows[2] = {-1, -1};
    // The scan starts at 3 mm, past the frame on the page's top edge. After a hit it jumps ahead
    // so that a line several pixels thick counts once: a hit at row 50 resumes at row 56. A frame
    // not found leaves -1, which fails the checks below.
    for (int y = 30, k = 0; y < 130 && k < 2; ++y)
        if (pdfpage::isDark(page.image.pixelColor(1500, y))) {
            rows[k++] = y;
            y += 5;
        }
    EXPECT_NEAR(rows[0], 50, 2);
    EXPECT_NEAR(rows[1], 100, 2);
}

TEST(PrintCommand, OptionsChangeThePage) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    writeFixture(d);
    // The margins are in mm, in the order top, bottom, left, right. On the 420 x 297 mm sheet,
    // 10,20,30,40 leaves x 3-38 cm and y 1-27.7 cm; the scale line's 0.5 cm band then moves the
    // map's top to 1.5 cm.
    const auto r =
        runCli({d + "/plots.shp", "--out", d + "/a3.pdf", "--scale", "10000", "--no-title", "--no-date",
                "--no-frame", "--no-legend", "--paper", "a3", "--landscape", "--margins", "10,20,30,40"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(printedScale(r.out), 10000);
    const auto page = pdfpage::read(d + "/a3.pdf");
    ASSERT_EQ(page.pages, 1);
    EXPECT_NEAR(page.sizePt.width(), 1190.6, 1);
    EXPECT_NEAR(page.sizePt.height(), 841.9, 1);
    EXPECT_FALSE(page.text.contains("Trakvis"));
    EXPECT_FALSE(page.text.contains("Data"));
    EXPECT_FALSE(page.text.contains("plots.shp"));
    const QRectF scale = page.wordBox("Skala");
    EXPECT_NEAR(scale.left(), 300, 8); // at the left and top margins
    EXPECT_NEAR(scale.top(), 100, 15);
    // at 1:10000 the plots' 1800 m are 18 cm, centred in the map rectangle
    // (x 3-38 cm, y 1.5-27.7 cm): the first plot from 20.5 - 9 cm, the second ending at 20.5 + 9 cm
    const int y = int(100 * (1.5 + 27.7) / 2);
    int first = -1, last = -1;
    for (int x = 0; x < page.image.width(); ++x)
        if (pdfpage::near(page.image.pixelColor(x, y), QColor(192, 192, 192), 20)) {
            // Only the outermost grey pixels are kept, so the white gap between the plots does not
            // matter.
            if (first < 0) first = x;
            last = x;
        }
    // The map's centre is (3 + 38) / 2 = 20.5 cm, which puts the edges at 11.5 and 29.5 cm.
    EXPECT_NEAR(first, 1150, 3);
    EXPECT_NEAR(last, 2950, 3);
}

TEST(PrintCommand, BadArgumentsWriteNothing) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    writeFixture(d);
    const QString plots = d + "/plots.shp", out = d + "/x.pdf";
    testutil::writeFile(d + "/p.ttkgp", "[TatukGIS]\n");
    testutil::writeFile(d + "/notes.txt", "x");
    // The message is searched for as a part of the error output, so an entry may hold just its
    // beginning. In the last case, 900 mm at both top and bottom leave no height for a map on the
    // sheet.
    struct Case {
        QStringList args;
        const char* message;
    } cases[] = {
        {{plots}, "Nie podano pliku PDF (--out)."},
        {{"--out", out}, "Nie podano projektu ani warstw do wydruku."},
        {{plots, "--out", out, "--colour"}, "Nieznana opcja: --colour"},
        {{plots, "--out"}, "Brak wartości opcji --out."},
        {{plots, "--out", out, "--scale", "abc"}, "Skala „abc” nie jest dodatnią liczbą całkowitą."},
        {{plots, "--out", out, "--scale", "0"}, "Skala „0” nie jest dodatnią liczbą całkowitą."},
        {{plots, "--out", out, "--margins", "1,2,3"}, "Opcja --margins wymaga czterech liczb całkowitych"},
        {{plots, "--out", out, "--margins", "0,0,301,0"},
         "Wartość 301 opcji --margins jest spoza zakresu 0-300."},
        {{plots, "--out", out, "--legend", "0,0,0,10"}, "Wartość 0 opcji --legend jest spoza zakresu 1-300."},
        {{plots, "--out", out, "--paper", "B99"}, "Nieznany format papieru: B99"},
        {{plots, "--out", out, "--date", "2026-13-01"}, "Nieprawidłowa data (RRRR-MM-DD): 2026-13-01"},
        {{plots, "--out", out, "--title", "X", "--no-title"}, "Opcje --title i --no-title wykluczają się."},
        {{plots, "--out", out, "--no-date", "--date", "2026-01-01"},
         "Opcje --date i --no-date wykluczają się."},
        {{d + "/p.ttkgp", plots, "--out", out}, "Podaj jeden projekt mapy albo same warstwy."},
        {{d + "/notes.txt", "--out", out}, "Nieznany rodzaj pliku: "},
        {{plots, "--out", out, "--margins", "900,900,0,0"}, "Okno mapy na stronie jest puste"},
    };
    for (const Case& c : cases) {
        const auto r = runCli(c.args);
        // Exit code 2 marks bad arguments; the next test expects 1 when a layer or the output file
        // fails.
        EXPECT_EQ(r.code, 2) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out)) << c.args.join(' ').toStdString();
    }
    // The pattern also catches names that go on after ".pdf", such as a partly written file left
    // beside the output.
    EXPECT_TRUE(QDir(d).entryList({"*.pdf*"}, QDir::Files).isEmpty());

    const auto help = runCli({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("--margins")) << help.out.toStdString();
}

TEST(PrintCommand, UnreadableLayersAndOutputs) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    writeFixture(d);
    testutil::writeFile(d + "/broken.shp", "not a shapefile");
    // a layer that cannot be read: the page of the others, exit 1
    auto r = runCli({d + "/plots.shp", d + "/broken.shp", "--out", d + "/part.pdf"});
    // The exit code is 1 even though a page is written, so a script can tell that a layer is
    // missing from it.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("broken.shp")) << r.err.toStdString();
    EXPECT_EQ(pdfpage::read(d + "/part.pdf").pages, 1);

    // nothing readable: no page, and an earlier file of that name stays as it was
    testutil::writeFile(d + "/old.pdf", "earlier page");
    r = runCli({d + "/broken.shp", "--out", d + "/old.pdf"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Brak warstw z obiektami do wydruku")) << r.err.toStdString();
    EXPECT_EQ(testutil::readFile(d + "/old.pdf"), "earlier page");

    // an output that cannot be written
    r = runCli({d + "/plots.shp", "--out", d + "/no/such/dir/x.pdf"});
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.err.contains("Nie można zapisać pliku")) << r.err.toStdString();
    // and Qt's reason for it is Polish as well
    QTranslator qtTexts;
    // This part runs only where Qt's Polish texts are installed.
    if (qtTexts.load(QLocale(QLocale::Polish, QLocale::Poland), "qtbase", "_",
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        const QString reason = qtTexts.translate("QIODevice", "No such file or directory");
        // Every string contains the empty string, so without this check a missing translation
        // would let the next line pass.
        ASSERT_FALSE(reason.isEmpty());
        EXPECT_TRUE(r.err.contains(reason)) << r.err.toStdString();
        EXPECT_FALSE(r.err.contains("No such file or directory")) << r.err.toStdString();
    }

    // a project's layers
    MapModel map;
    auto plots = openLayerFile(d + "/plots.shp");
    const Result<VectorLayer*> added = map.add(plots.take());
    ASSERT_TRUE(added.hasValue()) << plots.message().toStdString() << added.message().toStdString();
    const Result<void> saved = writeProject(map, ProjectViewSettings(), d + "/mapa.ttkgp");
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
    r = runCli({d + "/mapa.ttkgp", "--out", d + "/projekt.pdf", "--title", " Obręb Łąki Żółte"});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    const auto project = pdfpage::read(d + "/projekt.pdf");
    // The command line names only the project, so this layer name can reach the legend only
    // through it.
    EXPECT_TRUE(project.text.contains("plots.shp"));
    EXPECT_TRUE(project.text.contains("Obręb Łąki Żółte")) << project.text.toStdString();
}
