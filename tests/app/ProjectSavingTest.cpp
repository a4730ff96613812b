// Saving layer settings and map projects: a coloured layer comes back after
// a reopen, projects move with their layers, tilde backups, failures reported
// without a confirmation; the look of newly opened layers.
#include "app/ProjectSaving.h"
#include "app/NewLayerLook.h"
#include "app/ProjectOpening.h"
#include "app/ThematicColouring.h"
#include "common/RecordingMessages.h"
#include "common/TestUtil.h"
#include "gis/IniFile.h"
#include "gis/LayerFactory.h"
#include "gis/LayerSettings.h"
#include "gis/MapModel.h"
#include "gis/ShapefileWriter.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trakvis;

namespace {

// A merged line layer written as a shapefile: three performers on two days.
QString writeTracks(const QString& path) {
    // The four lines start at x = 0, 10, 20 and 30 and get the dates 22, 23, 22 and 23 May in
    // turn. Both of Adam's lines fall on the 23rd, so there are three performers, two dates and
    // exactly two lines for 23.05.2009. The counts expected further down rest on this data.
    gis::VectorLayer l("t");
    const int user = l.addField("TLV_USER", gis::FieldType::Text, 20);
    const int date = l.addField("TLV_DATA", gis::FieldType::Date, 8);
    const char* users[] = {"Zarav", "Adam", "Bartek", "Adam"};
    for (int i = 0; i < 4; ++i) {
        gis::Shape s =
            l.addShape(gis::ShapeType::Line, std::vector<gis::Point>{{i * 10.0, 0}, {i * 10.0 + 5, 5}});
        s.setValue(user, gis::Value(users[i]));
        s.setValue(date, gis::Value(QDate(2009, 5, 22 + i % 2)));
    }
    // EXPECT is used because the ASSERT macros contain a bare return, which does not compile in a
    // function that returns a value. After a failed write the path is still returned.
    EXPECT_TRUE(gis::writeShapefile(l, path, gis::ShapefileOptions(gis::ShapeType::Line)).ok());
    return path;
}

// Writes a single square plot of 20 by 20. The ring is closed by repeating its first point, and
// DZIALKA is left unset. The one shape is what the liveCount of 1 after a reopened project refers
// to.
QString writePlots(const QString& path) {
    gis::VectorLayer l("p");
    l.addField("DZIALKA", gis::FieldType::Text, 10);
    l.addShape(gis::ShapeType::Polygon, std::vector<gis::Point>{{0, 0}, {0, 20}, {20, 20}, {20, 0}, {0, 0}});
    EXPECT_TRUE(gis::writeShapefile(l, path, gis::ShapefileOptions(gis::ShapeType::Polygon)).ok());
    return path;
}

// The message is copied before take(), so the failure text does not depend on what take() leaves
// in the result. A failed read marks the test as failed but does not stop it, and the caller then
// receives an empty pointer.
std::unique_ptr<gis::VectorLayer> open(const QString& path) {
    QString error;
    auto lRead = gis::openLayerFile(path, {});
    error = lRead.message();
    auto l = lRead.take();
    EXPECT_TRUE(l) << error.toStdString();
    return l;
}

} // namespace

TEST(ProjectSaving, ColouredLayerSavedAndOpenedAgainKeepsItsSections) {
    QTemporaryDir dir;
    const QString shp = writeTracks(dir.filePath("K_lin.shp"));
    gis::MapModel map;
    RecordingMessages msgs;
    ProjectSaving saving(map, msgs);

    // None chosen: the message, nothing written.
    EXPECT_FALSE(saving.saveLayerSettings(nullptr));
    EXPECT_EQ(msgs.messages, QStringList{"Brak zaznaczonej warstwy wektorowej w legendzie !"});
    msgs.messages.clear();

    // The map takes ownership through the unique_ptr, and the raw pointer is only a view of its
    // layer. It must not be used after map.clear() or after the layer is removed.
    gis::VectorLayer* layer = map.add(open(shp)).take();
    ThematicColouring colouring(map);
    // Four lines by three different performers give 3, since Adam's two lines share one section.
    EXPECT_EQ(colouring.colourLayer(*layer, ColourBy::Performer), 3);
    // Colouring turns this switch on, and a successful save to the layer's own file turns it off
    // again, as checked after the save.
    EXPECT_TRUE(layer->settingsInProject());
    EXPECT_TRUE(saving.saveLayerSettings(layer));
    EXPECT_EQ(msgs.messages, QStringList{"Zapisano konfiguracje warstwy."});
    EXPECT_TRUE(msgs.errors.isEmpty());
    EXPECT_FALSE(layer->settingsInProject());
    // Held as a copy, not a reference, because the layer is destroyed by the clear() that follows
    // and the comparison comes after it.
    const std::vector<gis::Section> saved = layer->sections();

    map.clear();
    auto again = open(shp);
    EXPECT_EQ(again->sections(), saved);
    // Adam is only the second record yet has index 1, and with two dates the later one is at index
    // 2 further down. So the sections by value start at index 1 and follow sorted order, behind a
    // section 0 that belongs to none of them.
    EXPECT_EQ(again->sections()[1].caption, "Adam");
    EXPECT_EQ(again->sections()[1].line.color, QColor(219, 8, 0));

    // A second colouring saved: the first stays as the backup.
    const QByteArray first = testutil::readFile(shp + ".ini");
    // The bytes of the settings file were read above because the next save replaces them. The
    // layer moves into the map here, so from now on it is reached through l2 and no longer through
    // again.
    gis::VectorLayer* l2 = map.add(std::move(again)).take();
    colouring.colourLayer(*l2, ColourBy::Date);
    EXPECT_TRUE(saving.saveLayerSettings(l2));
    // The tilde goes in front of the last suffix only: K_lin.shp.ini is backed up as
    // K_lin.shp.~ini.
    EXPECT_EQ(testutil::readFile(dir.filePath("K_lin.shp.~ini")), first);
    EXPECT_EQ(open(shp)->sections()[2].query, "TLV_DATA = '23.05.2009'");
    // The extent is far larger than the data, so only the query filters. It matches records 1 and
    // 3, both dated 23 May, which shows that the saved query text also works as a search
    // condition.
    EXPECT_EQ(open(shp)->search(gis::Extent{-1e9, -1e9, 1e9, 1e9}, "TLV_DATA = '23.05.2009'").value().size(),
              2u);
}

TEST(ProjectSaving, FailuresAreReportedWithoutConfirmation) {
    QTemporaryDir dir;
    gis::MapModel map;
    RecordingMessages msgs;
    ProjectSaving saving(map, msgs);

    // An in-memory layer has no file for its settings.
    gis::VectorLayer* temp = map.add(std::make_unique<gis::VectorLayer>("_Bufor_Temp")).take();
    // This layer was built from a name alone, so there is no path from which a settings file name
    // could be derived.
    EXPECT_FALSE(saving.saveLayerSettings(temp));
    EXPECT_TRUE(msgs.messages.isEmpty());
    ASSERT_EQ(msgs.errors.size(), 1);
    EXPECT_TRUE(msgs.errors[0].contains("_Bufor_Temp"));
    msgs.errors.clear();

    // A layer whose settings file cannot be written (its directory is a file).
    testutil::writeFile(dir.filePath("blocker"), "x");
    // A regular file standing where a directory is needed makes the write fail whatever rights the
    // user running the tests has. The layer is built in memory with a path below it, and no
    // shapefile is needed there.
    gis::VectorLayer* ghost =
        map.add(std::make_unique<gis::VectorLayer>("g.shp", dir.filePath("blocker/g.shp"))).take();
    EXPECT_FALSE(saving.saveLayerSettings(ghost));
    EXPECT_TRUE(msgs.messages.isEmpty());
    EXPECT_EQ(msgs.errors.size(), 1);
    msgs.errors.clear();

    // A project file that cannot be written.
    const QString bad = dir.filePath("blocker/map.ttkgp");
    // The callback plays the file dialog and returns the path as if the user had picked it. The
    // empty result is the same as for a cancelled dialog, so only the recorded error tells the two
    // apart.
    EXPECT_TRUE(
        saving.saveProject(dir.path(), {}, [&](const ProjectDialogRequest&) { return bad; }).isEmpty());
    EXPECT_TRUE(msgs.messages.isEmpty());
    ASSERT_EQ(msgs.errors.size(), 1);
    EXPECT_TRUE(msgs.errors[0].contains("map.ttkgp")) << msgs.errors[0].toStdString();
    // The map takes over the project path only once the file has been written, so a failed save
    // does not leave it pointing at a file that does not exist.
    EXPECT_TRUE(map.projectPath().isEmpty());
}

TEST(ProjectSaving, ProjectWithRelativePathsMovesWithItsLayers) {
    QTemporaryDir root;
    const QString a = root.filePath("a");
    QDir().mkpath(a + "/dane");
    // One layer lies in a subdirectory and the other beside the project file, so both forms of
    // relative path are covered.
    const QString tracks = writeTracks(a + "/dane/K_lin.shp");
    const QString plots = writePlots(a + "/plots.shp");

    gis::MapModel map;
    RecordingMessages msgs;
    ProjectSaving saving(map, msgs);
    // The order of adding decides the numbering in the project file: plots becomes Layer1 and the
    // tracks Layer2.
    EXPECT_TRUE(map.add(open(plots)).ok());
    EXPECT_TRUE(map.add(open(tracks)).ok());

    // The question: title, filter, suffix, starting in DirOpen. Cancelled: nothing.
    ProjectDialogRequest asked;
    EXPECT_TRUE(saving
                    .saveProject(a, {},
                                 [&](const ProjectDialogRequest& r) {
                                     asked = r;
                                     return QString();
                                 })
                    .isEmpty());
    EXPECT_EQ(asked.title, "Zapisz plik projektu");
    EXPECT_EQ(asked.filter, "Plik projektu (*.ttkgp)");
    EXPECT_EQ(asked.defaultSuffix, "ttkgp");
    EXPECT_EQ(asked.directory, a);
    EXPECT_TRUE(msgs.messages.isEmpty());
    for (gis::VectorLayer* l : map.layers())
        EXPECT_FALSE(l->settingsInProject()); // the switches stay off

    const QString project = a + "/mapa.ttkgp";
    auto ask = [&](const ProjectDialogRequest&) { return project; };
    EXPECT_EQ(saving.saveProject(a, {}, ask), QDir::toNativeSeparators(project));
    EXPECT_EQ(msgs.messages, QStringList{"Zapisano plik projektu."});
    EXPECT_EQ(map.projectPath(), QDir::toNativeSeparators(project));
    gis::IniFile ini;
    ASSERT_TRUE(ini.load(project));
    EXPECT_EQ(ini.value("TatukGIS Layer1", "Path"), "plots.shp");
    // The path is relative to the directory of the project file but keeps the platform's
    // separators, hence the conversion of the expected text.
    EXPECT_EQ(ini.value("TatukGIS Layer2", "Path"), QDir::toNativeSeparators("dane/K_lin.shp"));
    EXPECT_EQ(ini.value("TatukGIS Layer2", "Name"), "K_lin.shp");
    EXPECT_FALSE(ini.contains("TatukGIS Layer2", "Sections")); // drawing settings are not in the project

    // Saved over: the old file is the tilde backup.
    const QByteArray before = testutil::readFile(project);
    // Removing a layer makes the next save differ from the bytes just read, so the backup can
    // match them only if it really holds the older file.
    map.remove("plots.shp");
    EXPECT_FALSE(saving.saveProject(a, {}, ask).isEmpty());
    EXPECT_EQ(testutil::readFile(a + "/mapa.~ttkgp"), before);
    // Added again, plots now comes after the tracks. The third save therefore writes K_lin.shp
    // first, which is the order expected from the reopened map, the reverse of the first save.
    EXPECT_TRUE(map.add(open(plots)).ok());
    EXPECT_FALSE(saving.saveProject(a, {}, ask).isEmpty());

    // Moved with its layers to another directory: it still opens.
    const QString b = root.filePath("b");
    // After the rename nothing exists under the old directory, so a layer stored with an absolute
    // path could not be found.
    ASSERT_TRUE(QDir().rename(a, b));
    gis::MapModel reopened;
    const auto readers = app::defaultLayerReaders();
    const gis::Result<void> opened = gis::openProjectInto(b + "/mapa.ttkgp", reopened, readers.openLayer);
    EXPECT_TRUE(opened.ok()) << opened.message().toStdString();
    ASSERT_EQ(reopened.count(), 2);
    EXPECT_EQ(reopened.at(0)->name(), "K_lin.shp");
    EXPECT_EQ(reopened.at(0)->path(), QDir::toNativeSeparators(b + "/dane/K_lin.shp"));
    EXPECT_EQ(reopened.at(1)->liveCount(), 1u);
}

TEST(NewLayerLook, EachNewLayerGetsItsOwnColourAndSettingsFilesWin) {
    QTemporaryDir dir;
    const QString tracks = writeTracks(dir.filePath("K_lin.shp"));
    const QString plots = writePlots(dir.filePath("plots.shp"));
    const QString other = writeTracks(dir.filePath("K_lin_2.shp"));

    gis::MapModel map;
    // The wrapper is given the map because a colour is chosen by what the map already holds. Each
    // layer has to be added before the next one is opened, or two of them could be given the same
    // colour.
    const auto openWithLook = withNewLayerLook(app::defaultLayerReaders().openLayer, map);
    gis::VectorLayer* t = map.add(openWithLook(tracks, "K_lin.shp").take()).take();
    gis::VectorLayer* p = map.add(openWithLook(plots, "plots.shp").take()).take();
    const auto palette = NewLayerLook::palette();
    EXPECT_EQ(t->sections()[0].line.color, palette[0]);
    EXPECT_EQ(p->sections()[0].line.color, palette[1]);
    // The polygons let the layers under them show through.
    const gis::AreaParams& area = p->sections()[0].area;
    // rgb() leaves the alpha out, so the fill can be compared with the palette although it is
    // translucent. The outline is compared as a whole colour, alpha included.
    EXPECT_EQ(area.color.rgb(), palette[1].rgb());
    EXPECT_LT(area.color.alpha(), 128);
    EXPECT_EQ(area.outlineColor, palette[1]);

    // A colour freed by a removed layer is given again.
    map.remove("K_lin.shp");
    // The plots still hold palette[1], so the first free colour is palette[0] again. The pointer t
    // died with the removed layer and is not used from here on.
    gis::VectorLayer* t2 = map.add(openWithLook(tracks, "K_lin.shp").take()).take();
    EXPECT_EQ(t2->sections()[0].line.color, palette[0]);

    // A layer with a settings file keeps what the file says.
    auto styled = open(other);
    // This copy never enters the map. It serves only to produce a settings file beside the
    // shapefile before that is opened with the look applied.
    styled->sections()[0].line.color = QColor(1, 2, 3);
    ASSERT_TRUE(gis::writeLayerSettings(*styled, gis::layerSettingsPath(other)));
    gis::VectorLayer* s = map.add(openWithLook(other, "K_lin_2.shp").take()).take();
    EXPECT_EQ(s->sections()[0].line.color, QColor(1, 2, 3));

    // More layers than colours: the palette starts again.
    for (std::size_t i = 0; i < palette.size() + 1; ++i) {
        // Three layers are already in the map, so one more than the palette size is sure to run
        // past its end.
        auto l = std::make_unique<gis::VectorLayer>(QString("m%1").arg(i));
        NewLayerLook::apply(*l, NewLayerLook::nextColour(map));
        EXPECT_TRUE(map.add(std::move(l)).ok());
    }
    EXPECT_TRUE(NewLayerLook::colourOf(*map.at(map.count() - 1)).isValid());
}
