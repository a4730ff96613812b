#pragma once
// The program's one pseudo-random generator for thematic colours: the 32-bit
// linear congruential generator seed := seed * 134775813 + 1 (mod 2^32),
// starting from seed 0 and never from the clock, so a run's colours repeat in
// every run. Only the program's own code draws from it; nothing reseeds it.
#include <QColor>
#include <cstdint>

namespace trakvis {

class RandomColour {
public:
    explicit RandomColour(std::uint32_t seed = 0) : mSeed(seed) {}

    // Advances the seed; returns the upper 32 bits of seed * range (0 .. range - 1).
    std::uint32_t draw(std::uint32_t range);
    // Three draws of range 255: blue, green, red in that order. Black becomes
    // (1, 1, 1), since 0 means "no colour" in the drawing parameters.
    QColor next();

    std::uint32_t seed() const { return mSeed; }

private:
    std::uint32_t mSeed;
};

} // namespace trakvis
