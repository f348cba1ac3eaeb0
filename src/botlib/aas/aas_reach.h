// Computing the reachabilities of a world whose file has none (or when a recomputation is asked for): every
// ordered pair of areas is offered to a fixed sequence of builders, map entities add their own links, and
// the result replaces the world's reachability array. The work is spread over the frames of the deferred
// initialisation.
#pragma once

#include <cstddef>
#include <cstdint>

#include "botlib/aas/aas_world.h"

// A link while it is being computed: the stored record and the next link of the same start area (an index
// into the link heap, -1 for none), so that the heap looks alike on every host.
struct aas_reach_link_t {
    aas_reachability_t reach;
    std::int32_t next;
};
static_assert(sizeof(aas_reach_link_t) == 48 && offsetof(aas_reach_link_t, next) == 44);

// Links the heap holds; the last one handed out is announced as a fatal print.
inline constexpr std::int32_t AAS_MAX_REACHABILITYSIZE = 65536;

// Run at map load after the physics settings: decides whether to compute and prepares the heap and the
// per-area lists (zone memory only, as the level is already marked).
void AAS_SetupReachabilityCalc();
// One frame's share of the work (at most 2000 start areas or about a second); 1 while computing, 0 when
// there is nothing (left) to do.
std::int32_t AAS_ReachabilityStep();
// Frees the heap and the area lists of a computation that did not finish (a new map, shutdown).
void AAS_AbortReachabilityCalc();
// True while a computation is pending or running.
bool AAS_ReachabilityCalcRunning();

// A cleared link from the heap, or null when the heap is empty; the caller fills it and adds it to a list.
aas_reach_link_t* AAS_AllocReachLink();
// Returns a link that was never entered in a list (cleared), so the used count drops again.
void AAS_FreeReachLink(aas_reach_link_t* link);
// The link that follows in its list or chain; null at the end.
aas_reach_link_t* AAS_NextReachLink(const aas_reach_link_t* link);
// Makes link the head of a chain (not an area list) whose previous head was chain; returns link.
aas_reach_link_t* AAS_ChainReachLink(aas_reach_link_t* link, aas_reach_link_t* chain);
// Puts the link at the front of the start area's list.
void AAS_AddReachLink(std::int32_t startarea, aas_reach_link_t* link);
// 1 when the start area's list holds a link to the target area, else 0.
std::int32_t AAS_ReachLinkExists(std::int32_t startarea, std::int32_t targetarea);
// Allocates and chains the heap; false without memory.
bool AAS_InitReachLinkHeap();
// Links taken from the heap and not returned.
std::int32_t AAS_ReachLinksUsed();
// Builds the world's reachability array from the area lists, newest link first within each area.
void AAS_StoreReachabilities();
// Frees the array a computation stored (a file's own array belongs to the server's level memory).
void AAS_FreeComputedReachabilities();
// Sets AREAFLAG_WEAPONJUMP on the areas of weapon and armour items and on every jump pad area.
void AAS_MarkWeaponJumpAreas();
// The grapple builder runs only when "grapplereach" was set at set-up.
bool AAS_GrappleReachEnabled();

// Travel times are whole units of 1/100 s in 16 bits: the integer part, saturated; NaN counts as the
// longest time so that a broken setting never makes a link look cheap.
std::uint16_t AAS_TravelTime(float time);
// An integer field taken from a float, saturated to int32 (NaN gives 0).
std::int32_t AAS_TruncateToInt(float value);
