/*
 * Keeps one goal state per handle in a table shared by the functions below, and implements the
 * goal slots on top of it. A caller first obtains a handle from BotGoal_NewState; the operations
 * on a state then resolve it through goalState, which prints and yields null for a bad handle, so
 * such a call ends without effect. Each state combines a goal stack, a timed avoid list measured
 * against AAS_CurrentTime, and optional item weights that it must release before it is freed. The
 * touch and visibility tests need no state and work from the goal record they are given.
 */
#include "botlib/ai/bot_goals.h"

#include <cstdio>
#include <cstring>

#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_main.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/ai/bot_move.h"
#include "botlib/ai/fuzzy_weights.h"
#include "botlib/botlib_local.h"

namespace {

// Contents that block the sight line of VisibleButMissing.
constexpr std::int32_t kSolidContents = 1;
// Seconds without an update after which a visible item's entity counts as gone.
constexpr float kMissingAfter = 0.5f;

// One bot's goal memory. Zeroed memory is a valid fresh state: empty stack, no weights, nothing
// avoided, no last area.
struct bot_goal_context_t {
    bot_weight_config_t* itemweightconfig;
    std::int32_t* itemweightindex; // item kind to weight number; never built, as no item configuration exists
    std::int32_t client;
    std::int32_t lastreachabilityarea;
    bot_goal_spec_t goalstack[MAX_GOALSTACK];
    // Index of the top goal and also the number of goals, since the first one goes into slot 1; 0
    // means empty.
    std::int32_t goalstacktop;
    // Runs parallel to avoidgoaltimes: entry i pairs a goal number with the library time until
    // which it is avoided. An entry stays in place after it expires and is free for another number
    // from then on.
    std::int32_t avoidgoals[MAX_AVOIDGOALS];
    float avoidgoaltimes[MAX_AVOIDGOALS];
};

// Indexed directly by handle, hence the extra element; slot 0 stays null because 0 stands for no
// state.
struct goalStates_t {
    bot_goal_context_t* states[MAX_GOALSTATES + 1];
};

goalStates_t goalStates;

// The state of a handle, or null with the message; dropping names an empty handle in its own words.
bot_goal_context_t* goalState(std::int32_t handle, bool dropping = false) {
    // The range test must come before the table is indexed, as handles arrive unchecked from the
    // caller.
    if (handle <= 0 || handle > MAX_GOALSTATES) {
        BotLib_Print(BLPRINT_FATAL, "goal state handle %d out of range\n", handle);
        return nullptr;
    }
    if (goalStates.states[handle] == nullptr) {
        if (dropping) {
            BotLib_Print(BLPRINT_FATAL, "invalid goal state handle %d\n", handle);
        } else {
            BotLib_Print(BLPRINT_FATAL, "invalid goal state %d\n", handle);
        }
        return nullptr;
    }
    return goalStates.states[handle];
}

void releaseItemWeights(bot_goal_context_t& state) {
    BotWeight_ReleaseConfig(state.itemweightconfig);
    if (state.itemweightindex != nullptr) {
        BotMem_Free(state.itemweightindex);
    }
    // Both pointers are cleared so that a later release, or a load that fails, can't leave the
    // state pointing at freed memory.
    state.itemweightconfig = nullptr;
    state.itemweightindex = nullptr;
}

// The entry that holds the number and is still avoided, or -1.
std::int32_t avoidedEntry(const bot_goal_context_t& state, std::int32_t number) {
    const float now = AAS_CurrentTime();
    for (std::int32_t i = 0; i < MAX_AVOIDGOALS; ++i) {
        // An entry whose time equals now still counts as avoided. BotGoal_AvoidFor reclaims
        // entries only when their time is below now, so the two tests never both hold for one
        // entry.
        if (state.avoidgoals[i] == number && state.avoidgoaltimes[i] >= now) {
            return i;
        }
    }
    return -1;
}

// Both item choosers: the bot's area is where it stands, or, off the reachable areas (in the air, say), the
// last area it stood in that had reachabilities. No level item exists, so nothing is chosen from there.
std::int32_t chooseItem(std::int32_t goalstate, const float3_t* origin) {
    bot_goal_context_t* state = goalState(goalstate);
    // Without loaded weights the function leaves before the area lookup, so lastreachabilityarea
    // is refreshed only for states that have weights.
    if (state == nullptr || state->itemweightconfig == nullptr || origin == nullptr) {
        return 0;
    }
    std::int32_t areanum = BotMove_StandingReachArea(origin, state->client);
    if (areanum == 0 || AAS_AreaReachability(areanum) == 0) {
        areanum = state->lastreachabilityarea;
    }
    state->lastreachabilityarea = areanum;
    return 0;
}

} // namespace

// Resets the stack and the avoid list but keeps the client, the item weights and the last
// reachability area, so a bot can start over without loading its weights again.
void BotGoal_ClearState(std::int32_t goalstate) {
    if (bot_goal_context_t* state = goalState(goalstate)) {
        std::memset(state->goalstack, 0, sizeof(state->goalstack));
        state->goalstacktop = 0;
        std::memset(state->avoidgoals, 0, sizeof(state->avoidgoals));
        std::memset(state->avoidgoaltimes, 0, sizeof(state->avoidgoaltimes));
    }
}

void BotGoal_ClearAvoidList(std::int32_t goalstate) {
    if (bot_goal_context_t* state = goalState(goalstate)) {
        std::memset(state->avoidgoals, 0, sizeof(state->avoidgoals));
        std::memset(state->avoidgoaltimes, 0, sizeof(state->avoidgoaltimes));
    }
}

void BotGoal_UnAvoid(std::int32_t goalstate, std::int32_t number) {
    if (bot_goal_context_t* state = goalState(goalstate)) {
        if (const std::int32_t entry = avoidedEntry(*state, number); entry >= 0) {
            // Time 0 expires the entry while its number stays, so a later BotGoal_AvoidFor with
            // the same number finds and reuses this entry.
            state->avoidgoaltimes[entry] = 0.0f;
        }
    }
}

void BotGoal_Push(std::int32_t goalstate, const bot_goal_spec_t* goal) {
    bot_goal_context_t* state = goalState(goalstate);
    if (state == nullptr || goal == nullptr) {
        return;
    }
    // The top may reach MAX_GOALSTACK - 1, which is 7, so seven goals fit. An eighth push is
    // refused with an error and a dump of the stack, and the goals already there stay unchanged.
    if (state->goalstacktop >= MAX_GOALSTACK - 1) {
        BotLib_Print(BLPRINT_ERROR, "goal heap overflow\n");
        BotGoal_LogStack(goalstate);
        return;
    }
    // The index is raised before the store, so the first goal lands in slot 1 and slot 0 is never
    // written. The record is copied, so the caller's goal needn't outlive the call.
    state->goalstack[++state->goalstacktop] = *goal;
}

void BotGoal_Pop(std::int32_t goalstate) {
    if (bot_goal_context_t* state = goalState(goalstate); state != nullptr && state->goalstacktop > 0) {
        --state->goalstacktop;
    }
}

void BotGoal_ClearStack(std::int32_t goalstate) {
    if (bot_goal_context_t* state = goalState(goalstate)) {
        // Only the index is reset; the old records remain in the array but can't be reached, and
        // later pushes overwrite them.
        state->goalstacktop = 0;
    }
}

void BotGoal_LogAvoidList(std::int32_t goalstate) {
    const bot_goal_context_t* state = goalState(goalstate);
    if (state == nullptr) {
        return;
    }
    const float now = AAS_CurrentTime();
    for (std::int32_t i = 0; i < MAX_AVOIDGOALS; ++i) {
        if (state->avoidgoaltimes[i] >= now) {
            // no level items exist, so every item name is empty
            BotLog_Write("avoid goal %s, number %d for %f seconds\n", "", state->avoidgoals[i],
                         static_cast<double>(state->avoidgoaltimes[i] - now));
        }
    }
}

void BotGoal_LogStack(std::int32_t goalstate) {
    const bot_goal_context_t* state = goalState(goalstate);
    if (state == nullptr) {
        return;
    }
    // Runs from the bottom of the stack to the top, starting at 1 because slot 0 holds no goal.
    for (std::int32_t i = 1; i <= state->goalstacktop; ++i) {
        BotLog_Write("%d: %s\n", i, "");
    }
}

// Leaves the caller's buffer untouched; not even an empty string is written.
void BotGoal_ItemName(std::int32_t, char*, std::int32_t) {}

// Copies the top goal out without popping it. On 0 the caller's record is left as it was.
std::int32_t BotGoal_Top(std::int32_t goalstate, bot_goal_spec_t* goal) {
    const bot_goal_context_t* state = goalState(goalstate);
    if (state == nullptr || goal == nullptr || state->goalstacktop <= 0) {
        return 0;
    }
    *goal = state->goalstack[state->goalstacktop];
    return 1;
}

std::int32_t BotGoal_BelowTop(std::int32_t goalstate, bot_goal_spec_t* goal) {
    const bot_goal_context_t* state = goalState(goalstate);
    // Needs at least two goals: with a single one the slot below the top would be the unused slot
    // 0.
    if (state == nullptr || goal == nullptr || state->goalstacktop <= 1) {
        return 0;
    }
    *goal = state->goalstack[state->goalstacktop - 1];
    return 1;
}

// Always gives 0 and pushes nothing; the one lasting effect is that chooseItem updates the state's
// last reachability area.
std::int32_t BotGoal_PickLongTermItem(std::int32_t goalstate, const float3_t* origin, const std::int32_t*,
                                      std::int32_t) {
    return chooseItem(goalstate, origin);
}

std::int32_t BotGoal_PickNearbyItem(std::int32_t goalstate, const float3_t* origin, const std::int32_t*, std::int32_t,
                                    const bot_goal_spec_t*, float) {
    return chooseItem(goalstate, origin);
}

// Grows the goal's box by the body's box, which reduces the overlap test to a point inside a box.
// On one axis, a goal at 100 with a box of -8 to 8 and a body of -15 to 15 accept origins from 77
// to 123, both ends included.
std::int32_t BotGoal_Touches(const float3_t* origin, const bot_goal_spec_t* goal) {
    if (origin == nullptr || goal == nullptr) {
        return 0;
    }
    float3_t boxmins;
    float3_t boxmaxs;
    AAS_PresenceTypeBoundingBox(PRESENCEKIND_NORMAL, &boxmins, &boxmaxs);
    for (int axis = 0; axis < 3; ++axis) {
        const float low = goal->origin[axis] + goal->mins[axis] - boxmaxs[axis];
        const float high = goal->origin[axis] + goal->maxs[axis] - boxmins[axis];
        // written so that a coordinate that is not a number touches nothing
        if (!((*origin)[axis] >= low && (*origin)[axis] <= high)) { // NOLINT(readability-simplify-boolean-expr)
            return 0;
        }
    }
    return 1;
}

std::int32_t BotGoal_VisibleButMissing(std::int32_t viewer, const float3_t* eye, const float3_t*,
                                       const bot_goal_spec_t* goal) {
    if (eye == nullptr || goal == nullptr || (goal->flags & GOALFLAG_ITEM) == 0 ||
        botlibGlobals.services.SV_BotTrace == nullptr) {
        return 0;
    }
    // The box centre rather than the origin: with mins z 0 and maxs z 32 the sight line ends 16
    // units above the origin.
    const float3_t middle = goal->origin + (goal->mins + goal->maxs) * 0.5f;
    const float3_t none{};
    bot_world_trace_t trace{};
    botlibGlobals.services.SV_BotTrace(&trace, eye, &none, &none, &middle, viewer, kSolidContents);
    // A fraction below 1 means the line was stopped before the centre, so nothing can be said
    // about the item. A goal without an entity has no update time to compare.
    if (trace.fraction < 1.0f || goal->entitynum <= 0) {
        return 0;
    }
    aas_entity_record_t entity{};
    AAS_EntityInfo(goal->entitynum, &entity);
    // At time 10.0 an entity last updated at 9.4 counts as missing, while one updated at 9.6
    // doesn't.
    return entity.ltime < AAS_CurrentTime() - kMissingAfter ? 1 : 0;
}

std::int32_t BotGoal_LevelItemByName(std::int32_t, const char*, bot_goal_spec_t*) {
    return -1;
}

// A goal avoided at time 20 for 5 seconds gives 3 at time 22. Once the time has passed,
// avoidedEntry no longer finds it and the result is 0, so it is never negative.
float BotGoal_AvoidTimeLeft(std::int32_t goalstate, std::int32_t number) {
    const bot_goal_context_t* state = goalState(goalstate);
    if (state == nullptr) {
        return 0.0f;
    }
    const std::int32_t entry = avoidedEntry(*state, number);
    return entry >= 0 ? state->avoidgoaltimes[entry] - AAS_CurrentTime() : 0.0f;
}

void BotGoal_AvoidFor(std::int32_t goalstate, std::int32_t number, float avoidtime) {
    bot_goal_context_t* state = goalState(goalstate);
    // The negated comparison also rejects a time that is not a number. Stored, it would make the
    // entry compare neither as avoided nor as expired, and no other number could take that entry
    // over.
    if (state == nullptr || !(avoidtime >= 0.0f)) {
        return;
    }
    const float now = AAS_CurrentTime();
    // The whole list is searched for the number before a free entry is taken, so a number doesn't
    // end up in two entries. A match replaces the old time instead of adding to it: 30 seconds
    // left followed by a call with 5 leaves 5.
    for (std::int32_t i = 0; i < MAX_AVOIDGOALS; ++i) {
        if (state->avoidgoals[i] == number) {
            state->avoidgoaltimes[i] = now + avoidtime;
            return;
        }
    }
    // Takes the first expired entry. When all 256 are still running, the request is dropped
    // without a message.
    for (std::int32_t i = 0; i < MAX_AVOIDGOALS; ++i) {
        if (state->avoidgoaltimes[i] < now) {
            state->avoidgoals[i] = number;
            state->avoidgoaltimes[i] = now + avoidtime;
            return;
        }
    }
}

void BotGoal_TrackEntityItems() {}

std::int32_t BotGoal_ReadItemWeights(std::int32_t goalstate, const char* filename) {
    bot_goal_context_t* state = goalState(goalstate);
    if (state == nullptr || filename == nullptr) {
        return BOTERR_ITEMWEIGHTS;
    }
    // the weights read before are given back, or a second read would leak a private configuration
    releaseItemWeights(*state);
    state->itemweightconfig = BotWeight_LoadFile(filename);
    // The return value is the same whether or not the load worked, so this message is the only
    // sign of a failure here.
    if (state->itemweightconfig == nullptr) {
        BotLib_Print(BLPRINT_FATAL, "couldn't load weights\n");
    }
    return BOTERR_ITEMWEIGHTS;
}

void BotGoal_ReleaseItemWeights(std::int32_t goalstate) {
    if (bot_goal_context_t* state = goalState(goalstate)) {
        releaseItemWeights(*state);
    }
}

void BotGoal_CrossItemWeights(std::int32_t parent1, std::int32_t parent2, std::int32_t child) {
    // All three handles are resolved before any is tested, so each bad one prints its own message.
    // The child must already have weights loaded, because its configuration is handed to the
    // breeding as it stands.
    const bot_goal_context_t* first = goalState(parent1);
    const bot_goal_context_t* second = goalState(parent2);
    const bot_goal_context_t* third = goalState(child);
    if (first == nullptr || second == nullptr || third == nullptr || first->itemweightconfig == nullptr ||
        second->itemweightconfig == nullptr || third->itemweightconfig == nullptr) {
        return;
    }
    BotWeight_BreedConfigs(first->itemweightconfig, second->itemweightconfig, third->itemweightconfig);
}

void BotGoal_MutateItemWeights(std::int32_t goalstate, float) {
    if (bot_goal_context_t* state = goalState(goalstate)) {
        BotWeight_MutateConfig(state->itemweightconfig);
    }
}

// Hands out the lowest free handle, so a dropped one is soon reused. Gives 0 when all 64 are taken
// or the allocation fails.
std::int32_t BotGoal_NewState(std::int32_t client) {
    for (std::int32_t handle = 1; handle <= MAX_GOALSTATES; ++handle) {
        if (goalStates.states[handle] == nullptr) {
            auto* state = static_cast<bot_goal_context_t*>(BotMem_ZoneAllocCleared(sizeof(bot_goal_context_t)));
            if (state == nullptr) {
                return 0;
            }
            state->client = client;
            goalStates.states[handle] = state;
            return handle;
        }
    }
    return 0;
}

void BotGoal_DropState(std::int32_t goalstate) {
    bot_goal_context_t* state = goalState(goalstate, true);
    if (state == nullptr) {
        return;
    }
    // The weights go first, because the pointers to them live in the state being freed. Clearing
    // the table slot afterwards makes the handle available again and lets goalState reject later
    // uses of it.
    releaseItemWeights(*state);
    BotMem_Free(state);
    goalStates.states[goalstate] = nullptr;
}

void BotGoal_Shutdown() {
    BotGoal_FreeMapGoals();
    for (std::int32_t handle = 1; handle <= MAX_GOALSTATES; ++handle) {
        // Empty slots are skipped here because BotGoal_DropState would print a fatal message for
        // each.
        if (goalStates.states[handle] != nullptr) {
            BotGoal_DropState(handle);
        }
    }
}

// Sets only the goal entries of the table and leaves the others as they are.
void BotGoal_FillApi(botlib_api_t& api) {
    api.BotGoal_ClearState = BotGoal_ClearState;
    api.BotGoal_ClearAvoidList = BotGoal_ClearAvoidList;
    api.BotGoal_UnAvoid = BotGoal_UnAvoid;
    api.BotGoal_Push = BotGoal_Push;
    api.BotGoal_Pop = BotGoal_Pop;
    api.BotGoal_ClearStack = BotGoal_ClearStack;
    api.BotGoal_LogAvoidList = BotGoal_LogAvoidList;
    api.BotGoal_LogStack = BotGoal_LogStack;
    api.BotGoal_ItemName = BotGoal_ItemName;
    api.BotGoal_Top = BotGoal_Top;
    api.BotGoal_BelowTop = BotGoal_BelowTop;
    api.BotGoal_PickLongTermItem = BotGoal_PickLongTermItem;
    api.BotGoal_PickNearbyItem = BotGoal_PickNearbyItem;
    api.BotGoal_Touches = BotGoal_Touches;
    api.BotGoal_VisibleButMissing = BotGoal_VisibleButMissing;
    api.BotGoal_LevelItemByName = BotGoal_LevelItemByName;
    api.BotGoal_CampSpotAt = BotGoal_CampSpotAt;
    api.BotGoal_MapLocationByName = BotGoal_MapLocationByName;
    api.BotGoal_AvoidTimeLeft = BotGoal_AvoidTimeLeft;
    api.BotGoal_AvoidFor = BotGoal_AvoidFor;
    api.BotGoal_BuildLevelItems = BotGoal_BuildLevelItems;
    api.BotGoal_TrackEntityItems = BotGoal_TrackEntityItems;
    api.BotGoal_ReadItemWeights = BotGoal_ReadItemWeights;
    api.BotGoal_ReleaseItemWeights = BotGoal_ReleaseItemWeights;
    api.BotGoal_CrossItemWeights = BotGoal_CrossItemWeights;
    api.BotGoal_MutateItemWeights = BotGoal_MutateItemWeights;
    api.BotGoal_NewState = BotGoal_NewState;
    api.BotGoal_DropState = BotGoal_DropState;
}
