#pragma once
// Byte scans over text the GPX reader goes through once per slice, 16 bytes
// at a time where SSE2 is there (every x86-64), byte by byte elsewhere.
#include <cstddef>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace gis {

// Number of '\n' bytes in [b, e).
inline std::size_t countNewlines(const char* b, const char* e) {
    std::size_t n = 0;
#if defined(__SSE2__)
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i zero = _mm_setzero_si128();
    while (e - b >= 16) {
        // byte counters take at most 255 blocks before they are summed
        __m128i acc = zero;
        for (int k = 0; k < 255 && e - b >= 16; ++k, b += 16)
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(b)), nl));
        const __m128i sums = _mm_sad_epu8(acc, zero);
        n += std::size_t(_mm_cvtsi128_si64(sums)) +
             std::size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; b < e; ++b)
        n += *b == '\n';
    return n;
}

} // namespace gis
