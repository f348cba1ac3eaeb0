// Detour goals: areas roughly between a start and a goal but off the direct route, one per group of
// connected candidates, for a bot that wants another way to the goal.
#include <cstdint>

#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_route_forecast.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib_local.h"

namespace {

struct detourMark_t {
    std::int32_t marked;
    std::uint16_t starttime;
    std::uint16_t goaltime;
};

// Per area a mark, and the working list of a group (also the flood's stack).
struct detourTables_t {
    detourMark_t* marks = nullptr;
    std::int32_t* areas = nullptr;
    std::int32_t numareas = 0; // the table size, the world's area count when allocated
};

detourTables_t detour;

bool selected(std::int32_t area, std::int32_t detourflags) {
    const std::int32_t contents = aasworld.areasettings[area].contents;
    return (detourflags & DETOUR_ALLAREAS) != 0 ||
           ((detourflags & DETOUR_PORTALS) != 0 && (contents & AREABIT_CLUSTERPORTAL) != 0) ||
           ((detourflags & DETOUR_FORMERPORTALS) != 0 && (contents & AREABIT_WASPORTAL) != 0);
}

// The marked areas joined to start through faces, unmarked as they are collected; their count. An explicit
// stack keeps the order a recursive walk would visit them in, without its depth. Faceless (optimised) areas
// join nothing.
std::int32_t AAS_FloodDetourGroup(std::int32_t start) {
    std::int32_t count = 0;
    detour.marks[start].marked = 0;
    detour.areas[count++] = start;
    // the stack lies in the room the list keeps beyond the areas
    auto* stack = reinterpret_cast<aas_flood_frame_t*>(detour.areas + detour.numareas);
    AAS_FloodThroughFaces(start, stack, [&](const aas_face_t&, std::int32_t, std::int32_t other) {
        if (other <= 0 || other >= detour.numareas || detour.marks[other].marked == 0) {
            return aas_flood_step_t::Pass;
        }
        detour.marks[other].marked = 0;
        detour.areas[count++] = other;
        return aas_flood_step_t::Enter;
    });
    return count;
}

} // namespace

bool AAS_AllocDetourTables() {
    AAS_FreeDetourTables();
    const std::int32_t n = aasworld.areas.count;
    if (n <= 0 || n > (INT32_MAX - 64) / 16) {
        return n == 0;
    }
    detour.marks =
        static_cast<detourMark_t*>(BotMem_ZoneAllocCleared(n * static_cast<std::int32_t>(sizeof(detourMark_t))));
    // the group list, then room for the flood's stack of (area, face) pairs
    detour.areas =
        static_cast<std::int32_t*>(BotMem_ZoneAllocCleared(n * 3 * static_cast<std::int32_t>(sizeof(std::int32_t))));
    detour.numareas = n;
    if (detour.marks == nullptr || detour.areas == nullptr) {
        AAS_FreeDetourTables();
        return false;
    }
    return true;
}

void AAS_FreeDetourTables() {
    BotMem_Free(detour.marks);
    BotMem_Free(detour.areas);
    detour = detourTables_t{};
}

std::int32_t AAS_MidRangeDetourGoals(const float3_t* origin, std::int32_t areanum, const float3_t*,
                                     std::int32_t goalareanum, std::int32_t travelflags, aas_detour_goal_t* goals,
                                     std::int32_t maxgoals, std::int32_t detourflags) {
    if (areanum == 0 || goalareanum == 0 || goals == nullptr || maxgoals <= 0 || aasworld.initialised == 0 ||
        detour.numareas != aasworld.areas.count) {
        return 0;
    }
    const std::int32_t direct = AAS_GoalAreaTravelTime(areanum, origin, goalareanum, travelflags);
    for (std::int32_t i = 0; i < detour.numareas; ++i) {
        detour.marks[i] = detourMark_t{};
    }
    std::int32_t candidates = 0;
    for (std::int32_t i = 1; i < aasworld.areas.count; ++i) {
        if (!selected(i, detourflags) || aasworld.areasettings[i].numreachableareas <= 0) {
            continue;
        }
        const std::int32_t s = AAS_GoalAreaTravelTime(areanum, origin, i, travelflags);
        if (s == 0 || static_cast<float>(s) > 1.1f * static_cast<float>(direct)) {
            continue;
        }
        const std::int32_t g = AAS_GoalAreaTravelTime(i, nullptr, goalareanum, travelflags);
        if (g == 0 || static_cast<float>(g) > 0.8f * static_cast<float>(direct)) {
            continue;
        }
        detour.marks[i] = {1, static_cast<std::uint16_t>(s), static_cast<std::uint16_t>(g)};
        BotLog_Write("%d midrange area %d", ++candidates, i);
    }
    std::int32_t found = 0;
    for (std::int32_t i = 1; i < aasworld.areas.count && found < maxgoals; ++i) {
        if (detour.marks[i].marked == 0) {
            continue;
        }
        const std::int32_t count = AAS_FloodDetourGroup(i);
        float3_t mean = VEC3_ZERO;
        for (std::int32_t k = 0; k < count; ++k) {
            mean += aasworld.areas[detour.areas[k]].center;
        }
        mean = mean * (1.0f / static_cast<float>(count));
        float best = 999999.0f;
        std::int32_t bestArea = detour.areas[0];
        for (std::int32_t k = 0; k < count; ++k) {
            const float distance = Vec3_Length(aasworld.areas[detour.areas[k]].center - mean);
            if (distance < best) {
                best = distance;
                bestArea = detour.areas[k];
            }
        }
        // the marks were cleared by the flood; the times stay
        const detourMark_t& mark = detour.marks[bestArea];
        aas_detour_goal_t& goal = goals[found++];
        goal.origin = aasworld.areas[bestArea].center;
        goal.areanum = bestArea;
        goal.starttime = mark.starttime;
        goal.goaltime = mark.goaltime;
        goal.extratime = static_cast<std::uint16_t>(mark.starttime + mark.goaltime - direct);
        goal.padding = 0;
    }
    return found;
}
