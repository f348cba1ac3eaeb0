// Movement without jumping gear or map entities: swimming between liquid areas, walking over a shared floor
// edge, steps, barrier and water jumps and drops where two floors meet, and drops off open floor edges.
#include <cmath>
#include <cstdlib>
#include <utility>

#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_builders.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_sweep.h"

namespace {

constexpr float3_t kUp{{0.0f, 0.0f, 1.0f}};
// Host contents that make a shared face swimmable: lava, water and the slime bit.
constexpr std::int32_t kSwimContents = 0x2 | 0x4 | 0x20000;
// Larger than the heights the builders expect, so the first real candidate passes the "lower than
// the best" tests without a special case.
constexpr float kNoHeight = 99999.0f;

const aas_area_t& areaOf(std::int32_t areanum) {
    return aasworld.areas[areanum];
}
const aas_area_settings_t& settingsOf(std::int32_t areanum) {
    return aasworld.areasettings[areanum];
}
// True when the area has at least one of the given flags, not necessarily all of them.
// AAS_BuildStepReach relies on this when it passes grounded and liquid together.
bool hasFlags(std::int32_t areanum, std::int32_t flags) {
    return (settingsOf(areanum).areaflags & flags) != 0;
}
bool allowsStanding(std::int32_t areanum) {
    return (settingsOf(areanum).presencetype & PRESENCEKIND_NORMAL) != 0;
}

// The boxes come within margin units on the given axes.
bool boxesNear(std::int32_t area1, std::int32_t area2, float margin, std::int32_t axes) {
    // With axes 2 the vertical axis is left out, so floors far apart in height still pass. With
    // margin 10, boxes ending at x 100 and starting at x 110 are near, and at 111 they are not.
    const aas_area_t& a = areaOf(area1);
    const aas_area_t& b = areaOf(area2);
    for (std::int32_t axis = 0; axis < axes; ++axis) {
        if (a.mins[axis] > b.maxs[axis] + margin || b.mins[axis] - margin > a.maxs[axis]) {
            return false;
        }
    }
    return true;
}

// No link leads over a cluster portal while falling: the bot could not turn back inside its cluster.
bool lineCrossesClusterPortal(const float3_t& start, const float3_t& end) {
    std::int32_t areas[10];
    const std::int32_t count = AAS_TraceAreas(&start, &end, areas, nullptr, 10);
    for (std::int32_t i = 0; i < count; ++i) {
        if ((settingsOf(areas[i]).contents & AREABIT_CLUSTERPORTAL) != 0) {
            return true;
        }
    }
    return false;
}

// Fills a link from the allocator but does not attach it: the caller must pass it to
// AAS_AddReachLink with the start area. Null means no link could be allocated, and the builders
// then give up.
aas_reach_link_t* newLink(std::int32_t target, std::int32_t face, std::int32_t edge, const float3_t& start,
                          const float3_t& end, std::int32_t traveltype, float time) {
    aas_reach_link_t* link = AAS_AllocReachLink();
    if (link == nullptr) {
        return nullptr;
    }
    link->reach.areanum = target;
    link->reach.facenum = face;
    link->reach.edgenum = edge;
    link->reach.start = start;
    link->reach.end = end;
    link->reach.traveltype = traveltype;
    link->reach.traveltime = AAS_TravelTime(time);
    return link;
}

// The sign of the height does not matter, so step heights (negative when going down) and ledge
// drops (positive) can share this. At gravity 800 a height of -160 gives 160 * 50 / 800 = 10, plus
// the fixed walk-off cost.
float dropTime(float height) {
    return std::fabs(height) * 50.0f / aassettings.phys_gravity + aassettings.rs_startwalkoffledge;
}

// A candidate of the step builder: where the two floors meet along one edge of area 1.
struct stepCandidate_t {
    // Other fields mean something only once found is set. Height is the floor of area 2 minus the
    // edge of area 1, so positive is a rise; start lies on area 1's edge, end on area 2's, and
    // normal is horizontal, towards area 2.
    bool found = false;
    std::int32_t edge = 0;
    float height = kNoHeight;
    float length = 0.0f;
    float3_t start{};
    float3_t normal{};
    float3_t end{};
};

// One pair of edges of the step builder: a1-a2 of area 1, w1-w2 of a floor face of area 2, lying in one
// vertical plane. The candidate takes the pair when it is lower, or as low and longer.
void offerStepEdges(float3_t a1, float3_t a2, float3_t w1, float3_t w2, const float3_t& n, std::int32_t edge,
                    stepCandidate_t& best) {
    // The horizontal direction inside the shared vertical plane. Projecting on it turns the four
    // end points into positions on one line, independent of height, so that overlap and
    // interpolation become one-dimensional.
    const float3_t along = AAS_Cross(kUp, n);
    const float alongSquared = Vec3_Dot(along, along);
    const auto project = [&](const float3_t& x) { return Vec3_Dot(x, along) / alongSquared; };
    // Both edges are put in ascending order, because the overlap test and the near and far ends
    // below assume a1 before a2 and w1 before w2. The normal n was fixed beforehand and is not
    // affected by the swap.
    if (project(a1) > project(a2)) {
        std::swap(a1, a2);
    }
    if (project(w1) > project(w2)) {
        std::swap(w1, w2);
    }
    const float pa1 = project(a1), pa2 = project(a2), pw1 = project(w1), pw2 = project(w2);
    // The spans must overlap by more than a point: 0..100 and 100..200 are dropped. The negated
    // form also drops a pair whose projection is not a number.
    if (!(pw1 < pa2) || !(pw2 > pa1)) {
        return;
    }
    // Linear height of an edge at position p. An edge without horizontal extent returns the height
    // of its first end rather than dividing by zero.
    const auto heightOn = [](const float3_t& from, float pFrom, const float3_t& to, float pTo, float p) {
        return pTo == pFrom ? from[2] : from[2] + (to[2] - from[2]) * (p - pFrom) / (pTo - pFrom);
    };
    float h1 = 0.0f, h2 = 0.0f;
    float3_t near1{}, near2{}, far1{}, far2{};
    // Edges whose ends nearly coincide are paired end to end, which avoids interpolating over tiny
    // differences.
    if (std::fabs(pw1 - pa1) < 0.5f && std::fabs(pw2 - pa2) < 0.5f) {
        h1 = w1[2] - a1[2];
        h2 = w2[2] - a2[2];
        near1 = a1, near2 = w1, far1 = a2, far2 = w2;
    } else {
        // Near is the start of the overlap: the later of the two starts, with the other edge's
        // height interpolated there. For a at 0..100 and w at 40..160 it lies at 40, so near1
        // takes the height of a at 40 and near2 is w1 itself.
        if (std::fabs(pa1 - pw1) < 0.1f) {
            h1 = w1[2] - a1[2];
            near1 = a1, near2 = w1;
        } else if (pw1 > pa1) {
            const float z = heightOn(a1, pa1, a2, pa2, pw1);
            h1 = w1[2] - z;
            near1 = w1, near1[2] = z, near2 = w1;
        } else {
            const float z = heightOn(w1, pw1, w2, pw2, pa1);
            h1 = z - a1[2];
            near1 = a1, near2 = a1, near2[2] = z;
        }
        // Far is the end of the overlap, the earlier of the two ends. In the same example it lies
        // at 100, where a2 is used as it is and the height of w is interpolated.
        if (std::fabs(pa2 - pw2) < 0.1f) {
            h2 = w2[2] - a2[2];
            far1 = a2, far2 = w2;
        } else if (pw2 > pa2) {
            const float z = heightOn(w1, pw1, w2, pw2, pa2);
            h2 = z - a2[2];
            far1 = a2, far2 = a2, far2[2] = z;
        } else {
            const float z = heightOn(a1, pa1, a2, pa2, pw2);
            h2 = w2[2] - z;
            far1 = w2, far1[2] = z, far2 = w2;
        }
    }
    float height = 0.0f;
    float3_t start{}, end{};
    // h1 and h2 are the height differences at the two ends of the overlap. Nearly equal ones cross
    // at the middle; otherwise the end with the lower difference is taken. With h1 = 8 and h2 = 20
    // the link crosses at the near end with height 8.
    if (std::fabs(h1 - h2) < 1.0f) {
        height = h1;
        start = (near1 + far1) * 0.5f;
        end = (near2 + far2) * 0.5f;
    } else if (h1 < h2) {
        height = h1, start = near1, end = near2;
    } else {
        height = h2, start = far1, end = far2;
    }
    const float length = Vec3_Distance(far2, near2);
    // Within one unit of height the longer overlap wins. A best of height 10 and length 30 gives
    // way to height 10.8 and length 64, but not to height 11. The edge is stored without its sign,
    // so the direction of a1-a2 survives only in the normal.
    if (height < best.height || (height < best.height + 1.0f && length > best.length)) {
        best = {true, std::abs(edge), height, length, start, n, end};
    }
}

// Every floor edge of area 2 in the vertical plane of an edge of area 1.
void offerAreaEdge(std::int32_t area2, const float3_t& a1, const float3_t& a2, std::int32_t edge,
                   stepCandidate_t& best) {
    // The order of a1 and a2 decides which side the normal points to: an edge running along +x
    // gives -y. Later offsets push the link along this normal, so swapping the arguments would
    // push it back into area 1.
    const float3_t n = AAS_Normalized(AAS_Cross(a2 - a1, kUp));
    const float dist = Vec3_Dot(n, a1);
    for (std::int32_t j = 0; j < areaOf(area2).numfaces; ++j) {
        const aas_face_t& floor = AAS_FaceRecord(AAS_AreaFace(area2, j));
        // Walls and ceilings of area 2 may also have edges in this plane, but a bot can step only
        // onto a ground face.
        if ((floor.faceflags & FACEFLAG_GROUND) == 0) {
            continue;
        }
        for (std::int32_t k = 0; k < floor.numedges; ++k) {
            const std::int32_t other = AAS_FaceEdge(floor, k);
            const float3_t& w1 = AAS_EdgeVertex(other, 0);
            const float3_t& w2 = AAS_EdgeVertex(other, 1);
            // Both ends must lie within 0.1 of the plane. An edge that merely crosses the plane at
            // one end is no shared border.
            if (std::fabs(Vec3_Dot(n, w1) - dist) > 0.1f || std::fabs(Vec3_Dot(n, w2) - dist) > 0.1f) {
                continue;
            }
            offerStepEdges(a1, a2, w1, w2, n, edge, best);
        }
    }
}

// The walk off a high step: the landing below the edge must lie in area 2 and pass no cluster portal.
std::int32_t walkOffStep(std::int32_t area1, std::int32_t area2, stepCandidate_t g) {
    // A limit of zero switches the check off. Otherwise the drop must be strictly less than the
    // limit: with a limit of 300, a drop of exactly 300 is refused.
    if (aassettings.rs_maxfallheight != 0.0f && !(aassettings.rs_maxfallheight > std::fabs(g.height))) {
        return 0;
    }
    // Moves the landing 2 units past the edge plane, off the wall of the step. The candidate was
    // passed by value, so the caller's copy stays as it was.
    g.end += g.normal * 2.0f;
    // The sweep runs straight down over the landing spot, from the height of area 1's edge to 4
    // units above the floor of area 2. Stopping short of that floor is what lets the test below
    // demand a completely free path.
    const float3_t top{{g.end[0], g.end[1], g.start[2]}};
    const float3_t bottom = AAS_Raised(g.end, 4.0f);
    const aas_sweep_t sweep = AAS_TraceBoundingBox(top, bottom, PRESENCEKIND_NORMAL, -1);
    if (sweep.startsolid != 0 || sweep.fraction < 1.0f) {
        return 0;
    }
    // The end of the sweep is lifted by one more unit before the area lookup. A point that falls
    // into a third area means the drop would not end up in area 2.
    const float3_t landing = AAS_Raised(sweep.endpos, 1.0f);
    if (AAS_PointAreaNum(&landing) != area2 || lineCrossesClusterPortal(top, bottom)) {
        return 0;
    }
    float time = dropTime(g.height);
    // Landing in liquid or on a jump pad is not charged for fall damage, so such drops cost just
    // the falling time.
    if (!hasFlags(area2, AREAFLAG_LIQUID) && (settingsOf(area2).contents & AREABIT_JUMPPAD) == 0) {
        const float delta = AAS_FallDeltaForHeight(g.height);
        // both costs apply to a step drop; links already in files carry the sum
        if (delta > aassettings.phys_falldelta5) {
            time += aassettings.rs_falldamage5;
        }
        if (delta > aassettings.phys_falldelta10) {
            time += aassettings.rs_falldamage10;
        }
    }
    aas_reach_link_t* link = newLink(area2, 0, g.edge, g.start, g.end, TRAVELKIND_WALKOFFLEDGE, time);
    if (link == nullptr) {
        return 0;
    }
    AAS_AddReachLink(area1, link);
    return 1;
}

// Shared by the walk and barrier jump cases. The start is nudged 0.1 past the edge and the end 5
// units into area 2, so that the end does not sit on the border between the areas.
std::int32_t addStepLink(std::int32_t area1, std::int32_t area2, const stepCandidate_t& g, std::int32_t kind,
                         float time) {
    aas_reach_link_t* link = newLink(area2, 0, g.edge, g.start + g.normal * 0.1f, g.end + g.normal * 5.0f, kind, time);
    if (link == nullptr) {
        return 0;
    }
    AAS_AddReachLink(area1, link);
    return 1;
}

} // namespace

std::int32_t AAS_BuildSwimReach(std::int32_t area1, std::int32_t area2) {
    // Area 1 only has to be liquid, while area 2 must also have room for the normal presence box.
    // All three axes count here, since swimmers can cross a face in any direction.
    if (!hasFlags(area1, AREAFLAG_LIQUID) || !hasFlags(area2, AREAFLAG_LIQUID) || !allowsStanding(area2) ||
        !boxesNear(area1, area2, 10.0f, 3)) {
        return 0;
    }
    for (std::int32_t i = 0; i < areaOf(area1).numfaces; ++i) {
        const std::int32_t f1 = AAS_AreaFace(area1, i);
        for (std::int32_t j = 0; j < areaOf(area2).numfaces; ++j) {
            // The two areas may refer to their common face with opposite signs, so the numbers are
            // compared without them.
            if (std::abs(f1) != std::abs(AAS_AreaFace(area2, j))) {
                continue;
            }
            float3_t centre{};
            AAS_FaceCentroid(f1, centre);
            // Liquid areas can touch through a face whose centre is not in liquid. Such a face is
            // passed over and the search goes on with the next one.
            if ((AAS_ContentsAtPoint(&centre) & kSwimContents) == 0) {
                continue;
            }
            // Goes 2 units against the normal of the plane looked up with the signed face number,
            // so that the end of the link leaves the face instead of lying on it.
            const float3_t end = centre - AAS_FacePlane(f1).normal * 2.0f;
            // Tiny target areas are made unattractive: a volume of 10 x 10 x 7 = 700 costs 201 and
            // one of 10 x 10 x 8 = 800 costs 1.
            const float time = 1.0f + (AAS_AreaVolumeOfFaces(area2) < 800.0f ? 200.0f : 0.0f);
            aas_reach_link_t* link = newLink(area2, std::abs(f1), 0, centre, end, TRAVELKIND_SWIM, time);
            if (link == nullptr) {
                return 0;
            }
            AAS_AddReachLink(area1, link);
            // The first usable face settles the pair, so at most one swim link is made per call.
            return 1;
        }
    }
    return 0;
}

std::int32_t AAS_BuildSharedEdgeWalkReach(std::int32_t area1, std::int32_t area2) {
    // Height is checked in one direction only: area 2 must not begin above the top of area 1. The
    // other two axes use the usual margin of 10.
    if (!hasFlags(area1, AREAFLAG_GROUNDED) || !hasFlags(area2, AREAFLAG_GROUNDED) ||
        !boxesNear(area1, area2, 10.0f, 2) || areaOf(area2).mins[2] > areaOf(area1).maxs[2]) {
        return 0;
    }
    float bestHeight = kNoHeight;
    float bestLength = 0.0f;
    std::int32_t bestEdge = 0;
    float3_t bestStart{}, bestEnd{};
    // The callback gives false for every pair, match or not, because it has to see all shared
    // edges to keep the best one.
    AAS_ForEachFaceEdgePair(area1, area2, FACEFLAG_GROUND, [&](const aas_face_edge_pair_t& pair) {
        const std::int32_t e1 = pair.edge1;
        if (std::abs(e1) != std::abs(pair.edge2)) {
            return false;
        }
        // A negative edge number means the face runs along the edge backwards. Swapping the
        // vertices makes a-b follow the winding, which the cross product below depends on for its
        // direction.
        const float3_t& a = AAS_EdgeVertex(e1, e1 < 0 ? 1 : 0);
        const float3_t& b = AAS_EdgeVertex(e1, e1 < 0 ? 0 : 1);
        const float length = Vec3_Distance(AAS_EdgeVertex(e1, 1), AAS_EdgeVertex(e1, 0));
        const float3_t middle = (a + b) * 0.5f;
        // faces are wound clockwise seen from their normal, so the cross product points back into area 1;
        // the link must run the other way, into area 2
        const float3_t n = -AAS_Normalized(AAS_Cross(b - a, aasworld.planes[pair.record2->planenum].normal));
        const float3_t start = middle + n * 0.1f;
        // The lowest crossing wins, and within one unit the longest edge does, which gives the bot
        // the widest passage. Starts at 0 and 0.5 with lengths 32 and 128 end with the second.
        if (start[2] < bestHeight || (start[2] < bestHeight + 1.0f && length > bestLength)) {
            bestHeight = start[2];
            bestLength = length;
            bestEdge = e1;
            bestStart = start;
            // Ends 5 units inside area 2 and slightly above the floor plane, so that the point is
            // not on the floor face itself.
            bestEnd = AAS_Raised(middle + n * 5.0f, 0.125f);
        }
        return false;
    });
    // Zero still means that no shared edge was found; the stored number keeps its sign otherwise.
    if (bestEdge == 0) {
        return 0;
    }
    // The crouch cost is added just where a bot that can stand has to duck. Going from one crouch
    // area to another, or back to standing, costs 1.
    const float time = 1.0f + (allowsStanding(area1) && !allowsStanding(area2) ? aassettings.rs_startcrouch : 0.0f);
    aas_reach_link_t* link = newLink(area2, 0, bestEdge, bestStart, bestEnd, TRAVELKIND_WALK, time);
    if (link == nullptr) {
        return 0;
    }
    AAS_AddReachLink(area1, link);
    return 1;
}

// Finds the lowest meeting of the floors and of the liquid surface, then tries the kinds of
// movement in a fixed order: step up, water jump, barrier jump, step down, drop. The first that
// fits decides, so reordering the tests changes which link an area pair gets.
std::int32_t AAS_BuildStepReach(std::int32_t area1, std::int32_t area2) {
    constexpr std::int32_t kFloorOrLiquid = AREAFLAG_GROUNDED | AREAFLAG_LIQUID;
    if (!hasFlags(area1, kFloorOrLiquid) || !hasFlags(area2, kFloorOrLiquid) || !boxesNear(area1, area2, 10.0f, 2)) {
        return 0;
    }
    const bool liquid1 = hasFlags(area1, AREAFLAG_LIQUID);
    // Kept apart because the heights have different origins: ground is measured from the floor of
    // area 1, water from its liquid surface. One area can fill both.
    stepCandidate_t ground, water;
    for (std::int32_t i = 0; i < areaOf(area1).numfaces; ++i) {
        const std::int32_t f1 = AAS_AreaFace(area1, i);
        const aas_face_t& face1 = AAS_FaceRecord(f1);
        const bool floor = (face1.faceflags & FACEFLAG_GROUND) != 0;
        bool surface = false;
        if (!floor && liquid1) {
            // the plane normal pointing away from area 1
            const std::int32_t away = f1 > 0 ? face1.planenum ^ 1 : face1.planenum;
            surface = aasworld.planes[away].normal[2] >= 0.7f;
        }
        if (!floor && !surface) {
            continue;
        }
        for (std::int32_t k = 0; k < face1.numedges; ++k) {
            const std::int32_t e = AAS_FaceEdge(face1, k);
            // Picks the end that becomes a2, so that the normal in offerAreaEdge points out of
            // area 1. A floor needs just the edge sign; a surface face can be seen from either
            // side, so the face sign counts too. Edge 7 on face -3 gives o = 0, hence a1 is vertex
            // 1 and a2 is vertex 0.
            const std::int32_t o = floor ? (e < 0 ? 1 : 0) : ((e < 0) == (f1 < 0) ? 1 : 0);
            const float3_t& a1 = AAS_EdgeVertex(e, o ^ 1);
            const float3_t& a2 = AAS_EdgeVertex(e, o);
            offerAreaEdge(area2, a1, a2, e, floor ? ground : water);
        }
    }
    const bool standBoth = allowsStanding(area1) && allowsStanding(area2);
    // A rise from zero up to, but not including, phys_maxstep is plain walking. This case comes
    // first and returns, so later cases see only higher rises or drops.
    if (ground.found && ground.height >= 0.0f && ground.height < aassettings.phys_maxstep) {
        const float time = allowsStanding(area1) && !allowsStanding(area2) ? aassettings.rs_startcrouch : 0.0f;
        return addStepLink(area1, area2, ground, TRAVELKIND_WALK, time);
    }
    if (water.found) {
        // Goes 2 units back over the water side of the edge and down by the water jump height.
        // That point must still be in a liquid area, otherwise the water is too shallow there for
        // the jump.
        const float3_t below = AAS_Raised(water.end - water.normal * 2.0f, -aassettings.phys_maxwaterjump);
        const std::int32_t belowArea = AAS_PointAreaNum(&below);
        if (belowArea != 0 && hasFlags(belowArea, AREAFLAG_LIQUID) &&
            water.height < aassettings.phys_maxwaterjump + 24.0f && standBoth) {
            aas_reach_link_t* link = newLink(area2, 0, water.edge, water.start, water.end + water.normal * 15.0f,
                                             TRAVELKIND_WATERJUMP, aassettings.rs_waterjump);
            if (link == nullptr) {
                return 0;
            }
            AAS_AddReachLink(area1, link);
            return 1;
        }
    }
    // Smaller rises were returned as steps already. Where both candidates meet the same floor of
    // area 2, the difference of the heights is the water depth: 30 from the floor and 20 from the
    // surface means 10 units of water, which still allows the jump, while 16 does not.
    if (ground.found && ground.height > 0.0f && ground.height < aassettings.phys_maxbarrier &&
        (!water.found || ground.height - water.height < 16.0f) && standBoth) {
        return addStepLink(area1, area2, ground, TRAVELKIND_BARRIERJUMP, aassettings.rs_barrierjump);
    }
    if (ground.found && ground.height < 0.0f) {
        // A descent smaller than a step is walked at cost 1. A larger one has to pass the landing
        // checks in walkOffStep.
        if (ground.height > -aassettings.phys_maxstep) {
            return addStepLink(area1, area2, ground, TRAVELKIND_WALK, 1.0f);
        }
        return walkOffStep(area1, area2, ground);
    }
    return 0;
}

// Works on one area and looks for the target itself, by dropping a box outside each open floor
// edge. It can add several links, one per landing area found, and depends on AAS_ReachLinkExists
// to skip landings that already have one.
void AAS_BuildLedgeDropReach(std::int32_t areanum) {
    if (!hasFlags(areanum, AREAFLAG_GROUNDED) || hasFlags(areanum, AREAFLAG_LIQUID)) {
        return;
    }
    const aas_area_t& area = areaOf(areanum);
    for (std::int32_t i = 0; i < area.numfaces; ++i) {
        const aas_face_t& floor = AAS_FaceRecord(AAS_AreaFace(areanum, i));
        if ((floor.faceflags & FACEFLAG_GROUND) == 0) {
            continue;
        }
        for (std::int32_t k = 0; k < floor.numedges; ++k) {
            const std::int32_t e = AAS_FaceEdge(floor, k);
            for (std::int32_t j = 0; j < area.numfaces; ++j) {
                const std::int32_t gnum = std::abs(AAS_AreaFace(areanum, j));
                const aas_face_t& side = aasworld.faces[gnum];
                // Looks for a non-ground face on the same edge: it is the side through which the
                // bot would leave the floor there.
                if ((side.faceflags & FACEFLAG_GROUND) != 0 || !AAS_FaceHasEdge(side, e)) {
                    continue;
                }
                // beyond the side face there must be no floor continuing from the edge
                const std::int32_t beyond = side.frontarea != areanum ? side.frontarea : side.backarea;
                // If the area beyond is not grounded, or there is none, the edge needs no further
                // check here and the sweep decides.
                if (beyond > 0 && hasFlags(beyond, AREAFLAG_GROUNDED)) {
                    const aas_face_t* continuing = nullptr;
                    const aas_area_t& other = areaOf(beyond);
                    for (std::int32_t m = 0; m < other.numfaces && continuing == nullptr; ++m) {
                        const std::int32_t onum = std::abs(AAS_AreaFace(beyond, m));
                        if (onum != gnum && AAS_FaceHasEdge(aasworld.faces[onum], e)) {
                            continuing = &aasworld.faces[onum];
                        }
                    }
                    constexpr std::int32_t kSolidFloor = FACEFLAG_SOLID | FACEFLAG_GROUND;
                    // In a grounded neighbour the edge counts as open when another of its faces
                    // shares the edge and is not solid ground. Finding no such face, or finding
                    // solid ground, rules this side out.
                    if (continuing == nullptr || (continuing->faceflags & kSolidFloor) == kSolidFloor) {
                        continue;
                    }
                }
                const float3_t& a = AAS_EdgeVertex(e, e < 0 ? 1 : 0);
                const float3_t& b = AAS_EdgeVertex(e, e < 0 ? 0 : 1);
                // The vertices follow the winding of the floor, so this cross product points away
                // from it. The box is then dropped 8 units outside the edge.
                const float3_t n = AAS_Normalized(AAS_Cross(aasworld.planes[floor.planenum].normal, b - a));
                const float3_t s = (a + b) * 0.5f + n * 8.0f;
                const float3_t below = AAS_Raised(s, -1000.0f);
                const aas_sweep_t sweep = AAS_TraceBoundingBox(s, below, PRESENCEKIND_CROUCH, -1);
                if (sweep.startsolid != 0) {
                    continue;
                }
                const std::int32_t landing = AAS_PointAreaNum(&sweep.endpos);
                // Refused are landings outside the map areas, back in the same area, already
                // linked, neither grounded nor liquid, or in lava or slime. The refusal skips this
                // side face; another face on the same edge may still give a link.
                if (landing == 0 || landing == areanum || AAS_ReachLinkExists(areanum, landing) ||
                    !hasFlags(landing, AREAFLAG_GROUNDED | AREAFLAG_LIQUID) ||
                    (settingsOf(landing).contents & (AREABIT_LAVA | AREABIT_SLIME)) != 0 ||
                    lineCrossesClusterPortal(s, below)) {
                    continue;
                }
                const float drop = s[2] - sweep.endpos[2];
                // As in walkOffStep, a limit of zero means drops of any height pass.
                if (aassettings.rs_maxfallheight != 0.0f && drop > aassettings.rs_maxfallheight) {
                    continue;
                }
                float time = dropTime(drop);
                if (!hasFlags(landing, AREAFLAG_LIQUID) && (settingsOf(landing).contents & AREABIT_JUMPPAD) == 0) {
                    const float delta = AAS_FallDeltaForHeight(drop);
                    if (delta > aassettings.phys_falldelta5) {
                        time += aassettings.rs_falldamage5;
                    } else if (delta > aassettings.phys_falldelta10) {
                        time += aassettings.rs_falldamage10;
                    }
                }
                aas_reach_link_t* link = newLink(landing, 0, e, s, sweep.endpos, TRAVELKIND_WALKOFFLEDGE, time);
                if (link == nullptr) {
                    // Links added earlier in this call stay in place; the remaining edges are
                    // given up.
                    return;
                }
                AAS_AddReachLink(areanum, link);
                break; // the next edge
            }
        }
    }
}
