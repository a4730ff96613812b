#include "analysis/ReportWorkbook.h"

#include <gtest/gtest.h>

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
