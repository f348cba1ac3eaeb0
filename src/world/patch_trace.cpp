// Sweeping a box, point or capsule through the facets of a patch, and testing whether a box stands in one.
#include "world/patch_collide.h"
#include "world/trace_work.h"
#include "world/winding.h"

#include "core/common/common.h"

#include <cmath>

namespace {
// Both pointers are borrowed from collision data owned elsewhere. The drawer reads through the
// patch pointer, so the record has to be cleared before that data goes away.
struct PatchTraceDebug {
    const cmPatchCollision_t* lastPatch = nullptr;
    const cmFacet_t* lastFacet = nullptr;
};
PatchTraceDebug traceDebug;

// A missing cvar counts as on. With the cvar at 0 the sweeps stop recording, which freezes the
// drawer on the last hit.
bool debugUpdate() {
    return cms.r_debugSurfaceUpdate == nullptr || cms.r_debugSurfaceUpdate->integer != 0;
}

// Only a gap on some axis separates the boxes. Boxes that just touch, such as one ending at 10
// where the other starts at 10, still overlap.
bool overlapsStrict(const float3_t (&a)[2], const float3_t (&b)[2]) {
    for (int k = 0; k < 3; ++k) {
        if (a[0][k] > b[1][k] || a[1][k] < b[0][k]) {
            return false;
        }
    }
    return true;
}

// The distances of the move's ends from a plane, pushed out by the box or the capsule.
void planeDistances(const cmTraceWork_t& tw, const float3_t& normal, float dist, float boxOffset, float* d1,
                    float* d2) {
    if (tw.sphere.use) {
        // Picks the end of the capsule's axis that lies deeper along the normal, as that end
        // reaches the plane first. With normal (0,0,1), offset (0,0,20), radius 10 and a plane at
        // 100, a start at z 130 gives 110 - 110 = 0, just touching. The box offset plays no part
        // here.
        const float3_t shift = Vec3_Dot(normal, tw.sphere.offset) > 0 ? -tw.sphere.offset : tw.sphere.offset;
        const float d = dist + tw.sphere.radius;
        *d1 = Vec3_Dot(tw.start + shift, normal) - d;
        *d2 = Vec3_Dot(tw.end + shift, normal) - d;
    } else {
        const float d = dist + boxOffset;
        *d1 = Vec3_Dot(tw.start, normal) - d;
        *d2 = Vec3_Dot(tw.end, normal) - d;
    }
}

// Checks one plane of a facet: false when the move stays in front of it (no hit on this facet).
bool clipAgainstPlane(float d1, float d2, float* enter, float* leave, bool* entered) {
    *entered = false;
    // Starting in front, the move misses if it ends at least the epsilon away or gets no nearer.
    // This also takes out d1 == d2 in front, and the next test takes it out behind, so the
    // divisions below never see zero.
    if (d1 > 0 && (d2 >= SURFACE_CLIP_EPSILON || d2 >= d1)) {
        return false;
    }
    if (d1 <= 0 && d2 <= 0) {
        return true;
    }
    if (d1 > d2) {
        // The move enters slightly early, to stop short of the plane: 8 to -8 gives (8 - epsilon)
        // / 16, just under half. A start within the epsilon would go negative, hence the clamp to
        // 0.
        const float f = std::max((d1 - SURFACE_CLIP_EPSILON) / (d1 - d2), 0.0f);
        // Only a strictly later entry counts, so on a tie the plane tested first stays the one
        // that was hit.
        if (f > *enter) {
            *enter = f;
            *entered = true;
        }
    } else {
        const float f = std::min((d1 + SURFACE_CLIP_EPSILON) / (d1 - d2), 1.0f);
        *leave = std::min(*leave, f);
    }
    return true;
}

void sweepPointThroughPatch(const cmTraceWork_t& tw, traceResult_t& result, const cmPatchCollision_t* pc) {
    if (!cms.cm_playerCurveClip || cms.cm_playerCurveClip->integer == 0) {
        return;
    }
    // Per plane: whether the start is in front, and where the move crosses it.
    constexpr int MAX_PLANES = 2048;
    // Static scratch shared by all calls, so two sweeps must not run at once. A patch may have at
    // most MAX_PLANES planes, as the loop below does no check of its own.
    static bool front[MAX_PLANES];
    static float crossing[MAX_PLANES];
    static float startDist[MAX_PLANES];
    static float endDist[MAX_PLANES];
    for (int i = 0; i < pc->numPlanes; ++i) {
        const cmPatchPlane_t& p = pc->planes[i];
        const float offset = Vec3_Dot(tw.offsets[p.signbits], p.normal);
        const float d1 = Vec3_Dot(tw.start, p.normal) - p.dist + offset;
        const float d2 = Vec3_Dot(tw.end, p.normal) - p.dist + offset;
        startDist[i] = d1;
        endDist[i] = d2;
        front[i] = d1 > 0;
        // The value 99999 stands for "not crossed ahead": a parallel move, or a crossing at or
        // behind the start. Distances 10 and -30 give 10 / 40 = 0.25, while 10 and 20 give -1 and
        // become 99999.
        if (d1 == d2) {
            crossing[i] = 99999;
        } else {
            crossing[i] = d1 / (d1 - d2);
            if (crossing[i] <= 0) {
                crossing[i] = 99999;
            }
        }
    }
    for (int f = 0; f < pc->numFacets; ++f) {
        const cmFacet_t& facet = pc->facets[f];
        const int surface = facet.surfacePlane;
        // Facets are one-sided for points: a start on or behind the surface plane passes through.
        if (!front[surface]) {
            continue;
        }
        const float c = crossing[surface];
        if (c < 0 || c > result.fraction) {
            continue;
        }
        bool hit = true;
        for (int k = 0; k < facet.numBorders && hit; ++k) {
            const int b = facet.borderPlanes[k];
            // True when the start is outside this border. It must then have crossed inside by the
            // time it reaches the surface: with c = 0.5, a crossing at 0.3 keeps the hit and 0.7
            // loses it. A start inside must not leave before c. The value 99999 fits both cases,
            // failing the first and passing the second.
            if (front[b] != (facet.borderInward[k] != 0)) {
                hit = !(crossing[b] > c);
            } else {
                hit = !(crossing[b] < c);
            }
        }
        if (!hit) {
            continue;
        }
        if (debugUpdate()) {
            traceDebug = {pc, &facet};
        }
        const float d1 = startDist[surface], d2 = endDist[surface];
        // Backs off from the exact crossing by the epsilon, so later facets are compared with this
        // slightly smaller fraction.
        result.fraction = std::max((d1 - SURFACE_CLIP_EPSILON) / (d1 - d2), 0.0f);
        result.plane.normal = pc->planes[surface].normal;
        result.plane.dist = pc->planes[surface].dist;
    }
}
} // namespace

void CM_SweepThroughPatchCollision(cmTraceWork_t& tw, traceResult_t& result, const cmPatchCollision_t* pc) {
    if (!overlapsStrict(tw.bounds, pc->bounds)) {
        return;
    }
    if (tw.isPoint) {
        sweepPointThroughPatch(tw, result, pc);
        return;
    }
    for (int f = 0; f < pc->numFacets; ++f) {
        const cmFacet_t& facet = pc->facets[f];
        // The facet is treated as a convex solid: enter is the latest entry into a plane, leave
        // the earliest exit. An enter still at -1 means that no plane was crossed inwards.
        float enter = -1, leave = 1;
        int hitBorder = -1;
        const cmPatchPlane_t& surface = pc->planes[facet.surfacePlane];
        float3_t bestNormal = surface.normal;
        float bestDist = surface.dist;

        float d1 = 0.0f;
        float d2 = 0.0f;
        planeDistances(tw, surface.normal, surface.dist, -Vec3_Dot(tw.offsets[surface.signbits], surface.normal), &d1,
                       &d2);
        bool entered = false;
        if (!clipAgainstPlane(d1, d2, &enter, &leave, &entered)) {
            continue;
        }
        bool passed = true;
        for (int k = 0; k < facet.numBorders; ++k) {
            const cmPatchPlane_t& stored = pc->planes[facet.borderPlanes[k]];
            const bool inward = facet.borderInward[k] != 0;
            const float3_t normal = inward ? -stored.normal : stored.normal;
            const float dist = inward ? -stored.dist : stored.dist;
            // The corner was chosen by the stored normal's sign bits, so flipping the normal flips
            // the sign of the product. The absolute value keeps the border pushed outwards either
            // way.
            const float boxOffset = std::fabs(Vec3_Dot(tw.offsets[stored.signbits], normal));
            planeDistances(tw, normal, dist, boxOffset, &d1, &d2);
            if (!clipAgainstPlane(d1, d2, &enter, &leave, &entered)) {
                passed = false;
                break;
            }
            if (entered) {
                hitBorder = k;
                bestNormal = normal;
                bestDist = dist;
            }
        }
        // Relies on the back plane being stored as the last border. A facet without borders is
        // skipped too, since hitBorder -1 equals 0 - 1.
        if (!passed || hitBorder == facet.numBorders - 1) {
            continue; // the back plane never stops a move
        }
        // A move that starts inside every plane keeps enter at -1 and is not stopped here. An
        // entry at 0.6 with an exit at 0.4 never had the box inside all planes at once.
        if (enter < leave && enter >= 0 && enter < result.fraction) {
            if (debugUpdate()) {
                traceDebug = {pc, &facet};
            }
            result.fraction = enter;
            result.plane.normal = bestNormal;
            result.plane.dist = bestDist;
        }
    }
}

int CM_PositionInPatchCollision(const cmTraceWork_t& tw, const cmPatchCollision_t* pc) {
    const bool point = tw.size[0][0] == 0 && tw.size[0][1] == 0 && tw.size[0][2] == 0;
    // A bare point is never reported as standing in a patch.
    if (point && !tw.sphere.use) {
        return 0;
    }
    for (int f = 0; f < pc->numFacets; ++f) {
        const cmFacet_t& facet = pc->facets[f];
        const cmPatchPlane_t& surface = pc->planes[facet.surfacePlane];
        float d1 = 0.0f;
        float d2 = 0.0f;
        planeDistances(tw, surface.normal, surface.dist, -Vec3_Dot(tw.offsets[surface.signbits], surface.normal), &d1,
                       &d2);
        // Only the start distance matters in this test; d2 is computed but ignored. A distance of
        // exactly 0 counts as inside, here and for the borders.
        if (d1 > 0) {
            continue;
        }
        bool inside = true;
        for (int k = 0; k < facet.numBorders && inside; ++k) {
            const cmPatchPlane_t& stored = pc->planes[facet.borderPlanes[k]];
            const bool inward = facet.borderInward[k] != 0;
            const float3_t normal = inward ? -stored.normal : stored.normal;
            const float dist = inward ? -stored.dist : stored.dist;
            const float boxOffset = std::fabs(Vec3_Dot(tw.offsets[stored.signbits], normal));
            planeDistances(tw, normal, dist, boxOffset, &d1, &d2);
            inside = d1 <= 0;
        }
        if (inside) {
            return 1;
        }
    }
    return 0;
}

const cmPatchCollision_t* CM_DebugLastPatch() {
    return traceDebug.lastPatch;
}

// After this the drawer shows no facets until a sweep records another hit.
void CM_ClearPatchDebug() {
    traceDebug = {};
}

// The drawer calls this pointer without a null check, so a replacement must be a real function.
// The empty default is in place before any dynamic initialisation runs.
constinit cmDebugServices_t cmDebugServices = {[](debugPolygonDraw_t, int) {}};

namespace {
// A plane of a facet for the drawer: the borders, then the surface plane (never inward).
void facetPlane(const cmPatchCollision_t* pc, const cmFacet_t& facet, int k, float3_t* normal, float* dist,
                bool* inward) {
    // Callers run k from 0 to numBorders inclusive; the one extra index selects the surface plane.
    const int plane = k < facet.numBorders ? facet.borderPlanes[k] : facet.surfacePlane;
    *inward = k < facet.numBorders && facet.borderInward[k] != 0;
    *normal = pc->planes[plane].normal;
    *dist = pc->planes[plane].dist;
}

// How far a player-sized box reaches out through a plane of that normal.
float boxReach(const float3_t& normal) {
    const float3_t mins{{-15, -15, -28}}, maxs{{15, 15, 28}};
    float3_t corner;
    // Takes the corner farthest along the normal: (0,0,1) reaches 28, and (0.6,0,0.8) reaches 9 +
    // 22.4 = 31.4.
    for (int a = 0; a < 3; ++a) {
        corner[a] = normal[a] > 0 ? maxs[a] : mins[a];
    }
    return std::fabs(Vec3_Dot(corner, -normal));
}
} // namespace

void CM_DebugDrawPatchCollision(debugPolygonDraw_t draw) {
    const configVar_t* debugSurface = Cvar_Get("r_debugSurface", "0", 0);
    const configVar_t* debugSize = Cvar_Get("cm_debugSize", "2", 0);
    if (debugSurface->integer != 1) {
        cmDebugServices.botDebugDraw(draw, debugSurface->integer);
        return;
    }
    const cmPatchCollision_t* pc = traceDebug.lastPatch;
    if (pc == nullptr) {
        return;
    }
    for (int f = 0; f < pc->numFacets; ++f) {
        const cmFacet_t& facet = pc->facets[f];
        for (int k = 0; k < facet.numBorders + 1; ++k) {
            float3_t normal{};
            float dist = 0.0f;
            bool inward = false;
            facetPlane(pc, facet, k, &normal, &dist, &inward);
            if (inward) {
                normal = -normal;
                dist = -dist;
            }
            dist += debugSize->number + boxReach(normal);
            winding_t* w = BaseWindingForPlane(normal, dist);
            for (int other = 0; other < facet.numBorders + 1 && w != nullptr; ++other) {
                if (other == k) {
                    continue;
                }
                float3_t n{};
                float d = 0.0f;
                bool in = false;
                facetPlane(pc, facet, other, &n, &d, &in);
                // Clipping planes need normals pointing into the facet, the reverse of the plane
                // being drawn, so outward ones are flipped and inward ones kept.
                if (!in) {
                    n = -n;
                    d = -d;
                }
                // With an inward normal, a smaller distance moves the plane outwards. A border x
                // <= 10 becomes normal (-1,0,0) at -10; taking off 2 + 15 gives -27, which is x <=
                // 27.
                d -= debugSize->number + boxReach(n);
                ClipWinding(&w, n, d, 0.1f);
            }
            if (w == nullptr) {
                Com_Print("winding chopped away by border planes\n");
                continue;
            }
            // The facet last hit is recognised by its address and drawn in colour 4. The points
            // are freed straight after, so the callback must not keep the pointer.
            draw(&facet == traceDebug.lastFacet ? 4 : 1, w->numPoints, w->p[0].v);
            FreeWinding(w);
        }
    }
    if (patchDebugBlock.set) {
        const float3_t* b = patchDebugBlock.points;
        // The square is split along its 0-2 diagonal into two triangles. It is reached only when a
        // last patch is recorded, because of the early return above.
        const float3_t first[3] = {b[0], b[1], b[2]}, second[3] = {b[2], b[3], b[0]};
        draw(2, 3, first[0].v);
        draw(2, 3, second[0].v);
    }
}
