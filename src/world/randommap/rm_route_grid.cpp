/*
 * Carves a maze of paths through a coarse grid of jittered cells by a recursive random walk, names
 * cells as that walk unwinds, then carves rivers along the cell corners in a second walk.
 * CreateCells and the location definitions have to come before GeneratePaths, since the walk needs
 * cells and takes its depth limit from the locations. Both walks share the walls, the depth
 * counters and the running path index, so GenerateRivers rebuilds and resets the first two before
 * it starts. Random draws come from the terrain, so a change in their order changes the map a seed
 * gives.
 */
#include "world/randommap/rm_route_grid.h"

#include "core/common/common.h"
#include "core/strings/strings.h"
#include "world/randommap/terrain_synth.h"
#include "world/terrain.h"

#include <algorithm>
#include <cmath>

namespace {
// Half a turn in eight steps: 1 becomes 5, and 6 becomes 10 mod 8 = 2.
constexpr int opposite(int direction) {
    return (direction + 4) % ROUTE_DIRECTIONS;
}
constexpr std::int32_t bit(int direction) {
    return 1 << direction;
}
} // namespace

CRMRouteGrid::CRMRouteGrid(CCollisionTerrain& owner, CTerrainSynth* carver) : terrain(owner), synth(carver) {}

// Spaces cells by 1 / (count + 1), which leaves a margin at the edges: four columns stand at 0.2,
// 0.4, 0.6 and 0.8. Jitter moves a cell at most a fifth of that spacing, here 0.04, so neighbours
// never swap order.
void CRMRouteGrid::CreateCells(int wantedColumns, int wantedRows) {
    columns = std::clamp(wantedColumns, 1, MAX_ROUTE_CELLS_SIDE);
    rows = std::clamp(wantedRows, 1, MAX_ROUTE_CELLS_SIDE);
    cells.assign(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), CRMGridCell{});
    const float spanX = 1.0f / static_cast<float>(columns + 1), spanY = 1.0f / static_cast<float>(rows + 1);
    for (int j = 0; j < rows; ++j) {
        for (int i = 0; i < columns; ++i) {
            CRMGridCell& cell = Cell(i, j);
            // Value-initialised entries would be 0, which is a real path index, so the empty mark
            // has to be written.
            cell.paths.fill(-1);
            const float cx = static_cast<float>(i + 1) * spanX, cy = static_cast<float>(j + 1) * spanY;
            const float x = terrain.RandomFloat(cx - 0.2f * spanX, cx + 0.2f * spanX);
            const float y = terrain.RandomFloat(cy - 0.2f * spanY, cy + 0.2f * spanY);
            cell.position = {{x, y, 0}};
        }
    }
    CreateWalls(columns, rows);
}

// Replaces the walls with an unvisited grid of the given size, which may differ from that of the
// cells. Edge entries block the three directions that leave the grid; the corner (0, 0) blocks 0,
// 1, 5, 6 and 7 and keeps 2, 3 and 4.
void CRMRouteGrid::CreateWalls(int newColumns, int newRows) {
    wallColumns = newColumns;
    walls.assign(static_cast<std::size_t>(newColumns) * static_cast<std::size_t>(newRows), wall_t{});
    for (int j = 0; j < newRows; ++j) {
        for (int i = 0; i < newColumns; ++i) {
            wall_t& wall = Wall(i, j);
            wall.blocked |= i == 0 ? bit(5) | bit(6) | bit(7) : 0;
            wall.blocked |= i == newColumns - 1 ? bit(1) | bit(2) | bit(3) : 0;
            wall.blocked |= j == 0 ? bit(0) | bit(1) | bit(7) : 0;
            wall.blocked |= j == newRows - 1 ? bit(3) | bit(4) | bit(5) : 0;
        }
    }
}

void CRMRouteGrid::CreateLocation(std::string_view name, int minDepth, int maxDepthWanted, int minPaths, int maxPaths) {
    if (maxPaths < minPaths) {
        Com_Print("[CreateLocation()] ERROR : max_paths < min_paths :: set max_paths = min_paths\n");
        maxPaths = minPaths;
    }
    if (maxDepthWanted < minDepth) {
        Com_Print("[CreateLocation()] ERROR : max_depth < min_depth :: set max_depth = min_depth\n");
        maxDepthWanted = minDepth;
    }
    const std::string text(name);
    for (CRMLocationDef& def : locations) {
        // Names match without regard to case, and a redefined location keeps its place in the
        // list, which settles ties in NameLocation.
        if (Str_ICompare(def.name.c_str(), text.c_str()) == 0) {
            def.minDepth = minDepth, def.maxDepth = maxDepthWanted, def.minPaths = minPaths, def.maxPaths = maxPaths;
            return;
        }
    }
    locations.push_back({text, minDepth, maxDepthWanted, minPaths, maxPaths, false});
    // The largest depth asked for limits CarvePath. With no location defined it stays 0 and
    // nothing is carved.
    maxDepth = std::max(maxDepth, maxDepthWanted);
}

CRMGridCell* CRMRouteGrid::FindCell(std::string_view name) {
    const std::string text(name);
    for (auto cell = cells.rbegin(); cell != cells.rend(); ++cell) {
        // Unnamed cells are skipped, so a search for an empty name finds nothing.
        if (!cell->name.empty() && Str_ICompare(cell->name.c_str(), text.c_str()) == 0) {
            return &*cell;
        }
    }
    return nullptr;
}

void CRMRouteGrid::SetRiverParams(const rmChannelParams_t& params, int deepest, std::string_view bridgeName) {
    river = params;
    riverMaxDepth = deepest;
    bridge = bridgeName;
}

bool CRMRouteGrid::CanCarve(int column, int row, int direction) {
    // The edge test has to come first: past the edge, the neighbour's index would fall outside the
    // walls or in another row.
    if ((Wall(column, row).blocked & bit(direction)) != 0) {
        return false;
    }
    return !Wall(column + ROUTE_STEPS[direction][0], row + ROUTE_STEPS[direction][1]).visited;
}

// Records the passage on both sides and marks both ends visited before the walk moves on, which is
// what keeps it from entering a cell twice.
void CRMRouteGrid::OpenWalls(int column, int row, int direction) {
    wall_t& here = Wall(column, row);
    wall_t& there = Wall(column + ROUTE_STEPS[direction][0], row + ROUTE_STEPS[direction][1]);
    here.open |= bit(direction), here.visited = true;
    there.open |= bit(opposite(direction)), there.visited = true;
}

void CRMRouteGrid::AddChannel(const rmChannelParams_t& params, float x0, float y0, float x1, float y1) {
    // Paths past the synthesiser's slots are not carved, but still count.
    if (synth != nullptr) {
        synth->AddPath(pathCount, -1, 0, params.points, x0, y0, x1, y1, params.minWidth, params.maxWidth, params.depth,
                       params.deviation, params.breadth);
    }
    ++pathCount;
}

void CRMRouteGrid::Flatten(float x, float y, float width, float channelDepth) {
    terrainFlatArea_t area{};
    // Turns unit-square coordinates into world ones. The radius is scaled by the x extent alone,
    // and the depth becomes a height on the 0..255 scale: 0.31 gives 79.05 before the conversion
    // to int.
    area.centre = {{terrain.Mins()[0] + x * terrain.Size()[0], terrain.Mins()[1] + y * terrain.Size()[1], 0}};
    area.radius = std::fabs(terrain.Maxs()[0] - terrain.Mins()[0]) * width;
    terrain.FlattenArea(&area, CM_ClampedInt(channelDepth * 255.0f, 1000000), false, true, true);
}

// Mode 1 starts in the last column of row 0, mode 2 in the last row of column 0, and other modes
// at a random corner or edge middle. With five columns, codes 0, 1 and 2 pick columns 0, 2 and 4.
void CRMRouteGrid::GeneratePaths(int symmetric, bool backupPath) {
    if (cells.empty()) {
        return;
    }
    int column = 0, row = 0;
    if (symmetric == 1) {
        column = columns - 1;
    } else if (symmetric == 2) {
        row = rows - 1;
    } else {
        static constexpr std::array<std::array<int, 2>, 8> starts = {
            {{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}}};
        const auto& start = starts[static_cast<std::size_t>(terrain.RandomInt(0, 7))];
        const auto pick = [](int code, int count) { return code == 0 ? 0 : code == 1 ? count / 2 : count - 1; };
        column = pick(start[0], columns), row = pick(start[1], rows);
    }
    // Counts the back-up path as already done when none is wanted, so CarvePath needs to test just
    // one flag.
    backupDone = symmetric == 0 || !backupPath;
    // OpenWalls marks cells as they are reached; the start is reached from nowhere, so it is
    // marked by hand.
    Wall(column, row).visited = true;
    CarvePath(column, row);
}

// Walks depth first from a random first direction, going round clockwise. With maxDepth 2 the
// start runs at depth 1, its neighbours at 2 and theirs at 3, where the loop no longer runs.
// Naming follows the decrement, so those cells are named at depths 0, 1 and 2. The limit is tested
// again on each turn because naming deeper cells may have lowered it.
void CRMRouteGrid::CarvePath(int column, int row) {
    const int a = terrain.RandomInt(0, 7);
    ++depth;
    for (int i = 0; i < ROUTE_DIRECTIONS && maxDepth >= depth; ++i) {
        const int d = (a + i) % ROUTE_DIRECTIONS;
        if (!CanCarve(column, row, d)) {
            continue;
        }
        const int nc = column + ROUTE_STEPS[d][0], nr = row + ROUTE_STEPS[d][1];
        OpenWalls(column, row, d);
        CRMGridCell& here = Cell(column, row);
        CRMGridCell& there = Cell(nc, nr);
        // Both ends store the index before AddChannel advances it.
        here.paths[static_cast<std::size_t>(d)] = pathCount;
        there.paths[static_cast<std::size_t>(opposite(d))] = pathCount;
        AddChannel(path, here.position[0], here.position[1], there.position[0], there.position[1]);
        Flatten(here.position[0], here.position[1], path.maxWidth, path.depth);
        CarvePath(nc, nr);
    }
    --depth;
    // The first cell to finish that is not its own mirror gets the back-up path. This precedes
    // naming, so the extra path counts towards the cell's path count.
    if (!backupDone) {
        CarveBackupPath(column, row);
    }
    NameLocation(column, row);
}

// Joins a cell to its mirror, so that a symmetric map has a second way across.
void CRMRouteGrid::CarveBackupPath(int column, int row) {
    const int mc = columns - 1 - column, mr = rows - 1 - row;
    // The middle cell of a grid with odd sides mirrors itself. The flag stays unset there, so the
    // next cell to finish tries instead.
    if (mc == column && mr == row) {
        return;
    }
    backupDone = true;
    // The mirror is seldom a neighbour, so the direction is just the sign of the offset: in a 5 x
    // 5 grid, (1, 0) mirrors to (3, 4), which gives step (1, 1), direction 3. The search ends
    // because the offset is not zero and the eight steps cover the other sign pairs.
    const int sx = std::clamp(mc - column, -1, 1), sy = std::clamp(mr - row, -1, 1);
    int d = 0;
    while (ROUTE_STEPS[d][0] != sx || ROUTE_STEPS[d][1] != sy) {
        ++d;
    }
    Wall(column, row).open |= bit(d);
    Wall(mc, mr).open |= bit(opposite(d));
    CRMGridCell& here = Cell(column, row);
    CRMGridCell& mirror = Cell(mc, mr);
    here.paths[static_cast<std::size_t>(d)] = pathCount;
    mirror.paths[static_cast<std::size_t>(opposite(d))] = pathCount;
    AddChannel(path, here.position[0], here.position[1], mirror.position[0], mirror.position[1]);
}

void CRMRouteGrid::NameLocation(int column, int row) {
    CRMGridCell& cell = Cell(column, row);
    if (!cell.name.empty()) {
        return;
    }
    const int n =
        static_cast<int>(std::count_if(cell.paths.begin(), cell.paths.end(), [](std::int32_t p) { return p >= 0; }));
    // Among unused locations whose depth and path ranges fit, the one with the largest maxDepth
    // wins, and on a tie the later one. Each location names one cell at most.
    CRMLocationDef* best = nullptr;
    for (CRMLocationDef& def : locations) {
        if (!def.used && def.minDepth <= depth && depth <= def.maxDepth && def.minPaths <= n && n <= def.maxPaths &&
            (best == nullptr || def.maxDepth >= best->maxDepth)) {
            best = &def;
        }
    }
    if (best != nullptr) {
        cell.name = best->name;
        best->used = true;
    }
    // Carving ends once every location is named.
    maxDepth = -1;
    // Lowers the limit to the deepest location still unnamed: once one reaching to 5 is given away
    // and one reaching to 2 remains, the loops still open further up stop carving beyond 2.
    for (const CRMLocationDef& def : locations) {
        if (!def.used) {
            maxDepth = std::max(maxDepth, def.maxDepth);
        }
    }
}

void CRMRouteGrid::GenerateRivers() {
    // A river depth of 1, the default, means no rivers; the negated test also turns away a NaN.
    if (riversDone || !(river.depth < 1.0f) || cells.empty()) {
        return;
    }
    riversDone = true;
    maxDepth = riverMaxDepth;
    depth = 0;
    static constexpr std::array<std::array<int, 2>, 8> starts = {
        {{1, 0}, {2, 0}, {2, 1}, {2, 2}, {1, 2}, {0, 2}, {0, 1}, {0, 0}}};
    const auto& start = starts[static_cast<std::size_t>(terrain.RandomInt(0, 7))];
    // Unlike the pick for paths, the far end is count itself: four columns of cells have five
    // columns of corners, 0 to 4.
    const auto pick = [](int code, int count) { return code == 0 ? 0 : code == 1 ? count / 2 : count; };
    // The corner grid is one larger each way and starts unvisited, so the paths' walls do not hold
    // rivers back.
    CreateWalls(columns + 1, rows + 1);
    const int column = pick(start[0], columns), row = pick(start[1], rows);
    Wall(column, row).visited = true;
    CarveRiver(column, row);
}

void CRMRouteGrid::CarveRiver(int column, int row) {
    const int a = terrain.RandomInt(0, 7);
    // The depth only grows along a river's whole course, so that rivers stay short.
    ++depth;
    // Corners interleave with the cells: for four columns they lie at 1/6 to 5/6, and the first
    // cell's centre, 0.2, falls between the first two.
    const float spanX = 1.0f / static_cast<float>(columns + 2), spanY = 1.0f / static_cast<float>(rows + 2);
    // Steps of two keep the parity of the first draw, so one call tries either the four straight
    // directions or the four diagonals. As depth is never lowered, a limit of 5 allows five
    // channels in all, branches included.
    for (int i = 0; i < ROUTE_DIRECTIONS && maxDepth >= depth; i += 2) {
        const int d = (a + i) % ROUTE_DIRECTIONS;
        if (!CanCarve(column, row, d)) {
            continue;
        }
        const int nc = column + ROUTE_STEPS[d][0], nr = row + ROUTE_STEPS[d][1];
        OpenWalls(column, row, d);
        const float x0 = static_cast<float>(column + 1) * spanX, y0 = static_cast<float>(row + 1) * spanY;
        const float x1 = static_cast<float>(nc + 1) * spanX, y1 = static_cast<float>(nr + 1) * spanY;
        AddChannel(river, x0, y0, x1, y1);
        Flatten(x0, y0, river.minWidth, river.depth);
        CarveRiver(nc, nr);
    }
}
