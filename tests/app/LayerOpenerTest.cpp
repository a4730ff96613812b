// The opening loop over the files a dialog returns.
#include "app/LayerOpener.h"
#include "app/ProjectOpening.h"
#include "common/RecordingMessages.h"
#include "common/TestUtil.h"
#include "gis/MapModel.h"
#include "gis/VectorLayer.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace trakvis;
using namespace trakvis::app;

namespace {

std::unique_ptr<gis::VectorLayer> pointLayer(const QString& name, double x) {
    auto l = std::make_unique<gis::VectorLayer>(name);
    l->addPoint({x, x});
    return l;
}

struct Fixture {
    gis::MapModel map;
    RecordingMessages msgs;
    QStringList projectCalls;
    LayerReaders readers() {
        LayerReaders r;
        r.openLayer = [](const QString& path,
                         const QString& name) -> gis::Result<std::unique_ptr<gis::VectorLayer>> {
            if (path.contains("broken"))
                return gis::Error{QStringLiteral("Błąd odczytu pliku %1").arg(path), path};
            return pointLayer(name, 1);
        };
        r.openProject = [this](const QString& path, gis::MapModel& m) -> gis::Result<void> {
            projectCalls << path;
            m.clear();
            m.add(pointLayer("p1.shp", 2));
            m.add(pointLayer("p2.shp", 3));
            if (path.contains("partial"))
                return gis::Error{QStringLiteral("Nie można otworzyć warstw projektu: brak.shp"), path};
            return {};
        };
        r.knowsLayerKind = [](const QString& path) {
            const QString s = QFileInfo(path).suffix().toLower();
            return s == "gpx" || s == "shp" || s == "tab" || s == "mif";
        };
        return r;
    }
    QStringList names() const {
        QStringList n;
        for (auto* l : map.layers())
            n << l->name();
        return n;
    }
};

} // namespace

TEST(LayerOpener, LayersInDialogOrderAndTheProjectLastWins) {
    Fixture f;
    LayerOpener opener(f.map, f.readers(), f.msgs);
    OpenOutcome out = opener.open({"/d/a/one.gpx", "/d/b/two.gpx", "/d/c/map.ttkgp"});
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(out.dirOpen, QDir::toNativeSeparators("/d/a"));
    EXPECT_EQ(f.names(), (QStringList{"p1.shp", "p2.shp"}));

    Fixture g;
    LayerOpener opener2(g.map, g.readers(), g.msgs);
    out = opener2.open({"/d/c/map.ttkgp", "/d/a/one.gpx"});
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(g.names(), (QStringList{"p1.shp", "p2.shp", "one.gpx"}));
    EXPECT_TRUE(g.msgs.errors.isEmpty());
}

TEST(LayerOpener, DuplicateNameStopsTheLoopKeepingTheFilesBefore) {
    Fixture f;
    LayerOpener opener(f.map, f.readers(), f.msgs);
    const OpenOutcome out = opener.open({"/x/one.gpx", "/x/two.shp", "/y/ONE.gpx", "/x/three.shp"});
    EXPECT_FALSE(out.completed);
    EXPECT_TRUE(out.dirOpen.isEmpty());
    EXPECT_EQ(f.names(), (QStringList{"one.gpx", "two.shp"}));
    ASSERT_EQ(f.msgs.errors.size(), 1);
    EXPECT_TRUE(f.msgs.errors[0].contains("ONE.gpx")) << f.msgs.errors[0].toStdString();
}

TEST(LayerOpener, ReadErrorAndFailedProjectLayersEndTheLoop) {
    Fixture f;
    LayerOpener opener(f.map, f.readers(), f.msgs);
    EXPECT_FALSE(opener.open({"/x/one.gpx", "/x/broken.shp", "/x/two.shp"}).completed);
    EXPECT_EQ(f.names(), (QStringList{"one.gpx"}));
    EXPECT_EQ(f.msgs.errors, (QStringList{"Błąd odczytu pliku /x/broken.shp"}));

    Fixture g;
    LayerOpener opener2(g.map, g.readers(), g.msgs);
    EXPECT_FALSE(opener2.open({"/x/partial.ttkgp", "/x/two.shp"}).completed);
    EXPECT_EQ(g.names(), (QStringList{"p1.shp", "p2.shp"}));
    EXPECT_EQ(g.msgs.errors.size(), 1);
}

TEST(LayerOpener, CapitalProjectExtensionIsAProjectAndUnknownKindsAreSkipped) {
    Fixture f;
    LayerOpener opener(f.map, f.readers(), f.msgs);
    const OpenOutcome out = opener.open({"/x/notes.txt", "/x/one.gpx", "/x/X.TTKGP", "/x/two.SHP"});
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(f.projectCalls, (QStringList{"/x/X.TTKGP"}));
    EXPECT_EQ(f.names(), (QStringList{"p1.shp", "p2.shp", "two.SHP"}));
    ASSERT_EQ(f.msgs.messages.size(), 1);
    EXPECT_TRUE(f.msgs.messages[0].contains(QDir::toNativeSeparators("/x/notes.txt")));
    EXPECT_TRUE(f.msgs.errors.isEmpty());
    EXPECT_EQ(out.dirOpen, QDir::toNativeSeparators("/x"));
}

TEST(ProjectOpening, LayersInProjectOrderAndTheMissingOnesNamedTogether) {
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
    gis::MapModel map;
    map.add(pointLayer("earlier.shp", 1));
    const gis::Result<void> opened =
        openProjectInto(dir.filePath("p/map.ttkgp"), map, defaultLayerReaders().openLayer);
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
