// Curved-patch collision: a patch's control grid refined into flat facets, each with border and bevel planes.
#pragma once

#include "world/cm_local.h"

#include <cstdint>

inline constexpr int MAX_GRID_SIZE = 129;
inline constexpr int MAX_PATCH_PLANES = 2048;
inline constexpr int MAX_FACETS = 1024;
// 4 edges + 6 axial bevels + 16 edge bevels, and room for the back plane after them.
inline constexpr int MAX_FACET_BORDERS = 27;

struct cmPatchPlane_t {
    float3_t normal;
    float dist;
    std::int32_t signbits;
};
static_assert(sizeof(cmPatchPlane_t) == 20);

struct cmFacet_t {
    std::int32_t surfacePlane;
    std::int32_t numBorders;
    std::int32_t borderPlanes[MAX_FACET_BORDERS];
    std::int32_t borderInward[MAX_FACET_BORDERS]; // 1: the plane's normal points into the facet
    std::int32_t borderNoAdjust[MAX_FACET_BORDERS];
};

struct cmPatchCollision_t {
    float3_t bounds[2]; // grown by 1 on every side
    std::int32_t numPlanes;
    cmPatchPlane_t* planes;
    std::int32_t numFacets;
    cmFacet_t* facets; // null when there are none
};

// The last patch and facet that a sweep hit (for the debug drawer), or null.
const cmPatchCollision_t* CM_DebugLastPatch();
