// The working record of one trace, shared by the brush, patch and capsule sweeps.
#pragma once

#include "world/cm_local.h"

inline constexpr float SURFACE_CLIP_EPSILON = 0.125f; // a hit stops this far in front of a plane
inline constexpr float RADIUS_EPSILON = 1.0f;         // the capsule equations use radius + 1

struct cmTraceWork_t {
    float3_t start; // in the model's frame, shifted so the box is symmetric about its centre
    float3_t end;
    float3_t size[2];    // half extents below (size[0] = mins - centre) and above the centre
    float3_t offsets[8]; // corner i takes size[1] on axis k when bit k of i is set; sign bits s pick corner s
    float3_t extents;    // size[1], or 0 for a point trace
    float3_t modelOrigin;
    std::int32_t contents; // the content mask
    std::int32_t isPoint;
    cmCapsule_t sphere;
    float3_t bounds[2];        // the swept volume
    float3_t terrainBounds[2]; // the swept volume of the part of the move inside the terrain brush
    float enterFrac;
    float leaveFrac;
    cmBrushSide_t* leadSide;
    plane3_t* clipPlane;
    bool startOut;
    bool getOut;
    // Brush sides measured against the capsule (radius and end spheres) rather than the box. Only a box traced
    // against the temporary capsule sets it, where the two shapes change roles.
    bool capsuleForm;
};

// The curved-patch sweeps.
void CM_SweepThroughPatchCollision(cmTraceWork_t& tw, traceResult_t& result, const patchCollide_t* pc);
int CM_PositionInPatchCollision(const cmTraceWork_t& tw, const patchCollide_t* pc);
