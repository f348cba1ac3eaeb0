// The server's collision answers about the real map, wrapped for the navigation code: box traces, traces
// against one entity, point contents and model bounds. Each gives a harmless answer while no service is set.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"
#include "core/common/mathlib.h"

// Host contents at a point; 0 for a null point or without the service. Slot 9.
std::int32_t AAS_ContentsAtPoint(const float3_t* point);
// Host box trace from start to end, ignoring entity passent, against the contents mask. Without the service
// the trace runs free: fraction 1, end position = end.
bot_world_trace_t AAS_HostTrace(const float3_t& start, const float3_t& mins, const float3_t& maxs, const float3_t& end,
                                std::int32_t passent, std::int32_t contentmask);
// Traces the box against entity entnum alone; when that hit is nearer than trace's, trace takes it: 1.
std::int32_t AAS_EntitySweepKeepNearest(std::int32_t entnum, const float3_t& start, const float3_t& mins,
                                        const float3_t& maxs, const float3_t& end, std::int32_t contentmask,
                                        bot_world_trace_t& trace);
// The host's bounds and origin of a model at the given angles; zeros without the service.
void AAS_ModelBounds(std::int32_t modelindex, const float3_t& angles, float3_t& mins, float3_t& maxs, float3_t& origin);
