// Point queries against the loaded navigation world.
#pragma once

#include <cstdint>

#include "botlib/aas/aas_world.h"
#include "botlib/botlib.h"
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
static_assert(sizeof(aas_area_summary_t) == AAS_AREA_SUMMARY_BYTES);

// The area of a point by the node tree: 0 for solid, outside, or no world loaded (with a message).
std::int32_t AAS_PointAreaNum(const float3_t* point);
// The areas a line crosses in order from its start, with the point where it enters each (points may be
// null); at most maxareas. Solid stretches are skipped.
std::int32_t AAS_TraceAreas(const float3_t* start, const float3_t* end, std::int32_t* areas, float3_t* points,
                            std::int32_t maxareas);
// Fills the summary of area 1 .. count - 1 and returns 52; 0 for a null record or a bad area.
std::int32_t AAS_AreaInfo(std::int32_t areanum, aas_area_summary_t* info);
// The box of a presence kind (PRESENCEKIND_NORMAL or _CROUCH) around the origin; either out may be null.
void AAS_PresenceTypeBoundingBox(std::int32_t presencetype, float3_t* mins, float3_t* maxs);
// The presence kinds an area admits; 0 with no world or for a bad area (with a message).
std::int32_t AAS_AreaPresenceType(std::int32_t areanum);
// The presence kinds of the point's area; PRESENCEKIND_NONE outside the areas, 0 with no world.
std::int32_t AAS_PresenceAtPoint(const float3_t& point);
// A dense index over the reachability areas of all clusters: that of the point's area (portal areas count in
// their front cluster), 0 where there is none; with a null point the number of such areas. 0 until ready.
std::int32_t AAS_ReachAreaIndexAtPoint(const float3_t* point);
// The plane, or null with no world or for a bad number.
const aas_plane_t* AAS_PlaneByNumber(std::int32_t planenum);
// 1 when the point lies within the face's edges, allowing epsilon units outside; 0 with no world.
std::int32_t AAS_PointWithinFace(std::int32_t facenum, const float3_t& point, float epsilon);
// The point's foot on the line through start and end.
float3_t AAS_ProjectPointOnLine(const float3_t& point, const float3_t& start, const float3_t& end);
