// Sweeps of a bot's box through the navigation world: the areas are already shaped for the bot boxes, so
// a sweep stops where an area does not admit the presence kind, in solid space, or on an entity.
#pragma once

#include <cstdint>

#include "core/common/mathlib.h"

// The result of a box sweep (36 bytes).
struct aas_sweep_t {
    std::int32_t startsolid;
    float fraction; // 0..1 of the way from start to end
    float3_t endpos;
    std::int32_t ent;      // entity hit, 0 for none
    std::int32_t lastarea; // last area passed
    std::int32_t area;     // area hit, 0 for solid
    std::int32_t planenum; // the plane that stopped the sweep, facing its start
};
static_assert(sizeof(aas_sweep_t) == 36);

// Sweeps the presence kind's box from start to end. passent < 0 tests no entity; otherwise every entity
// linked into a crossed area except passent.
aas_sweep_t AAS_TraceBoundingBox(const float3_t& start, const float3_t& end, std::int32_t presencetype,
                                 std::int32_t passent);
// Traces the box against each entity linked into the area except passent; 1 and the nearest hit in sweep.
std::int32_t AAS_SweepHitsAreaEntities(std::int32_t areanum, const float3_t& start, const float3_t& end,
                                       std::int32_t presencetype, std::int32_t passent, aas_sweep_t& sweep);
