#include "botlib/pending_slots.h"

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_main.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

namespace {

template <class Result, class... Args>
Result answerNothing(Args...) {
    return Result();
}

void NullOperation() {}

std::int32_t noItemConfiguration(std::int32_t, const char*) {
    return BLERR_CANNOTLOADITEMWEIGHTS;
}
std::int32_t noWeaponState(std::int32_t, const char*) {
    return BLERR_CANNOTLOADWEAPONWEIGHTS;
}
std::int32_t noChatState(std::int32_t, const char*, const char*) {
    return BLERR_CANNOTLOADICHAT;
}
std::int32_t noText(const char*, const char*, std::int32_t) {
    return -1;
}

} // namespace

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
    api.AAS_EnableRoutingArea = answerNothing;
    api.AAS_ForecastRoute = answerNothing;
    api.AAS_MidRangeDetourGoals = answerNothing;
    api.AAS_OriginInLiquid = AAS_OriginInLiquid;
    api.AAS_PredictMovementNoHitBox = answerNothing;
}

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
    api.BotGoal_NewState = answerNothing;
    api.BotGoal_DropState = answerNothing;
    api.BotWeap_PickFightWeapon = answerNothing;
    api.BotWeap_Describe = answerNothing;
    api.BotWeap_ReadWeights = noWeaponState;
    api.BotWeap_NewState = answerNothing;
    api.BotWeap_DropState = answerNothing;
    api.BotWeap_ClearState = answerNothing;
    api.GeneticParentsAndChildSelection = answerNothing;
}

// Until the routing, reachability and prediction parts land, the operations the movement calls answer here:
// table reads from the loaded world, "unreachable" from routing and "no prediction" from the physics, as a
// world without routing tables would. Each moves to its own part, and is deleted here, when that lands.

std::int32_t AAS_AreaReachability(std::int32_t areanum) {
    if (areanum < 0 || areanum >= aasworld.areasettings.count) {
        BotLib_Print(BLPRINT_FATAL, "AAS_AreaReachability: areanum %d out of range\n", areanum);
        return 0;
    }
    return aasworld.areasettings[areanum].numreachableareas;
}

std::int32_t AAS_NextAreaReachability(std::int32_t areanum, std::int32_t reachnum) {
    if (areanum <= 0 || areanum >= aasworld.areasettings.count) {
        return 0;
    }
    const aas_area_settings_t& settings = aasworld.areasettings[areanum];
    if (settings.numreachableareas <= 0) {
        return 0;
    }
    const std::int32_t first = settings.firstreachablearea;
    const std::int32_t next = reachnum == 0 ? first : reachnum + 1;
    if (next < first || next >= first + settings.numreachableareas || next >= aasworld.reachability.count) {
        return 0;
    }
    return next;
}

std::int32_t AAS_NextMoverReachability(std::int32_t reachnum, std::int32_t modelnum) {
    for (std::int32_t i = reachnum <= 0 ? 1 : reachnum + 1; i < aasworld.reachability.count; ++i) {
        const aas_reachability_t& reach = aasworld.reachability[i];
        const std::int32_t kind = reach.traveltype & TRAVELKIND_MASK;
        if ((kind == TRAVELKIND_ELEVATOR && reach.facenum == modelnum) ||
            (kind == TRAVELKIND_FUNCBOB && (reach.facenum & 0xFFFF) == modelnum)) {
            return i;
        }
    }
    return 0;
}

void AAS_CopyReachability(std::int32_t reachnum, aas_reachability_t* reach) {
    if (reach == nullptr) {
        return;
    }
    *reach =
        reachnum > 0 && reachnum < aasworld.reachability.count ? aasworld.reachability[reachnum] : aas_reachability_t{};
}

std::int32_t AAS_TravelFlagOfType(std::int32_t traveltype) {
    constexpr std::int32_t kFlags[20] = {0x1,    0x1,    0x2,     0x4,     0x8,     0x10,     0x20,
                                         0x80,   0x100,  0x200,   0x400,   0x800,   0x1000,   0x2000,
                                         0x4000, 0x8000, 0x10000, 0x20000, 0x40000, 0x1000000};
    const std::int32_t kind = traveltype & TRAVELKIND_MASK;
    return kind < 20 ? kFlags[kind] : 0x1;
}

std::int32_t AAS_AreaTravelFlagSet(std::int32_t areanum) {
    if (areanum <= 0 || areanum >= aasworld.areasettings.count) {
        return 0;
    }
    const aas_area_settings_t& settings = aasworld.areasettings[areanum];
    const std::int32_t contents = settings.contents;
    std::int32_t flags = (contents & AREABIT_WATER) != 0   ? 0x100000
                         : (contents & AREABIT_SLIME) != 0 ? 0x200000
                         : (contents & AREABIT_LAVA) != 0  ? 0x400000
                                                           : 0x80000;
    flags |= (contents & AREABIT_AVOID) != 0 ? 0x800000 : 0;
    flags |= (contents & AREABIT_RESTRICT1) != 0 ? 0x8000000 : 0;
    flags |= (contents & AREABIT_RESTRICT2) != 0 ? 0x10000000 : 0;
    flags |= (settings.areaflags & AREAFLAG_RESTRICT3) != 0 ? 0x4000000 : 0;
    return flags;
}

std::int32_t AAS_GoalAreaTravelTime(std::int32_t, const float3_t*, std::int32_t, std::int32_t) {
    return 0;
}

std::int32_t AAS_PredictMovementNoHitBox(aas_motion_forecast_t* move, std::int32_t, const float3_t*, std::int32_t,
                                         std::int32_t, const float3_t*, const float3_t*, std::int32_t, std::int32_t,
                                         float, std::int32_t, std::int32_t, std::int32_t) {
    if (move != nullptr) {
        *move = aas_motion_forecast_t{};
    }
    return 0;
}

std::int32_t AAS_StandsOnGround(const float3_t&, std::int32_t, std::int32_t) {
    return 0;
}

std::int32_t AAS_TouchingLadder(const float3_t&) {
    return 0;
}

std::int32_t AAS_OriginInLiquid(const float3_t* origin) {
    if (origin == nullptr) {
        return 0;
    }
    constexpr std::int32_t kLiquidContents = 0x2 | 0x4 | 0x20000; // lava, water and the slime bit
    float3_t below = *origin;
    below[2] -= 2.0f;
    return (AAS_ContentsAtPoint(&below) & kLiquidContents) != 0 ? 1 : 0;
}

std::int32_t AAS_JumpHorizontalSpeed(float, const float3_t&, const float3_t&, float* speed) {
    if (speed != nullptr) {
        *speed = 320.0f;
    }
    return 0;
}

float3_t AAS_JumpRunUpStart(const aas_reachability_t& reach) {
    return reach.start;
}

std::int32_t AAS_ContentsAtPoint(const float3_t* point) {
    if (point == nullptr || botlibGlobals.services.SV_BotPointContents == nullptr) {
        return 0;
    }
    return botlibGlobals.services.SV_BotPointContents(point);
}

bot_world_trace_t AAS_HostTrace(const float3_t& start, const float3_t& mins, const float3_t& maxs, const float3_t& end,
                                std::int32_t passent, std::int32_t contentmask) {
    bot_world_trace_t trace{};
    trace.fraction = 1.0f;
    trace.endpos = end;
    trace.ent = 1023;
    if (botlibGlobals.services.SV_BotTrace != nullptr) {
        botlibGlobals.services.SV_BotTrace(&trace, &start, &mins, &maxs, &end, passent, contentmask);
    }
    return trace;
}

void AAS_ModelBounds(std::int32_t modelindex, const float3_t& angles, float3_t& mins, float3_t& maxs,
                     float3_t& origin) {
    mins = maxs = origin = VEC3_ZERO;
    if (botlibGlobals.services.SV_BotModelBounds != nullptr) {
        botlibGlobals.services.SV_BotModelBounds(modelindex, &angles, &mins, &maxs, &origin);
    }
}
