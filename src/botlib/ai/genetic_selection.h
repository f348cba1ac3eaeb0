// Genetic selection: from a ranking of bots, two parents and a child for the caller to breed.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"

// Rankings the selection takes at most.
inline constexpr std::int32_t MAX_GENETIC_RANKS = 256;

// Slot 122: picks parents among the best-ranked and a child among the worst; a negative ranking takes no part.
// 1 on success; 0 (with the three outputs 0) for more than MAX_GENETIC_RANKS rankings or fewer than 3 that
// take part. The rankings are not changed.
std::int32_t GeneticParentsAndChildSelection(std::int32_t numranks, const float* ranks, std::int32_t* parent1,
                                             std::int32_t* parent2, std::int32_t* child);

// Fills slot 122.
void BotGenetic_FillApi(botlib_api_t& api);
