// Area portals: which areas of the world are connected through open doors, kept as flood numbers so that a
// connection test is one comparison.
#include "world/cm_local.h"

#include "core/common/common.h"

#include <cstring>
#include <vector>

namespace {
std::int32_t& portalCount(cmWorld_t& world, int a, int b) {
    return world.areaPortals[a * world.numAreas + b];
}

// Gives the flood number to an area and to every area reachable from it through open portals. Written with
// an explicit stack: a 256-area chain must not run the call stack out.
void floodArea(cmWorld_t& world, int first, int floodNum) {
    std::vector<int> pending{first};
    while (!pending.empty()) {
        const int area = pending.back();
        pending.pop_back();
        cmArea_t& a = world.areas[area];
        if (a.floodStamp == world.floodValid) {
            if (a.floodNum == floodNum) {
                continue;
            }
            Com_RaiseError(ERRLVL_DROP, "FloodArea_r: reflooded");
        }
        a.floodNum = floodNum;
        a.floodStamp = world.floodValid;
        for (int b = world.numAreas - 1; b >= 0; --b) {
            if (portalCount(world, area, b) > 0) {
                pending.push_back(b);
            }
        }
    }
}
} // namespace

void CM_FloodAllAreas(cmWorld_t* world) {
    ++world->floodValid;
    int floodNum = 0;
    for (int i = 0; i < world->numAreas; ++i) {
        if (world->areas[i].floodStamp == world->floodValid) {
            continue;
        }
        floodArea(*world, i, ++floodNum);
    }
}

void CM_ChangeAreaPortalState(int area1, int area2, int open) {
    cmWorld_t& world = cms.cmg;
    if (area1 < 0 || area2 < 0) {
        return;
    }
    if (area1 >= world.numAreas || area2 >= world.numAreas) {
        Com_RaiseError(ERRLVL_DROP, "CM_ChangeAreaPortalState: bad area number");
    }
    if (open) {
        ++portalCount(world, area1, area2);
        ++portalCount(world, area2, area1);
    } else {
        --portalCount(world, area1, area2);
        --portalCount(world, area2, area1);
        if (portalCount(world, area2, area1) < 0) {
            // Put the counts back, so the refused close leaves the portals as they were.
            ++portalCount(world, area1, area2);
            ++portalCount(world, area2, area1);
            Com_RaiseError(ERRLVL_DROP, "CM_AdjustAreaPortalState: negative reference count");
        }
    }
    CM_FloodAllAreas(&world);
}

int CM_AreasJoined(int area1, int area2) {
    const cmWorld_t& world = cms.cmg;
    if (cms.cm_noAreas && cms.cm_noAreas->integer) {
        return 1;
    }
    if (area1 < 0 || area2 < 0) {
        return 0;
    }
    if (area1 >= world.numAreas || area2 >= world.numAreas) {
        Com_RaiseError(ERRLVL_DROP, "area >= cmg.numAreas");
    }
    return world.areas[area1].floodNum == world.areas[area2].floodNum ? 1 : 0;
}

int CM_FillAreaMask(std::uint8_t* buffer, int area) {
    const cmWorld_t& world = cms.cmg;
    const int bytes = (world.numAreas + 7) >> 3;
    // Callers pass -1 or a valid area; anything else counts as -1 rather than reading outside the table.
    if ((cms.cm_noAreas && cms.cm_noAreas->integer) || area < 0 || area >= world.numAreas) {
        std::memset(buffer, 0xFF, static_cast<std::size_t>(bytes));
        return bytes;
    }
    const int floodNum = world.areas[area].floodNum;
    for (int i = 0; i < world.numAreas; ++i) {
        if (world.areas[i].floodNum == floodNum) {
            buffer[i >> 3] |= static_cast<std::uint8_t>(1 << (i & 7));
        }
    }
    return bytes;
}

int CM_NumAreas() {
    return cms.cmg.numAreas;
}
