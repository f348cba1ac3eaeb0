// The route grid: a coarse grid of cells over the terrain's unit square joined by a maze of carved paths,
// cells named after the mission's locations by depth and path count, and rivers along the cell corners.
#pragma once

#include "core/common/mathlib.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CCollisionTerrain;
class CTerrainSynth;

inline constexpr int ROUTE_DIRECTIONS = 8;
inline constexpr int MAX_ROUTE_CELLS_SIDE = 32; // "x_cells" and "y_cells" are kept to 1..32

// Steps of directions 0..7, starting up (-y) and turning clockwise; the opposite of d is (d + 4) mod 8.
inline constexpr std::array<std::array<int, 2>, ROUTE_DIRECTIONS> ROUTE_STEPS = {
    {{0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}, {-1, -1}}};

// The index of a cell of a grid stored row by row.
constexpr std::size_t gridIndex(int column, int row, int columns) {
    return (static_cast<std::size_t>(row) * static_cast<std::size_t>(columns)) + static_cast<std::size_t>(column);
}

struct CRMGridCell {
    std::string name;                                 // empty until a location names it
    float3_t position{};                              // unit square, z 0
    std::array<std::int32_t, ROUTE_DIRECTIONS> paths; // carved path index per direction, -1 none
    std::int32_t reserved = 0;
    std::int32_t flattenHeight = -1; // -1: not chosen yet
};

struct CRMLocationDef {
    std::string name;
    std::int32_t minDepth = 0, maxDepth = 0, minPaths = 0, maxPaths = 0;
    bool used = false;
};

// Shape of the carved channels; widths are fractions of the terrain's width, depth a fraction 0..1.
struct rmChannelParams_t {
    std::int32_t points = 10;
    float minWidth = 0.03f, maxWidth = 0.05f, depth = 0.31f, deviation = 0.025f, breadth = 5;
};

class CRMRouteGrid {
public:
    // Random numbers and flattening from the terrain; paths carved through synth (may be null: nothing carved).
    CRMRouteGrid(CCollisionTerrain& terrain, CTerrainSynth* synth);

    // Lays columns x rows cells (each kept to 1..32) at jittered positions and walls off the grid's edge.
    void CreateCells(int columns, int rows);
    // Defines (or redefines) a location; bad ranges are reported and narrowed.
    void CreateLocation(std::string_view name, int minDepth, int maxDepth, int minPaths, int maxPaths);
    // The cell that a location named, searched from the last cell back; null when none.
    CRMGridCell* FindCell(std::string_view name);
    void SetPathParams(const rmChannelParams_t& params) { path = params; }
    // River parameters, the deepest a river reaches, and the bridge instance's name.
    void SetRiverParams(const rmChannelParams_t& params, int maxDepth, std::string_view bridge);
    // Carves the maze from a start cell picked by the symmetric mode; a symmetric mission with a back-up path
    // also joins one cell to its mirror.
    void GeneratePaths(int symmetric, bool backupPath);
    // Carves rivers along the corners, once, when the river depth is below 1.
    void GenerateRivers();

    int Columns() const { return columns; }
    int Rows() const { return rows; }
    CRMGridCell& Cell(int column, int row) { return cells[gridIndex(column, row, columns)]; }
    int PathCount() const { return pathCount; }
    const std::vector<CRMLocationDef>& Locations() const { return locations; }
    const std::string& Bridge() const { return bridge; }
    bool RiversGenerated() const { return riversDone; }

private:
    struct wall_t {
        std::int32_t blocked = 0; // directions off the grid
        std::int32_t open = 0;    // directions with a path
        bool visited = false;
    };

    void CreateWalls(int wallColumns, int wallRows);
    wall_t& Wall(int column, int row) { return walls[gridIndex(column, row, wallColumns)]; }
    bool CanCarve(int column, int row, int direction);
    void OpenWalls(int column, int row, int direction);
    void CarvePath(int column, int row);
    void CarveBackupPath(int column, int row);
    void NameLocation(int column, int row);
    void CarveRiver(int column, int row);
    void AddChannel(const rmChannelParams_t& params, float x0, float y0, float x1, float y1);
    void Flatten(float x, float y, float width, float depth);

    CCollisionTerrain& terrain;
    CTerrainSynth* synth;
    std::int32_t columns = 0, rows = 0;
    std::vector<CRMLocationDef> locations;
    std::vector<CRMGridCell> cells;
    std::vector<wall_t> walls;
    std::int32_t wallColumns = 0;
    std::int32_t pathCount = 0;
    std::int32_t maxDepth = 0, depth = 0;
    bool backupDone = false, riversDone = false;
    rmChannelParams_t path, river{10, 0.01f, 0.03f, 1.0f, 0.03f, 7};
    std::int32_t riverMaxDepth = 5;
    std::string bridge;
};
