// Windings: convex polygons on a plane, as ordered points. Used by the patch collision to test facets and bevels.
#pragma once

#include "core/common/mathlib.h"

#include <cstdint>

inline constexpr int MAX_POINTS_ON_WINDING = 64;
inline constexpr float MAX_MAP_BOUNDS = 65535; // half size of the base square; bounds of an empty winding
inline constexpr std::uint32_t FREED_WINDING = 0xDEADDEAD;

// A zone block of exactly 4 + 12 x numPoints bytes.
struct winding_t {
    std::int32_t numPoints;
    float3_t p[1]; // numPoints points, allocated to size
};

// A new square of half size 65535 centred on the plane at normal x dist. Drops for a normal with no usable axis.
winding_t* BaseWindingForPlane(const float3_t& normal, float dist);
// Keeps the part in front of the plane (epsilon: thickness of the plane); *w becomes null when nothing is left,
// and stays the same winding when nothing is cut.
void ClipWinding(winding_t** w, const float3_t& normal, float dist, float epsilon);
winding_t* DuplicateWinding(const winding_t* w);
// Releases a winding; releasing one twice is fatal.
void FreeWinding(winding_t* w);
void WindingExtents(const winding_t* w, float3_t* mins, float3_t* maxs);
