// The goal record that the game module, the goal states and the movement exchange.
#pragma once

#include <cstddef>
#include <cstdint>

#include "botlib/botlib.h"
#include "core/common/mathlib.h"

// Goal flag bits; the library reads only the item bit.
enum botGoalFlag_t : std::int32_t {
    GOALFLAG_ITEM = 0x1,
};

// One goal (56 bytes, exchanged with the game module).
struct bot_goal_spec_t {
    float3_t origin;
    std::int32_t areanum;
    float3_t mins; // box relative to origin
    float3_t maxs;
    std::int32_t entitynum; // 0 when none
    std::int32_t number;    // identifies the goal in the avoid list
    std::int32_t flags;     // botGoalFlag_t
    std::int32_t iteminfo;  // item kind; not read by the library
};
static_assert(sizeof(bot_goal_spec_t) == BOT_GOAL_BYTES);
static_assert(offsetof(bot_goal_spec_t, areanum) == 12 && offsetof(bot_goal_spec_t, mins) == 16);
static_assert(offsetof(bot_goal_spec_t, entitynum) == 40 && offsetof(bot_goal_spec_t, flags) == 48);
