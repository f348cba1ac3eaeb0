/*
 * Chooses two parents and a child by running one selection three times over a private copy of the
 * rankings. Each chosen parent is marked negative in the copy, which keeps it out of the following
 * runs, and the copy is inverted before the child is chosen.
 */
#include "botlib/ai/genetic_selection.h"

#include <span>

#include "botlib/botlib_local.h"
#include "botlib/botlib_random.h"

namespace {

// The index at which the running sum of the rankings reaches the total; when none does (all zero, or rounding
// left a remainder), the first ranking that takes part from a random start.
std::int32_t GeneticSelection(std::span<const float> ranks) {
    const auto n = static_cast<std::int32_t>(ranks.size());
    float sum = 0.0f;
    for (const float rank : ranks) {
        if (rank >= 0.0f) {
            sum += rank;
        }
    }
    if (sum > 0.0f) {
        for (std::int32_t i = 0; i < n; ++i) {
            if (ranks[static_cast<std::size_t>(i)] < 0.0f) {
                continue;
            }
            sum -= ranks[static_cast<std::size_t>(i)];
            if (sum <= 0.0f) {
                return i;
            }
        }
    }
    auto start = static_cast<std::int32_t>(BotLib_RandomUnit() * static_cast<float>(n));
    // Keeps the start inside the array if the product comes out as n.
    start = start < n ? start : n - 1;
    // Wraps around the end, so every ranking is looked at once whatever the start.
    for (std::int32_t step = 0, k = start; step < n; ++step, k = (k + 1) % n) {
        if (ranks[static_cast<std::size_t>(k)] >= 0.0f) {
            return k;
        }
    }
    return 0;
}

} // namespace

std::int32_t GeneticParentsAndChildSelection(std::int32_t numranks, const float* ranks, std::int32_t* parent1,
                                             std::int32_t* parent2, std::int32_t* child) {
    if (parent1 == nullptr || parent2 == nullptr || child == nullptr) {
        return 0;
    }
    *parent1 = *parent2 = *child = 0;
    if (numranks > MAX_GENETIC_RANKS) {
        BotLib_Print(BLPRINT_WARNING, "GeneticParentsAndChildSelection: too many bots\n");
        return 0;
    }
    float copy[MAX_GENETIC_RANKS];
    std::int32_t valid = 0;
    for (std::int32_t i = 0; i < numranks && ranks != nullptr; ++i) {
        copy[i] = ranks[i];
        valid += copy[i] >= 0.0f ? 1 : 0;
    }
    // Three are needed because each parent leaves the pool and one must remain as the child. A
    // null ranks or a numranks of 0 or less also ends here, before the span is built.
    if (valid < 3) {
        BotLib_Print(BLPRINT_WARNING, "GeneticParentsAndChildSelection: too few valid bots\n");
        return 0;
    }
    const std::span<float> pool(copy, static_cast<std::size_t>(numranks));
    *parent1 = GeneticSelection(pool);
    pool[static_cast<std::size_t>(*parent1)] = -1.0f;
    *parent2 = GeneticSelection(pool);
    pool[static_cast<std::size_t>(*parent2)] = -1.0f;
    // the child comes from the bottom of the ranking: turn it upside down
    float best = 0.0f;
    for (const float rank : pool) {
        best = rank >= 0.0f && rank > best ? rank : best;
    }
    for (float& rank : pool) {
        // Remaining rankings 5, 2 and -1 become 0, 3 and -1: the order turns round, and entries
        // taking no part stay negative.
        rank = rank >= 0.0f ? best - rank : rank;
    }
    *child = GeneticSelection(pool);
    return 1;
}

void BotGenetic_FillApi(botlib_api_t& api) {
    api.GeneticParentsAndChildSelection = GeneticParentsAndChildSelection;
}
