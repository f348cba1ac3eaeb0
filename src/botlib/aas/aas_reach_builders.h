// The builders of the reachability computation. The pair builders take an ordered pair of areas (the
// start, then the target) and return 1 when they made the link that ends the search for that pair; the
// entity builders run once in the final step. Every link goes to the front of its start area's list.
#pragma once

#include <cstdint>

#include "botlib/aas/aas_reach.h"
#include "core/common/mathlib.h"

// Walking, swimming, steps and drops.
std::int32_t AAS_BuildSwimReach(std::int32_t area1, std::int32_t area2);
std::int32_t AAS_BuildSharedEdgeWalkReach(std::int32_t area1, std::int32_t area2);
std::int32_t AAS_BuildStepReach(std::int32_t area1, std::int32_t area2);
// Drops off the open floor edges of one area; may make several links.
void AAS_BuildLedgeDropReach(std::int32_t areanum);

// Ladders (links in pairs) and gap jumps (always 0).
std::int32_t AAS_BuildLadderReach(std::int32_t area1, std::int32_t area2);
std::int32_t AAS_BuildGapJumpReach(std::int32_t area1, std::int32_t area2);

// Grapple hooks on solid faces of area 2 (always 0) and rocket jumps into weapon jump areas.
std::int32_t AAS_BuildGrappleReach(std::int32_t area1, std::int32_t area2);
std::int32_t AAS_BuildRocketJumpReach(std::int32_t area1, std::int32_t area2);

// Map entities: trigger_push, teleporters, func_plat and func_bobbing.
void AAS_BuildJumpPadReach();
void AAS_BuildTeleporterReach();
void AAS_BuildElevatorReach();
void AAS_BuildBobbingReach();

// A pad's launch: 1 and the launch origin, the pad's absolute box and the launch velocity (units per
// second) when the pad's target gives it a flight time; else 0 with a message.
std::int32_t AAS_JumpPadInfo(std::int32_t ent, float3_t& origin, float3_t& absmins, float3_t& absmaxs,
                             float3_t& velocity);
// For one platform top (a polygon of count points in the given plane), temporary links between the
// nearby floor areas and the polygon: from the areas onto it when towards is 1, off it otherwise. The links
// come from the heap but are in no list; return them with AAS_FreeReachLink.
aas_reach_link_t* AAS_PlatformEdgeLinks(const float3_t* points, std::int32_t count, const aas_plane_t& plane,
                                        std::int32_t towards);
// The travel restriction bits of an entity's "bot_notteam" key.
std::int32_t AAS_EntityTeamBits(std::int32_t ent);
// The inline model number of a "model" key ("*<n>"); 0 when the key is missing or too short.
std::int32_t AAS_EntityModelNumber(std::int32_t ent, bool* present);
