/*
 * Checks that a layer's sections and transparency survive the way to an ini file and back, and
 * what is kept when a file is bad or incomplete. writeLayerSettings and readLayerSettings work on
 * a file, while layerSettingsEntries and applyLayerSettings carry the same settings as flat keys
 * such as Section2.Legend. Helpers build sections far from the defaults, so a parameter dropped on
 * the way shows up when sections are compared with ==. The other tests cover the backup, the place
 * of errors, partial overrides and the number of sections.
 */
#include "gis/LayerSettings.h"
#include "gis/VectorLayer.h"

#include "common/TestUtil.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace gis;

namespace {

// Whether the call succeeded; its message is kept for the assertion's text.
bool keepMessage(const Result<void>& outcome, QString& message) {
    // The message is stored on success too, so a text from an earlier call does not linger in the
    // variable.
    message = outcome.message();
    return outcome.ok();
}

// A section whose every parameter differs from the default, varied by n.
Section unusualSection(int n) {
    Section s;
    // Outer spaces make the caption need quoting, and the apostrophes, the = and the Polish letter
    // must come back unchanged as well.
    s.caption = QStringLiteral(" Kowalski %1 'ł' = x ").arg(n);
    s.query = QStringLiteral("TLV_USER = 'O''Brien %1'").arg(n);
    s.visible = false;
    s.minZoom = 0.1 * n + 1e-9;
    // These numbers are later compared exactly, so they must be written with enough digits to
    // restore the same double; 1/3 shortened to six digits would fail.
    s.maxZoom = 1234.5678901234567 + n;
    s.minScale = 1.0 / 3.0;
    s.maxScale = 1.0 / (5000 + n);
    s.line = {QColor(1, 2, n), LinePattern::DashDot, 3, false, QColor(9, 8, 7), 2};
    // The alpha of 128 has to be kept: the colour is written as #800a141e, alpha first. The
    // invalid QColor() must come back as invalid too.
    s.area = {QColor(10, 20, 30, 128), AreaPattern::ForwardDiagonal, QColor(), LinePattern::Dot, 4, false};
    s.marker = {QColor(200, 100, n), QColor(), MarkerStyle::TriangleDown, 8 + n, false};
    s.label = {QStringLiteral("NAZWA"), QColor(5, 5, 5), 11, 40, LabelPosition::DownCenter, false};
    s.render = {QStringLiteral("SPEED"), -1.5,           99.25, 7, QColor(0, 255, 0),
                QColor(255, 0, 0),       QColor(1, 1, 1)};
    return s;
}

void colourLike(VectorLayer& l) {
    l.sections() = {unusualSection(0), unusualSection(1), unusualSection(2)};
    l.sections()[0].caption.clear(); // an empty caption too
    l.setTransparency(60);
    l.sectionsChanged();
}

} // namespace

TEST(LayerSettings, EverySectionParameterSurvivesSaveAndReload) {
    QTemporaryDir dir;
    const QString ini = layerSettingsPath(dir.filePath("K_lin.shp"));
    EXPECT_EQ(ini, dir.filePath("K_lin.shp.ini"));
    VectorLayer a("K_lin.shp");
    colourLike(a);
    QString err;
    ASSERT_TRUE(keepMessage(writeLayerSettings(a, ini), err)) << err.toStdString();

    VectorLayer b("K_lin.shp");
    b.sections().resize(5); // replaced by the file's three
    ASSERT_TRUE(keepMessage(readLayerSettings(b, ini), err)) << err.toStdString();
    ASSERT_EQ(b.sections().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(b.sections()[i] == a.sections()[i]) << i;
    EXPECT_EQ(b.transparency(), 60);
    // the keys named for this file are there, with our values
    const QByteArray text = testutil::readFile(ini);
    // The values that vary come from unusualSection(1), the layer's second section: its line
    // colour (1, 2, 1) gives #010201 and its marker size is 8 + 1. Section numbers in the file
    // start at 1, so index 2 is Section3.
    for (const char* k : {"Legend=", "Query=TLV_USER = 'O''Brien 1'", "Visible=0", "MinZoom=", "MaxZoom=",
                          "MinScale=", "MaxScale=", "Line.Color=#010201", "Line.Pattern=4",
                          "Line.ShowLegend=0", "Marker.Size=9", "Marker.Color=#c86401", "Marker.ShowLegend=0",
                          "Area.Color=#800a141e", "Area.Pattern=4", "[TatukGIS Section3]"})
        EXPECT_TRUE(text.contains(k)) << k;

    // the flat form (a project's layer section) gives the same sections
    VectorLayer c("c");
    ASSERT_TRUE(applyLayerSettings(c, layerSettingsEntries(a), "x").ok());
    EXPECT_TRUE(c.sections() == a.sections());
    EXPECT_EQ(c.transparency(), 60);
}

TEST(LayerSettings, KeepsTheBackupAndLeavesAnUnchangedFileAlone) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("a.shp.ini");
    const QString backup = dir.filePath("a.shp.~ini");
    VectorLayer l("a.shp");
    ASSERT_TRUE(writeLayerSettings(l, ini));
    const QByteArray first = testutil::readFile(ini);
    EXPECT_FALSE(QFile::exists(backup));
    colourLike(l);
    ASSERT_TRUE(writeLayerSettings(l, ini));
    EXPECT_EQ(testutil::readFile(backup), first);
    const QByteArray second = testutil::readFile(ini);
    EXPECT_NE(second, first);
    // A save that wrote anyway would replace the backup with the second version and lose the first
    // one.
    ASSERT_TRUE(writeLayerSettings(l, ini)); // nothing changed
    EXPECT_EQ(testutil::readFile(backup), first);
    EXPECT_EQ(testutil::readFile(ini), second);
}

TEST(LayerSettings, BadValuesAreReportedWithFileAndLineAndTheRestIsRead) {
    QTemporaryDir dir;
    const QString ini = dir.filePath("b.shp.ini");
    testutil::writeFile(ini, QByteArray("[TatukGIS Layer]\n"
                                        "Transparency=50\n"
                                        "[TatukGIS Section1]\n"
                                        "Legend=Pierwsza\n"
                                        "Marker.Size=abc\n"
                                        "[TatukGIS Section2]\n"
                                        "Line.Color=#zzzzzz\n"
                                        "Query=N = 1\n"
                                        "Unknown.Key=5\n"));
    VectorLayer l("b.shp");
    QString err;
    EXPECT_FALSE(keepMessage(readLayerSettings(l, ini), err));
    EXPECT_TRUE(err.contains(
        QStringLiteral(
            "Plik ustawień warstwy „%1”, wiersz 5: nieprawidłowa wartość „abc” klucza „Section1.Marker.Size”")
            .arg(ini)))
        << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("wiersz 7"))) << err.toStdString();
    {
        VectorLayer again("b.shp");
        const Result<void> read = readLayerSettings(again, ini);
        EXPECT_EQ(read.error().file, ini);
        EXPECT_EQ(read.error().line, 5); // the first bad value's
    }
    ASSERT_EQ(l.sections().size(), 2u); // counted from the sections present
    EXPECT_EQ(l.sections()[0].caption, QStringLiteral("Pierwsza"));
    // abc leaves the default size, and the unreadable colour below leaves the default colour.
    EXPECT_EQ(l.sections()[0].marker.size, Section().marker.size);
    EXPECT_EQ(l.sections()[1].query, QStringLiteral("N = 1"));
    EXPECT_EQ(l.sections()[1].line.color, Section().line.color);
    EXPECT_EQ(l.transparency(), 50);

    // no file: nothing changes
    VectorLayer m("m");
    m.sections()[0].caption = QStringLiteral("x");
    EXPECT_TRUE(keepMessage(readLayerSettings(m, dir.filePath("none.shp.ini")), err));
    EXPECT_EQ(m.sections()[0].caption, QStringLiteral("x"));
}

TEST(LayerSettings, OverridesChangeOnlyTheKeysPresent) {
    VectorLayer l("l");
    colourLike(l);
    // A copy is needed, because the override changes this section in place and the vector may move
    // as it grows.
    const Section before1 = l.sections()[1];
    // Section2 is index 1, and Path is passed over without an error. Section4, given in small
    // letters, lies beyond the three sections there, so the list grows to 4.
    ASSERT_TRUE(
        applyLayerSettings(l, {{"Section2.Legend", "Nowa"}, {"Path", "x.shp"}, {"section4.marker.size", "3"}},
                           "projekt")
            .ok());
    ASSERT_EQ(l.sections().size(), 4u);
    EXPECT_EQ(l.sections()[1].caption, QStringLiteral("Nowa"));
    Section expected = before1;
    expected.caption = QStringLiteral("Nowa");
    EXPECT_TRUE(l.sections()[1] == expected);
    EXPECT_EQ(l.sections()[3].marker.size, 3);
    EXPECT_EQ(l.transparency(), 60);
    ASSERT_TRUE(applyLayerSettings(l, {{"Sections", "0"}}, "projekt").ok());
    EXPECT_EQ(l.sections().size(), 1u); // the first section always exists
    // The number does not fit in 32 bits and is refused, leaving the count as it was.
    const Result<void> bad = applyLayerSettings(l, {{"Sections", "99999999999"}}, "projekt");
    EXPECT_TRUE(bad.message().startsWith(QStringLiteral("projekt: nieprawidłowa wartość „99999999999”")))
        << bad.message().toStdString();
    EXPECT_EQ(l.sections().size(), 1u);
}

TEST(LayerSettings, SectionsFollowWhatTheFileHolds) {
    QTemporaryDir dir;
    struct Case {
        const char* what;
        QByteArray text;
        std::size_t sections;
    };
    // For a file, the number of sections is the highest one present, cut to Sections if that is
    // lower, and at least 1. So 50 with Section2 as the last gives 2, 1 with the same two gives 1,
    // and 3 with Section1 and Section3 gives 3, the middle one having no lines of its own.
    const std::vector<Case> cases = {
        {"a huge count and no section", "[TatukGIS Layer]\nSections=100000\n", 1},
        {"a count beyond the sections present",
         "[TatukGIS Layer]\nSections=50\n[TatukGIS Section1]\nLegend=A\n[TatukGIS Section2]\nLegend=B\n", 2},
        {"a count below them",
         "[TatukGIS Layer]\nSections=1\n[TatukGIS Section1]\nLegend=A\n[TatukGIS Section2]\n", 1},
        {"a gap kept up to the last present",
         "[TatukGIS Layer]\nSections=3\n[TatukGIS Section1]\nLegend=A\n[TatukGIS Section3]\nLegend=C\n", 3},
    };
    for (const auto& c : cases) {
        const QString ini = dir.filePath("s.shp.ini");
        testutil::writeFile(ini, c.text);
        VectorLayer l("s.shp");
        QString err;
        EXPECT_TRUE(keepMessage(readLayerSettings(l, ini), err)) << c.what << ": " << err.toStdString();
        EXPECT_EQ(l.sections().size(), c.sections) << c.what;
        // and the next save writes what the layer holds
        ASSERT_TRUE(keepMessage(writeLayerSettings(l, ini), err)) << err.toStdString();
        // The size limit grows with the expected count, so writing 100000 sections for the first
        // case would break it.
        EXPECT_LT(QFileInfo(ini).size(), 4000 * qint64(c.sections)) << c.what;
    }
}
