// Building compiled BSP maps from convex brushes and patches: a real splitting tree, leaves listing the brushes
// they touch, inline models, entity text, areas and visibility.
#pragma once

#include "core/common/mathlib.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct mbShader_t {
    std::string name;
    std::int32_t surfaceFlags = 0;
    std::int32_t contents = 1; // solid
};

struct mbPlane_t {
    float3_t normal;
    float dist;
};

// A convex brush: its first six sides are -x, +x, -y, +y, -z, +z (its bounds), then any others.
struct mbBrush_t {
    std::vector<mbPlane_t> sides;
    std::int32_t shader = 0;
    std::vector<float3_t> vertices; // corners of the solid, for placing it in the tree
};

// A curved patch: width x height control points, row after row (odd sizes 3..).
struct mbPatch_t {
    int width = 3;
    int height = 3;
    std::vector<float3_t> points;
    std::int32_t shader = 0;
};

// An inline model (a door, a platform): its own brushes and patches, outside the world's tree.
struct mbModel_t {
    std::vector<mbBrush_t> brushes;
    std::vector<mbPatch_t> patches;
};

struct mapDescription_t {
    std::vector<mbShader_t> shaders{mbShader_t{"textures/common/solid", 0, 1}};
    std::vector<mbBrush_t> brushes; // the world's
    std::vector<mbPatch_t> patches;
    std::vector<mbModel_t> models; // models 1.. of the map
    std::string entityText = "{\n\"classname\" \"worldspawn\"\n}\n";
    // Areas as boxes: a leaf takes the first box holding its centre (else no area).
    std::vector<bounds3_t> areas;
    // Visibility between clusters (one a leaf); without it the map has no visibility lump.
    std::function<bool(int fromCluster, int toCluster)> visible;
    int maxLeafBrushes = 4; // a leaf with this many or fewer brushes is not split further
    // Split on slanted planes only where no axial plane splits: a box trace must visit both sides of every
    // slanted node plane near it, so trees of axial planes trace much faster.
    bool preferAxialSplits = true;
};

// A box brush.
mbBrush_t MB_BoxBrush(const float3_t& mins, const float3_t& maxs, std::int32_t shader = 0);
// The box cut by the plane dot(normal, p) <= dist: a wedge, with bevel planes along its slanted edges so that
// boxes slide over them. The axial sides are the wedge's own bounds.
mbBrush_t MB_WedgeBrush(const float3_t& mins, const float3_t& maxs, const float3_t& normal, float dist,
                        std::int32_t shader = 0);
// The bytes of a version-1 BSP file of the map.
std::vector<std::uint8_t> MB_BuildBsp(const mapDescription_t& map);
// Writes the BSP bytes to a file; false on failure.
bool MB_WriteBsp(const mapDescription_t& map, const std::string& path);
