#include "botlib/botlib_random.h"

namespace {

// A linear congruential sequence whose bits 16-30 serve as the 15-bit draw.
struct randomState_t {
    std::uint32_t state = 1;
};

randomState_t randomState;

} // namespace

std::int32_t BotLib_Random() {
    randomState.state = randomState.state * 214013u + 2531011u;
    return static_cast<std::int32_t>((randomState.state >> 16) & 0x7FFFu);
}

float BotLib_RandomUnit() {
    return static_cast<float>(BotLib_Random()) / 32767.0f;
}

void BotLib_SeedRandom(std::uint32_t seed) {
    randomState.state = seed;
}
