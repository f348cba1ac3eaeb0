/*
 * Fills two groups of slots in the library's function table. The AAS group gets the functions
 * declared in the aas headers, while the AI group gets placeholders that do no work and answer
 * with zero, an error code or -1. The two groups share no slot, so they may be filled in either
 * order. Neither function clears the table first, and whatever is assigned to a slot later
 * replaces what was put there.
 */
#include "botlib/pending_slots.h"

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_main.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_route_forecast.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

namespace {

// One template stands in for slots of many signatures: the compiler deduces Result and Args from
// the slot each time it is assigned. The answer is the value-initialised Result, so 0 for a
// number, null for a pointer, false for a bool, and nothing for void. The arguments are ignored,
// so a buffer or structure the caller passes for output keeps what it held; callers must go by the
// returned value.
template <class Result, class... Args>
Result answerNothing(Args...) {
    return Result();
}

// Holds its slot's place in the table, so a call through it simply returns instead of jumping
// through null.
void NullOperation() {}

// A load has to report failure with its own error code, which the zero of answerNothing would not
// carry. No file is opened and neither argument is looked at.
std::int32_t noItemConfiguration(std::int32_t, const char*) {
    return BLERR_CANNOTLOADITEMWEIGHTS;
}
// The weapon counterpart of noItemConfiguration, with the code for weapon weights.
std::int32_t noWeaponState(std::int32_t, const char*) {
    return BLERR_CANNOTLOADWEAPONWEIGHTS;
}
// Takes one more text than the two weight loaders, hence a function of its own.
std::int32_t noChatState(std::int32_t, const char*, const char*) {
    return BLERR_CANNOTLOADICHAT;
}
// Answers -1 where answerNothing would give 0.
std::int32_t noText(const char*, const char*, std::int32_t) {
    return -1;
}

} // namespace

// Each assignment needs the function's signature to match its slot exactly, so a changed parameter
// in one of the aas headers shows up here as a compile error.
void PendingSlots_FillAasGroup(botlib_api_t& api) {
    api.AAS_EntityInfo = AAS_EntityInfo;
    api.AAS_WorldReady = AAS_WorldReady;
    api.AAS_PresenceTypeBoundingBox = AAS_PresenceTypeBoundingBox;
    api.AAS_CurrentTime = AAS_CurrentTime;
    api.AAS_PointAreaNum = AAS_PointAreaNum;
    api.AAS_ReachAreaIndexAtPoint = AAS_ReachAreaIndexAtPoint;
    api.AAS_TraceAreas = AAS_TraceAreas;
    api.AAS_AreasTouchingBox = AAS_AreasTouchingBox;
    api.AAS_AreaInfo = AAS_AreaInfo;
    api.AAS_ContentsAtPoint = AAS_ContentsAtPoint;
    api.AAS_BspEntityAfter = AAS_BspEntityAfter;
    api.AAS_BspEntityKeyString = AAS_BspEntityKeyString;
    api.AAS_BspEntityKeyVector = AAS_BspEntityKeyVector;
    api.AAS_BspEntityKeyFloat = AAS_BspEntityKeyFloat;
    api.AAS_BspEntityKeyInt = AAS_BspEntityKeyInt;
    api.AAS_AreaReachability = AAS_AreaReachability;
    api.AAS_GoalAreaTravelTime = AAS_GoalAreaTravelTime;
    api.AAS_EnableRoutingArea = AAS_EnableRoutingArea;
    api.AAS_ForecastRoute = AAS_ForecastRoute;
    api.AAS_MidRangeDetourGoals = AAS_MidRangeDetourGoals;
    api.AAS_OriginInLiquid = AAS_OriginInLiquid;
    api.AAS_PredictMovementNoHitBox = AAS_PredictMovementNoHitBox;
}

// Every slot of the group is given an address, so a caller needs no null check before using one.
// Slots whose plain zero would be the wrong answer get their own function instead of
// answerNothing.
void PendingSlots_FillAiGroup(botlib_api_t& api) {
    api.BotChar_Load = answerNothing;
    api.BotChar_Release = answerNothing;
    api.BotChar_Float = answerNothing;
    api.BotChar_FloatInRange = answerNothing;
    api.BotChar_Int = answerNothing;
    api.BotChar_IntInRange = answerNothing;
    api.BotChar_String = answerNothing;
    api.BotChat_NewState = answerNothing;
    api.BotChat_DropState = answerNothing;
    api.BotChat_QueueConsoleLine = answerNothing;
    api.BotChat_RemoveConsoleLine = answerNothing;
    api.BotChat_PeekConsoleLine = answerNothing;
    api.BotChat_ConsoleLineCount = answerNothing;
    api.BotChat_ComposeIChat = answerNothing;
    api.BotChat_IChatLineCount = answerNothing;
    api.BotChat_ComposeRChat = answerNothing;
    api.BotChat_MessageLength = answerNothing;
    api.BotChat_Send = answerNothing;
    api.BotChat_TakeMessage = answerNothing;
    api.BotChat_FindText = noText;
    api.BotChat_MatchTemplates = answerNothing;
    api.BotMatchVariable = answerNothing;
    api.BotChat_NormalizeSpaces = answerNothing;
    api.BotChat_SubstituteSynonyms = answerNothing;
    // The three loaders, this one and the two for weights, return error codes rather than zero.
    api.BotChat_LoadFile = noChatState;
    api.BotChat_AssignGender = answerNothing;
    api.BotChat_AssignName = answerNothing;
    api.BotGoal_ClearState = answerNothing;
    api.BotGoal_ClearAvoidList = answerNothing;
    api.BotGoal_UnAvoid = answerNothing;
    api.BotGoal_Push = answerNothing;
    api.BotGoal_Pop = answerNothing;
    api.BotGoal_ClearStack = answerNothing;
    api.BotGoal_LogAvoidList = answerNothing;
    api.BotGoal_LogStack = answerNothing;
    api.BotGoal_ItemName = answerNothing;
    api.BotGoal_Top = answerNothing;
    api.BotGoal_BelowTop = answerNothing;
    api.BotGoal_PickLongTermItem = answerNothing;
    api.BotGoal_PickNearbyItem = answerNothing;
    api.BotGoal_Touches = answerNothing;
    api.BotGoal_VisibleButMissing = answerNothing;
    // Answers -1 and leaves the goal structure as the caller passed it.
    api.BotGoal_LevelItemByName = [](std::int32_t, const char*, bot_goal_t*) -> std::int32_t { return -1; };
    api.BotGoal_CampSpotAt = answerNothing;
    api.BotGoal_MapLocationByName = answerNothing;
    api.BotGoal_AvoidTimeLeft = answerNothing;
    api.BotGoal_AvoidFor = answerNothing;
    api.BotGoal_BuildLevelItems = answerNothing;
    api.BotGoal_TrackEntityItems = answerNothing;
    api.BotGoal_ReadItemWeights = noItemConfiguration;
    api.BotGoal_ReleaseItemWeights = answerNothing;
    api.BotGoal_CrossItemWeights = answerNothing;
    api.NullOperation100 = NullOperation;
    api.BotGoal_MutateItemWeights = answerNothing;
    // The calls that create a state answer zero like the rest, so no state exists behind the slots
    // that take one.
    api.BotGoal_NewState = answerNothing;
    api.BotGoal_DropState = answerNothing;
    api.BotMove_ClearState = answerNothing;
    api.BotMove_TowardsGoal = answerNothing;
    api.BotMove_AlongDirection = answerNothing;
    api.BotMove_ClearAvoidReach = answerNothing;
    api.BotMove_ClearLastAvoidReach = answerNothing;
    api.BotMove_StandingReachArea = answerNothing;
    api.BotMove_LookTarget = answerNothing;
    api.BotMove_ForecastVisiblePos = answerNothing;
    api.BotMove_NewState = answerNothing;
    api.BotMove_DropState = answerNothing;
    api.BotMove_SetupState = answerNothing;
    api.BotMove_PushAvoidSpot = answerNothing;
    api.BotWeap_PickFightWeapon = answerNothing;
    api.BotWeap_Describe = answerNothing;
    api.BotWeap_ReadWeights = noWeaponState;
    api.BotWeap_NewState = answerNothing;
    api.BotWeap_DropState = answerNothing;
    api.BotWeap_ClearState = answerNothing;
    api.GeneticParentsAndChildSelection = answerNothing;
}
