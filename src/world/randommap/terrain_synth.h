// The synthesiser of random terrain: the ground starts at the top height and every path or river of the
// mission is carved into it as a channel; flattened sites are pressed in and the grid smoothed once.
#pragma once

#include "world/randommap/carved_path.h"

#include "core/common/mathlib.h"

#include <array>
#include <cstdint>
#include <memory>

class CCollisionTerrain;

inline constexpr int MAX_CARVED_PATHS = 30;

class CTerrainSynth {
public:
    // Works on the terrain's columns x rows height grid (not owned); every random number comes from the terrain.
    CTerrainSynth(CCollisionTerrain& terrain, std::uint8_t* heights, int columns, int rows);

    // A new channel in slot index (0..29) from (x0, y0) to (x1, y1) of the unit square, through `points`
    // control points (at least 2). False for a bad index or point count, or a slot already taken.
    bool AddPath(int index, int connection, int flag, int points, float x0, float y0, float x1, float y1,
                 float minWidth, float maxWidth, float depth, float deviation, float breadth);
    // The point of a path at parameter t (z = the path's depth) and its direction in x and y.
    // False for an index above 29 or an empty slot.
    bool EvalPath(int index, float t, float3_t& point, float3_t& direction) const;

    // Raises every sample to 255 and carves the paths; a non-zero symmetric mode makes the grid point-symmetric.
    void Generate(int symmetric);
    // Presses in the flatten mask (mask AND 127) and smooths the interior once.
    void Finish();

private:
    CCollisionTerrain& terrain;
    std::uint8_t* heights;
    std::int32_t rows, count, columns;
    std::array<std::unique_ptr<CCarvedPath>, MAX_CARVED_PATHS> paths;
};
