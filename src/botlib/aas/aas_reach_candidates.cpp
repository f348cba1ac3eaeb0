#include "botlib/aas/aas_reach_candidates.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib_local.h"

namespace {

// The pair builders that need no gear look only this far beyond a box, except the gap jump.
constexpr float kNearMargin = 10.0f;
// A grapple's hook lies at most this far from the start horizontally.
constexpr float kGrappleReach = 2000.0f;
constexpr std::int32_t kMaxGridCells = 512;

// The areas' boxes on a grid in x and y, so that a start area meets only the targets its builders could
// link, in increasing order, instead of every area of the world.
struct aasAreaGrid_t {
    float origin[2] = {};
    float cellSize = 1.0f;
    std::int32_t cells[2] = {};
    std::int32_t* cellStart = nullptr; // cells + 1 offsets into cellAreas
    std::int32_t* cellAreas = nullptr;
    std::int32_t* stamp = nullptr; // per area: the last start area that collected it
    std::int32_t* found = nullptr; // the collected areas of one query
    std::int32_t* weaponJumpAreas = nullptr;
    std::int32_t numWeaponJumpAreas = 0;
};

aasAreaGrid_t candidates;

std::int32_t numAreas() {
    return aasworld.areas.count;
}

std::int32_t* allocInts(std::int32_t count) {
    return static_cast<std::int32_t*>(BotMem_ZoneAllocCleared(count * static_cast<std::int32_t>(sizeof(std::int32_t))));
}

std::int32_t cellOf(float value, std::int32_t axis) {
    const float cell = std::floor((value - candidates.origin[axis]) / candidates.cellSize);
    if (!(cell >= 0.0f)) {
        return 0;
    }
    return cell >= static_cast<float>(candidates.cells[axis]) ? candidates.cells[axis] - 1
                                                              : static_cast<std::int32_t>(cell);
}

// Runs visit(cell) for every cell the box (grown by margin) covers.
template <class Visit>
void forCells(const float3_t& mins, const float3_t& maxs, float margin, Visit&& visit) {
    const std::int32_t x0 = cellOf(mins[0] - margin, 0), x1 = cellOf(maxs[0] + margin, 0);
    const std::int32_t y0 = cellOf(mins[1] - margin, 1), y1 = cellOf(maxs[1] + margin, 1);
    for (std::int32_t x = x0; x <= x1; ++x) {
        for (std::int32_t y = y0; y <= y1; ++y) {
            visit(x * candidates.cells[1] + y);
        }
    }
}

bool buildGrid() {
    aasAreaGrid_t& grid = candidates;
    float lo[2] = {0.0f, 0.0f}, hi[2] = {0.0f, 0.0f};
    for (std::int32_t area = 1; area < numAreas(); ++area) {
        for (std::int32_t axis = 0; axis < 2; ++axis) {
            const float mins = aasworld.areas[area].mins[axis], maxs = aasworld.areas[area].maxs[axis];
            lo[axis] = area == 1 || mins < lo[axis] ? mins : lo[axis];
            hi[axis] = area == 1 || maxs > hi[axis] ? maxs : hi[axis];
        }
    }
    // boxes without a finite extent (endless or damaged ones) leave no grid to speak of: one cell holds all
    const float spanX = hi[0] - lo[0], spanY = hi[1] - lo[1];
    const bool finite = std::isfinite(spanX) && std::isfinite(spanY);
    grid.cellSize = finite ? std::fmax(256.0f, std::fmax(spanX, spanY) / kMaxGridCells) : 1.0f;
    for (std::int32_t axis = 0; axis < 2; ++axis) {
        grid.origin[axis] = finite ? lo[axis] : 0.0f;
        grid.cells[axis] = finite ? static_cast<std::int32_t>((hi[axis] - lo[axis]) / grid.cellSize) + 1 : 1;
        grid.cells[axis] = grid.cells[axis] > kMaxGridCells ? kMaxGridCells : grid.cells[axis];
    }
    const std::int32_t numCells = grid.cells[0] * grid.cells[1];
    grid.cellStart = allocInts(numCells + 1);
    grid.stamp = allocInts(numAreas());
    grid.found = allocInts(numAreas());
    grid.weaponJumpAreas = allocInts(numAreas());
    if (grid.cellStart == nullptr || grid.stamp == nullptr || grid.found == nullptr ||
        grid.weaponJumpAreas == nullptr) {
        return false;
    }
    // two passes: count the areas of each cell, then place them, so each cell lists its areas in order
    std::int64_t total = 0;
    for (std::int32_t area = 1; area < numAreas(); ++area) {
        forCells(aasworld.areas[area].mins, aasworld.areas[area].maxs, 0.0f, [&](std::int32_t cell) {
            ++grid.cellStart[cell + 1];
            ++total;
        });
    }
    if (total > 0x10000000) {
        return false;
    }
    for (std::int32_t cell = 0; cell < numCells; ++cell) {
        grid.cellStart[cell + 1] += grid.cellStart[cell];
    }
    grid.cellAreas = allocInts(static_cast<std::int32_t>(total) + 1);
    std::int32_t* fill = allocInts(numCells + 1);
    if (grid.cellAreas == nullptr || fill == nullptr) {
        BotMem_Free(fill);
        return false;
    }
    for (std::int32_t area = 1; area < numAreas(); ++area) {
        forCells(aasworld.areas[area].mins, aasworld.areas[area].maxs, 0.0f,
                 [&](std::int32_t cell) { grid.cellAreas[grid.cellStart[cell] + fill[cell]++] = area; });
    }
    BotMem_Free(fill);
    for (std::int32_t area = 0; area < numAreas(); ++area) {
        grid.stamp[area] = -1;
    }
    return true;
}

void collectWeaponJumpAreas() {
    constexpr std::int32_t kTarget = AREAFLAG_GROUNDED | AREAFLAG_WEAPONJUMP;
    for (std::int32_t area = 1; area < numAreas(); ++area) {
        if ((aasworld.areasettings[area].areaflags & kTarget) == kTarget) {
            candidates.weaponJumpAreas[candidates.numWeaponJumpAreas++] = area;
        }
    }
}

// Written as "not apart", as the builders test it, so that a damaged box with NaN bounds is left to them.
bool boxNear(std::int32_t area, const float3_t& mins, const float3_t& maxs, float margin) {
    const aas_area_t& box = aasworld.areas[area];
    return !(box.mins[0] > maxs[0] + margin) && !(box.maxs[0] < mins[0] - margin) &&
           !(box.mins[1] > maxs[1] + margin) && !(box.maxs[1] < mins[1] - margin);
}

// Adds to candidates.found the areas other than exclude whose boxes come within margin of the box in x and y
// and that have one of the flags (any area for 0); key marks the areas a query has seen. The new count.
std::int32_t collectNear(std::int32_t key, std::int32_t exclude, const float3_t& mins, const float3_t& maxs,
                         float margin, std::int32_t flags, std::int32_t count) {
    forCells(mins, maxs, margin, [&](std::int32_t cell) {
        for (std::int32_t k = candidates.cellStart[cell]; k < candidates.cellStart[cell + 1]; ++k) {
            const std::int32_t area = candidates.cellAreas[k];
            if (candidates.stamp[area] == key || area == exclude) {
                continue;
            }
            candidates.stamp[area] = key;
            if ((flags == 0 || (aasworld.areasettings[area].areaflags & flags) != 0) &&
                boxNear(area, mins, maxs, margin)) {
                candidates.found[count++] = area;
            }
        }
    });
    return count;
}

// How far beyond area 1's box a gap jump may land, or a negative value when the settings make it unbounded.
float gapJumpMargin() {
    const float g = aassettings.phys_gravity;
    const float reach = (std::sqrt(aassettings.rs_maxjumpfallheight / (0.5f * g)) + aassettings.phys_jumpvel / g) *
                        aassettings.phys_maxvelocity * 2.0f;
    return std::isfinite(reach) && reach >= 0.0f ? std::fmax(reach, kNearMargin) : -1.0f;
}

// The targets the first pass may link from area1: liquid, floor or ladder areas near its box.
std::int32_t firstPassTargets(std::int32_t area1) {
    constexpr std::int32_t kMoving = AREAFLAG_GROUNDED | AREAFLAG_LIQUID | AREAFLAG_LADDER;
    const aas_area_settings_t& settings = aasworld.areasettings[area1];
    if ((settings.areaflags & kMoving) == 0) {
        return 0;
    }
    float margin = kNearMargin;
    if ((settings.areaflags & AREAFLAG_GROUNDED) != 0 && (settings.presencetype & PRESENCEKIND_NORMAL) != 0) {
        margin = gapJumpMargin();
    }
    const aas_area_t& box = aasworld.areas[area1];
    if (margin < 0.0f) {
        margin = std::numeric_limits<float>::infinity();
    }
    const std::int32_t count = collectNear(area1, area1, box.mins, box.maxs, margin, kMoving, 0);
    std::sort(candidates.found, candidates.found + count);
    return count;
}

// The targets of the weapon builders: areas within a grapple's reach of area1's centre and the weapon jump
// areas.
std::int32_t secondPassTargets(std::int32_t area1, bool grapple) {
    std::int32_t count = 0;
    if (grapple) {
        const float3_t& centre = aasworld.areas[area1].center;
        // a key of its own, so that the areas the first pass saw are seen again
        count = collectNear(area1 + numAreas(), area1, centre, centre, kGrappleReach, 0, 0);
    }
    for (std::int32_t k = 0; k < candidates.numWeaponJumpAreas; ++k) {
        const std::int32_t area = candidates.weaponJumpAreas[k];
        if (area != area1 && candidates.stamp[area] != area1 + numAreas()) {
            candidates.stamp[area] = area1 + numAreas();
            candidates.found[count++] = area;
        }
    }
    std::sort(candidates.found, candidates.found + count);
    return count;
}

} // namespace

void AAS_FreeReachCandidates() {
    aasAreaGrid_t& grid = candidates;
    for (std::int32_t* block : {grid.cellStart, grid.cellAreas, grid.stamp, grid.found, grid.weaponJumpAreas}) {
        BotMem_Free(block);
    }
    grid = aasAreaGrid_t{};
}

bool AAS_BuildReachCandidates() {
    AAS_FreeReachCandidates();
    return buildGrid();
}

void AAS_CollectWeaponJumpAreas() {
    collectWeaponJumpAreas();
}

std::span<const std::int32_t> AAS_FirstPassTargets(std::int32_t area1) {
    return {candidates.found, static_cast<std::size_t>(firstPassTargets(area1))};
}

std::span<const std::int32_t> AAS_SecondPassTargets(std::int32_t area1, bool grapple) {
    return {candidates.found, static_cast<std::size_t>(secondPassTargets(area1, grapple))};
}
