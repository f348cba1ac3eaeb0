// Box, point and capsule traces through a collision model: a walk down the world's tree to the leaves the move
// crosses, then a sweep of each brush and patch listed there (once per trace, by visit stamp).
#include "world/trace_work.h"

#include "world/terrain.h"

#include "core/common/common.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

// Moves a point, box or capsule along a straight line through a collision model and reports how
// far it gets, as a fraction of the move, with the plane and contents that stopped it. The two
// public box traces bring the move near the model's origin and hand it to CM_TraceCore, which
// fills one work record and picks the tree walk, a single leaf or the capsule routines. They all
// narrow the same result, so an early near hit cuts off later, farther work. Brushes and patches
// carry the stamp of the last trace that reached them, compared with the world's checkcount;
// because that state is shared, two traces of one world must not run at the same time.
cmTraceCounters_t cmCounters;

// Hands out the counts gathered since the previous call and starts again from zero. The 64-bit
// counts are capped at INT32_MAX, so a long gap between calls gives a large number rather than a
// negative one.
void CM_TakeTraceCounters(std::int32_t counters[4]) {
    const std::uint64_t taken[4] = {cmCounters.traces, cmCounters.brushSweeps, cmCounters.patchSweeps,
                                    cmCounters.pointLeafDescents};
    for (int i = 0; i < 4; ++i) {
        counters[i] = static_cast<std::int32_t>(std::min<std::uint64_t>(taken[i], INT32_MAX));
    }
    cmCounters = {};
}

namespace {
// Non-axial node planes are tested with this much room for the box, whatever its size.
constexpr float NODE_BOX_OFFSET = 2048.0f;

// The comparisons are inclusive: boxes that merely share a face still count as overlapping, which
// leaves the decision about touching contact to the plane tests.
bool boundsOverlap(const float3_t& amins, const float3_t& amaxs, const float3_t& bmins, const float3_t& bmaxs) {
    return amins[0] <= bmaxs[0] && amins[1] <= bmaxs[1] && amins[2] <= bmaxs[2] && bmins[0] <= amaxs[0] &&
           bmins[1] <= amaxs[1] && bmins[2] <= amaxs[2];
}

// ---- One brush ----

// With terrainOnly the sweep only measures where the move enters and leaves the brush (the terrain's own
// brush), leaving the result alone.
void sweepBrush(cmTraceWork_t& tw, traceResult_t& result, const cmWorld_t& owner, const cmBrush_t& brush,
                bool terrainOnly = false) {
    // A brush that is rejected by its bounds leaves exactly these values, so they are set before
    // the first return and not carried over from the previous brush.
    tw.enterFrac = -1.0f;
    tw.leaveFrac = 1.0f;
    tw.clipPlane = nullptr;
    if (brush.numSides == 0 || !boundsOverlap(tw.bounds[0], tw.bounds[1], brush.mins, brush.maxs)) {
        return;
    }
    tw.startOut = false;
    tw.getOut = false;
    tw.leadSide = nullptr;
    for (int i = 0; i < brush.numSides; ++i) {
        cmBrushSide_t* side = &brush.sides[i];
        const plane3_t& plane = *side->plane;
        float d1 = 0.0f;
        float d2 = 0.0f;
        if (tw.capsuleForm) {
            // A capsule meets a plane when the centre of its nearer end sphere comes within the
            // radius. The plane is pushed out by the radius, and the shift picks the end lying
            // further behind it.
            const float dist = plane.dist + tw.sphere.radius;
            const float3_t shift = Vec3_Dot(plane.normal, tw.sphere.offset) > 0 ? -tw.sphere.offset : tw.sphere.offset;
            d1 = Vec3_Dot(tw.start + shift, plane.normal) - dist;
            d2 = Vec3_Dot(tw.end + shift, plane.normal) - dist;
        } else {
            // The corner furthest behind the plane; capsules too are swept through brushes as boxes.
            const float dist = plane.dist - Vec3_Dot(tw.offsets[plane.signbits], plane.normal);
            d1 = Vec3_Dot(tw.start, plane.normal) - dist;
            d2 = Vec3_Dot(tw.end, plane.normal) - dist;
        }
        if (d2 > 0) {
            tw.getOut = true;
        }
        // d1 and d2 are the signed distances of the move's start and end from the grown plane,
        // positive in front. The start is outside the brush as soon as it is in front of a single
        // side.
        if (d1 > 0) {
            tw.startOut = true;
            // A move ending at least the clip distance in front, or not approaching at all, cannot
            // enter. The second half also catches d1 == d2 in front of the plane, so the divisions
            // by d1 - d2 below never see zero.
            if (d2 >= SURFACE_CLIP_EPSILON || d2 >= d1) {
                tw.enterFrac = tw.leaveFrac = -1; // the move stays in front of this side: it misses the brush
                return;
            }
        }
        // A move wholly behind this side is neither cut at its start nor at its end by it.
        if (d1 <= 0 && d2 <= 0) {
            continue;
        }
        if (d1 > d2) {
            // The move enters through this side. The hit is pulled back so that it ends the clip
            // distance in front of the plane: from d1 = 10 to d2 = -10 the fraction is (10 -
            // epsilon) / 20, a little under 0.5. A start already nearer than that gives a negative
            // value, which is raised to 0. The latest entry over all sides is the real one.
            const float f = std::max((d1 - SURFACE_CLIP_EPSILON) / (d1 - d2), 0.0f);
            if (f > tw.enterFrac) {
                tw.enterFrac = f;
                tw.leadSide = side;
                tw.clipPlane = side->plane;
            }
        } else {
            // The move leaves through this side. From d1 = -10 to d2 = 10 this gives (10 -
            // epsilon) / 20, and the earliest exit wins, as the shape is outside the brush once it
            // has passed any one side.
            const float f = (d1 + SURFACE_CLIP_EPSILON) / (d1 - d2);
            if (f < tw.leaveFrac) {
                tw.leaveFrac = f;
            }
        }
    }
    // The start is behind every side, so it is inside the brush. If the end is behind every side
    // too, the whole move is solid and stops at once; otherwise only startSolid is set and the
    // move may go on out of the brush.
    if (!tw.startOut) {
        if (!terrainOnly) {
            result.startSolid = 1;
            if (!tw.getOut) {
                result.allSolid = 1;
                result.fraction = 0;
            }
        }
        tw.enterFrac = 0;
        return;
    }
    // Entering before leaving means the move really passes through the brush. A start in front of
    // a side that got this far has also entered through that side, so clipPlane and leadSide are
    // set here.
    if (!terrainOnly && tw.enterFrac < tw.leaveFrac && tw.enterFrac > -1 && tw.enterFrac < result.fraction) {
        result.fraction = std::max(tw.enterFrac, 0.0f);
        result.plane = *tw.clipPlane;
        // Terrain triangles name no shader; their patch's flags are reported by the terrain trace.
        result.surfaceFlags = tw.leadSide->shaderNum >= 0 ? owner.shaders[tw.leadSide->shaderNum].surfaceFlags : 0;
        result.contents = brush.contents;
    }
}

// A position test at the start of the move: being in front of any one side proves the shape is
// outside. Unlike the sweep it uses no clip distance, and a shape exactly on a plane counts as
// inside.
void testBoxInBrush(const cmTraceWork_t& tw, traceResult_t& result, const cmBrush_t& brush) {
    if (brush.numSides == 0 || !boundsOverlap(tw.bounds[0], tw.bounds[1], brush.mins, brush.maxs)) {
        return;
    }
    // The six axial sides are covered by the bounds test.
    for (int i = 6; i < brush.numSides; ++i) {
        const plane3_t& plane = *brush.sides[i].plane;
        const float dist = tw.sphere.use ? plane.dist + tw.sphere.radius
                                         : plane.dist - Vec3_Dot(tw.offsets[plane.signbits], plane.normal);
        float3_t point = tw.start;
        if (tw.sphere.use) {
            point = Vec3_Dot(plane.normal, tw.sphere.offset) > 0 ? tw.start - tw.sphere.offset
                                                                 : tw.start + tw.sphere.offset;
        }
        if (Vec3_Dot(point, plane.normal) - dist > 0) {
            return;
        }
    }
    result.startSolid = result.allSolid = 1;
    result.fraction = 0;
    result.contents = brush.contents;
}

// ---- The terrain ----

bool terrainHandles(const cmBrush_t& brush) {
    return (brush.contents & CF_TERRAIN) && cms.cmg.terrain != nullptr && cms.com_terrainPhysics &&
           cms.com_terrainPhysics->integer != 0;
}

// The part of the move inside the terrain's brush is walked across the terrain's patches into a result of its
// own, which is merged when nearer: the walk never rescales a fraction that came from elsewhere.
void traceTerrain(cmTraceWork_t& tw, traceResult_t& result, const cmWorld_t& owner, const cmBrush_t& brush) {
    auto* terrain = static_cast<CCollisionTerrain*>(cms.cmg.terrain);
    const float3_t& tmins = terrain->Mins();
    const float3_t& tmaxs = terrain->Maxs();
    for (int k = 0; k < 3; ++k) {
        if (tw.bounds[0][k] > tmaxs[k] || tw.bounds[1][k] < tmins[k]) {
            return;
        }
    }
    // The terrain-only sweep leaves its answer in tw.enterFrac and tw.leaveFrac and does not touch
    // the result. Both at -1 mean that a side was never crossed.
    sweepBrush(tw, result, owner, brush, true);
    const bool met = tw.enterFrac > -1 || tw.leaveFrac > -1;
    // A move starting inside the brush has an enter fraction of 0, so the walk then begins at the
    // trace's own start.
    const float s = std::max(tw.enterFrac, 0.0f);
    // The walk runs on to the end of the move: the brush's leave fraction stops short of its far side by the
    // clip distance, which would lose ground lying on the brush's floor.
    const float e = 1.0f;
    // The fractions were borrowed for measuring; they go back to their neutral values before the
    // triangles are swept.
    tw.enterFrac = -1;
    tw.leaveFrac = 1;
    if (!met || s >= result.fraction) {
        return; // the move does not meet the brush, or meets it beyond a nearer hit
    }
    const float3_t start = tw.start, end = tw.end;
    // The work record is narrowed to the part of the move from the brush onward, and the start and
    // end are put back after the walk, because the leaf's later brushes are swept with the same
    // record.
    tw.start = start + (end - start) * s;
    tw.end = start + (end - start) * e;
    // Bounds of the shortened move only, which CM_SweepTerrainPatchBrushes uses to skip triangles
    // that the full move's bounds would still let in.
    CM_SweptBoxBounds(tw.start, tw.end, tw, tw.terrainBounds);
    traceResult_t local{};
    local.fraction = 1.0f;
    // The terrain's prisms use the world's checkcount as their stamp, so it must be the value
    // raised for this trace.
    terrain->TraceThroughPatches(tw, local, owner.checkcount);
    tw.start = start;
    tw.end = end;
    if (s == 0) {
        // Only the walk's own start is the trace's start.
        result.startSolid |= local.startSolid;
        result.allSolid |= local.allSolid;
    }
    if (local.fraction < 1.0f) {
        // Turns a fraction of the shortened move back into one of the whole: with s = 0.25 and a
        // local hit at 0.5, the trace stops at 0.25 + 0.75 * 0.5 = 0.625.
        const float f = s + (e - s) * local.fraction;
        if (f < result.fraction) {
            result.fraction = f;
            result.plane = local.plane;
            result.contents = brush.contents;
            result.surfaceFlags = local.surfaceFlags;
        }
    }
    // With no water group the terrain has no water level to stop at.
    if ((tw.contents & CF_WATER) && terrain->HasWater()) {
        // Water is measured over the whole move and after the ground, with the ground's hit as the
        // limit. When the level is not crossed before that, the same fraction comes back and the
        // result stays as it is.
        const float w = terrain->WaterFraction(start, end, result.fraction);
        if (w < result.fraction) {
            result.plane = {};
            result.plane.normal = {{0, 0, 1}};
            result.plane.type = 2;
            result.contents = terrain->WaterContents();
            result.surfaceFlags = terrain->WaterSurfaceFlags();
            result.fraction = w;
        }
    }
}

// ---- A leaf's brushes and patches ----

void sweepLeaf(cmTraceWork_t& tw, traceResult_t& result, cmWorld_t& owner, const cmLeaf_t& leaf) {
    for (int k = 0; k < leaf.numLeafBrushes; ++k) {
        cmBrush_t& brush = owner.brushes[owner.leafBrushes[leaf.firstLeafBrush + k]];
        if (brush.visitStamp == owner.checkcount) {
            continue;
        }
        // The stamp is set before the contents are looked at, so a brush of unwanted contents
        // listed in several leaves is also dismissed only once.
        brush.visitStamp = owner.checkcount;
        if ((brush.contents & tw.contents) == 0) {
            continue;
        }
        if (terrainHandles(brush)) {
            traceTerrain(tw, result, owner, brush);
        } else {
            ++cmCounters.brushSweeps;
            sweepBrush(tw, result, owner, brush);
        }
        // Nothing can be nearer than fraction 0, so the remaining brushes and all patches of the
        // leaf are skipped.
        if (result.fraction == 0) {
            return;
        }
    }
    if (cms.cm_noCurves && cms.cm_noCurves->integer) {
        return;
    }
    for (int k = 0; k < leaf.numLeafSurfaces; ++k) {
        cmPatch_t* patch = owner.surfaces[owner.leafSurfaces[leaf.firstLeafSurface + k]];
        if (patch == nullptr || patch->visitStamp == owner.checkcount) {
            continue;
        }
        patch->visitStamp = owner.checkcount;
        if ((patch->contents & tw.contents) == 0) {
            continue;
        }
        ++cmCounters.patchSweeps;
        // The patch sweep is given only the collision shape, so the flags and contents are filled
        // in here, and only if it moved the fraction; otherwise they would overwrite those of a
        // nearer brush.
        const float before = result.fraction;
        CM_SweepThroughPatchCollision(tw, result, patch->collide);
        if (result.fraction < before) {
            result.surfaceFlags = patch->surfaceFlags;
            result.contents = patch->contents;
        }
        if (result.fraction == 0) {
            return;
        }
    }
}

// The resting counterpart of sweepLeaf, used for a model that consists of one leaf. It ends at the
// first thing that holds the point, as one is enough for an answer. Terrain still goes through the
// sweep, which accepts a move of no length.
void testInLeaf(cmTraceWork_t& tw, traceResult_t& result, cmWorld_t& owner, const cmLeaf_t& leaf) {
    for (int k = 0; k < leaf.numLeafBrushes; ++k) {
        cmBrush_t& brush = owner.brushes[owner.leafBrushes[leaf.firstLeafBrush + k]];
        if (brush.visitStamp == owner.checkcount) {
            continue;
        }
        brush.visitStamp = owner.checkcount;
        if ((brush.contents & tw.contents) == 0) {
            continue;
        }
        if (terrainHandles(brush)) {
            traceTerrain(tw, result, owner, brush);
        } else {
            testBoxInBrush(tw, result, brush);
        }
        if (result.allSolid) {
            return;
        }
    }
    if (cms.cm_noCurves && cms.cm_noCurves->integer) {
        return;
    }
    for (int k = 0; k < leaf.numLeafSurfaces; ++k) {
        cmPatch_t* patch = owner.surfaces[owner.leafSurfaces[leaf.firstLeafSurface + k]];
        if (patch == nullptr || patch->visitStamp == owner.checkcount) {
            continue;
        }
        patch->visitStamp = owner.checkcount;
        if ((patch->contents & tw.contents) == 0) {
            continue;
        }
        if (CM_PositionInPatchCollision(tw, patch->collide)) {
            result.startSolid = result.allSolid = 1;
            result.fraction = 0;
            result.contents = patch->contents;
            return;
        }
    }
}

// ---- The tree ----

void sweepTree(cmTraceWork_t& tw, traceResult_t& result, cmWorld_t& owner, int num, float p1f, float p2f,
               const float3_t& p1, const float3_t& p2) {
    for (;;) {
        // This part begins no earlier than the nearest hit so far, so nothing in it can improve
        // the result. This pays off because the near side is always finished before the far one.
        if (p1f >= result.fraction) {
            return;
        }
        // Negative numbers name leaves: -1 is leaf 0, -2 is leaf 1, and so on. The shift by one is
        // needed because 0 is a node.
        if (num < 0) {
            sweepLeaf(tw, result, owner, owner.leafs[-1 - num]);
            return;
        }
        const cmNode_t& node = owner.nodes[num];
        const plane3_t& plane = *node.plane;
        // An axial plane needs no dot product.
        const bool axial = plane.type < 3;
        const float t1 = (axial ? p1[plane.type] : Vec3_Dot(plane.normal, p1)) - plane.dist;
        const float t2 = (axial ? p2[plane.type] : Vec3_Dot(plane.normal, p2)) - plane.dist;
        // The room the shape needs on each side of the plane. For an axial plane that is the half
        // size along its axis; a sloping plane takes one wide value instead, which visits more
        // leaves but costs no calculation per plane.
        const float offset = axial ? tw.extents[plane.type] : (tw.isPoint ? 0 : NODE_BOX_OFFSET);
        // Only a move clear of the plane by the room plus one more unit goes down a single side.
        // Anything closer visits both, so rounding cannot lose a brush beside the plane.
        if (t1 >= offset + 1 && t2 >= offset + 1) {
            num = node.children[0];
            continue;
        }
        if (t1 < -offset - 1 && t2 < -offset - 1) {
            num = node.children[1];
            continue;
        }
        // Parallel to the plane the whole move goes down the front side.
        int side = 0;
        // These values give both sides the whole part, which is what a move parallel to the plane
        // and close to it needs.
        float nearFrac = 1;
        float farFrac = 0;
        if (t1 < t2) {
            const float q = 1.0f / (t1 - t2);
            side = 1;
            nearFrac = (t1 - offset + SURFACE_CLIP_EPSILON) * q;
            farFrac = (t1 + offset + SURFACE_CLIP_EPSILON) * q;
        } else if (t1 > t2) {
            const float q = 1.0f / (t1 - t2);
            side = 0;
            // The near piece runs on past the plane and the far piece begins before it, so both
            // cover the stretch where the shape straddles it. From t1 = 100 to t2 = -100 with
            // offset 16, the near piece ends at about 116 / 200 = 0.58 and the far one starts at
            // about 84 / 200 = 0.42.
            nearFrac = (t1 + offset + SURFACE_CLIP_EPSILON) * q;
            farFrac = (t1 - offset - SURFACE_CLIP_EPSILON) * q;
        }
        nearFrac = std::clamp(nearFrac, 0.0f, 1.0f);
        const float3_t nearMid = p1 + (p2 - p1) * nearFrac;
        // nearFrac is relative to this part, so it is scaled by p2f - p1f to keep the passed
        // fractions in terms of the whole move, the only ones comparable with result.fraction.
        sweepTree(tw, result, owner, node.children[side], p1f, p1f + (p2f - p1f) * nearFrac, p1, nearMid);

        farFrac = std::clamp(farFrac, 0.0f, 1.0f);
        const float3_t farMid = p1 + (p2 - p1) * farFrac;
        // The far side continues in this loop rather than recursing, so the depth is that of the near sides.
        return sweepTree(tw, result, owner, node.children[side ^ 1], p1f + (p2f - p1f) * farFrac, p2f, farMid, p2);
    }
}

// ---- The temporary capsule ----

// A square root good to a few parts in a million, from the inverse square root; kept for identical results.
float fastSqrt(float x) {
    const float half = 0.5f * x;
    // Shifting the float's bits gives a first guess of 1 / sqrt(x), and the two lines after it are
    // Newton steps that refine it; x times that is the root. The callers have already returned for
    // values of zero or less.
    float y = std::bit_cast<float>(0x5F3759DF - (std::bit_cast<std::int32_t>(x) >> 1));
    y = y * (1.5f - half * y * y);
    y = y * (1.5f - half * y * y);
    return x * y;
}

// Squared distance from x to the segment p to q. dir must have unit length, or be zero for a
// segment without length, when the projection falls on p.
float squareDistanceToSegment(const float3_t& x, const float3_t& p, const float3_t& q, const float3_t& dir) {
    const float3_t proj = p + dir * Vec3_Dot(x - p, dir);
    for (int axis = 0; axis < 3; ++axis) {
        // A projection past both ends on any axis lies off the segment, and the nearer end counts
        // instead. For p = (0,0,0), q = (10,0,0) and x = (13,4,0) it falls at 13, so the distance
        // is taken to q: 9 + 16 = 25.
        const bool beyond =
            (proj[axis] > p[axis] && proj[axis] > q[axis]) || (proj[axis] < p[axis] && proj[axis] < q[axis]);
        if (beyond) {
            const float3_t toP = x - p, toQ = x - q;
            return std::fabs(proj[axis] - p[axis]) < std::fabs(proj[axis] - q[axis]) ? Vec3_Dot(toP, toP)
                                                                                     : Vec3_Dot(toQ, toQ);
        }
    }
    const float3_t d = x - proj;
    return Vec3_Dot(d, d);
}

float3_t normalizeWithLength(float3_t v, float* length) {
    *length = std::sqrt(Vec3_Dot(v, v));
    // A zero vector is returned unchanged with length 0 instead of being divided by it; callers
    // have to check the length before they divide by it themselves.
    return *length > 0 ? v * (1.0f / *length) : v;
}

// Sweeps a point from p to q against a sphere. The caller passes the sum of both radii, which
// turns the meeting of two spheres into that of a point and a larger sphere.
void sweepSphere(const cmTraceWork_t& tw, traceResult_t& result, const float3_t& centre, float radius,
                 const float3_t& p, const float3_t& q) {
    const float3_t fromCentre = p - centre, endFromCentre = q - centre;
    // A start inside stops the move at once, and allSolid follows only if the end is inside as
    // well.
    if (Vec3_Dot(fromCentre, fromCentre) < radius * radius) {
        result.fraction = 0;
        result.startSolid = 1;
        if (Vec3_Dot(endFromCentre, endFromCentre) < radius * radius) {
            result.allSolid = 1;
        }
        return;
    }
    float length = 0;
    const float3_t dir = normalizeWithLength(q - p, &length);
    const float l1 = squareDistanceToSegment(centre, p, q, dir);
    const float l2 = Vec3_Dot(endFromCentre, endFromCentre);
    const float reach = radius + SURFACE_CLIP_EPSILON;
    // The path never comes within the radius and does not end within the clip distance of it
    // either, so it misses.
    if (l1 >= radius * radius && l2 > reach * reach) {
        return;
    }
    // Solving against a slightly larger sphere stops the move just short of contact, so that the
    // next trace from there does not start solid.
    const float grown = radius + RADIUS_EPSILON;
    const float b = 2.0f * Vec3_Dot(dir, fromCentre);
    const float c = Vec3_Dot(fromCentre, fromCentre) - grown * grown;
    // Discriminant of t * t + b * t + c = 0, where t is the distance travelled; the leading factor
    // is 1 because dir has unit length. With none or one root the path at most grazes the grown
    // sphere.
    const float disc = b * b - 4.0f * c;
    if (disc <= 0 || length == 0) {
        return;
    }
    // The smaller root is where the path enters. From (-20,0,0) to (20,0,0) past a sphere at the
    // origin grown to 5, b = -40, c = 375 and disc = 100, so t = 15 and the fraction is 15 / 40 =
    // 0.375. A negative root means the start is already within the grown shell, and becomes 0.
    float f = (-b - fastSqrt(disc)) * 0.5f;
    f = f < 0 ? 0 : f / length;
    if (f < result.fraction) {
        result.fraction = f;
        const float3_t hit = p + (q - p) * f;
        result.plane.normal = (hit - centre) * (1.0f / grown);
        // The sweep runs relative to the model's origin, so that origin is added back for the
        // plane's distance.
        result.plane.dist = Vec3_Dot(result.plane.normal, hit + tw.modelOrigin);
        result.contents = CF_BODY;
    }
}

// Sweeps a point against an upright cylinder by dropping the heights and solving for a circle, as
// in sweepSphere. Only the curved side is handled here; the rounded ends belong to the sphere
// sweeps.
void sweepCylinder(const cmTraceWork_t& tw, traceResult_t& result, const float3_t& centre, float radius,
                   float halfHeight, const float3_t& p, const float3_t& q) {
    const float3_t p2{{p[0], p[1], 0}}, q2{{q[0], q[1], 0}}, c2{{centre[0], centre[1], 0}};
    const float3_t fromCentre = p2 - c2, endFromCentre = q2 - c2;
    if (Vec3_Dot(fromCentre, fromCentre) < radius * radius && p[2] >= centre[2] - halfHeight &&
        p[2] <= centre[2] + halfHeight) {
        result.fraction = 0;
        result.startSolid = 1;
        if (Vec3_Dot(endFromCentre, endFromCentre) < radius * radius) {
            result.allSolid = 1;
        }
        return;
    }
    float length = 0;
    const float3_t dir = normalizeWithLength(q2 - p2, &length);
    const float l1 = squareDistanceToSegment(c2, p2, q2, dir);
    const float l2 = Vec3_Dot(endFromCentre, endFromCentre);
    const float reach = radius + SURFACE_CLIP_EPSILON;
    if (l1 >= radius * radius && l2 > reach * reach) {
        return;
    }
    const float grown = radius + RADIUS_EPSILON;
    const float b = 2.0f * Vec3_Dot(dir, fromCentre);
    const float c = Vec3_Dot(fromCentre, fromCentre) - grown * grown;
    const float disc = b * b - 4.0f * c;
    if (disc <= 0 || length == 0) {
        return;
    }
    float f = (-b - fastSqrt(disc)) * 0.5f;
    f = f < 0 ? 0 : f / length;
    // A fraction of the flat move is the same fraction of the full one, so the height at the hit
    // comes from the original ends. A hit above or below the cylinder's side is dropped.
    const float3_t hit = p + (q - p) * f;
    if (hit[2] < centre[2] - halfHeight || hit[2] > centre[2] + halfHeight) {
        return;
    }
    if (f < result.fraction) {
        result.fraction = f;
        const float3_t hit2{{hit[0], hit[1], 0}};
        result.plane.normal = (hit2 - c2) * (1.0f / grown);
        result.plane.dist = Vec3_Dot(result.plane.normal, hit + tw.modelOrigin);
        result.contents = CF_BODY;
    }
}

// The other capsule, described by the temporary model's bounds.
struct otherCapsule_t {
    float3_t centre;
    float halfHeight;
    float radius;
    // Distance from the centre up or down to the centres of the end spheres; 0 when the capsule is
    // just a sphere.
    float offset;
};

// Derives the capsule from the model's bounds. Bounds of (-15,-15,-24) to (15,15,32) give a centre
// height of 4, half height 28, radius 15 and offset 13. If the box is lower than it is wide, the
// radius shrinks to the half height and the offset becomes 0.
otherCapsule_t tempCapsule() {
    const inlineModel_t& m = cms.cmTempModel;
    otherCapsule_t o;
    o.centre = (m.mins + m.maxs) * 0.5f;
    const float halfWidth = m.maxs[0] - o.centre[0];
    o.halfHeight = m.maxs[2] - o.centre[2];
    o.radius = std::min(halfWidth, o.halfHeight);
    o.offset = o.halfHeight - o.radius;
    return o;
}

// Reduces two upright capsules to a point against one larger capsule, made of a cylinder and two
// spheres with the summed radius. Each part lowers the shared fraction only when it is hit sooner,
// so their order does not decide the nearest hit.
void sweepCapsuleThroughCapsule(cmTraceWork_t& tw, traceResult_t& result) {
    const otherCapsule_t o = tempCapsule();
    const float3_t grow{{1, 1, 1}};
    if (!boundsOverlap(tw.bounds[0], tw.bounds[1], cms.cmTempModel.mins - grow, cms.cmTempModel.maxs + grow)) {
        return;
    }
    const float3_t top = o.centre + float3_t{{0, 0, o.offset}};
    const float3_t bottom = o.centre - float3_t{{0, 0, o.offset}};
    const float radius = tw.sphere.radius + o.radius;
    // A purely vertical move cannot enter through the cylinder's side, and its flat length would
    // be zero.
    if (tw.start[0] != tw.end[0] || tw.start[1] != tw.end[1]) {
        // Half the height of the combined straight part, which equals the sum of both offsets: two
        // capsules of half height 28 and radius 15 give 28 + 28 - 30 = 26.
        const float h = tw.sphere.halfHeight + o.halfHeight - radius;
        if (h > 0) {
            sweepCylinder(tw, result, o.centre, radius, h, tw.start, tw.end);
        }
    }
    // The moving capsule's lower end is tested against the other's upper end, and its upper end
    // against the other's lower one, as these are the pairs that meet first when one comes down on
    // or up into the other.
    sweepSphere(tw, result, top, radius, tw.start - tw.sphere.offset, tw.end - tw.sphere.offset);
    sweepSphere(tw, result, bottom, radius, tw.start + tw.sphere.offset, tw.end + tw.sphere.offset);
}

void testCapsuleInCapsule(const cmTraceWork_t& tw, traceResult_t& result) {
    const otherCapsule_t o = tempCapsule();
    const float3_t upper = o.centre + float3_t{{0, 0, o.offset}};
    const float3_t lower = o.centre - float3_t{{0, 0, o.offset}};
    const float3_t top = tw.start + tw.sphere.offset;
    const float3_t bottom = tw.start - tw.sphere.offset;
    const float r = tw.sphere.radius + o.radius;
    const float r2 = r * r;
    const auto closer = [&](const float3_t& a, const float3_t& b) {
        const float3_t d = a - b;
        return Vec3_Dot(d, d) < r2;
    };
    bool inside = closer(upper, top) || closer(upper, bottom) || closer(lower, top) || closer(lower, bottom);
    // Where the two axes overlap in height, the horizontal distance decides. Testing only whether one end of the
    // moving axis lies within the other's would miss a taller capsule standing right beside a shorter one.
    if (!inside && top[2] >= lower[2] && bottom[2] <= upper[2]) {
        const float3_t d{{top[0] - upper[0], top[1] - upper[1], 0}};
        inside = Vec3_Dot(d, d) < r2;
    }
    if (inside) {
        result.startSolid = result.allSolid = 1;
        result.fraction = 0;
    }
}

// A box against the temporary capsule. The two change roles: the capsule moves from the box's start through a
// box of the trace's size standing at the capsule's place (both shapes are symmetric about their centres, so
// this meets exactly when the original does). The capsule is measured as a capsule, and the box is a local
// brush, so the temporary model is left as the caller shaped it.
void boxAgainstCapsule(const cmTraceWork_t& tw, traceResult_t& result, bool positionOnly) {
    const otherCapsule_t o = tempCapsule();
    // Works on a copy, so the caller's record keeps its box while this one describes the capsule.
    cmTraceWork_t swapped = tw;
    swapped.start = tw.start - o.centre;
    swapped.end = tw.end - o.centre;
    swapped.sphere = {1, o.radius, o.halfHeight, {{0, 0, o.offset}}};
    swapped.capsuleForm = true;
    // Half the height of the capsule, used for the vertical bounds; sideways only the radius
    // counts.
    const float reach = o.offset + o.radius;
    for (int axis = 0; axis < 3; ++axis) {
        const float r = axis == 2 ? reach : o.radius;
        swapped.bounds[0][axis] = std::min(swapped.start[axis], swapped.end[axis]) - r;
        swapped.bounds[1][axis] = std::max(swapped.start[axis], swapped.end[axis]) + r;
    }
    plane3_t planes[6];
    cmBrushSide_t sides[6];
    for (int i = 0; i < 6; ++i) {
        // Sides come in pairs per axis, the negative one first: i = 4 faces down and i = 5 faces
        // up. A half height of 28 gives both a distance of 28, as distances are measured along the
        // outward normal.
        const int axis = i >> 1;
        planes[i] = {};
        planes[i].normal[axis] = (i & 1) ? 1.0f : -1.0f;
        planes[i].dist = (i & 1) ? tw.size[1][axis] : -tw.size[0][axis];
        planes[i].type = CM_PlaneTypeForNormal(planes[i].normal);
        planes[i].signbits = CM_SignbitsForNormal(planes[i].normal);
        // The planes live on the stack, which is enough because a hit copies its plane into the
        // result. Shader 0 makes a hit read the first shader of cms.tempWorld, so one has to exist
        // there.
        sides[i] = {&planes[i], 0};
    }
    cmBrush_t box{};
    box.mins = tw.size[0];
    box.maxs = tw.size[1];
    box.sides = sides;
    box.numSides = 6;
    box.contents = CF_BODY;
    if (positionOnly) {
        testBoxInBrush(swapped, result, box);
    } else {
        sweepBrush(swapped, result, cms.tempWorld, box);
    }
}

// Fills the work record from the caller's box, or from a given capsule.
void setUpWork(cmTraceWork_t& tw, const float3_t& start, const float3_t& end, const float3_t* mins,
               const float3_t* maxs, int capsule, const cmCapsule_t* sphere) {
    const float3_t zero{};
    const float3_t lo = mins ? *mins : zero, hi = maxs ? *maxs : zero;
    const float3_t centre = (lo + hi) * 0.5f;
    tw.size[0] = lo - centre;
    tw.size[1] = hi - centre;
    tw.start = start + centre;
    tw.end = end + centre;
    // A ready capsule comes from a transformed trace, where it may be tilted in the model's space;
    // the bounds alone could only give an upright one.
    if (sphere) {
        tw.sphere = *sphere;
    } else {
        tw.sphere.use = capsule;
        tw.sphere.radius = std::min(tw.size[1][0], tw.size[1][2]);
        tw.sphere.halfHeight = tw.size[1][2];
        tw.sphere.offset = {{0, 0, tw.sphere.halfHeight - tw.sphere.radius}};
    }
    // Table of the eight corners, where a set bit picks the maximum of that axis: 5 is binary 101,
    // so maximum x, minimum y, maximum z. A plane's sign bits then lead straight to the corner
    // furthest behind it.
    for (int i = 0; i < 8; ++i) {
        for (int axis = 0; axis < 3; ++axis) {
            tw.offsets[i][axis] = tw.size[(i >> axis) & 1][axis];
        }
    }
    if (tw.sphere.use) {
        for (int axis = 0; axis < 3; ++axis) {
            // A tilted capsule reaches along each axis as far as its offset there plus the radius,
            // so the box's half sizes would not fit it.
            const float r = std::fabs(tw.sphere.offset[axis]) + tw.sphere.radius;
            tw.bounds[0][axis] = std::min(tw.start[axis], tw.end[axis]) - r;
            tw.bounds[1][axis] = std::max(tw.start[axis], tw.end[axis]) + r;
        }
    } else {
        CM_SweptBoxBounds(tw.start, tw.end, tw, tw.bounds);
    }
}

bool isZero(const float3_t& v) {
    return v[0] == 0 && v[1] == 0 && v[2] == 0;
}
} // namespace

// Bounds of everything the centred box touches on its way from start to end; size[0] holds
// negative values, so adding it widens the lower side.
void CM_SweptBoxBounds(const float3_t& start, const float3_t& end, const cmTraceWork_t& tw, float3_t bounds[2]) {
    for (int axis = 0; axis < 3; ++axis) {
        bounds[0][axis] = std::min(start[axis], end[axis]) + tw.size[0][axis];
        bounds[1][axis] = std::max(start[axis], end[axis]) + tw.size[1][axis];
    }
}

void CM_SweepTerrainPatchBrushes(cmTraceWork_t& tw, traceResult_t& result, terrainBrush_t* brushes, int count,
                                 std::uint32_t stamp, std::int32_t surfaceFlags) {
    for (int i = 0; i < count; ++i) {
        cmBrush_t& brush = brushes[i].brush;
        if (brush.visitStamp == stamp) {
            return; // this patch was swept already in this trace
        }
        bool outside = false;
        for (int k = 0; k < 3; ++k) {
            outside = outside || tw.terrainBounds[0][k] > brush.maxs[k] || tw.terrainBounds[1][k] < brush.mins[k];
        }
        // A prism out of reach is left unstamped, since it was never swept.
        if (outside) {
            continue;
        }
        brush.visitStamp = stamp;
        const float before = result.fraction;
        ++cmCounters.brushSweeps;
        sweepBrush(tw, result, cms.tempWorld, brush);
        if (result.fraction < before) {
            // Replaces the flags written by the brush sweep, which knows no shader for these
            // triangles, and only when one of them became the nearest hit.
            result.surfaceFlags = surfaceFlags;
        }
        if (result.fraction <= 0) {
            return;
        }
    }
}

void CM_TraceCore(traceResult_t* out, const float3_t& start, const float3_t& end, const float3_t* mins,
                  const float3_t* maxs, cmHandle_t model, const float3_t& origin, std::int32_t contentMask, int capsule,
                  const cmCapsule_t* sphere) {
    cmWorld_t* owner = nullptr;
    const inlineModel_t* cmod = CM_ClipHandleToModel(model, &owner);
    // Raising the count makes every stamp left by earlier traces out of date at once, with no need
    // to clear them. It has to happen before any leaf is visited.
    ++owner->checkcount;
    ++cmCounters.traces;

    cmTraceWork_t tw{};
    traceResult_t result{};
    result.fraction = 1.0f;
    tw.modelOrigin = origin;
    const bool temporary = owner == &cms.tempWorld;
    // Without a loaded tree the move is free along its whole length. The temporary model has no
    // nodes either but is one leaf of its own, so it goes on.
    if (owner->numNodes == 0 && !temporary) {
        *out = result; // no map
        return;
    }
    setUpWork(tw, start, end, mins, maxs, capsule, sphere);
    tw.contents = contentMask;
    // For a model with its own leaf a head node of -1 is only a mark. Passed to the tree walk it
    // would be read as leaf 0 of the world.
    const bool ownLeaf = model != 0 && cmod->headNode == -1;

    if (start == end && isZero(tw.size[0])) {
        // A point at rest: a position test (a box at rest is swept, so it never stands in a patch).
        if (ownLeaf) {
            if (model == TEMP_CAPSULE_HANDLE) {
                if (tw.sphere.use) {
                    testCapsuleInCapsule(tw, result);
                } else {
                    boxAgainstCapsule(tw, result, true);
                }
            } else {
                testInLeaf(tw, result, *owner, cmod->leaf);
            }
        } else {
            sweepTree(tw, result, *owner, cmod->headNode, 0, 1, tw.start, tw.end);
        }
    } else {
        // Checking the lower corner alone is enough because the box was centred: if that is zero,
        // so is the other.
        tw.isPoint = isZero(tw.size[0]);
        tw.extents = tw.isPoint ? float3_t{} : tw.size[1];
        if (ownLeaf) {
            if (model == TEMP_CAPSULE_HANDLE) {
                // Anything at rest against the capsule is a position test: the sweeps need a move.
                if (start == end) {
                    if (tw.sphere.use) {
                        testCapsuleInCapsule(tw, result);
                    } else {
                        boxAgainstCapsule(tw, result, true);
                    }
                } else if (tw.sphere.use) {
                    sweepCapsuleThroughCapsule(tw, result);
                } else {
                    boxAgainstCapsule(tw, result, false);
                }
            } else {
                sweepLeaf(tw, result, *owner, cmod->leaf);
            }
        } else {
            sweepTree(tw, result, *owner, cmod->headNode, 0, 1, tw.start, tw.end);
        }
    }
    // A free move returns the caller's end exactly, without the rounding of the sum. Both use the
    // caller's own start and end, not the centred ones in the work record.
    result.endPos = result.fraction == 1.0f ? end : start + (end - start) * result.fraction;
    *out = result;
}

void CM_TraceBox(traceResult_t* result, const float3_t& start, const float3_t& end, const float3_t* mins,
                 const float3_t* maxs, cmHandle_t model, std::int32_t contentMask, int capsule) {
    CM_TraceCore(result, start, end, mins, maxs, model, float3_t{}, contentMask, capsule, nullptr);
}

// Traces against a model that stands at an origin and may be turned, by moving the trace into the
// model's space and bringing the hit normal back. The fraction needs no conversion, as moving and
// turning keep the proportions of the line.
void CM_TraceBoxTransformed(traceResult_t* result, const float3_t& start, const float3_t& end, const float3_t* mins,
                            const float3_t* maxs, cmHandle_t model, std::int32_t contentMask, const float3_t& origin,
                            const float3_t& angles, int capsule) {
    const float3_t zero{};
    const float3_t lo = mins ? *mins : zero, hi = maxs ? *maxs : zero;
    const float3_t centre = (lo + hi) * 0.5f;
    // The box is centred before any turning so that it turns about its own middle. CM_TraceCore
    // then finds a centre of zero and does not shift the ends a second time.
    const float3_t size0 = lo - centre, size1 = hi - centre;
    float3_t localStart = start + centre - origin;
    float3_t localEnd = end + centre - origin;

    // The temporary box stays aligned to the axes whatever angles are passed.
    const bool rotated = model != TEMP_BOX_HANDLE && !isZero(angles);
    cmCapsule_t sphere;
    sphere.use = capsule;
    sphere.radius = std::min(size1[0], size1[2]);
    sphere.halfHeight = size1[2];
    const float t = sphere.halfHeight - sphere.radius;
    sphere.offset = {{0, 0, t}};
    float3_t forward{}, left{}, up{};
    if (rotated) {
        CM_AnglesToBasis(angles, &forward, &left, &up);
        sphere.offset = {{forward[2] * t, -left[2] * t, up[2] * t}};
        const auto toModel = [&](const float3_t& v) {
            // Dot products with the three axes give the coordinates of a vector in the model's
            // space. The box is not turned, only the ends of its move; a capsule's axis is handled
            // through the offset set above.
            return float3_t{{Vec3_Dot(forward, v), Vec3_Dot(left, v), Vec3_Dot(up, v)}};
        };
        localStart = toModel(localStart);
        localEnd = toModel(localEnd);
    }
    CM_TraceCore(result, localStart, localEnd, &size0, &size1, model, origin, contentMask, capsule, &sphere);
    if (rotated && result->fraction != 1.0f) {
        const float3_t n = result->plane.normal;
        // The reverse of toModel: the axes are summed, weighted by the normal. With forward at
        // (0,1,0), a model normal of (1,0,0) comes back as (0,1,0).
        result->plane.normal = {{forward[0] * n[0] + left[0] * n[1] + up[0] * n[2],
                                 forward[1] * n[0] + left[1] * n[1] + up[1] * n[2],
                                 forward[2] * n[0] + left[2] * n[1] + up[2] * n[2]}};
    }
    // The end position from CM_TraceCore is in the model's space, so it is worked out again from
    // the caller's start and end.
    result->endPos = start + (end - start) * result->fraction;
}
