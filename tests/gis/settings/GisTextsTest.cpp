/*
 * Checks how texts are loaded from KEY=text lines over a built-in set, and what load does with its
 * log file. One test runs a full list, a partial one and an empty one through load and looks at
 * the texts and the missing keys after each; the other gives a log path that cannot be written.
 */
#include "gis/GisTexts.h"

#include "common/TestUtil.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using gis::GisTexts;

TEST(GisTexts, LoaderFirstWinsEscapesAndLogsOnlyMissingKeys) {
    QTemporaryDir dir;
    const QString log = dir.filePath("trans.log");
    // The old log is there so that its removal by load can be seen.
    testutil::writeFile(log, "stale");

    // every key given (one twice, one with a line break): no log at all
    QStringList all;
    for (const QString& k : GisTexts::builtins().keys())
        all << k + QStringLiteral("=PL ") + k;
    all.prepend(QStringLiteral("GIS_RS_PREVIEW_PRINT=Drukuj"));
    all << QStringLiteral("GIS_RS_PREVIEW_PRINT=Ustawienia drukarki");
    all << QStringLiteral("GIS_RS_LEGEND_HINT=Dwuklik na warstwie\\notwiera właściwości\r");
    // The generated line for this key comes earlier and would win over the one with the line
    // break.
    all.removeAll(QStringLiteral("GIS_RS_LEGEND_HINT=PL GIS_RS_LEGEND_HINT"));
    all << QStringLiteral("GIS_RS_EPSG_2180=Poland") << QStringLiteral("no equals sign");
    GisTexts texts;
    ASSERT_TRUE(texts.load(all, log).ok());
    EXPECT_FALSE(QFile::exists(log)); // deleted at the start, not written
    EXPECT_TRUE(texts.missingKeys().isEmpty());
    EXPECT_EQ(texts.text("GIS_RS_PREVIEW_PRINT"), QStringLiteral("Drukuj"));
    EXPECT_EQ(texts.text("GIS_RS_LEGEND_HINT"), QStringLiteral("Dwuklik na warstwie\notwiera właściwości"));
    EXPECT_EQ(texts.text("GIS_RS_BTN_CANCEL"), QStringLiteral("PL GIS_RS_BTN_CANCEL"));
    EXPECT_EQ(texts.text("GIS_RS_UNKNOWN"), QStringLiteral("GIS_RS_UNKNOWN"));

    // two keys missing: they keep the built-in text and are logged
    QStringList some = all.filter(QRegularExpression("^(?!GIS_RS_BTN_CANCEL=|GIS_RS_LEGEND_HINT=)"));
    GisTexts partial;
    ASSERT_TRUE(partial.load(some, log).ok());
    EXPECT_EQ(partial.missingKeys(), (QStringList{"GIS_RS_BTN_CANCEL", "GIS_RS_LEGEND_HINT"}));
    EXPECT_EQ(partial.text("GIS_RS_BTN_CANCEL"), QStringLiteral("Cancel"));
    EXPECT_EQ(partial.text("GIS_RS_BTN_OK"), QStringLiteral("PL GIS_RS_BTN_OK"));
    // The line break is written as \n again, so each missing key takes one line in the form that
    // load reads.
    EXPECT_EQ(
        testutil::readFile(log),
        QByteArray(
            "GIS_RS_BTN_CANCEL=Cancel\nGIS_RS_LEGEND_HINT=Double-click a layer\\nto open its properties\n"));

    // loading again starts from the built-ins
    ASSERT_TRUE(partial.load({}, QString()).ok());
    // This text was PL GIS_RS_BTN_OK after the previous load, so nothing may carry over from it.
    EXPECT_EQ(partial.text("GIS_RS_BTN_OK"), QStringLiteral("OK"));
    EXPECT_EQ(partial.missingKeys().size(), GisTexts::builtins().keys().size());
    EXPECT_EQ(GisTexts::builtins().text("GIS_RS_BTN_OK"), QStringLiteral("OK"));
}

TEST(GisTexts, ALogThatCannotBeWrittenIsNamedAndTheTextsStillLoad) {
    QTemporaryDir dir;
    const QString log = dir.filePath("brak/trans.log"); // no such directory
    GisTexts texts;
    // The failure concerns the log alone; the lines given are still applied.
    const gis::Result<void> loaded = texts.load({QStringLiteral("GIS_RS_BTN_OK=Dobrze")}, log);
    EXPECT_FALSE(loaded.ok());
    EXPECT_TRUE(loaded.message().startsWith(QStringLiteral("Nie można zapisać pliku „%1”").arg(log)))
        << loaded.message().toStdString();
    EXPECT_EQ(loaded.error().file, log);
    EXPECT_EQ(texts.text("GIS_RS_BTN_OK"), QStringLiteral("Dobrze"));
}
