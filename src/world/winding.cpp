/*
 * Builds, clips, copies, measures and releases convex polygons lying in a plane. A polygon starts
 * as a huge square on its plane and is cut down by successive clips, each keeping the part in
 * front of the clipping plane. Clipping may free its input and replace the caller's pointer, so
 * other pointers to the old polygon must not be used afterwards.
 */
#include "world/winding.h"

#include "core/common/common.h"
#include "core/memory/zone.h"

#include <cmath>
#include <cstring>

namespace {
enum pointSide_t { SIDE_FRONT, SIDE_BACK, SIDE_ON };

// The size is a 4-byte point count followed by 12 bytes (three floats) per point. The caller must
// set numPoints, since FreeWinding and DuplicateWinding both read it.
winding_t* allocWinding(int points) {
    auto* w = static_cast<winding_t*>(Z_Malloc(4 + 12 * points, TAG_BSP, true));
    return w;
}

float3_t cross(const float3_t& a, const float3_t& b) {
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}

float3_t normalized(const float3_t& v) {
    const float length = std::sqrt(Vec3_Dot(v, v));
    return length > 0 ? v * (1.0f / length) : v;
}
} // namespace

winding_t* BaseWindingForPlane(const float3_t& normal, float dist) {
    int axis = -1;
    float best = -MAX_MAP_BOUNDS;
    for (int i = 0; i < 3; ++i) {
        const float v = std::fabs(normal[i]);
        if (v > best) {
            best = v;
            axis = i;
        }
    }
    if (axis == -1) {
        Com_RaiseError(ERRLVL_DROP, "BaseWindingForPlane: no axis found");
    }
    // The seed must not be parallel to the normal, or the projection below would leave a zero
    // vector; x is used when the normal is mostly z.
    float3_t up = axis == 2 ? float3_t{{1, 0, 0}} : float3_t{{0, 0, 1}};
    up = normalized(up - normal * Vec3_Dot(up, normal));
    const float3_t centre = normal * dist;
    const float3_t right = cross(up, normal) * MAX_MAP_BOUNDS;
    up = up * MAX_MAP_BOUNDS;

    winding_t* w = allocWinding(4);
    w->numPoints = 4;
    // With normal (0,0,1), dist 5 and M = MAX_MAP_BOUNDS, the corners run (M,M,5), (M,-M,5),
    // (-M,-M,5), (-M,M,5): clockwise seen from the side the normal points to.
    w->p[0] = centre - right + up;
    w->p[1] = centre + right + up;
    w->p[2] = centre + right - up;
    w->p[3] = centre - right - up;
    return w;
}

void ClipWinding(winding_t** inout, const float3_t& normal, float dist, float epsilon) {
    winding_t* in = *inout;
    const int n = in->numPoints;
    if (n > MAX_POINTS_ON_WINDING) {
        Com_RaiseError(ERRLVL_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
    }
    float dists[MAX_POINTS_ON_WINDING + 4];
    pointSide_t sides[MAX_POINTS_ON_WINDING + 4];
    int counts[3] = {};
    for (int i = 0; i < n; ++i) {
        dists[i] = Vec3_Dot(in->p[i], normal) - dist;
        sides[i] = dists[i] > epsilon ? SIDE_FRONT : dists[i] < -epsilon ? SIDE_BACK : SIDE_ON;
        ++counts[sides[i]];
    }
    // A winding lying wholly within epsilon of the plane has no front points either, so it is
    // removed too.
    if (counts[SIDE_FRONT] == 0) {
        FreeWinding(in);
        *inout = nullptr;
        return;
    }
    if (counts[SIDE_BACK] == 0) {
        return;
    }
    // Repeating the first entry lets the last edge read i + 1 without wrapping.
    sides[n] = sides[0];
    dists[n] = dists[0];

    const int room = n + 4;
    winding_t* out = allocWinding(room);
    int count = 0;
    const auto add = [&](const float3_t& p) {
        if (count >= room) {
            FreeWinding(out);
            Com_RaiseError(ERRLVL_DROP, "ClipWinding: points exceeded estimate");
        }
        out->p[count++] = p;
    };
    for (int i = 0; i < n; ++i) {
        const float3_t& p1 = in->p[i];
        if (sides[i] == SIDE_ON) {
            add(p1);
            continue;
        }
        if (sides[i] == SIDE_FRONT) {
            add(p1);
        }
        if (sides[i + 1] == SIDE_ON || sides[i + 1] == sides[i]) {
            continue;
        }
        const float3_t& p2 = in->p[(i + 1) % n];
        // The ends lie on opposite sides here, so the divisor cannot be zero. Distances 6 and -2
        // give t = 6 / 8 = 0.75.
        const float t = dists[i] / (dists[i] - dists[i + 1]);
        float3_t mid;
        for (int k = 0; k < 3; ++k) {
            // Exact on axial planes, so clipped edges meet without cracks.
            mid[k] = normal[k] == 1 ? dist : normal[k] == -1 ? -dist : p1[k] + t * (p2[k] - p1[k]);
        }
        add(mid);
    }
    if (count > MAX_POINTS_ON_WINDING) {
        FreeWinding(out);
        Com_RaiseError(ERRLVL_DROP, "ClipWinding: MAX_POINTS_ON_WINDING");
    }
    out->numPoints = count;
    FreeWinding(in);
    *inout = out;
}

winding_t* DuplicateWinding(const winding_t* w) {
    winding_t* copy = allocWinding(w->numPoints);
    std::memcpy(copy, w, 4 + 12 * static_cast<std::size_t>(w->numPoints));
    return copy;
}

void FreeWinding(winding_t* w) {
    if (static_cast<std::uint32_t>(w->numPoints) == FREED_WINDING) {
        Com_RaiseError(ERRLVL_FATAL, "FreeWinding: freed a freed winding");
    }
    // The mark overwrites the count, so it must be written after the last use of numPoints and
    // before the memory is released.
    w->numPoints = static_cast<std::int32_t>(FREED_WINDING);
    Z_Free(w);
}

// With no points the bounds stay inverted, mins above maxs.
void WindingExtents(const winding_t* w, float3_t* mins, float3_t* maxs) {
    *mins = {{MAX_MAP_BOUNDS, MAX_MAP_BOUNDS, MAX_MAP_BOUNDS}};
    *maxs = {{-MAX_MAP_BOUNDS, -MAX_MAP_BOUNDS, -MAX_MAP_BOUNDS}};
    for (int i = 0; i < w->numPoints; ++i) {
        for (int k = 0; k < 3; ++k) {
            (*mins)[k] = std::min((*mins)[k], w->p[i][k]);
            (*maxs)[k] = std::max((*maxs)[k], w->p[i][k]);
        }
    }
}
