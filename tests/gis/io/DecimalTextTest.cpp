// The GPX reader's number parsing must give exactly the doubles
// std::from_chars gives, and refuse exactly what it refuses.
#include "gis/DecimalText.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>

using namespace gis;

namespace {

// What std::from_chars makes of the whole text: accepted, and the bits.
std::pair<bool, std::uint64_t> reference(const std::string& s) {
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use and reports no error, so "1 " and
    // "1,5" are refused by the pointer falling short of the end, while "2.5e400" is refused by the
    // error code.
    const bool ok = r.ec == std::errc() && r.ptr == s.data() + s.size();
    return {ok, ok ? std::bit_cast<std::uint64_t>(v) : 0};
}

void expectSame(const std::string& s) {
    double v = 0;
    const bool ok = parseDecimal(s, v);
    const auto [refOk, refBits] = reference(s);
    ASSERT_EQ(ok, refOk) << '"' << s << '"';
    // Compared as bits, since == would take -0 for 0 and hide a lost sign.
    if (ok) EXPECT_EQ(std::bit_cast<std::uint64_t>(v), refBits) << '"' << s << '"';
}

} // namespace

TEST(DecimalText, EdgeTextsAsFromChars) {
    // Several texts sit at the limits of a double: 9007199254740993 is 2^53 + 1, halfway between
    // two doubles, and rounds to the even one, 9007199254740992.
    const char* texts[] = {
        "50.3120595",
        "20.1459825",
        "-0",
        "-0.0",
        "0",
        "0.0",
        "00012.5000",
        "-179.9999999",
        "180",
        "1.",
        ".5",
        "-.5",
        "5.",
        "-",
        "",
        ".",
        "+1",
        "1e5",
        "1E-3",
        "1.5e+2",
        "2.5e400",
        "1e-400",
        "0x1p3",
        "inf",
        "-inf",
        "nan",
        "infinity",
        " 1",
        "1 ",
        "1,5",
        "1.2.3",
        "--1",
        "1-",
        "9007199254740992",
        "9007199254740993",
        "9007199254740993.0",
        "900719925474099.3",
        "0.9007199254740993",
        "1234567890123456789",
        "12345678901234567890",
        "0.0000000000000000000001",
        "0.00000000000000000000001",
        "123456.0000000000000000000000",
        "0.1",
        "0.2",
        "0.3",
        "4.35",
        "8.15",
        "1.0000000000000002",
        "0.30000000000000004",
        "99999999999999999999.9",
        "1.7976931348623157e308",
        "4.9e-324",
        "52.0000001",
        "-49.9999999",
        "14.123456789012345",
        "\xC5\x81",
        "1\xC2\xA0",
    };
    for (const char* t : texts)
        expectSame(t);
}

TEST(DecimalText, RandomDecimalsAsFromChars) {
    std::mt19937_64 rng(20091214);
    std::uniform_int_distribution<int> len(1, 24), digit(0, 9), point(0, 3);
    for (int n = 0; n < 200000; ++n) {
        std::string s;
        if (rng() % 3 == 0) s += '-';
        // b is 0, and no point is written, about one time in four. Otherwise there are up to 24
        // digits on either side, 48 together, far more than a 64-bit integer holds.
        const int a = len(rng), b = point(rng) ? len(rng) : 0;
        for (int i = 0; i < a; ++i)
            s += char('0' + digit(rng));
        if (b) {
            s += '.';
            for (int i = 0; i < b; ++i)
                s += char('0' + digit(rng));
        }
        expectSame(s);
        // The ASSERT in expectSame leaves that function alone, so the loop has to stop itself, or
        // one fault could be reported thousands of times.
        if (testing::Test::HasFailure()) return;
    }
    // coordinates as devices write them: up to 7 or 9 places
    std::uniform_real_distribution<double> coord(-180, 180);
    for (int n = 0; n < 200000; ++n) {
        char buf[64];
        // Gives 5 to 10 decimal places as n advances. The longest text, such as -179.9999999999,
        // has 15 characters, so buf cannot run out and r.ec needs no check.
        const auto r = std::to_chars(buf, buf + sizeof buf, coord(rng), std::chars_format::fixed, 5 + n % 6);
        expectSame(std::string(buf, r.ptr));
        if (testing::Test::HasFailure()) return;
    }
}

// Fractions read eight bytes at a time: a stray byte at every place of the
// fraction, next to the digits' range or far from it, behind integer parts
// short and long (the fraction alone, or with the point, fills the eight).
TEST(DecimalText, FractionsWithAStrayByteAtEveryPlace) {
    for (const std::string whole : {"", "5", "52", "-21", "123", "-4567", "1234567", "123456789"})
        for (int places = 1; places <= 9; ++places) {
            std::string digits;
            for (int i = 0; i < places; ++i)
                digits += char('1' + (i * 7 + places) % 9);
            expectSame(whole + "." + digits);
            for (int at = 0; at < places; ++at)
                for (const char stray : {'/', ':', ' ', 'a', '.', '-', '\x80', '\xB9', '\0'}) {
                    std::string s = whole + "." + digits;
                    s[whole.size() + 1 + std::size_t(at)] = stray;
                    expectSame(s);
                }
        }
}
