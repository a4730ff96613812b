// Dump names, the performer sub-directories and the dump listing.
#include "merge/DumpListing.h"
#include "merge/MergeSettings.h"

#include "common/TestUtil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace trakvis;

// The name is passed without its extension. Form and date are checked together, so a rejected name
// must give no date either.
TEST(DumpListing, ParseDumpName) {
    struct Case {
        const char* name;
        DumpForm form;
        QDate date;
    };
    // A right length is not enough: "2009_5_22__SP" has 13 characters like a valid name, but its
    // digits and underscores are misplaced. 20000229 passes because 2000, divisible by 400, is a
    // leap year, and 00000101 fails because QDate has no year 0.
    const Case cases[] = {
        {"20090522", DumpForm::Daily, QDate(2009, 5, 22)},
        {"2009_05_23_SP", DumpForm::DailySp, QDate(2009, 5, 23)},
        {"20000229", DumpForm::Daily, QDate(2000, 2, 29)},
        {"notes", DumpForm::None, {}},
        {"20090522a", DumpForm::None, {}},
        {"2009052", DumpForm::None, {}},
        {"2009-05-22_SP", DumpForm::None, {}},
        {"2009_05_22_XY", DumpForm::None, {}},
        {"2009_05_22_sp", DumpForm::None, {}},
        {"2009_5_22__SP", DumpForm::None, {}},
        {"2009 0522", DumpForm::None, {}},
        {"20091332", DumpForm::None, {}}, // month 13
        {"20090532", DumpForm::None, {}}, // day 32
        {"20090229", DumpForm::None, {}}, // not a leap year
        {"2009_13_01_SP", DumpForm::None, {}},
        {"2009_02_30_SP", DumpForm::None, {}},
        {"00000101", DumpForm::None, {}},
        {"", DumpForm::None, {}},
        {"２００９０５２２", DumpForm::None, {}}, // full-width digits are not 0-9
    };
    for (const auto& c : cases) {
        const DumpName d = ParseDumpName(QString::fromUtf8(c.name));
        EXPECT_EQ(d.form, c.form) << c.name;
        // The {} in the table is a null QDate, and two null dates compare equal, so this also
        // checks the rejected names.
        EXPECT_EQ(d.date, c.date) << c.name;
    }
}

namespace {
void touch(const QString& path) {
    testutil::writeFile(path, "<gpx/>");
}
} // namespace

TEST(DumpListing, Subdirectories) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    // The two "trans" names differ in case: the one starting "___Trans_" is left out of the
    // listing, while "___trans_x" is kept as an ordinary performer.
    for (const char* d :
         {"Zarav", "adam", "Łukasz", "___Trans_20090601_101500", "___trans_x", ".hidden", "Bartek"})
        QDir().mkpath(root + QString::fromUtf8(d));
    touch(root + "plik.gpx"); // files are not performers
    const QStringList expected = {"adam", "Bartek", "Łukasz", "___trans_x", "Zarav"};
    QStringList got = ListSubdirectories(root);
    // "___trans_x" sorts by the collation; check membership and the case-blind order of the rest
    EXPECT_EQ(got.size(), expected.size());
    for (const auto& e : expected)
        EXPECT_TRUE(got.contains(e)) << e.toStdString();
    EXPECT_FALSE(got.contains("___Trans_20090601_101500"));
    // Plain character order would put the capital B before the small a.
    EXPECT_LT(got.indexOf("adam"), got.indexOf("Bartek"));
    EXPECT_LT(got.indexOf("Bartek"), got.indexOf("Łukasz"));
    // By code point Ł comes after Z, so this holds only with a language-aware comparison.
    EXPECT_LT(got.indexOf("Łukasz"), got.indexOf("Zarav"));
    // without the trailing separator the same; a missing or empty directory gives nothing
    EXPECT_EQ(ListSubdirectories(tmp.path()), got);
    EXPECT_TRUE(ListSubdirectories(root + "nie_ma").isEmpty());
    // An empty path with a separator added would be "/", the root of the file system, so it must
    // not be listed.
    EXPECT_TRUE(ListSubdirectories(QString()).isEmpty());
    EXPECT_EQ(WithTrailingSeparator(tmp.path()), root);
    // A separator already there is not doubled.
    EXPECT_EQ(WithTrailingSeparator(root), root);
}

TEST(DumpListing, DumpFiles) {
    QTemporaryDir tmp;
    const QString root = tmp.path(); // no trailing separator: one is added
    // Four of these count as dumps: Zarav's 20090522 and 2009_05_23_SP, and both of Adam's. The
    // others fail by name, by an impossible date, by being hidden or by their extension.
    for (const char* f : {"Zarav/20090522.gpx", "Zarav/2009_05_23_SP.gpx", "Zarav/notes.gpx",
                          "Zarav/20090522a.gpx", "Zarav/20091332.gpx", "Zarav/.20090524.gpx",
                          "Zarav/20090525.txt", "Adam/20090520.gpx", "Adam/20090526.gpx"})
        touch(root + "/" + f);
    // Its name is a valid dump name; if it were counted, it would appear in the entries and move
    // the latest date to 27 May.
    QDir().mkpath(root + "/Zarav/20090527.gpx"); // a directory, not a dump
    // Held as a QString so that adding it to a plain literal builds a string.
    const QString sep = QDir::separator();

    // The entries are relative to the source directory. The earliest and latest dates are expected
    // separately because they do not follow the filters.
    struct Case {
        const char* what;
        QStringList subdirs;
        bool sp, range;
        QDate from, to;
        QStringList entries;
        QDate earliest, latest;
    };
    const QDate d20(2009, 5, 20), d22(2009, 5, 22), d23(2009, 5, 23), d26(2009, 5, 26);
    // In the range cases Adam's dump of 20 May lies before the range and is not listed, yet the
    // earliest date stays 20 May: the dates cover each dump in the chosen sub-directories. With no
    // dumps at all both dates are null.
    const Case cases[] = {
        {"both forms",
         {"Zarav"},
         true,
         false,
         {},
         {},
         {"Zarav" + sep + "20090522.gpx", "Zarav" + sep + "2009_05_23_SP.gpx"},
         d22,
         d23},
        {"daily only: the dates still count every dump",
         {"Zarav"},
         false,
         false,
         {},
         {},
         {"Zarav" + sep + "20090522.gpx"},
         d22,
         d23},
        {"sub-directories in the given order",
         {"Zarav", "Adam"},
         false,
         false,
         {},
         {},
         {"Zarav" + sep + "20090522.gpx", "Adam" + sep + "20090520.gpx", "Adam" + sep + "20090526.gpx"},
         d20,
         d26},
        {"range ends included",
         {"Adam", "Zarav"},
         true,
         true,
         d22,
         d26,
         {"Adam" + sep + "20090526.gpx", "Zarav" + sep + "20090522.gpx", "Zarav" + sep + "2009_05_23_SP.gpx"},
         d20,
         d26},
        {"range of one day",
         {"Adam", "Zarav"},
         true,
         true,
         d23,
         d23,
         {"Zarav" + sep + "2009_05_23_SP.gpx"},
         d20,
         d26},
        {"nothing checked", {}, true, false, {}, {}, {}, {}, {}},
        {"missing sub-directory", {"Nikt"}, true, false, {}, {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        // New options for each case, so no setting carries over from the one before.
        DumpListOptions o;
        o.sourceDir = root;
        o.subdirs = c.subdirs;
        o.dailySp = c.sp;
        o.limitToRange = c.range;
        o.from = c.from;
        o.to = c.to;
        const DumpList l = ListDumpFiles(o);
        EXPECT_EQ(l.entries, c.entries) << c.what;
        EXPECT_EQ(l.earliest, c.earliest) << c.what;
        EXPECT_EQ(l.latest, c.latest) << c.what;
    }
}

// Out-of-range values are treated in two ways. Column counts are pulled to the nearest end of 1 to
// 10, so 11 becomes 10, and radio values above 1 become 1.
TEST(DumpListing, StoredValuesAppliedToControls) {
    const std::pair<int, int> cols[] = {{-5, 1}, {0, 1}, {1, 1}, {3, 3}, {10, 10}, {11, 10}};
    for (auto [in, out] : cols)
        EXPECT_EQ(ClampColumnCount(in), out) << in;
    const std::pair<int, int> radios[] = {{-1, -1}, {-7, -1}, {0, 0}, {1, 1}, {2, 1}, {99, 1}};
    for (auto [in, out] : radios)
        EXPECT_EQ(RadioFromStored(in), out) << in;
    // A system index outside 0 to 15 becomes -1. Pulling 16 or 255 back to 15 would silently
    // choose a real system.
    const std::pair<int, int> systems[] = {{-1, -1}, {0, 0}, {15, 15}, {16, -1}, {255, -1}};
    for (auto [in, out] : systems)
        EXPECT_EQ(SystemFromStored(in), out) << in;
}

TEST(DumpListing, UnreadablePerformerDirectoryIsNamed) {
    QTemporaryDir tmp;
    const QString root = tmp.path() + "/";
    touch(root + "Zarav/20090522.gpx");
    // Ewa is created empty and Adam is never created, so Adam plays the directory that has gone.
    QDir().mkpath(root + "Ewa");
    DumpListOptions o;
    o.sourceDir = root;
    // a directory gone between listing and reading (a network drive), and one without read access
    o.subdirs = {"Zarav", "Adam", "Ewa"};
    const bool asRoot = ::geteuid() == 0; // root reads any directory
    // Write permission alone does not allow the directory's contents to be read.
    if (!asRoot) QFile::setPermissions(root + "Ewa", QFileDevice::WriteOwner);
    const DumpList l = ListDumpFiles(o);
    // Access is restored before the first check, because a failing ASSERT leaves the test at once
    // and the temporary directory has to be removable by then.
    if (!asRoot)
        QFile::setPermissions(root + "Ewa",
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    EXPECT_EQ(l.entries, QStringList{"Zarav" + QString(QDir::separator()) + "20090522.gpx"});
    // Root can read Ewa, which is merely empty, so only Adam is reported in that case.
    ASSERT_EQ(l.unreadable.size(), asRoot ? 1 : 2);
    // The reports follow the order of `subdirs`, so Adam comes first. Only the start is compared,
    // since the reason after the colon comes from the system.
    EXPECT_TRUE(l.unreadable[0].startsWith("Nie można odczytać katalogu wykonawcy " +
                                           QDir::toNativeSeparators(root + "Adam") + ": "))
        << l.unreadable[0].toStdString();
    // When run as root there is no second entry to index.
    if (!asRoot) {
        EXPECT_TRUE(l.unreadable[1].contains(QDir::toNativeSeparators(root + "Ewa")));
    }
}
