// The goal record the game module exchanges with the goal and movement slots.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/common/mathlib.h"

// A place a bot wants to reach (56 bytes).
struct bot_goal_spec_t {
    float3_t origin;        // goal position, map units
    std::int32_t areanum;   // navigation area of the goal; checked against the world before any use
    float3_t mins;          // goal box, relative to origin
    float3_t maxs;          // goal box, relative to origin
    std::int32_t entitynum; // entity of the goal, 0 when none
    std::int32_t number;    // identifies the goal in avoid lists
    std::int32_t flags;     // GOALFLAG_ITEM; the library reads no other bit
    std::int32_t iteminfo;  // index of the item kind; not read by the library
};
static_assert(sizeof(bot_goal_spec_t) == 56);
static_assert(offsetof(bot_goal_spec_t, areanum) == 12 && offsetof(bot_goal_spec_t, entitynum) == 40);
static_assert(offsetof(bot_goal_spec_t, iteminfo) == 52);

inline constexpr std::int32_t GOALFLAG_ITEM = 0x1;
