/*
 * Checks how openLayerFile picks a reader by file extension and what it hands back: a layer, an
 * error, or both. The first test writes small GPX and shapefile inputs, opens them under different
 * names, and then tries kinds of file that must be refused. The second writes a settings file
 * beside a GPX and expects the opened layer to carry those settings, then breaks the settings file
 * and opens the layer again.
 */
#include "gis/LayerFactory.h"

#include "common/TestUtil.h"
#include "gis/LayerSettings.h"
#include "gis/ShapefileWriter.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace gis;

TEST(LayerFactory, OpensByExtensionWithoutRegardToCase) {
    QTemporaryDir dir;
    testutil::writeFile(dir.filePath("20090522.GPX"),
                        "<gpx version=\"1.1\"><wpt lat=\"52\" lon=\"21\"><name>A</name></wpt></gpx>");
    VectorLayer src("s");
    src.addField("ADR_LES", FieldType::Text, 20);
    src.addPoint({1, 2}).setValue("ADR_LES", "17-05");
    ASSERT_TRUE(writeShapefile(src, dir.filePath("Plots.SHP"), ShapefileOptions(ShapeType::Point)).ok());

    struct Case {
        QString file, name, expectedName;
        std::uint32_t shapes;
    };
    // With an empty name the layer is called after its file, extension and case kept; a given name
    // wins, so Plots.SHP opens as Działki in the last case.
    const Case cases[] = {
        {"20090522.GPX", "", "20090522.GPX", 1},
        {"Plots.SHP", "", "Plots.SHP", 1},
        {"Plots.SHP", "Działki", "Działki", 1},
    };
    for (const auto& c : cases) {
        // Starts non-empty so that the isEmpty check below holds only if message() really gave an
        // empty text.
        QString err = "stale";
        auto lRead = openLayerFile(dir.filePath(c.file), c.name);
        err = lRead.message();
        auto l = lRead.take();
        ASSERT_TRUE(l) << c.file.toStdString() << ": " << err.toStdString();
        EXPECT_TRUE(err.isEmpty());
        EXPECT_EQ(l->name(), c.expectedName);
        EXPECT_EQ(l->path(), dir.filePath(c.file));
        EXPECT_EQ(l->liveCount(), c.shapes);
        EXPECT_FALSE(l->isDirty());
    }
    for (const QString& unknown :
         {QStringLiteral("mapa.kml"), QStringLiteral("projekt.ttkgp"), QStringLiteral("bez")}) {
        // The file is there, so the refusal is about its kind and not about a missing file. The
        // name bez covers a file without an extension.
        testutil::writeFile(dir.filePath(unknown), "x");
        const LayerResult r = openLayerFile(dir.filePath(unknown));
        EXPECT_FALSE(r.hasValue());
        EXPECT_EQ(r.error().file, QDir::toNativeSeparators(dir.filePath(unknown)));
        const QString err = r.message();
        EXPECT_TRUE(err.contains(unknown)) << err.toStdString();
        EXPECT_TRUE(err.contains("Nieobsługiwany rodzaj pliku")) << err.toStdString();
    }
    // These paths are not created here, so the answer has to come from the name. The last
    // extension decides: b.ttkgp.ini is no project although ttkgp is part of its name.
    EXPECT_TRUE(isMapProjectFile("a/b.ttkgp"));
    EXPECT_TRUE(isMapProjectFile("B.TTKGP"));
    EXPECT_FALSE(isMapProjectFile("b.ttkgp.ini"));
    EXPECT_TRUE(isLayerFile("x.Tab"));
    EXPECT_FALSE(isLayerFile("x.ttkgp"));
}

TEST(LayerFactory, AppliesTheLayerSettingsFile) {
    QTemporaryDir dir;
    const QString gpx = dir.filePath("d.gpx");
    testutil::writeFile(gpx, "<gpx version=\"1.1\"><wpt lat=\"52\" lon=\"21\"/></gpx>");
    // Has no shapes: it only carries the transparency and the caption into the settings file that
    // belongs to d.gpx.
    VectorLayer styled("d.gpx");
    styled.setTransparency(40);
    styled.sections().front().caption = QStringLiteral("Punkty");
    ASSERT_TRUE(writeLayerSettings(styled, layerSettingsPath(gpx)));
    QString err;
    auto lRead = openLayerFile(gpx, {});
    err = lRead.message();
    auto l = lRead.take();
    ASSERT_TRUE(l);
    EXPECT_TRUE(err.isEmpty()) << err.toStdString();
    EXPECT_EQ(l->transparency(), 40);
    EXPECT_EQ(l->sections().front().caption, QStringLiteral("Punkty"));

    // a broken settings file keeps the layer and says what is wrong
    testutil::writeFile(layerSettingsPath(gpx), "[TatukGIS Layer]\nTransparency=dużo\n");
    LayerResult again = openLayerFile(gpx);
    err = again.message();
    // The word in Transparency is not a number, yet the layer must still open, so the result holds
    // a value and an error at once. The error's file is the GPX, while the message names the
    // settings file.
    EXPECT_TRUE(again.hasValue() && again.hasError()); // done in part
    EXPECT_EQ(again.error().file, QDir::toNativeSeparators(gpx));
    l = again.take();
    ASSERT_TRUE(l);
    EXPECT_EQ(l->liveCount(), 1u);
    EXPECT_FALSE(err.isEmpty());
    EXPECT_TRUE(err.contains("d.gpx.ini")) << err.toStdString();
}
