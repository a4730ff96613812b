/*
 * Starts the command-line program as a separate process on shapefiles written to a temporary
 * directory, then checks its exit code, both output streams and the files it leaves. Together the
 * tests fix the meaning of the codes: 0 for a full run, 1 for a run done in part with its report
 * still written, 2 for input refused before a report exists. Each test calls writeFixture() first,
 * since the paths it passes point at those files.
 */
#include "../run/RunFixtures.h"
#include "common/TestUtil.h"
#include "gis/ShapefileWriter.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace gis;
using namespace fixture;

namespace {

using CliResult = testutil::ProcessResult;

CliResult runCli(const QStringList& args) {
    return testutil::runProcess(TRAKVIS_CLI, QStringList{"analyze"} + args);
}

// plots.shp with two plots, pkt.shp with one track crossing the first.
void writeFixture(const QString& dir) {
    // The ASSERT_ macros need a function returning void, and a failure leaves only this function,
    // not the calling test.
    MapModel map;
    VectorLayer& plots = plotLayer(map);
    addPlot(plots, square(0, 0, 100), 11);
    addPlot(plots, square(300, 0, 100), 12);
    ASSERT_TRUE(writeShapefile(plots, dir + "/plots.shp").ok());
    VectorLayer& pts = pointLayer(map, "pkt");
    // Eight points at y 50 with x from -20 to 120 and times from 07:00:00 to 07:00:35. The second
    // plot is placed at x 300, well past the end of the track, so it stays uncovered.
    for (int i = 0; i < 8; ++i)
        addPoint(pts, -20 + 20 * i, 50, "Jan", QString("07:00:%1").arg(5 * i, 2, 10, QChar('0')));
    ASSERT_TRUE(writeShapefile(pts, dir + "/pkt.shp").ok());
    MapModel geo;
    // Coordinates of 19 to 19.1 and 52 to 52.1 look like degrees, which the extent check has to
    // refuse.
    auto deg = std::make_unique<VectorLayer>("deg");
    deg->addShape(ShapeType::Polygon, std::vector<Point>{{19, 52}, {19.1, 52}, {19.1, 52.1}, {19, 52}});
    ASSERT_TRUE(writeShapefile(*deg, dir + "/deg.shp", ShapefileOptions(ShapeType::Polygon)).ok());
}

} // namespace

TEST(AnalyzeCommand, RunsAndWritesItsFiles) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    writeFixture(d);
    const auto r =
        runCli({"--controlled", d + "/plots.shp", "--gps", d + "/pkt.shp", "--report", d + "/r.xlsx",
                "--uncovered-list", d + "/unc.txt", "--keep-layers", d + "/layers"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith("objects 2, covered 1, uncovered 1")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains("Analiza zakończona."));
    // a message starts a line of its own, after the progress line
    EXPECT_TRUE(r.err.split(u'\n').contains("Analiza zakończona.")) << r.err.toStdString();
    // The list holds the second plot's number in the layer, counted from 1, and not the 12 given
    // to addPlot().
    EXPECT_EQ(testutil::readFile(d + "/unc.txt"), "2\n");
    EXPECT_TRUE(QFile::exists(d + "/r.xlsx"));
    for (const char* name : {"_Bufor_Temp", "_Trasa_Temp", "_Trasa_przycieta_Temp", "_Trasa_segmenty_Temp"})
        EXPECT_TRUE(QFile::exists(d + "/layers/" + name + ".shp")) << name;
}

TEST(AnalyzeCommand, TheDialogsChecksEndWithCode2) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    writeFixture(d);
    struct Case {
        QStringList args;
        const char* message;
    };
    // Each entry spoils one thing in a command that would otherwise run. Where a file, field or
    // number is at fault, only the offending value is looked for in the error text, so the wording
    // around it may change.
    const Case cases[] = {
        {{"--gps", d + "/pkt.shp", "--report", d + "/r.xlsx"},
         "Nie podano nazwy warstwy do selekcji obiektów !"},
        {{"--controlled", d + "/plots.shp", "--report", d + "/r.xlsx"},
         "Nie zaznaczono warstw przecinających !"},
        {{"--controlled", d + "/plots.shp", "--gps", d + "/plots.shp", "--report", d + "/r.xlsx"},
         "Warstwa [plots.shp] - jest podwójnie przypisana !"},
        {{"--controlled", d + "/deg.shp", "--gps", d + "/pkt.shp", "--report", d + "/r.xlsx"},
         "Zasięg wybranej warstwy jest < 100."},
        {{"--controlled", d + "/plots.shp", "--gps", d + "/brak.shp", "--report", d + "/r.xlsx"}, "brak.shp"},
        {{"--controlled", d + "/plots.shp", "--gps", d + "/pkt.shp", "--report", d + "/r.xlsx", "--field",
          "NIEMA"},
         "NIEMA"},
        {{"--controlled", d + "/plots.shp", "--gps", d + "/pkt.shp", "--buffer", "dwa", "--report",
          d + "/r.xlsx"},
         "dwa"},
        // layers read from files carry no selection: nothing to count
        {{"--controlled", d + "/plots.shp", "--gps", d + "/pkt.shp", "--only-selected", "--report",
          d + "/r.xlsx"},
         "w warstwach GPS nie ma wybranych obiektów"},
    };
    for (const Case& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_EQ(r.code, 2) << c.message;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
        // The cases share one directory, so a report written by one of them would also fail those
        // after it.
        EXPECT_FALSE(QFile::exists(d + "/r.xlsx")) << c.message;
    }
}

TEST(AnalyzeCommand, ADamagedGpsFileIsUsedAsFarAsItGoesAndTheRunIsDoneInPart) {
    QTemporaryDir tmp;
    const QString d = tmp.path();
    writeFixture(d);
    // a receiver's dump cut off in its third point: two points are kept
    QFile gpx(d + "/cut.gpx");
    ASSERT_TRUE(gpx.open(QIODevice::WriteOnly));
    gpx.write("<?xml version=\"1.0\"?>\n<gpx version=\"1.1\" creator=\"t\"><trk><trkseg>\n"
              "<trkpt lat=\"52\" lon=\"19\"><time>2009-05-22T07:00:00Z</time></trkpt>\n"
              "<trkpt lat=\"52.0001\" lon=\"19\"><time>2009-05-22T07:00:05Z</time></trkpt>\n"
              "<trkpt lat=\"52.0002\" lo");
    // Closing flushes the text to disk before the other process reads it.
    gpx.close();
    const auto r = runCli({"--controlled", d + "/plots.shp", "--gps", d + "/pkt.shp", "--gps", d + "/cut.gpx",
                           "--report", d + "/r.xlsx"});
    // Code 1 sets this apart from a refusal: the damaged file is named on the error stream, while
    // the counts below equal those of the run without it.
    EXPECT_EQ(r.code, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("cut.gpx")) << r.err.toStdString();
    EXPECT_TRUE(r.out.trimmed().endsWith("objects 2, covered 1, uncovered 1")) << r.out.toStdString();
    EXPECT_TRUE(QFile::exists(d + "/r.xlsx"));
}
