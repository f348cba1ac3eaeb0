// The area a goal placed by the map belongs to: items and camp spots often sit a little inside solid or in
// the air, so bots need an area to route to and a goal point that really lies in it.
#pragma once

#include <cstdint>

#include "botlib/aas/aas_entity.h"
#include "core/common/mathlib.h"

// The area for a box (mins, maxs relative to origin) placed at origin, and in goalorigin a point inside it
// on the floor where there is one; 0 when no area was found (goalorigin = origin then), and 0 with a
// message and goalorigin untouched when no world is loaded.
std::int32_t AAS_BestReachableArea(const float3_t& origin, const float3_t& mins, const float3_t& maxs,
                                   float3_t& goalorigin);
// The first grounded or liquid area of the list, else its first area; 0 for an empty list.
std::int32_t AAS_PreferredLinkedArea(const aas_area_link_t* areas);
// The jump pad area whose flight enters the box (relative to origin) within 30 frames; 0 when no pad does.
std::int32_t AAS_BestJumpPadArea(const float3_t& origin, const float3_t& mins, const float3_t& maxs);
