// The server's collision answers about the real map geometry, wrapped for the library: point contents, box
// traces through world and entities, and inline model bounds.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"
#include "core/common/mathlib.h"

// Entity numbers a host trace reports when it hit no entity.
inline constexpr std::int32_t HOSTTRACE_WORLD = 1022;
inline constexpr std::int32_t HOSTTRACE_NOTHING = 1023;

// Host contents at the point; 0 for a null point or without the service.
std::int32_t AAS_ContentsAtPoint(const float3_t* point);
// Host box trace from start to end, ignoring entity passent, through the contents mask. Without the service
// the trace reaches its end and hits nothing.
bot_world_trace_t AAS_HostTrace(const float3_t& start, const float3_t& mins, const float3_t& maxs, const float3_t& end,
                                std::int32_t passent, std::int32_t contentmask);
// Bounds and origin of an inline model (zeros without the service).
void AAS_ModelBounds(std::int32_t model, const float3_t& angles, float3_t* mins, float3_t* maxs, float3_t* origin);
