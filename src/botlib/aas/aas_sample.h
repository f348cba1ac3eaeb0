// Point queries against the loaded navigation world.
#pragma once

#include <cstdint>

#include "core/common/mathlib.h"

// What a caller learns of one area (52 bytes).
struct aas_area_summary_t {
    std::int32_t contents;
    std::int32_t flags;
    std::int32_t presencetype;
    std::int32_t cluster; // negative: minus the portal number
    float3_t mins;
    float3_t maxs;
    float3_t center;
};
static_assert(sizeof(aas_area_summary_t) == 52);

// The area of a point by the node tree: 0 for solid, outside, or no world loaded (with a message).
std::int32_t AAS_PointAreaNum(const float3_t* point);
// The areas a line crosses in order from its start, with the point where it enters each (points may be
// null); at most maxareas. Solid stretches are skipped.
std::int32_t AAS_TraceAreas(const float3_t* start, const float3_t* end, std::int32_t* areas, float3_t* points,
                            std::int32_t maxareas);
// Fills the summary of area 1 .. count - 1 and returns 52; 0 for a null record or a bad area.
std::int32_t AAS_AreaInfo(std::int32_t areanum, aas_area_summary_t* info);
