/*
 * Runs the select command as a separate process and judges it by what a user sees: exit code,
 * standard output, error text and the files left on disk. Both tests first write the five-plot
 * layer of the fixture to a shapefile in their own temporary directory, then pass that path to the
 * program. One test follows listing, saving and a refused second save; the other goes through bad
 * arguments, an unreadable layer and an empty selection.
 */
#include "SelectionFixture.h"
#include "common/TestUtil.h"
#include "gis/ShapefileWriter.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace gis;

namespace {

testutil::ProcessResult runCli(const QStringList& args) {
    return testutil::runProcess(TRAKVIS_CLI, QStringList{"select"} + args);
}

// A failed write is only recorded, since ASSERT_ macros cannot be used in a function that returns
// a value. The path comes back even then, so later failures in the same test may follow from this
// one.
QString writeFixture(const QString& dir) {
    auto l = selfix::plotLayer("lasy");
    const QString path = dir + "/lasy.shp";
    EXPECT_TRUE(writeShapefile(*l, path).ok());
    return path;
}

} // namespace

TEST(SelectCommand, ListsSumsAndSaves) {
    QTemporaryDir tmp;
    const QString layer = writeFixture(tmp.path());
    // ODDZ holds 9, 10, 10, 11 and 12, so plots 2 to 5 match: four squares of 10000 m2 make 400
    // ar, and four outlines of 400 m make 1600 m.
    auto r = runCli({layer, "--field", "ODDZ", "--op", ">=", "--value", "10"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2\n3\n4\n5\nselected 4, area 400.00 ar, length 1600.00 m\n");

    // Without --op the value is compared for equality. Plot 1 (Dąb) matches too because case is
    // ignored, but it spans x 0 to 100 and the extent starts at 150.
    r = runCli({layer, "--field", "NAZWA", "--value", "dąb", "--list", "POW", "--extent", "150,-10,450,10"});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, "2=2,25\nselected 1, area 100.00 ar, length 400.00 m\n");

    const QString out = tmp.filePath("wynik.shp");
    r = runCli({layer, "--field", "ZNAK", "--value", "True", "--save", out});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains("Zapis zakończony powodzeniem. Zapisano: [2] obiektów"));
    for (const char* f : {"wynik.shp", "wynik.shx", "wynik.dbf", "wynik.shp.ini"})
        EXPECT_TRUE(QFile::exists(tmp.filePath(f))) << f;
    // an existing file is refused and left as it was
    const QByteArray before = testutil::readFile(out);
    // A different selection goes to the same path, so an overwrite would change the bytes compared
    // below.
    r = runCli({layer, "--field", "ZNAK", "--value", "False", "--save", out});
    EXPECT_EQ(r.code, 2);
    EXPECT_TRUE(r.err.contains("Plik o podanej nazwie już istnieje. Proszę podać inną nazwę !"));
    EXPECT_EQ(testutil::readFile(out), before);

    r = runCli({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(r.out.contains("--save"));
}

TEST(SelectCommand, BadInputEndsWithCode2ReadFailuresWith1) {
    QTemporaryDir tmp;
    const QString layer = writeFixture(tmp.path());
    struct Case {
        QStringList args;
        int code;
        const char* message;
    } cases[] = {
        {{layer, "--field", "ODDZ", "--value", "1 OR 1=1"}, 2, "Wartość nie jest liczbą: 1 OR 1=1"},
        {{layer, "--field", "NAZWA", "--op", ">", "--value", "a"},
         2,
         "Nieprawidłowy operator dla pola NAZWA: >"},
        {{layer, "--field", "BRAK", "--value", "a"}, 2, "Warstwa lasy.shp nie ma pola BRAK."},
        {{layer, "--field", "ODDZ", "--value", "1", "--list", "BRAK"},
         2,
         "Warstwa lasy.shp nie ma pola BRAK."},
        {{layer, "--field", "ODDZ"}, 2, "Podaj warstwę, --field i --value."},
        {{layer, "--field", "ODDZ", "--value", "1", "--extent", "1,2,3"}, 2, "Nieprawidłowy zasięg: 1,2,3"},
        {{layer, "--field", "ODDZ", "--value", "1", "--save", tmp.filePath("x.tab")},
         2,
         "Nieobsługiwany format pliku"},
        {{layer, "--bogus"}, 2, "Nieznana opcja: --bogus"},
        {{tmp.filePath("brak.shp"), "--field", "ODDZ", "--value", "1"}, 1, "brak.shp"},
    };
    for (const Case& c : cases) {
        const auto r = runCli(c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.message))) << r.err.toStdString();
    }
    // nothing selected: the list is empty and a save is not made
    const auto r = runCli({layer, "--field", "ODDZ", "--value", "99", "--save", tmp.filePath("pusty.shp")});
    // No plot has 99 in ODDZ. The totals are still printed, and the exit code is 1, not the 2 of
    // bad arguments.
    EXPECT_EQ(r.code, 1);
    EXPECT_TRUE(r.out.endsWith("selected 0, area 0.00 ar, length 0.00 m\n"));
    EXPECT_TRUE(r.err.contains("lasy.shp - Brak obiektów w selekcji !"));
    EXPECT_FALSE(QFile::exists(tmp.filePath("pusty.shp")));
    const QStringList left = QDir(tmp.path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(left.filter("pusty").size(), 0);
}
