/*
 * Takes a map project to disk and back: writeProject turns a map's layers and view settings into a
 * text file of numbered sections, readProject parses that text into ProjectData, and
 * openProjectInto loads the listed layers into a map. The tests compare the raw text as well as
 * the parsed result, so an error shared by writer and reader would still show. Each test works in
 * its own QTemporaryDir, which deletes its files at the end.
 */
#include "gis/ProjectFile.h"
#include "gis/LayerSettings.h"
#include "gis/MapModel.h"

#include "common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace gis;

namespace {
// The path is only handed to the layer; this helper writes no file there, so saving a project is
// tested without layer data on disk.
std::unique_ptr<VectorLayer> fileLayer(const QString& name, const QString& path) {
    auto l = std::make_unique<VectorLayer>(name, path);
    l->addPoint({1, 1});
    return l;
}
} // namespace

// Four layers go in and two are written. Skipped layers leave no gap in the numbering: the layer
// at map index 3 becomes Layer2.
TEST(ProjectFile, WritesLayersRelativeAndReadsThemAfterTheDirectoryMoved) {
    QTemporaryDir root;
    const QString a = root.filePath("proj");
    // mkpath() creates missing parents too, so this one call also makes the project directory that
    // the file is written to.
    QDir().mkpath(a + "/dane/sub");
    MapModel map;
    EXPECT_TRUE(map.add(fileLayer("K_pkt.shp", a + "/dane/K_pkt.shp")).ok());
    EXPECT_TRUE(
        map.add(std::make_unique<VectorLayer>("_Bufor_Temp")).ok()); // in memory: no place in a project
    // This layer has a path inside the project directory, so the internal flag alone must keep it
    // out of the file.
    auto internal = fileLayer("Warstwa pomocnicza 1", a + "/aux.shp");
    internal->setInternal(true);
    EXPECT_TRUE(map.add(std::move(internal)).ok());
    auto lin = fileLayer("Linie", a + "/dane/sub/K_lin.shp");
    // Sections count from 0 in memory and from 1 in the file, so the caption set at index 1 is
    // written as Section2.Legend.
    lin->sections().resize(2);
    lin->sections()[1].caption = QStringLiteral("Kowalski");
    lin->setSettingsInProject(true);
    EXPECT_TRUE(map.add(std::move(lin)).ok());
    map.at(0)->setSettingsInProject(false);

    ProjectViewSettings view;
    // The colour is written in hex, two digits a channel: 10, 20, 30 become 0a, 14, 1e.
    view.backgroundColor = QColor(10, 20, 30);
    view.incrementalPaint = false;
    view.codePage = 1250;
    // These fractions are exact in binary, so their decimal text reads back to the same doubles
    // and the views can be compared with ==.
    view.visibleExtent = Extent::of(100.5, 200.25, 3000.125, 4000);
    view.coordinateSystem = 2180;
    QString err;
    const QString project = a + "/mapa.ttkgp";
    const Result<void> written = writeProject(map, view, project);
    ASSERT_TRUE(written.ok()) << written.message().toStdString();
    const QByteArray text = testutil::readFile(project);
    // OutCodePage=0 and Units=m were not set above: fields left at their defaults are written as
    // well.
    for (const char* k :
         {"[TatukGIS]", "BackgroundColor=#0a141e", "IncrementalPaint=0", "CodePage=1250", "OutCodePage=0",
          "VisibleExtent.XMin=100.5", "VisibleExtent.XMax=3000.125", "VisibleExtent.YMin=200.25",
          "VisibleExtent.YMax=4000", "CoordinateSystem=2180", "Units=m", "[TatukGIS Layer1]",
          "Path=dane/K_pkt.shp", "Name=K_pkt.shp", "[TatukGIS Layer2]", "Path=dane/sub/K_lin.shp",
          "Name=Linie", "Section2.Legend=Kowalski"})
        EXPECT_TRUE(text.contains(k)) << k;
    EXPECT_FALSE(text.contains("TatukGIS Layer3"));
    EXPECT_FALSE(text.contains("_Bufor_Temp"));
    // settings only for the layer that keeps them in the project
    EXPECT_EQ(text.count("Section1.Legend="), 1);

    // saving again keeps the previous file as the tilde backup
    view.units = QStringLiteral("deg");
    // The changed unit makes the second text differ from the first, so the backup matches only if
    // it holds the earlier content.
    ASSERT_TRUE(writeProject(map, view, project).ok());
    EXPECT_EQ(testutil::readFile(a + "/mapa.~ttkgp"), text);

    // move the whole directory
    const QString b = root.filePath("moved");
    // After the rename the old absolute paths lead nowhere, so the layer paths below must be built
    // from the project file's new place.
    ASSERT_TRUE(QDir().rename(a, b));
    Result<ProjectData> read = readProject(b + "/mapa.ttkgp");
    ASSERT_TRUE(read.ok()) << read.message().toStdString();
    const ProjectData data = read.take();
    EXPECT_TRUE(data.view == view);
    EXPECT_TRUE(data.warnings.isEmpty());
    ASSERT_EQ(data.layers.size(), 2u);
    EXPECT_EQ(data.layers[0].path, QDir::toNativeSeparators(b + "/dane/K_pkt.shp"));
    EXPECT_EQ(data.layers[0].name, QStringLiteral("K_pkt.shp"));
    EXPECT_TRUE(data.layers[0].settings.empty());
    EXPECT_EQ(data.layers[1].path, QDir::toNativeSeparators(b + "/dane/sub/K_lin.shp"));
    VectorLayer back("Linie");
    ASSERT_TRUE(applyLayerSettings(back, data.layers[1].settings, "p").ok());
    // Index 3 counts the two skipped layers as well, while the same layer is entry 1 in the data
    // read back.
    EXPECT_TRUE(back.sections() == map.at(3)->sections());
}

// Layers are looked up by number from 1 on. Numbers 1 and 2 have a path and 3 is absent, so
// reading stops there and Layer4 is left out although it has one.
TEST(ProjectFile, ReadsUntilTheFirstNumberWithoutPath) {
    QTemporaryDir dir;
    const QString p = dir.filePath("x.ttkgp");
    testutil::writeFile(p, QByteArray("[TatukGIS]\r\n"
                                      "VisibleExtent.XMin=abc\r\n"
                                      "[TatukGIS Layer1]\r\n"
                                      "Path=..\\inne\\a.shp\r\n"
                                      "[TatukGIS Layer2]\r\n"
                                      "Path=/abs/b.tab\r\n"
                                      "Name=B\r\n"
                                      "Section1.Marker.Size=7\r\n"
                                      "[TatukGIS Layer4]\r\n"
                                      "Path=c.shp\r\n"));
    Result<ProjectData> read = readProject(p);
    ASSERT_TRUE(read.ok());
    const ProjectData d = read.take();
    ASSERT_EQ(d.layers.size(), 2u);
    EXPECT_EQ(d.layers[0].path, QDir::toNativeSeparators(QDir::cleanPath(dir.path() + "/../inne/a.shp")));
    EXPECT_EQ(d.layers[0].name, QStringLiteral("a.shp")); // the file name when no Name is given
    EXPECT_EQ(d.layers[1].path, QDir::toNativeSeparators("/abs/b.tab"));
    // Path and Name go into their own fields; what remains in the section is kept as settings,
    // here a single key.
    ASSERT_EQ(d.layers[1].settings.size(), 1u);
    EXPECT_EQ(d.layers[1].settings[0].first, QStringLiteral("Section1.Marker.Size"));
    EXPECT_TRUE(d.view.visibleExtent.isEmpty());
    ASSERT_EQ(d.warnings.size(), 1);
    // The unreadable number costs a warning, not the whole read. Lines are counted from 1, and
    // "wiersz" is Polish for line.
    EXPECT_TRUE(d.warnings[0].contains(QStringLiteral("wiersz 2"))) << d.warnings[0].toStdString();

    testutil::writeFile(dir.filePath("not.ttkgp"), QByteArray("[Other]\nA=1\n"));
    const Result<ProjectData> other = readProject(dir.filePath("not.ttkgp"));
    // Without a [TatukGIS] section there is no result at all, unlike the bad number above.
    EXPECT_FALSE(other.hasValue());
    EXPECT_TRUE(other.message().contains(dir.filePath("not.ttkgp")));
    EXPECT_EQ(other.error().file, dir.filePath("not.ttkgp"));
    const Result<ProjectData> none = readProject(dir.filePath("none.ttkgp"));
    EXPECT_FALSE(none.hasValue());
    EXPECT_EQ(none.message(),
              QStringLiteral("Nie znaleziono pliku projektu „%1”.").arg(dir.filePath("none.ttkgp")));
}

// Opening replaces what the map held: earlier.shp is gone afterwards. A file that cannot be opened
// does not stop the ones after it, so the call returns an error and still leaves two layers in the
// map.
TEST(ProjectFile, OpensLayersInProjectOrderAndNamesTheMissingOnesTogether) {
    QTemporaryDir dir;
    const QByteArray gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\">"
                           "<wpt lat=\"52\" lon=\"21\"/></gpx>";
    testutil::writeFile(dir.filePath("d/a.gpx"), gpx);
    testutil::writeFile(dir.filePath("b.gpx"), gpx);
    testutil::writeFile(dir.filePath("p/map.ttkgp"),
                        "[TatukGIS]\nUnits=m\n"
                        "[TatukGIS Layer1]\nPath=..\\d\\a.gpx\nName=pierwsza\n"
                        "[TatukGIS Layer2]\nPath=..\\gone.shp\nName=gone.shp\n"
                        "[TatukGIS Layer3]\nPath=../b.gpx\nName=b.gpx\nSection1.Legend=Punkty B\n");
    MapModel map;
    EXPECT_TRUE(map.add(fileLayer("earlier.shp", dir.filePath("earlier.shp"))).ok());
    const Result<void> opened = openProjectInto(dir.filePath("p/map.ttkgp"), map); // openLayerFile
    EXPECT_FALSE(opened.ok());
    EXPECT_EQ(opened.error().file, QDir::toNativeSeparators(dir.filePath("p/map.ttkgp")));
    const QString error = opened.message();
    ASSERT_EQ(map.count(), 2);
    EXPECT_EQ(map.at(0)->name(), QStringLiteral("pierwsza"));
    EXPECT_EQ(map.at(1)->name(), QStringLiteral("b.gpx"));
    EXPECT_EQ(map.at(1)->sections().front().caption, QStringLiteral("Punkty B"));
    EXPECT_TRUE(error.contains("gone.shp")) << error.toStdString();
    EXPECT_FALSE(error.contains("a.gpx"));
}
