/*
 * Checks how values turn into text and back: toText() writes with the locale's decimal comma,
 * while fromText() stores text in a field's type and gives null for text that does not fit.
 */
#include "gis/Value.h"

#include <gtest/gtest.h>

using namespace gis;

TEST(Value, OrdinaryConversionFollowsTheLocale) {
    // the test main pins pl_PL
    EXPECT_EQ(toText(Value()), QString());
    EXPECT_EQ(toText(Value("Zarav")), QStringLiteral("Zarav"));
    EXPECT_EQ(toText(Value(42)), QStringLiteral("42"));
    EXPECT_EQ(toText(Value(12.5)), QStringLiteral("12,5"));
    EXPECT_EQ(toText(Value(true)), QStringLiteral("True"));
    // Compared with what QLocale gives, since the short date format comes from Qt's locale data.
    EXPECT_EQ(toText(Value(QDate(2009, 5, 22))),
              QLocale().toString(QDate(2009, 5, 22), QLocale::ShortFormat));
}

TEST(Value, TextIsStoredInTheFieldsType) {
    EXPECT_EQ(fromText("2009-05-22", FieldType::Date).date(), QDate(2009, 5, 22));
    EXPECT_EQ(fromText("20090522", FieldType::Date).date(), QDate(2009, 5, 22));
    // The digits are in the right places, but month 13 makes it no date.
    EXPECT_TRUE(fromText("2009-13-40", FieldType::Date).isNull());
    EXPECT_EQ(fromText("3,25", FieldType::Float).toDouble(), 3.25);
    EXPECT_EQ(fromText("3.25", FieldType::Float).toDouble(), 3.25);
    EXPECT_TRUE(fromText("7", FieldType::Number).isInt());
    EXPECT_TRUE(fromText("abc", FieldType::Number).isNull());
    EXPECT_TRUE(fromText("", FieldType::Text).isNull());
}

TEST(Value, FieldTextShowsTheFieldsDecimals) {
    const Field speed{"TLV_V", FieldType::Float, 20, 4};
    EXPECT_EQ(toText(Value(4.2323134167527), speed), QStringLiteral("4,2323"));
    EXPECT_EQ(toText(Value(12.0), speed), QStringLiteral("12,0000"));
    EXPECT_EQ(toText(Value(), speed), QString());
    // Zero decimals does not round the value to 2; it keeps the digits it has.
    EXPECT_EQ(toText(Value(1.5), Field{"F", FieldType::Float, 10, 0}), QStringLiteral("1,5"));
}
