#include "botlib/botlib_local.h"

namespace {

// A linear congruential generator kept apart from the C library's, so every build and host draws alike.
std::uint32_t randomSeed = 1;

} // namespace

std::int32_t BotLib_Random() {
    randomSeed = randomSeed * 214013u + 2531011u;
    return static_cast<std::int32_t>((randomSeed >> 16) & 0x7FFFu);
}
