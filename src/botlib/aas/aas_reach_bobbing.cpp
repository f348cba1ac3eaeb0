// Bobbing platforms (func_bobbing): a bot steps onto the platform's top at one extreme and off it at the
// other, so floors near the top at each end are joined by TRAVELKIND_FUNCBOB links.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_host.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_builders.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/botlib_local.h"

namespace {

// A chain of temporary links; the links go back to the heap with the chain.
struct platformLinks_t {
    aas_reach_link_t* first = nullptr;

    explicit platformLinks_t(aas_reach_link_t* chain) : first(chain) {}
    platformLinks_t(const platformLinks_t&) = delete;
    platformLinks_t& operator=(const platformLinks_t&) = delete;
    ~platformLinks_t() {
        while (first != nullptr) {
            // Fetched before the link is freed, because freeing reuses next for the free list.
            aas_reach_link_t* next = AAS_NextReachLink(first);
            AAS_FreeReachLink(first);
            first = next;
        }
    }
};

// In the paired arrays index 0 is the extreme at centre minus height and index 1 the one at centre
// plus height.
struct bobbing_t {
    std::int32_t model = 0;
    std::int32_t spawnflags = 0;
    std::int32_t teamBits = 0;
    std::int32_t axis = 2;
    float3_t extremes[2]{};    // S and E
    float3_t topCentres[2]{};  // above S and E
    float3_t polygons[2][4]{}; // the top at S and at E
    aas_plane_t planes[2]{};
};

// Adds the time to fall rs_maxjumpfallheight, the square root of h / (g / 2), to the rise time of
// a jump, v / g, and doubles the distance covered at full speed. With gravity 800, fall height
// 400, jump velocity 400 and speed 300 that is (1 + 0.5) * 300 * 2 = 900.
float gapJumpReach() {
    const float g = aassettings.phys_gravity;
    return (std::sqrt(aassettings.rs_maxjumpfallheight / (0.5f * g)) + aassettings.phys_jumpvel / g) *
           aassettings.phys_maxvelocity * 2.0f;
}

bool readBobbing(std::int32_t ent, bobbing_t& bob) {
    float height = 0.0f;
    AAS_BspEntityKeyFloat(ent, "height", &height);
    if (height == 0.0f) {
        height = 32.0f;
    }
    bool present = false;
    bob.model = AAS_EntityModelNumber(ent, &present);
    if (!present) {
        BotLib_Print(BLPRINT_ERROR, "func_bobbing without model\n");
        return false;
    }
    if (bob.model <= 0) {
        BotLib_Print(BLPRINT_ERROR, "func_bobbing with invalid model number\n");
        return false;
    }
    bob.teamBits = AAS_EntityTeamBits(ent);
    float3_t origin{};
    AAS_BspEntityKeyVector(ent, "origin", &origin);
    float3_t mins{}, maxs{}, modelOrigin{};
    AAS_ModelBounds(bob.model, VEC3_ZERO, mins, maxs, modelOrigin);
    mins += origin;
    maxs += origin;
    const float3_t centre = (mins + maxs) * 0.5f;
    AAS_BspEntityKeyInt(ent, "spawnflags", &bob.spawnflags);
    bob.axis = (bob.spawnflags & 1) != 0 ? 0 : (bob.spawnflags & 2) != 0 ? 1 : 2;
    bob.extremes[0] = bob.extremes[1] = centre;
    bob.extremes[0][bob.axis] -= height;
    bob.extremes[1][bob.axis] += height;
    const float3_t& s = bob.extremes[0];
    const float3_t& e = bob.extremes[1];
    BotLog_Write("funcbob model %d, start = {%1.1f, %1.1f, %1.1f} end = {%1.1f, %1.1f, %1.1f}\n", bob.model, s[0], s[1],
                 s[2], e[0], e[1], e[2]);
    // Half the box height plus 24. For a box 16 high the points lie 32 above its centre, so 24
    // above its top.
    const float rise = maxs[2] - centre[2] + 24.0f;
    // The corners go round the box in order, because AAS_PlatformEdgeLinks joins each point to the
    // next and the last to the first.
    const float corners[4][2] = {{maxs[0] - centre[0], maxs[1] - centre[1]},
                                 {maxs[0] - centre[0], mins[1] - centre[1]},
                                 {mins[0] - centre[0], mins[1] - centre[1]},
                                 {mins[0] - centre[0], maxs[1] - centre[1]}};
    for (std::int32_t p = 0; p < 2; ++p) {
        bob.topCentres[p] = AAS_Raised(bob.extremes[p], rise);
        for (std::int32_t c = 0; c < 4; ++c) {
            bob.polygons[p][c] = bob.topCentres[p] + float3_t{{corners[c][0], corners[c][1], 0.0f}};
        }
        bob.planes[p] = {{{0.0f, 0.0f, 1.0f}}, bob.topCentres[p][2], 0};
    }
    // Both tops must lie in an area, or the platform gets no links at all.
    return AAS_PointAreaNum(&bob.topCentres[0]) != 0 && AAS_PointAreaNum(&bob.topCentres[1]) != 0;
}

// Where a bot stepping on at a.start really leaves its floor: moved 16 units towards the platform's edge
// when that line stays in one area, else to the first area boundary it crosses.
float3_t steppingPoint(const float3_t& start, const float3_t& topCentre) {
    // Points level from the platform's centre out to the start, so p2 lies 16 units further from
    // the centre and 1 unit higher.
    const float3_t dir = AAS_Normalized(AAS_Flat(start - topCentre));
    const float3_t p1 = AAS_Raised(start + dir, 1.0f);
    const float3_t p2 = AAS_Raised(start + dir * 16.0f, 1.0f);
    std::int32_t areas[10];
    float3_t points[10];
    const std::int32_t count = AAS_TraceAreas(&p1, &p2, areas, points, 10);
    if (count == 0) {
        return start;
    }
    return count == 1 ? p2 : points[0];
}

// One pass: every on-link of one extreme joined to every off-link of the other. False when the heap ran out.
bool linkPass(const bobbing_t& bob, std::int32_t onPosition) {
    const std::int32_t offPosition = onPosition ^ 1;
    const platformLinks_t on(AAS_PlatformEdgeLinks(bob.polygons[onPosition], 4, bob.planes[onPosition], 1));
    const platformLinks_t off(AAS_PlatformEdgeLinks(bob.polygons[offPosition], 4, bob.planes[offPosition], 0));
    const auto extreme = [&](std::int32_t p) { return AAS_TruncateToInt(bob.extremes[p][bob.axis]); };
    // Packs the boarding extreme into the upper 16 bits and the other into the lower 16. For 68
    // and 132 that is 68 * 65536 + 132 = 4456580; -64 in the lower half is stored as 65472, so a
    // reader has to extend the sign.
    const std::int32_t edge = static_cast<std::int32_t>((static_cast<std::uint32_t>(extreme(onPosition)) << 16) |
                                                        (static_cast<std::uint32_t>(extreme(offPosition)) & 0xFFFF));
    // The model number is not masked, so it has to stay below 65536 or it would run into the
    // spawnflags.
    const std::int32_t face = static_cast<std::int32_t>((static_cast<std::uint32_t>(bob.spawnflags) << 16) |
                                                        static_cast<std::uint32_t>(bob.model));
    for (aas_reach_link_t* a = on.first; a != nullptr; a = AAS_NextReachLink(a)) {
        for (const aas_reach_link_t* b = off.first; b != nullptr; b = AAS_NextReachLink(b)) {
            BotLog_Write("funcbob reach from area %d to %d\n", a->reach.areanum, b->reach.areanum);
            a->reach.start = steppingPoint(a->reach.start, bob.topCentres[onPosition]);
            const std::int32_t fromArea = AAS_PointAreaNum(&a->reach.start);
            const std::int32_t toArea = AAS_PointAreaNum(&b->reach.end);
            if (fromArea == 0 || toArea == 0) {
                continue;
            }
            aas_reach_link_t* link = AAS_AllocReachLink();
            if (link == nullptr) {
                // Ends the whole builder, as AAS_BuildBobbingReach returns on false. Links already
                // added stay in their lists, and the temporary ones go back through their
                // destructors.
                return false;
            }
            link->reach = {b->reach.areanum,
                           face,
                           edge,
                           a->reach.start,
                           b->reach.end,
                           TRAVELKIND_FUNCBOB | bob.teamBits,
                           AAS_TravelTime(aassettings.rs_funcbob),
                           0};
            AAS_AddReachLink(a->reach.areanum, link);
        }
    }
    return true;
}

} // namespace

// For each area, searches the pairs of its ground face edges and polygon edges for the nearest one
// and makes at most one link from it. A nonzero towards gives floor to platform, 0 the reverse.
// The caller owns the chain and must return its links to the heap, as linkPass does with
// platformLinks_t.
aas_reach_link_t* AAS_PlatformEdgeLinks(const float3_t* points, std::int32_t count, const aas_plane_t& plane,
                                        std::int32_t towards) {
    aas_reach_link_t* chain = nullptr;
    const float reach = gapJumpReach();
    for (std::int32_t i = 1; i < aasworld.areas.count; ++i) {
        const aas_area_t& area = aasworld.areas[i];
        float best = 999999.0f;
        std::int32_t bestFace = 0;
        aas_gap_ranges_t ranges{};
        for (std::int32_t j = 0; j < area.numfaces; ++j) {
            const std::int32_t facenum = std::abs(aasworld.faceindex[area.firstface + j]);
            const aas_face_t& face = aasworld.faces[facenum];
            if ((face.faceflags & FACEFLAG_GROUND) == 0) {
                continue;
            }
            for (std::int32_t k = 0; k < face.numedges; ++k) {
                const std::int32_t edgenum = aasworld.edgeindex[face.firstedge + k];
                for (std::int32_t l = 0; l < count; ++l) {
                    // Gets the best distance so far and ranges; after the loops ranges has to
                    // describe the nearest pair, since start and end are taken from it.
                    const float distance =
                        AAS_EdgeGapPoints(AAS_EdgeVertex(edgenum, 0), AAS_EdgeVertex(edgenum, 1), points[l],
                                          points[(l + 1) % count], aasworld.planes[face.planenum], plane, ranges, best);
                    if (distance < best) {
                        best = distance;
                        bestFace = facenum;
                    }
                }
            }
        }
        if (best > 192.0f || bestFace == 0) {
            continue;
        }
        float3_t start = (ranges.a1 + ranges.b1) * 0.5f;
        float3_t end = (ranges.a2 + ranges.b2) * 0.5f;
        if (towards == 0) {
            std::swap(start, end);
        }
        const float d = AAS_HorizontalLength(end - start);
        // Written as a negation so that a NaN distance is rejected too. The end may be at most 32
        // above and 128 below the start: from a start at 100 it may lie between -28 and 132.
        if (!(d <= reach) || end[2] - 32.0f > start[2] || start[2] - 128.0f > end[2]) {
            continue;
        }
        float speed = 0.0f;
        if (d > 32.0f && !AAS_JumpHorizontalSpeed(0.0f, start, end, &speed)) {
            continue;
        }
        start[2] += 1.0f;
        end[2] += 1.0f;
        // The floor-side point, whichever way the link runs; its height is set to the face's
        // plane, unless that plane is vertical and the division impossible.
        float3_t q = towards != 0 ? start : end;
        const aas_plane_t& facePlane = aasworld.planes[aasworld.faces[bestFace].planenum];
        if (facePlane.normal[2] != 0.0f) {
            q[2] = (facePlane.dist - facePlane.normal[0] * q[0] - facePlane.normal[1] * q[1]) / facePlane.normal[2];
        }
        // A floor point off the face is accepted if the end is no more than 16 above the start.
        if (!AAS_PointWithinFace(bestFace, q, 0.1f) && !(end[2] - 16.0f <= start[2])) {
            continue;
        }
        aas_reach_link_t* link = AAS_AllocReachLink();
        if (link == nullptr) {
            break;
        }
        // The floor area in both directions: linkPass reads it as the start area of an on-link and
        // the target of an off-link.
        link->reach.areanum = i;
        link->reach.start = start;
        link->reach.end = end;
        chain = AAS_ChainReachLink(link, chain);
        AAS_DrawLineOnce(start, end, towards != 0 ? 1 : 2);
    }
    return chain;
}

void AAS_BuildBobbingReach() {
    for (std::int32_t ent = AAS_BspEntityAfter(0); ent != 0; ent = AAS_BspEntityAfter(ent)) {
        char classname[128];
        if (!AAS_BspEntityKeyString(ent, "classname", classname, sizeof(classname)) ||
            std::strcmp(classname, "func_bobbing") != 0) {
            continue;
        }
        bobbing_t bob;
        if (!readBobbing(ent, bob)) {
            continue;
        }
        // A vertical platform is boarded only at extreme 0 and left at extreme 1; a horizontal one
        // is linked both ways.
        const std::int32_t passes = bob.axis != 2 ? 2 : 1;
        for (std::int32_t pass = 0; pass < passes; ++pass) {
            if (!linkPass(bob, pass)) {
                return;
            }
        }
    }
}
