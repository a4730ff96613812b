/*
 * Checks reading, editing, writing and saving of ini documents. A text goes through fromText or
 * load into an IniFile, is looked up and changed by section and key without regard to case, and
 * comes back through toText or save. The tests compare written text exactly, so that comments and
 * untouched lines are seen to stay, and follow the backup that save leaves of the previous file.
 */
#include "gis/IniFile.h"

#include "common/TestUtil.h"

#include <QFile>
#include <gtest/gtest.h>

using gis::IniFile;

TEST(IniFile, ReadsLikeAWindowsReaderAndKeepsTheTextOnRewrite) {
    const QString text = QStringLiteral("; comment\n"
                                        "[App]\n"
                                        "DirOpen = /home/u/dane \n"
                                        "dirOpen=second wins not\n"
                                        "Quoted=\"  spaced  \"\n"
                                        "\n"
                                        "[Other]\r\n"
                                        "# hash comment\r\n"
                                        "Key=a=b\r\n"
                                        "[app]\n"
                                        "Late=1\n");
    IniFile ini = IniFile::fromText(text);
    // The first of the two DirOpen lines counts, and spaces around the = and at the line end are
    // dropped.
    EXPECT_EQ(ini.value("app", "DIROPEN"), QStringLiteral("/home/u/dane"));
    EXPECT_EQ(ini.value("App", "Quoted"), QStringLiteral("  spaced  "));
    EXPECT_EQ(ini.value("Other", "Key"), QStringLiteral("a=b"));
    EXPECT_EQ(ini.value("App", "Late"), QStringLiteral("1")); // repeated section joins the first
    EXPECT_EQ(ini.value("App", "Missing", "def"), QStringLiteral("def"));
    EXPECT_EQ(ini.lineOf("Other", "key"), 9);
    EXPECT_EQ(ini.keys("App"), (QStringList{"DirOpen", "Quoted", "Late"}));

    ini.setValue("APP", "diropen", QStringLiteral("/tmp"));
    ini.setValue("App", "New", QStringLiteral("x"));
    ini.setValue("Nowa", "Klucz", QStringLiteral("żółć"));
    const QString out = ini.toText();
    // The new value goes into the first DirOpen line in its original spelling, while the duplicate
    // stays as it was. Late moves under the first [App], the new key follows at the end of its
    // section, and CRLF becomes a plain line feed.
    EXPECT_EQ(out, QStringLiteral("; comment\n"
                                  "[App]\n"
                                  "DirOpen=/tmp\n"
                                  "dirOpen=second wins not\n"
                                  "Quoted=\"  spaced  \"\n"
                                  "\n"
                                  "Late=1\n"
                                  "New=x\n"
                                  "\n"
                                  "[Other]\n"
                                  "# hash comment\n"
                                  "Key=a=b\n"
                                  "\n"
                                  "[Nowa]\n"
                                  "Klucz=żółć\n"));

    // If the second line stayed, its value would surface once the first is gone.
    ini.removeKey("app", "DIROPEN"); // every line of the key
    EXPECT_FALSE(ini.contains("App", "DirOpen"));
    EXPECT_EQ(ini.value("App", "New"), QStringLiteral("x"));
    ini.removeSection("other");
    EXPECT_EQ(ini.sections(), (QStringList{"App", "Nowa"}));
    EXPECT_EQ(ini.value("nowa", "klucz"), QStringLiteral("żółć"));
}

TEST(IniFile, ValuesThatNeedQuotingRoundTrip) {
    IniFile ini;
    // Written bare, several of these would change on reading: outer spaces are trimmed, a real
    // line break ends the line, and a backslash followed by n must not turn into a break. The last
    // one is the counterexample that needs no quoting.
    const QStringList values{QStringLiteral(" lead"),           QStringLiteral("trail "),
                             QStringLiteral("two\nlines"),      QStringLiteral("\"quoted\""),
                             QStringLiteral("back\\slash \\n"), QString(),
                             QStringLiteral("plain 'x' = y")};
    for (int i = 0; i < values.size(); ++i)
        ini.setValue("S", QStringLiteral("K%1").arg(i), values[i]);
    const IniFile back = IniFile::fromText(ini.toText());
    for (int i = 0; i < values.size(); ++i)
        EXPECT_EQ(back.value("S", QStringLiteral("K%1").arg(i)), values[i]) << i;
    // plain values are written as they are
    EXPECT_TRUE(ini.toText().contains(QStringLiteral("K6=plain 'x' = y\n")));
}

TEST(IniFile, SavesAtomicallyWithBackupAndReadsOtherEncodings) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.shp.ini");
    EXPECT_EQ(IniFile::backupPathFor(path), dir.filePath("a.shp.~ini"));
    EXPECT_EQ(IniFile::backupPathFor(dir.filePath("p.ttkgp")), dir.filePath("p.~ttkgp"));

    IniFile ini;
    ini.setValue("S", "K", "1");
    ASSERT_TRUE(ini.save(path, IniFile::backupPathFor(path)));
    EXPECT_FALSE(QFile::exists(dir.filePath("a.shp.~ini"))); // nothing to back up yet
    ini.setValue("S", "K", "2");
    // The backup holds the version that this save replaces, so it shows K=1 while the file shows
    // K=2.
    ASSERT_TRUE(ini.save(path, IniFile::backupPathFor(path)));
    EXPECT_EQ(testutil::readFile(dir.filePath("a.shp.~ini")), QByteArray("[S]\nK=1\n"));
    EXPECT_EQ(testutil::readFile(path), QByteArray("[S]\nK=2\n"));

    // a directory that does not exist: an error naming the file, nothing written
    const gis::Result<void> saved = ini.save(dir.filePath("no/such/x.ini"));
    EXPECT_FALSE(saved.ok());
    EXPECT_TRUE(saved.message().contains(dir.filePath("no/such/x.ini")));
    EXPECT_EQ(saved.error().file, dir.filePath("no/such/x.ini"));

    // Windows-1250 bytes (not UTF-8) and a UTF-8 BOM
    testutil::writeFile(dir.filePath("cp.ini"), QByteArray("[S]\nK=\xb9\xe6\xea\n"));
    IniFile cp;
    // 0xB9 cannot start a UTF-8 character, so the bytes have to be taken as Windows-1250.
    ASSERT_TRUE(cp.load(dir.filePath("cp.ini")));
    EXPECT_EQ(cp.value("S", "K"), QStringLiteral("ąćę"));
    testutil::writeFile(dir.filePath("bom.ini"), QByteArray("\xEF\xBB\xBF[S]\nK=ł\n"));
    ASSERT_TRUE(cp.load(dir.filePath("bom.ini")));
    EXPECT_EQ(cp.value("S", "K"), QStringLiteral("ł"));
    // a missing file is an empty document
    ASSERT_TRUE(cp.load(dir.filePath("none.ini")));
    // cp held section S until now, so load must discard what was there.
    EXPECT_TRUE(cp.sections().isEmpty());
}
