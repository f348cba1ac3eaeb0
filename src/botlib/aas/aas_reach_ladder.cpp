// Ladders between ladder areas and between a ladder and a floor, and jumps or walk-offs across a gap between
// two floors that share no edge.
#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_builders.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"

namespace {

constexpr float3_t kUp{{0.0f, 0.0f, 1.0f}};
constexpr std::int32_t kLaddertime = 10;
// Host contents under a gap's edge that do not count as floor: lava and the slime bit.
constexpr std::int32_t kNotFloorContents = 0x2 | 0x20000;

const aas_area_t& areaOf(std::int32_t areanum) {
    return aasworld.areas[areanum];
}
const aas_area_settings_t& settingsOf(std::int32_t areanum) {
    return aasworld.areasettings[areanum];
}

// The rise at which gravity has used up the jump speed: with phys_jumpvel 270 and gravity 800, t
// is 0.3375 and the height about 45.6.
float maxJumpHeight() {
    const float g = aassettings.phys_gravity;
    const float t = aassettings.phys_jumpvel / g;
    return 0.5f * g * t * t;
}

bool addLink(std::int32_t from, std::int32_t to, std::int32_t face, std::int32_t edge, const float3_t& start,
             const float3_t& end, std::int32_t kind, float time) {
    // a link into no area would send routing through solid
    if (from <= 0 || to <= 0) {
        return false;
    }
    aas_reach_link_t* link = AAS_AllocReachLink();
    if (link == nullptr) {
        return false;
    }
    link->reach = {to, face, edge, start, end, kind, AAS_TravelTime(time), 0};
    AAS_AddReachLink(from, link);
    return true;
}

// A ladder face counts when its plane is nearly vertical. ladderToFloorBelow uses this to refuse a
// floor area that has a ladder wall of its own.
bool hasLadderWallFace(std::int32_t areanum) {
    for (std::int32_t i = 0; i < areaOf(areanum).numfaces; ++i) {
        const aas_face_t& face = AAS_FaceRecord(AAS_AreaFace(areanum, i));
        if ((face.faceflags & FACEFLAG_LADDER) != 0 && std::fabs(aasworld.planes[face.planenum].normal[2]) < 0.1f) {
            return true;
        }
    }
    return false;
}

// A ladder that ends in the air: a ladder link down to the floor below its lowest edge and a jump back up.
std::int32_t ladderToFloorBelow(std::int32_t area1, std::int32_t f1) {
    const aas_face_t& face = AAS_FaceRecord(f1);
    float3_t lowest{{0.0f, 0.0f, 99999.0f}};
    std::int32_t lowestEdge = 0;
    for (std::int32_t k = 0; k < face.numedges; ++k) {
        const std::int32_t e = AAS_FaceEdge(face, k);
        const float3_t middle = (AAS_EdgeVertex(e, 0) + AAS_EdgeVertex(e, 1)) * 0.5f;
        if (middle[2] < lowest[2]) {
            lowest = middle;
            lowestEdge = std::abs(e);
        }
    }
    if (lowestEdge == 0) {
        return 0;
    }
    const float3_t& n = aasworld.planes[face.planenum].normal;
    // The sweep starts 5 units out from the wall and 5 above the edge, so it falls in front of the
    // ladder, to about 100 units below the edge.
    const float3_t s = AAS_Raised(lowest + n * 5.0f, 5.0f);
    const aas_sweep_t sweep = AAS_TraceBoundingBox(s, AAS_Raised(s, -105.0f), PRESENCEKIND_NORMAL, -1);
    const float3_t landing = AAS_Raised(sweep.endpos, 1.0f);
    const std::int32_t floor = AAS_PointAreaNum(&landing);
    // A link in either direction rules the floor out, and so does a drop too high to jump back:
    // with a jump height of 45.6, a start at 105 needs a landing above 59.4. The negated
    // comparison also refuses a height that is not a number, as zero gravity can give.
    if (floor == 0 || floor == area1 || hasLadderWallFace(floor) || AAS_ReachLinkExists(area1, floor) ||
        AAS_ReachLinkExists(floor, area1) || !(s[2] - landing[2] < maxJumpHeight())) {
        return 0;
    }
    if (!addLink(area1, floor, f1, lowestEdge, lowest, landing, TRAVELKIND_LADDER, kLaddertime)) {
        return 0;
    }
    addLink(floor, area1, f1, lowestEdge, landing, AAS_Raised(lowest - n * 5.0f, 10.0f), TRAVELKIND_JUMP, kLaddertime);
    return 1;
}

// The floor in front of one end of a gap: a walkable plane within a barrier's height below, not lava.
bool floorInFront(const float3_t& point) {
    // False means an open gap: nothing within 100 units, a plane steeper than about 45 degrees,
    // lava or slime, or a floor deeper than phys_maxbarrier. True makes AAS_BuildGapJumpReach give
    // up on the pair.
    const aas_sweep_t sweep = AAS_TraceBoundingBox(point, AAS_Raised(point, -100.0f), PRESENCEKIND_NORMAL, -1);
    if (sweep.startsolid != 0) {
        return true; // no gap to jump from here
    }
    if (sweep.fraction >= 1.0f) {
        return false;
    }
    const aas_plane_t* plane = AAS_PlaneByNumber(sweep.planenum);
    if (plane == nullptr || plane->normal[2] < 0.7f) {
        return false;
    }
    float3_t end = sweep.endpos;
    return (AAS_ContentsAtPoint(&end) & kNotFloorContents) == 0 &&
           point[2] - sweep.endpos[2] <= aassettings.phys_maxbarrier;
}

struct gapJump_t {
    float3_t start{};
    float3_t end{};
    float best = 999999.0f;
};

// The closest approach between the floor edges of the two areas, over every pair of their ground faces.
gapJump_t closestApproach(std::int32_t area1, std::int32_t area2) {
    gapJump_t gap;
    aas_gap_ranges_t ranges{};
    AAS_ForEachFaceEdgePair(area1, area2, FACEFLAG_GROUND, [&](const aas_face_edge_pair_t& pair) {
        // The best distance goes in as the one to beat and comes back updated, while ranges keeps
        // the matching stretches of both edges. Returning false lets the search go on over the
        // remaining edge pairs.
        gap.best = AAS_EdgeGapPoints(AAS_EdgeVertex(pair.edge1, 0), AAS_EdgeVertex(pair.edge1, 1),
                                     AAS_EdgeVertex(pair.edge2, 0), AAS_EdgeVertex(pair.edge2, 1),
                                     aasworld.planes[pair.record1->planenum], aasworld.planes[pair.record2->planenum],
                                     ranges, gap.best);
        return false;
    });
    gap.start = (ranges.a1 + ranges.b1) * 0.5f;
    gap.end = (ranges.a2 + ranges.b2) * 0.5f;
    return gap;
}

} // namespace

// Links two ladder areas through an edge their ladder faces share. What lies across it decides:
// another wall gives ladder links both ways, a floor gives a ladder link up and a walk-off down,
// and anything else leads to the search for a floor below. Returns 0 when no edge fits or a needed
// link could not be added.
std::int32_t AAS_BuildLadderReach(std::int32_t area1, std::int32_t area2) {
    if ((settingsOf(area1).areaflags & AREAFLAG_LADDER) == 0 || (settingsOf(area2).areaflags & AREAFLAG_LADDER) == 0) {
        return 0;
    }
    std::int32_t best1 = 0, best2 = 0, bestEdge = 0;
    float bestArea1 = -9999.0f, bestArea2 = -9999.0f;
    // of each pair of ladder faces, the first edge they share (edge 0 is no edge)
    AAS_ForEachFaceEdgePair(area1, area2, FACEFLAG_LADDER, [&](const aas_face_edge_pair_t& pair) {
        if (pair.edge1 == 0 || std::abs(pair.edge1) != std::abs(pair.edge2)) {
            return false;
        }
        const float surface1 = AAS_FaceSurfaceArea(pair.face1);
        const float surface2 = AAS_FaceSurfaceArea(pair.face2);
        // Both faces must be larger than the best so far: after a pair of 200 and 100, a pair of
        // 300 and 90 changes nothing.
        if (surface1 > bestArea1 && surface2 > bestArea2) {
            bestArea1 = surface1, bestArea2 = surface2;
            best1 = pair.face1, best2 = pair.face2, bestEdge = pair.edge1;
        }
        return true;
    });
    if (bestEdge == 0) {
        return 0;
    }
    // A negative edge number means the edge runs backwards, so its vertices are swapped. The
    // direction matters for k below: with n1 (1, 0, 0) and d (0, 64, 0), k points straight up, and
    // a middle at height 128 gives lower 96 and upper 160; with d reversed the two would trade
    // places.
    const float3_t& a = AAS_EdgeVertex(bestEdge, bestEdge < 0 ? 1 : 0);
    const float3_t& b = AAS_EdgeVertex(bestEdge, bestEdge < 0 ? 0 : 1);
    const float3_t middle = (a + b) * 0.5f;
    const float3_t n1 = AAS_FacePlane(best1).normal;
    const float3_t n2 = AAS_FacePlane(best2).normal;
    const float3_t d = b - a;
    const float3_t k = AAS_Normalized(AAS_Cross(n1, d));
    const float3_t lower = middle - k * 32.0f;
    const float3_t upper = middle + k * 32.0f;
    const std::int32_t edge = std::abs(bestEdge);
    if (std::fabs(n1[2]) >= 0.1f) {
        return 0;
    }
    const aas_face_t& face2 = AAS_FaceRecord(best2);
    // The walls must face roughly the same way, within about 45 degrees, and the shared edge must
    // be level: its ends differ by less than 0.7 units in height.
    if (std::fabs(n2[2]) < 0.1f && Vec3_Dot(n1, n2) > 0.7f && std::fabs(d[2]) < 0.7f) {
        if (!addLink(area1, area2, best1, edge, lower, upper - n1 * 3.0f, TRAVELKIND_LADDER, kLaddertime)) {
            return 0;
        }
        return addLink(area2, area1, best2, edge, upper, lower - n1 * 3.0f, TRAVELKIND_LADDER, kLaddertime) ? 1 : 0;
    }
    // The second face is a floor, so the climb ends 16 units higher and 15 units in past the wall.
    // The walk-off back down is extra: its failure does not change the result.
    if ((face2.faceflags & FACEFLAG_GROUND) != 0) {
        if (!addLink(area1, area2, best1, edge, lower, AAS_Raised(upper, 16.0f) - n1 * 15.0f, TRAVELKIND_LADDER,
                     kLaddertime)) {
            return 0;
        }
        addLink(area2, area1, best2, edge, upper, lower, TRAVELKIND_WALKOFFLEDGE, kLaddertime);
        return 1;
    }
    // area 2 only served to find the face pair
    return ladderToFloorBelow(area1, best1);
}

// Links area 1 to area 2 across a gap, one way. It returns 0 on every path, so a new link shows
// only among area 1's links. Cheap tests on flags and bounds come first, then the edges, the
// choice between walking off and jumping, and last a predicted flight that has to land.
std::int32_t AAS_BuildGapJumpReach(std::int32_t area1, std::int32_t area2) {
    const aas_area_settings_t& s1 = settingsOf(area1);
    const aas_area_settings_t& s2 = settingsOf(area2);
    if ((s1.areaflags & AREAFLAG_GROUNDED) == 0 || (s2.areaflags & AREAFLAG_GROUNDED) == 0 ||
        (s1.presencetype & PRESENCEKIND_NORMAL) == 0 || (s2.presencetype & PRESENCEKIND_NORMAL) == 0) {
        return 0;
    }
    const float g = aassettings.phys_gravity;
    if (!(g > 0.0f)) {
        return 0; // without gravity no jump comes down
    }
    const float jumpHeight = maxJumpHeight();
    // The time to fall rs_maxjumpfallheight plus the time to rise, at twice phys_maxvelocity: with
    // 400, gravity 800, jump speed 270 and velocity 320 that is (1 + 0.3375) * 640 = 856.
    const float maxdist = (std::sqrt(aassettings.rs_maxjumpfallheight / (0.5f * g)) + aassettings.phys_jumpvel / g) *
                          aassettings.phys_maxvelocity * 2.0f;
    const aas_area_t& a1 = areaOf(area1);
    const aas_area_t& a2 = areaOf(area2);
    for (std::int32_t axis = 0; axis < 2; ++axis) {
        if (a1.mins[axis] > a2.maxs[axis] + maxdist || a2.mins[axis] - maxdist > a1.maxs[axis]) {
            return 0;
        }
    }
    if (a2.mins[2] > a1.maxs[2] + jumpHeight) {
        return 0;
    }
    const gapJump_t gap = closestApproach(area1, area2);
    if (!(gap.best > 4.0f) || !(gap.best < maxdist)) {
        return 0;
    }
    std::int32_t kind = 0;
    float speed = 0.0f;
    // The first case that fits wins, so a jump is chosen just when walking off does not reach. A
    // gap of 40 units with 4 units of height between its sides is walked off at 400; one 60 wide
    // needs a speed from AAS_JumpHorizontalSpeed.
    if (gap.best <= 48.0f && std::fabs(gap.start[2] - gap.end[2]) < 8.0f) {
        kind = TRAVELKIND_WALKOFFLEDGE;
        speed = 400.0f;
    } else if (AAS_JumpHorizontalSpeed(0.0f, gap.start, gap.end, &speed)) {
        kind = TRAVELKIND_WALKOFFLEDGE;
        speed *= 1.2f;
    } else if (AAS_JumpHorizontalSpeed(aassettings.phys_jumpvel, gap.start, gap.end, &speed)) {
        kind = TRAVELKIND_JUMP;
        speed *= 1.05f;
        if (AAS_HorizontalLength(gap.end - gap.start) < 10.0f) {
            return 0;
        }
    } else {
        return 0;
    }
    const float3_t dir = AAS_Normalized(gap.end - gap.start);
    if (floorInFront(gap.start + dir) || floorInFront(gap.end - dir)) {
        return 0;
    }
    const float3_t cmdmove{{0.0f, 0.0f, kind == TRAVELKIND_JUMP ? aassettings.phys_jumpvel : 0.0f}};
    const float3_t horizontal = AAS_Normalized(AAS_Flat(gap.end - gap.start));
    const float3_t side = AAS_Cross(horizontal, kUp);
    constexpr std::int32_t kLandings =
        MOVESTOP_GROUND | MOVESTOP_WATER | MOVESTOP_SLIME | MOVESTOP_LAVA | MOVESTOP_FALLDAMAGE;
    // When neither area is a cluster portal, a flight that enters one is stopped and refused
    // below. When either is one, that stop is left out, since the flight would meet it at its own
    // start or end.
    const bool portal = ((s1.contents | s2.contents) & AREABIT_CLUSTERPORTAL) != 0;
    const std::int32_t stops = portal ? kLandings : kLandings | MOVESTOP_CLUSTERPORTAL;
    bool lands = false;
    // The end is tried first, then one unit to either side. Only a landing in the wrong area moves
    // on to the next target; a failed prediction or a bad stop ends the function.
    for (const float3_t& target : {gap.end, gap.end + side, gap.end - side}) {
        const float3_t direction = AAS_Normalized(AAS_Flat(target - gap.start));
        const float3_t velocity = direction * speed;
        aas_motion_forecast_t move{};
        if (!AAS_PredictMovementNoHitBox(&move, -1, &gap.start, PRESENCEKIND_NORMAL, 1, &velocity, &cmdmove, 3, 30,
                                         0.1f, stops, 0, 0)) {
            return 0; // a failed prediction is no landing
        }
        if (move.frames >= 30 || (move.stopevent & (MOVESTOP_SLIME | MOVESTOP_LAVA | MOVESTOP_CLUSTERPORTAL)) != 0) {
            return 0;
        }
        // Area 2 counts as reached when it lies within 64 units back along the flight from the
        // landing point, so overshooting a narrow floor is still accepted.
        const float3_t back = AAS_Raised(move.endpos - direction * 64.0f, 1.0f);
        std::int32_t areas[10];
        const std::int32_t count = AAS_TraceAreas(&move.endpos, &back, areas, nullptr, 10);
        for (std::int32_t i = 0; i < count && !lands; ++i) {
            lands = areas[i] == area2;
        }
        if (lands) {
            break;
        }
    }
    if (!lands) {
        return 0;
    }
    const float rise = gap.end[2] - gap.start[2];
    float time = 0.0f;
    if (kind == TRAVELKIND_WALKOFFLEDGE && rise > AAS_HorizontalLength(gap.end - gap.start)) {
        time = rise * 50.0f / g + aassettings.rs_startwalkoffledge;
    } else {
        // A distance of 160 at a walk speed of 320 gives 160 * 240 / 320 = 120, on top of
        // rs_startjump.
        time = Vec3_Distance(gap.start, gap.end) * 240.0f / aassettings.phys_maxwalkvelocity + aassettings.rs_startjump;
    }
    if ((s2.contents & AREABIT_JUMPPAD) == 0) {
        const float delta = AAS_FallDeltaForHeight(gap.start[2] - gap.end[2]);
        if (delta > aassettings.phys_falldelta5) {
            time += aassettings.rs_falldamage5;
        } else if (delta > aassettings.phys_falldelta10) {
            time += aassettings.rs_falldamage10;
        }
    }
    addLink(area1, area2, 0, 0, gap.start, gap.end, kind, time);
    return 0;
}
