// The route forecast: the route to a goal walked link by link until something the caller asked about.
#include "botlib/aas/aas_route_forecast.h"

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_route_local.h"

namespace {

// The time to take a link from a point in its area: crossing the area to the link's start, then the link.
std::int32_t linkTime(std::int32_t areanum, const float3_t& from, const aas_reachability_t& reach) {
    // The crossing part is at least 1 even when from is already the link's start, and the sum
    // stops at the largest 16-bit time.
    return AAS_AddTravelTimes(AAS_InAreaTravelTime(areanum, from, reach.start), reach.traveltime);
}

// Contents are read from the stop area, so area must be a valid index. The time and travel flags
// stay as they are; a caller that needs them changed sets them itself.
void endAt(aas_route_forecast_t& route, std::int32_t event, std::int32_t area, const float3_t& position) {
    route.stopevent = event;
    route.endarea = area;
    route.endcontents = aasworld.areasettings[area].contents;
    route.endpos = position;
}

} // namespace

std::int32_t AAS_ForecastRoute(aas_route_forecast_t* route, std::int32_t areanum, const float3_t* origin,
                               std::int32_t goalareanum, std::int32_t travelflags, std::int32_t maxareas,
                               std::int32_t maxtime, std::int32_t stopevent, std::int32_t stopcontents,
                               std::int32_t stoptfl, std::int32_t stopareanum) {
    if (route == nullptr || origin == nullptr) {
        return 0;
    }
    route->stopevent = 0;
    route->endarea = goalareanum;
    route->endcontents = 0;
    route->endtravelflags = 0;
    route->endpos = *origin;
    route->time = 0;
    std::int32_t current = areanum;
    float3_t position = *origin;
    for (std::int32_t step = 0;; ++step) {
        // Tested before the limits, so a walk with maxareas 3 that reaches the goal on its third
        // link still returns 1. A start inside the goal area returns at once with time 0.
        if (current == goalareanum) {
            return 1;
        }
        // The area count bounds the walk even when maxareas is 0, so a route that revisits areas
        // cannot loop forever.
        if ((maxareas > 0 && step >= maxareas) || step >= aasworld.areas.count) {
            break;
        }
        std::int32_t time = 0;
        std::int32_t reachnum = 0;
        if (AAS_AreaTravelTimeToGoalArea(current, &position, goalareanum, travelflags, &time, &reachnum) == 0 ||
            reachnum == 0) {
            route->stopevent = ROUTESTOP_NOROUTE;
            return 0;
        }
        const aas_reachability_t& reach = aasworld.reachability[reachnum];
        const std::int32_t target = reach.areanum;
        // The link is tested before the area it leads to. With 120 on the clock and a link costing
        // 45, a flagged link stops the walk at its start with 120, a flagged target area at its
        // end with 165.
        if ((stopevent & ROUTESTOP_TRAVELFLAGS) != 0) {
            const std::int32_t linkFlag = AAS_TravelFlagOfType(reach.traveltype);
            if ((linkFlag & stoptfl) != 0) {
                endAt(*route, ROUTESTOP_TRAVELFLAGS, current, reach.start);
                route->endtravelflags = linkFlag;
                return 1;
            }
            const std::int32_t areaFlags = AAS_AreaTravelFlagSet(target);
            if ((areaFlags & stoptfl) != 0) {
                endAt(*route, ROUTESTOP_TRAVELFLAGS, target, reach.end);
                route->endtravelflags = areaFlags;
                route->time = AAS_AddTravelTimes(route->time, linkTime(current, position, reach));
                return 1;
            }
        }
        const std::span<const std::int32_t> crossed = AAS_ReachabilityCrossedAreas(reachnum);
        // One pass more than there are crossed areas: the last one tests the target, so a link
        // that crosses nothing still has its target tested.
        for (std::size_t i = 0; i <= crossed.size(); ++i) {
            const std::int32_t area = i < crossed.size() ? crossed[i] : target;
            if (area <= 0 || area >= aasworld.areas.count) {
                continue;
            }
            if ((stopevent & ROUTESTOP_CONTENTS) != 0 && (aasworld.areasettings[area].contents & stopcontents) != 0) {
                endAt(*route, ROUTESTOP_CONTENTS, area, reach.end);
                route->time = AAS_AddTravelTimes(route->time, linkTime(current, position, reach));
                return 1;
            }
            if ((stopevent & ROUTESTOP_AREA) != 0 && area == stopareanum) {
                endAt(*route, ROUTESTOP_AREA, area, reach.start);
                return 1;
            }
        }
        // Added before current and position move on, because the crossing is measured in the area
        // being left.
        route->time = AAS_AddTravelTimes(route->time, linkTime(current, position, reach));
        route->endarea = target;
        route->endcontents = aasworld.areasettings[target].contents;
        route->endtravelflags = AAS_TravelFlagOfType(reach.traveltype);
        route->endpos = reach.end;
        current = target;
        position = reach.end;
        if (maxtime > 0 && route->time > maxtime) {
            break;
        }
    }
    // The link that went over maxtime may also have reached the goal, which still counts as
    // success.
    return current == goalareanum ? 1 : 0;
}
