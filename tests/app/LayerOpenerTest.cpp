// The opening loop over the files a dialog returns.
#include "app/LayerOpener.h"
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
    // The project reader keeps a pointer to this fixture, so the fixture must outlive the opener
    // that is given these readers.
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
            // Clearing first gives a project its effect of replacing the map, which the tests on
            // file order rely on.
            m.clear();
            EXPECT_TRUE(m.add(pointLayer("p1.shp", 2)).ok());
            EXPECT_TRUE(m.add(pointLayer("p2.shp", 3)).ok());
            // The error comes after both layers were added, so a project that fails in part still
            // leaves p1.shp and p2.shp in the map.
            if (path.contains("partial"))
                return gis::Error{QStringLiteral("Nie można otworzyć warstw projektu: brak.shp"), path};
            return {};
        };
        // The project extension is not in this list, so the opener has to recognise a project by
        // itself, before or apart from this question.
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
    // The two gpx layers are loaded and then cleared by the project. The directory still comes
    // from the first path, /d/a, though its layer is gone.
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
    // ONE.gpx clashes with one.gpx although case and folder differ. The loop ends there: three.shp
    // is not tried and no directory is reported.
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
    // The failed project keeps its two layers, but two.shp after it is not opened.
    EXPECT_FALSE(opener2.open({"/x/partial.ttkgp", "/x/two.shp"}).completed);
    EXPECT_EQ(g.names(), (QStringList{"p1.shp", "p2.shp"}));
    EXPECT_EQ(g.msgs.errors.size(), 1);
}

TEST(LayerOpener, CapitalProjectExtensionIsAProjectAndUnknownKindsAreSkipped) {
    Fixture f;
    LayerOpener opener(f.map, f.readers(), f.msgs);
    // The text file costs one message and no error. X.TTKGP then replaces one.gpx, and two.SHP is
    // added to the project's layers.
    const OpenOutcome out = opener.open({"/x/notes.txt", "/x/one.gpx", "/x/X.TTKGP", "/x/two.SHP"});
    EXPECT_TRUE(out.completed);
    EXPECT_EQ(f.projectCalls, (QStringList{"/x/X.TTKGP"}));
    EXPECT_EQ(f.names(), (QStringList{"p1.shp", "p2.shp", "two.SHP"}));
    ASSERT_EQ(f.msgs.messages.size(), 1);
    EXPECT_TRUE(f.msgs.messages[0].contains(QDir::toNativeSeparators("/x/notes.txt")));
    EXPECT_TRUE(f.msgs.errors.isEmpty());
    EXPECT_EQ(out.dirOpen, QDir::toNativeSeparators("/x"));
}
