/*
 * Draws repeatable pseudo-random colours from one seed.
 */
#include "app/RandomColour.h"

namespace trakvis {

std::uint32_t RandomColour::draw(std::uint32_t range) {
    mSeed = mSeed * 134775813u + 1u; // unsigned: wraps modulo 2^32
    // From seed 0, draw(255) first gives 0 (seed 1), then 8 (seed 134775814).
    return std::uint32_t((std::uint64_t(mSeed) * range) >> 32);
}

QColor RandomColour::next() {
    const int blue = int(draw(255));
    const int green = int(draw(255));
    const int red = int(draw(255));
    if (red == 0 && green == 0 && blue == 0) return QColor(1, 1, 1);
    return QColor(red, green, blue);
}

} // namespace trakvis
