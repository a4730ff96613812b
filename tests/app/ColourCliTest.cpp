// trakvis-cli colour: a line per layer, layers without the field named and
// left alone, exit codes, the generator starting at seed 0 for each run.
#include "common/RecordingMessages.h"
#include "common/TestUtil.h"
#include "gis/LayerFactory.h"
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Runs the trakvis-cli program in its own process over small shapefiles written for the test and
// judges it by exit code, the two output streams and the settings files left beside the layers. A
// layer is first written to a temporary folder, the command then colours it, and the saved
// captions are read by opening the layer again. The runs in one test build on each other: a later
// one finds the settings the earlier one saved, so their order matters.
testutil::ProcessResult colour(const QStringList& args) {
    return testutil::runProcess(TRAKVIS_CLI, QStringList{"colour"} + args);
}

// Six shapes whose performer repeats every three and date every two. As 2 and 3 share no factor,
// the six pairs all differ: 6 values by both, 3 by performer, 2 by date. Without tracks the layer
// gets a DZIALKA field and none of the TLV ones.
void writeLayer(const QString& path, gis::ShapeType type, bool tracks) {
    gis::VectorLayer l("x");
    const int user = l.addField(tracks ? "TLV_USER" : "DZIALKA", gis::FieldType::Text, 20);
    const int date = tracks ? l.addField("TLV_DATA", gis::FieldType::Date, 8) : -1;
    const int ud = tracks ? l.addField("TLV_UD", gis::FieldType::Text, 31) : -1;
    for (int i = 0; i < 6; ++i) {
        const std::vector<gis::Point> pts{{i * 10.0, 0}, {i * 10.0 + 5, 5}};
        gis::Shape s = type == gis::ShapeType::Point ? l.addPoint(pts[0]) : l.addShape(type, pts);
        const QString who = QStringList{"Adam", "Bartek", "Celina"}[i % 3];
        const QDate day(2009, 5, 22 + i % 2);
        s.setValue(user, gis::Value(who));
        if (tracks) {
            s.setValue(date, gis::Value(day));
            s.setValue(ud, gis::Value(who + "_" + day.toString(Qt::ISODate)));
        }
    }
    // The ASSERT needs a function returning void, and on failure it leaves this helper, not the
    // test that called it.
    ASSERT_TRUE(gis::writeShapefile(l, path, gis::ShapefileOptions(type)).ok());
}

// Starts at section 1, so the captions match the values counted by the command: six values give
// six captions, without section 0.
QStringList captionsOf(const QString& path) {
    QString error;
    auto lRead = gis::openLayerFile(path, {});
    error = lRead.message();
    auto l = lRead.take();
    EXPECT_TRUE(l) << error.toStdString();
    QStringList out;
    if (l)
        for (std::size_t i = 1; i < l->sections().size(); ++i)
            out << l->sections()[i].caption;
    return out;
}

} // namespace

TEST(ColourCli, ColoursEachLayerAndSavesItsSettings) {
    QTemporaryDir dir;
    const QString lin = dir.filePath("K_lin.shp"), pkt = dir.filePath("K_pkt.shp"),
                  plots = dir.filePath("plots.shp");
    writeLayer(lin, gis::ShapeType::Line, true);
    writeLayer(pkt, gis::ShapeType::Point, true);
    writeLayer(plots, gis::ShapeType::Line, false);

    // The plots layer stands between the two track layers, so the run must go on past it. Its name
    // goes to the error stream and the exit code stays 0.
    auto r = colour({"--by", "both", lin, plots, pkt});
    EXPECT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, lin + ": 6 values\n" + pkt + ": 6 values\n");
    EXPECT_TRUE(r.err.contains(plots)) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("TLV_UD"));
    EXPECT_FALSE(QFile::exists(plots + ".ini"));
    EXPECT_EQ(captionsOf(lin).front(), "Adam_2009-05-22");
    EXPECT_EQ(captionsOf(pkt).size(), 6);

    // Each run starts the colours afresh: the same command writes the same file.
    const QByteArray first = testutil::readFile(lin + ".ini");
    EXPECT_TRUE(first.contains("#db0800")) << first.toStdString(); // the first colour, 219 8 0
    r = colour({"--by=both", lin, pkt});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(testutil::readFile(lin + ".ini"), first);

    // By date: the layer's previous settings file becomes the backup.
    r = colour({"--by", "date", lin});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, lin + ": 2 values\n");
    // The backup equals the first file because the run before this one had written the same bytes
    // again.
    EXPECT_EQ(testutil::readFile(lin + ".~ini"), first);
    EXPECT_EQ(captionsOf(lin), (QStringList{"22.05.2009", "23.05.2009"}));

    r = colour({"--by", "performer", lin});
    EXPECT_EQ(captionsOf(lin), (QStringList{"Adam", "Bartek", "Celina"}));

    // A layer that cannot be read: the others are still done, exit 1.
    const QString missing = dir.filePath("brak.shp");
    r = colour({"--by", "performer", missing, pkt});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, pkt + ": 3 values\n");
    EXPECT_TRUE(r.err.contains("brak.shp")) << r.err.toStdString();
}

TEST(ColourCli, BadArgumentsWriteNothing) {
    QTemporaryDir dir;
    const QString lin = dir.filePath("K_lin.shp");
    writeLayer(lin, gis::ShapeType::Line, true);
    // In turn: no --by, an unknown value, --by with its value missing, no layer, and an unknown
    // option. All give exit code 2, apart from the 1 of an unreadable layer.
    for (const QStringList& args :
         {QStringList{lin}, QStringList{"--by", "kolor", lin}, QStringList{"--by"},
          QStringList{"--by", "date"}, QStringList{"--by", "date", "--fast", lin}}) {
        const auto r = colour(args);
        EXPECT_EQ(r.code, 2) << args.join(' ').toStdString();
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_TRUE(r.err.contains("Użycie: trakvis-cli colour")) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(lin + ".ini"));
    const auto help = colour({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_TRUE(help.out.contains("--by performer"));
}
