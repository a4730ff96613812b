/*
 * Tests the lower layer of the report: column letters, sheet names, and how a workbook is saved.
 * The save tests look at the file itself, its mode and its neighbours in the directory, and at the
 * numbers openpyxl reads from it. Two tests change state of the whole process, the umask and the
 * locale, and put it back before any ASSERT can leave the test.
 */
#include "analysis/ReportWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <clocale>
#include <string>

using namespace trakvis;

// Letters count in base 26 without a zero, so the risky places are the carries: 26 is still Z, 702
// = 26 * 26 + 26 is ZZ, and 703 is AAA.
TEST(ReportWorkbook, ColumnLettersBeyondZ) {
    const std::pair<int, const char*> cases[] = {{1, "A"},   {26, "Z"},  {27, "AA"},  {28, "AB"},
                                                 {52, "AZ"}, {53, "BA"}, {702, "ZZ"}, {703, "AAA"}};
    for (auto [col, letters] : cases)
        EXPECT_EQ(ColumnLetters(col), QLatin1String(letters)) << col;
}

TEST(ReportWorkbook, SheetNamesMadeValidAndUnique) {
    const std::vector<QString> taken = {"Podsumowanie", "Szczegóły", "Szczegóły_Kowalski"};
    struct Case {
        QString wanted, expected;
    };
    // The list of taken names is not extended between cases, so each case stands alone.
    const Case cases[] = {
        {"Szczegóły_Nowak", "Szczegóły_Nowak"},
        {"Szczegóły_a/b\\c[d]e:f*g?h", "Szczegóły_a_b_c_d_e_f_g_h"},
        {"Szczegóły_Bardzo Długie Nazwisko Wykonawcy", "Szczegóły_Bardzo Długie Nazwisk"}, // 31 characters
        {"Szczegóły_KOWALSKI", "Szczegóły_KOWALSKI_2"}, // unique without regard to case
        {"Szczegóły_O'", "Szczegóły_O_"},               // no apostrophe at the end
    };
    for (const Case& c : cases) {
        const QString got = ValidSheetName(c.wanted, taken);
        EXPECT_EQ(got, c.expected);
        EXPECT_LE(got.size(), 31);
    }
    // cutting makes room for the number
    std::vector<QString> t2 = {"Szczegóły_Bardzo Długie Nazwisk"};
    // The cut name has 31 characters and is taken. Adding "_2" would make 33, so the base is cut
    // to 29 first.
    EXPECT_EQ(ValidSheetName("Szczegóły_Bardzo Długie Nazwisko Wykonawcy", t2),
              "Szczegóły_Bardzo Długie Nazwi_2");
}

TEST(ReportWorkbook, SaveFollowsTheUmaskAnExistingModeAndClearsALeftover) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xlsx"));
    ReportWorkbook book;
    book.addSheet(QStringLiteral("Arkusz"));
    book.sheet(0).setText(1, 1, QStringLiteral("x"));
    // what a save killed midway leaves beside the report
    const QString leftover = dir.filePath(QStringLiteral(".r.xlsx.tmp"));
    {
        // The inner scope closes the file, so the leftover is complete on disk before the save
        // starts.
        QFile f(leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK half a workbook");
    }
    // The umask belongs to the process and is set only around the save. A new file then gets 0666
    // less 027, which is 0640.
    const mode_t old = ::umask(027);
    const gis::Result<void> saved = book.save(path);
    ::umask(old);
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // not world-readable against the umask
    EXPECT_FALSE(QFileInfo::exists(leftover));
    // The Hidden flag is needed to list names with a leading dot; without it a leftover temporary
    // file would go unnoticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.xlsx"});
    // saved over an existing report: that file's mode stays
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    // A file created anew would follow the umask again, so 0600 shows that the mode was taken over
    // from the old report. The same book is saved a second time.
    const gis::Result<void> again = book.save(path);
    ASSERT_TRUE(again.ok()) << again.message().toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The program runs in the user's locale; a Polish one must not leak decimal
// commas into the workbook's XML, where no reader would take them for numbers.
TEST(ReportWorkbook, NumbersAndWidthsReadBackUnderAPolishLocale) {
    // Copied into a string because the next setlocale call may overwrite the buffer behind the
    // returned pointer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // On failure setlocale changes nothing, so skipping here needs no restore.
    if (!std::setlocale(LC_ALL, "pl_PL.UTF-8")) GTEST_SKIP() << "no pl_PL.UTF-8 locale";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.xlsx"));
    ReportWorkbook book;
    book.addSheet(QStringLiteral("Arkusz"));
    book.sheet(0).setNumber(1, 1, 0.28546296296);
    // Arguments are row, then column, so this is A2. The last one is the stored result, which must
    // also be written with a decimal point.
    book.sheet(0).setFormula(2, 1, QStringLiteral("=A1*2"), 0.57092592592);
    book.sheet(0).setColumnWidth(1, 1, 12.5);
    const gis::Result<void> saved = book.save(path);
    // Restored before the first ASSERT, so that a failed save cannot leave the Polish locale to
    // later tests.
    std::setlocale(LC_ALL, before.c_str());
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();

    QProcess p;
    p.start(QStringLiteral(OPENPYXL_PYTHON), {QStringLiteral(READ_WORKBOOK_SCRIPT), path});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().constData();
    const QJsonObject sheet = QJsonDocument::fromJson(p.readAllStandardOutput())
                                  .object()
                                  .value("sheets")
                                  .toArray()
                                  .at(0)
                                  .toObject();
    const QJsonObject cells = sheet.value("cells").toObject();
    EXPECT_DOUBLE_EQ(cells.value("A1").toObject().value("value").toDouble(), 0.28546296296);
    EXPECT_DOUBLE_EQ(cells.value("A2").toObject().value("cached").toDouble(), 0.57092592592);
    EXPECT_NEAR(sheet.value("widths").toObject().value("A").toDouble(), 12.5, 1);
}
