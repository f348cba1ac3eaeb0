// The target areas the reachability builders could link from a start area, found on a grid of the area
// boxes: the pair loop then meets only those, in increasing order, instead of every area of the world, and
// gives the same links as the full loop.
#pragma once

#include <cstdint>
#include <span>

// Builds the grid of the loaded world's area boxes (zone memory); false without memory.
bool AAS_BuildReachCandidates();
void AAS_FreeReachCandidates();
// Remembers the grounded weapon jump areas, the only targets of rocket jumps; after they are marked.
void AAS_CollectWeaponJumpAreas();
// The first pass's targets: liquid, floor or ladder areas whose boxes come within 10 units of the start's
// (a gap jump's reach for a floor area a bot can stand in). Valid until the next query.
std::span<const std::int32_t> AAS_FirstPassTargets(std::int32_t area1);
// The second pass's targets: areas within a grapple's reach of the start's centre (with grapple set) and the
// weapon jump areas. Valid until the next query.
std::span<const std::int32_t> AAS_SecondPassTargets(std::int32_t area1, bool grapple);
