#pragma once
// Decimal numbers as GPX writes them, turned into the very double that
// std::from_chars gives: texts of the form -?digits(.digits)? whose digits
// make an integer of at most 2^53 with at most 22 of them after the point are
// one exact integer divided by one exact power of ten, a single correctly
// rounded operation. Anything else goes to std::from_chars.
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <system_error>

namespace gis {

namespace detail {

inline constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                               1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                               1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The value of the n (1..8) digits that end at `end`, or false when one of
// them is not a digit; reads the 8 bytes before `end`, which must be there.
// Eight digits at once (they are the fraction of every coordinate written
// with up to eight places).
inline bool lastDigits(const char* end, int n, std::uint64_t& v) {
    std::uint64_t w;
    std::memcpy(&w, end - 8, 8); // the first character in the lowest byte (little-endian)
    if (n < 8) {
        const std::uint64_t keep = ~std::uint64_t(0) << (8 * (8 - n)); // the last n bytes
        w = (w & keep) | (0x3030303030303030ULL & ~keep);              // the others as '0'
    }
    if (((w & 0xF0F0F0F0F0F0F0F0ULL) | (((w + 0x0606060606060606ULL) & 0xF0F0F0F0F0F0F0F0ULL) >> 4)) !=
        0x3333333333333333ULL)
        return false;
    w = (w & 0x0F0F0F0F0F0F0F0FULL) * 2561 >> 8;
    w = (w & 0x00FF00FF00FF00FFULL) * 6553601 >> 16;
    v = (w & 0x0000FFFF0000FFFFULL) * 42949672960001ULL >> 32;
    return true;
}

// The short form, or false when it does not apply (nothing is decided then).
inline bool parsePlainDecimal(std::string_view s, double& v) {
    const char* p = s.data();
    const char* const end = p + s.size();
    const bool negative = p != end && *p == '-';
    if (negative) ++p;
    std::uint64_t w = 0;
    int digits = 0, fraction = 0;
    const char* const intBegin = p;
    for (; p != end && unsigned(*p - '0') < 10; ++p, ++digits)
        w = w * 10 + unsigned(*p - '0');
    if (p == intBegin) return false;
    if (p != end) {
        if (*p != '.') return false;
        const char* const fracBegin = ++p;
        const auto rest = end - fracBegin;
        if (rest >= 1 && rest <= 8 && end - s.data() >= 8) {
            std::uint64_t f;
            if (!lastDigits(end, int(rest), f)) return false; // the fraction must be digits to the end
            w = w * std::uint64_t(kExactPowersOfTen[rest]) + f;
            digits += int(rest);
            p = end;
        } else {
            for (; p != end && unsigned(*p - '0') < 10; ++p, ++digits)
                w = w * 10 + unsigned(*p - '0');
        }
        fraction = int(p - fracBegin);
        if (fraction == 0 || p != end) return false;
    }
    // 19 digits cannot overflow 64 bits; 2^53 keeps the integer exact in a double
    if (digits > 19 || w > (std::uint64_t(1) << 53) || fraction > 22) return false;
    const double r = double(w) / kExactPowersOfTen[fraction];
    v = negative ? -r : r;
    return true;
}

} // namespace detail

// Like std::from_chars over the whole text: true only when every byte was
// taken (the value is then in v).
inline bool parseDecimal(std::string_view s, double& v) {
    if (detail::parsePlainDecimal(s, v)) return true;
    const char* end = s.data() + s.size();
    const auto r = std::from_chars(s.data(), end, v);
    return r.ec == std::errc() && r.ptr == end;
}

} // namespace gis
