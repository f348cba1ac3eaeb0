// Two route services for the AI: walking a route link by link to the first point of interest, and finding
// areas off the direct route that a bot can take for another way to the goal.
#pragma once

#include <cstddef>
#include <cstdint>

#include "botlib/botlib.h"
#include "core/common/mathlib.h"

// Events that end a route forecast.
enum aas_route_stop_event : std::int32_t {
    ROUTESTOP_NOROUTE = 0x1,
    ROUTESTOP_TRAVELFLAGS = 0x2, // a link or area with one of the stop travel flags
    ROUTESTOP_CONTENTS = 0x4,    // an area with one of the stop contents
    ROUTESTOP_AREA = 0x8,        // the stop area
};

// The outcome of a route forecast (36 bytes, handed to the game module).
struct aas_route_forecast_t {
    float3_t endpos;
    std::int32_t endarea;
    std::int32_t stopevent;
    std::int32_t endcontents;    // area contents of the end area
    std::int32_t endtravelflags; // travel flags of the last link or area met
    std::int32_t numareas;       // left as the caller set it
    std::int32_t time;           // accumulated travel time
};
static_assert(sizeof(aas_route_forecast_t) == AAS_ROUTE_FORECAST_BYTES && offsetof(aas_route_forecast_t, time) == 32);

// Which areas a detour search considers.
enum aas_detour_flag : std::int32_t {
    DETOUR_ALLAREAS = 0x1,
    DETOUR_PORTALS = 0x2,       // cluster portal areas
    DETOUR_FORMERPORTALS = 0x4, // areas that were portals in some clustering run
};

// One detour goal (24 bytes, handed to the game module).
struct aas_detour_goal_t {
    float3_t origin; // the area's centre
    std::int32_t areanum;
    std::uint16_t starttime; // travel time from the start
    std::uint16_t goaltime;  // travel time to the goal
    std::uint16_t extratime; // over the direct route (16-bit)
    std::uint16_t padding;
};
static_assert(sizeof(aas_detour_goal_t) == AAS_DETOUR_GOAL_BYTES && offsetof(aas_detour_goal_t, extratime) == 20);

// Walks the route from the start area towards the goal and stops at the first asked event; maxareas and
// maxtime (0: no limit) bound the walk. 1 when the goal was reached or an event other than ROUTESTOP_NOROUTE
// ended it; 0 on no route or when a limit ended the walk first. Slot 18; a null record gives 0.
std::int32_t AAS_ForecastRoute(aas_route_forecast_t* route, std::int32_t areanum, const float3_t* origin,
                               std::int32_t goalareanum, std::int32_t travelflags, std::int32_t maxareas,
                               std::int32_t maxtime, std::int32_t stopevent, std::int32_t stopcontents,
                               std::int32_t stoptfl, std::int32_t stopareanum);
// Up to maxgoals areas (one per group of connected candidates) reachable within 1.1 times the direct time
// and within 0.8 times it of the goal; the number written. Slot 19; maxgoals <= 0 writes nothing.
std::int32_t AAS_MidRangeDetourGoals(const float3_t* origin, std::int32_t areanum, const float3_t* goalorigin,
                                     std::int32_t goalareanum, std::int32_t travelflags, aas_detour_goal_t* goals,
                                     std::int32_t maxgoals, std::int32_t detourflags);
// The per-area working tables of the detour search, built at map load and freed at shutdown.
bool AAS_AllocDetourTables();
void AAS_FreeDetourTables();
