// Routing over the navigation world: travel flags, the travel times between areas and the reachability to
// take first, computed on demand and kept in caches per cluster and goal. Times are unsigned 16-bit travel-
// time units; 0 always means "unreachable".
#pragma once

#include <cstdint>
#include <span>

#include "botlib/aas/aas_world.h"
#include "core/common/mathlib.h"

// Travel flags: one per travel kind, plus the flags that describe the areas a route may pass. A caller's set
// names what it accepts; a link or area with any flag outside the set is not routed over.
enum aas_travel_flags : std::int32_t {
    TRAVELFLAG_INVALID = 0x1, // kinds 0, 1, 20 and above
    TRAVELFLAG_WALK = 0x2,
    TRAVELFLAG_CROUCH = 0x4,
    TRAVELFLAG_BARRIERJUMP = 0x8,
    TRAVELFLAG_JUMP = 0x10,
    TRAVELFLAG_LADDER = 0x20,
    TRAVELFLAG_WALKOFFLEDGE = 0x80,
    TRAVELFLAG_SWIM = 0x100,
    TRAVELFLAG_WATERJUMP = 0x200,
    TRAVELFLAG_TELEPORT = 0x400,
    TRAVELFLAG_ELEVATOR = 0x800,
    TRAVELFLAG_ROCKETJUMP = 0x1000,
    TRAVELFLAG_ALTWEAPONJUMP = 0x2000,
    TRAVELFLAG_GRAPPLE = 0x4000,
    TRAVELFLAG_KIND15 = 0x8000, // kinds 15-17 have flags but no link is ever built for them
    TRAVELFLAG_KIND16 = 0x10000,
    TRAVELFLAG_KIND17 = 0x20000,
    TRAVELFLAG_JUMPPAD = 0x40000,
    TRAVELFLAG_AIR = 0x80000, // an area without water, slime or lava
    TRAVELFLAG_WATER = 0x100000,
    TRAVELFLAG_SLIME = 0x200000,
    TRAVELFLAG_LAVA = 0x400000,
    TRAVELFLAG_AVOID = 0x800000, // added to every query that starts or ends in an avoid area
    TRAVELFLAG_FUNCBOB = 0x1000000,
    TRAVELFLAG_RESTRICT3 = 0x4000000,
    TRAVELFLAG_RESTRICT1 = 0x8000000,
    TRAVELFLAG_RESTRICT2 = 0x10000000,
};

// Travel times are 16-bit; sums saturate at this value instead of wrapping to a short or to "unreachable".
inline constexpr std::int32_t AAS_MAX_TRAVELTIME = 0xFFFF;
// Only an area's first links are routed over; an area with more has its further ones ignored.
inline constexpr std::int32_t AAS_MAX_ROUTED_REACHABILITIES = 128;
// At most this many areas are recorded as crossed by one link (barrier jumps, ledges, grapples).
inline constexpr std::int32_t AAS_MAX_CROSSED_AREAS = 32;

// Builds the travel-flag table, the incoming links, the in-area times and the cache lists of the loaded
// world (the route cache file is read after it). False when memory ran out (no tables are left).
bool AAS_InitRoutingTables();
// Frees every table and cache; safe to call when nothing was built.
void AAS_FreeRoutingTables();
// True between a successful AAS_InitRoutingTables and the next AAS_FreeRoutingTables.
bool AAS_RoutingReady();

// The travel time from an area (and, when origin is not null, a point in it) to a goal area over links whose
// flags lie in travelflags. 1 with the time and the number of the first link to take (0 when area == goal),
// or 0 when the goal cannot be reached or an area is out of range.
std::int32_t AAS_AreaTravelTimeToGoalArea(std::int32_t areanum, const float3_t* origin, std::int32_t goalareanum,
                                          std::int32_t travelflags, std::int32_t* traveltime, std::int32_t* reachnum);
// The travel time alone, 0 when unreachable.
std::int32_t AAS_GoalAreaTravelTime(std::int32_t areanum, const float3_t* origin, std::int32_t goalareanum,
                                    std::int32_t travelflags);
// Switches routing through an area on (1) or off (0), or only asks (negative); 1 when the area was enabled
// before the call. Changing it drops every cache that could route through the area.
std::int32_t AAS_EnableRoutingArea(std::int32_t areanum, std::int32_t enable);
// The time to cross an area from one point to another: distance x 0.33 where a bot can stand, x 1 in liquid,
// x 1.3 without standing room; truncated, at least 1.
std::int32_t AAS_InAreaTravelTime(std::int32_t areanum, const float3_t& start, const float3_t& end);

// The link after reachnum among the area's own (0 gives the first); 0 after the last, for an area without
// links, or for a bad area or number.
std::int32_t AAS_NextAreaReachability(std::int32_t areanum, std::int32_t reachnum);
// The next elevator or bobbing-platform link of a mover model after reachnum (<= 0 starts); 0 when none.
std::int32_t AAS_NextMoverReachability(std::int32_t reachnum, std::int32_t modelnum);
// Copies link reachnum; zeros when the world is not ready or the number is out of range.
void AAS_CopyReachability(std::int32_t reachnum, aas_reachability_t* reach);
// The travel flag of a link's travel type word (team bits ignored); TRAVELFLAG_INVALID for unknown kinds.
std::int32_t AAS_TravelFlagOfType(std::int32_t traveltype);
// The area travel flags of an area (liquid or air, avoid, restrictions); 0 for a bad area.
std::int32_t AAS_AreaTravelFlagSet(std::int32_t areanum);
// The index of an area inside a cluster (a portal by its slot on that cluster's side).
std::int32_t AAS_IndexInCluster(std::int32_t cluster, std::int32_t areanum);
// The areas a link passes between its start and end (empty for most kinds), at most AAS_MAX_CROSSED_AREAS.
std::span<const std::int32_t> AAS_ReachabilityCrossedAreas(std::int32_t reachnum);
// Prints the cache fill counts and the bytes held by caches.
void AAS_PrintRouteCacheStats();

// Writes every live cache to "maps/<map>.rcd"; nothing when routing is not ready. False when it failed.
bool AAS_WriteRouteCacheFile();
// Loads the caches of "maps/<map>.rcd" when the file was made for this world; 1 when loaded, else 0.
std::int32_t AAS_ReadRouteCacheFile();
