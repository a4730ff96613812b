#include "analysis/ReportWorkbook.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace trakvis;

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
        QFile f(leftover);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("PK half a workbook");
    }
    const mode_t old = ::umask(027);
    const gis::Result<void> saved = book.save(path);
    ::umask(old);
    ASSERT_TRUE(saved.ok()) << saved.message().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u); // not world-readable against the umask
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"r.xlsx"});
    // saved over an existing report: that file's mode stays
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    const gis::Result<void> again = book.save(path);
    ASSERT_TRUE(again.ok()) << again.message().toStdString();
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
