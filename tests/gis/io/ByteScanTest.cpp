#include "gis/ByteScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace gis;

// Every start and length near the 16-byte blocks, and runs long enough for the
// byte counters to be summed more than once, against a plain count.
TEST(ByteScan, CountsNewlinesAtEveryLengthAndAlignment) {
    std::string text;
    for (int k = 0; k < 9000; ++k)
        text += (k % 7 == 0 || k % 11 == 3) ? '\n' : char('a' + k % 26);
    for (std::size_t begin = 0; begin < 20; ++begin)
        for (std::size_t length : {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 255, 4079, 4080, 4081, 8960}) {
            const char* b = text.data() + begin;
            EXPECT_EQ(countNewlines(b, b + length), std::size_t(std::count(b, b + length, '\n')))
                << begin << " " << length;
        }
    // nothing but line ends: each block's counters at their fullest
    const std::string lines(20000, '\n');
    for (std::size_t length : {4080, 4096, 8160, 20000})
        EXPECT_EQ(countNewlines(lines.data(), lines.data() + length), length);
    const std::string none(5000, '\x8a'); // bytes above 0x7f are not line ends
    EXPECT_EQ(countNewlines(none.data(), none.data() + none.size()), 0u);
}
