// The library's one pseudo-random generator. It is its own rather than the runtime's, so that every build
// draws the same sequence from the same seed.
#pragma once

#include <cstdint>

// The next number of the sequence, 0..0x7FFF.
std::int32_t BotLib_Random();
// A uniform number in [0, 1]: the next draw divided by 0x7FFF.
float BotLib_RandomUnit();
// Restarts the sequence; the library starts from seed 1.
void BotLib_SeedRandom(std::uint32_t seed);
