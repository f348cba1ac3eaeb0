// Navigation files for box-room maps: axis-aligned boxes of player-origin space become the areas of a
// ".aas" file with their faces, edges and a tree of axial planes, and no links or clusters (both lumps empty),
// which the bot library then computes itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/common/mathlib.h"

// One area: the box the player's origin may occupy. Boxes must not overlap; where two boxes touch they share
// a face, and where a box side touches no other box it is solid. A box whose bottom is solid anywhere is
// grounded.
struct mbAasArea_t {
    float3_t mins;
    float3_t maxs;
    std::int32_t contents = 0;     // AREABIT_ bits (water, teleporter, jump pad, cluster portal, ...)
    std::int32_t areaflags = 0;    // added to the computed AREAFLAG_GROUNDED (liquid, ladder, ...)
    std::int32_t presencetype = 6; // standing and crouching (PRESENCEKIND_NORMAL | _CROUCH); 4 crouch only
    // sides (0 -x, 1 +x, 2 -y, 3 +y, 4 -z, 5 +z) whose solid faces are climbable
    std::uint8_t ladderSides = 0;
};

struct mbAasMap_t {
    std::vector<mbAasArea_t> areas; // area n is areas[n - 1]
    std::int32_t bspChecksum = 0;
};

// The bytes of a version 4 navigation file; empty when the boxes cannot be separated by axial planes.
std::vector<std::uint8_t> MB_BuildAas(const mbAasMap_t& map);
// Writes them; false on failure.
bool MB_WriteAas(const mbAasMap_t& map, const std::string& path);

struct mapDescription_t;
// Writes a map's BSP file to bspPath (ending in ".bsp") and its navigation file beside it ("<name>.aas"), made
// by navigation for the BSP's checksum; prints what it could not write and gives false then.
bool MB_WriteMapAndNavigation(const mapDescription_t& map, mbAasMap_t (*navigation)(std::int32_t bspChecksum),
                              const std::string& bspPath);
