/*
 * Measures the loaded world for the reachability builders: face centres and sizes, area volumes,
 * fall severity and the closest approach of two edges, along with guarded lookups of area
 * settings. Everything reads the shared world or the movement settings and changes neither. Volume
 * builds on face size, which builds on signed edge lookups. The edge gap search keeps its state
 * with the caller: each call takes the running best distance and ranges and hands back a best that
 * must go into the next call.
 */
#include "botlib/aas/aas_reach_geometry.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <utility>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_move.h"

namespace {

// Area 0 counts as no area, so the queries through settingsOf answer 0 for it as they do for
// numbers past the end.
bool areaInRange(std::int32_t areanum) {
    return areanum > 0 && areanum < aasworld.areasettings.count;
}

const aas_area_settings_t* settingsOf(std::int32_t areanum) {
    return areaInRange(areanum) ? &aasworld.areasettings[areanum] : nullptr;
}

// The height at which (x, y) lies on the plane; the point's own height on a vertical plane.
float heightOnPlane(const float3_t& point, const aas_plane_t& plane) {
    if (plane.normal[2] == 0.0f) {
        return point[2];
    }
    // The plane equation normal · p = dist solved for z, hence the division that the vertical case
    // above must not reach.
    return (plane.dist - plane.normal[0] * point[0] - plane.normal[1] * point[1]) / plane.normal[2];
}

// The foot of p on the horizontal line through origin along direction (z 0).
float3_t horizontalFoot(const float3_t& p, const float3_t& origin, const float3_t& direction) {
    // A direction with x 0 runs along y, so the foot takes the line's x and the point's y. This
    // exit also catches a zero direction, which would divide by zero below.
    if (direction[0] == 0.0f) {
        return {{origin[0], p[1], 0.0f}};
    }
    const float3_t flatOrigin = AAS_Flat(origin);
    const float lengthSquared = Vec3_Dot(direction, direction);
    // t is not clamped to the edge, so the foot may lie beyond either end; footWithin sorts those
    // out later.
    const float t = Vec3_Dot(AAS_Flat(p) - flatOrigin, direction) / lengthSquared;
    return flatOrigin + direction * t;
}

// A point on an edge joins its range: it replaces the range end it is nearer to when that widens the range.
void widenRange(const float3_t& p, float3_t& a, float3_t& b) {
    // With a at 0 and b at 10 on a line, p at 14 is nearer to b and 10 < 14, so b moves to 14; p
    // at 6 changes nothing.
    const float toA = Vec3_Distance(p, a);
    const float toB = Vec3_Distance(p, b);
    const float span = Vec3_Distance(a, b);
    if (toA <= toB) {
        if (span < toB) {
            a = p;
        }
    } else if (span < toA) {
        b = p;
    }
}

void offerPair(const float3_t& p, const float3_t& q, aas_gap_ranges_t& ranges, float& best) {
    const float length = Vec3_Distance(p, q);
    // A near tie widens the ranges but leaves best as it is. With best 32, a length of 31.7 or
    // 32.3 widens, 31.5 or less starts new ranges, and 32.5 or more is ignored.
    if (length > best - 0.5f && length < best + 0.5f) {
        widenRange(p, ranges.a1, ranges.b1);
        widenRange(q, ranges.a2, ranges.b2);
    } else if (length < best) {
        ranges.a1 = ranges.b1 = p;
        ranges.a2 = ranges.b2 = q;
        best = length;
    }
}

bool footWithin(const float3_t& foot, const float3_t& end1, const float3_t& end2) {
    // The vectors from the two ends to a point between them oppose each other, so their dot
    // product is negative; it is 0 on an end, which counts as within.
    return Vec3_Dot(foot - end1, foot - end2) <= 0.0f;
}

} // namespace

float3_t AAS_Normalized(float3_t v) {
    Vec3_Normalize(v);
    return v;
}

float AAS_HorizontalLength(const float3_t& v) {
    return std::sqrt(v[0] * v[0] + v[1] * v[1]);
}

const aas_plane_t& AAS_FacePlane(std::int32_t signedface) {
    const aas_face_t& face = aasworld.faces[std::abs(signedface)];
    // Planes are stored in opposite pairs, so flipping the lowest bit of the number gives the same
    // plane facing the other way.
    return aasworld.planes[signedface < 0 ? face.planenum ^ 1 : face.planenum];
}

const float3_t& AAS_EdgeVertex(std::int32_t signededge, std::int32_t which) {
    return aasworld.vertexes[aasworld.edges[std::abs(signededge)].v[which]];
}

std::int32_t AAS_AreaReachability(std::int32_t areanum) {
    // Unlike the queries below, this one accepts area 0.
    if (areanum < 0 || areanum >= aasworld.areasettings.count) {
        AAS_Fatal("AAS_AreaReachability: areanum %d out of range\n", areanum);
        return 0;
    }
    return aasworld.areasettings[areanum].numreachableareas;
}

std::int32_t AAS_AreaIsCrouchOnly(std::int32_t areanum) {
    const aas_area_settings_t* settings = settingsOf(areanum);
    return settings != nullptr && (settings->presencetype & PRESENCEKIND_NORMAL) == 0 ? 1 : 0;
}

std::int32_t AAS_AreaHasAvoidBit(std::int32_t areanum) {
    const aas_area_settings_t* settings = settingsOf(areanum);
    return settings != nullptr ? settings->contents & AREABIT_AVOID : 0;
}

std::int32_t AAS_AreaHasJumpPadBit(std::int32_t areanum) {
    const aas_area_settings_t* settings = settingsOf(areanum);
    return settings != nullptr ? settings->contents & AREABIT_JUMPPAD : 0;
}

std::int32_t AAS_AreaIsLiquid(std::int32_t areanum) {
    const aas_area_settings_t* settings = settingsOf(areanum);
    return settings != nullptr && (settings->areaflags & AREAFLAG_LIQUID) != 0 ? 1 : 0;
}

void AAS_FaceCentroid(std::int32_t facenum, float3_t& centroid) {
    centroid = {};
    const aas_face_t& face = aasworld.faces[std::abs(facenum)];
    if (face.numedges <= 0) {
        return;
    }
    for (std::int32_t i = 0; i < face.numedges; ++i) {
        const std::int32_t edgenum = aasworld.edgeindex[face.firstedge + i];
        centroid += AAS_EdgeVertex(edgenum, 0) + AAS_EdgeVertex(edgenum, 1);
    }
    // Each edge added two points, so the sum is divided by twice the edge count: 4 edges give 8
    // points and a factor of 0.125.
    centroid = centroid * (0.5f / static_cast<float>(face.numedges));
}

float AAS_FaceSurfaceArea(std::int32_t facenum) {
    const aas_face_t& face = aasworld.faces[std::abs(facenum)];
    if (face.numedges < 3) {
        return 0.0f;
    }
    const std::int32_t first = aasworld.edgeindex[face.firstedge];
    // A negative edge is walked from v[1] to v[0], so its first corner is v[1].
    const float3_t& w = AAS_EdgeVertex(first, first < 0 ? 1 : 0);
    float total = 0.0f;
    // Triangles fan out from w, which suits a convex face. The first and last edges touch w and
    // would add nothing, so a 4-edge face gives two triangles.
    for (std::int32_t k = 1; k < face.numedges - 1; ++k) {
        const std::int32_t edgenum = aasworld.edgeindex[face.firstedge + k];
        const float3_t& a = AAS_EdgeVertex(edgenum, edgenum < 0 ? 1 : 0);
        const float3_t& b = AAS_EdgeVertex(edgenum, edgenum < 0 ? 0 : 1);
        total += 0.5f * Vec3_Length(AAS_Cross(a - w, b - w));
    }
    return total;
}

float AAS_AreaVolumeOfFaces(std::int32_t areanum) {
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        return 0.0f;
    }
    const aas_area_t& area = aasworld.areas[areanum];
    // an optimised world keeps only ladder faces, and a face without edges has no corner to measure from
    if (area.numfaces <= 0) {
        return 0.0f;
    }
    const aas_face_t& firstFace = aasworld.faces[std::abs(aasworld.faceindex[area.firstface])];
    if (firstFace.numedges <= 0) {
        return 0.0f;
    }
    const float3_t corner = AAS_EdgeVertex(aasworld.edgeindex[firstFace.firstedge], 0);
    float volume = 0.0f;
    for (std::int32_t i = 0; i < area.numfaces; ++i) {
        const std::int32_t facenum = std::abs(aasworld.faceindex[area.firstface + i]);
        const aas_face_t& face = aasworld.faces[facenum];
        // Turns the plane so that its normal points out of the area, whichever side of the face
        // the area is on.
        const std::int32_t planenum = face.backarea != areanum ? face.planenum ^ 1 : face.planenum;
        const aas_plane_t& plane = aasworld.planes[planenum];
        // Each face is the base of a pyramid with its tip at corner, and faces through corner add
        // 0. For a cube of side 64 the three far faces add 4096 * 64 each, and a third of the sum
        // is 262144, the cube's volume.
        volume += AAS_FaceSurfaceArea(facenum) * (plane.dist - Vec3_Dot(corner, plane.normal));
    }
    return volume / 3.0f;
}

float AAS_FallDeltaForHeight(float height) {
    const float gravity = aassettings.phys_gravity;
    // Written as a negation so that a NaN gravity also gives 0.
    if (!(gravity > 0.0f)) {
        return 0.0f;
    }
    const float t = std::sqrt(2.0f * std::fabs(height) / gravity);
    const float v = t * gravity;
    // The squared landing speed, scaled down. At gravity 800 a fall of 200 lands at about 566
    // units per second, which gives 32.
    return v * v * 0.0001f;
}

float AAS_EdgeGapPoints(const float3_t& p1, const float3_t& p2, const float3_t& p3, const float3_t& p4,
                        const aas_plane_t& plane1, const aas_plane_t& plane2, aas_gap_ranges_t& ranges, float best) {
    const float3_t d1 = AAS_Flat(p2 - p1);
    const float3_t d2 = AAS_Flat(p4 - p3);
    // Feet are found with heights dropped, then lifted onto the plane of the edge they lie on, so
    // the lengths compared later include the height difference.
    float3_t q = horizontalFoot(p1, p3, d2);
    float3_t r = horizontalFoot(p2, p3, d2);
    float3_t s = horizontalFoot(p3, p1, d1);
    float3_t t = horizontalFoot(p4, p1, d1);
    q[2] = heightOnPlane(q, plane2);
    r[2] = heightOnPlane(r, plane2);
    s[2] = heightOnPlane(s, plane1);
    t[2] = heightOnPlane(t, plane1);

    bool footFound = false;
    const auto candidate = [&](const float3_t& onFirst, const float3_t& onSecond, bool within) {
        if (within) {
            // Set even when the pair loses to best, so the end-to-end search below runs only for
            // edges that do not overlap sideways.
            footFound = true;
            offerPair(onFirst, onSecond, ranges, best);
        }
    };
    // The point on the first edge goes first in all four offers, which keeps a1 and b1 on that
    // edge. For edges from x 0 to 64 and 32 to 128, 48 apart and level, p2 and p3 have feet
    // within; starting from a larger best, the ranges end up as x 32 to 64 on both edges.
    candidate(p1, q, footWithin(q, p3, p4));
    candidate(p2, r, footWithin(r, p3, p4));
    candidate(s, p3, footWithin(s, p1, p2));
    candidate(t, p4, footWithin(t, p1, p2));
    if (!footFound) {
        for (const auto& [a, b] : {std::pair{p1, p3}, {p1, p4}, {p2, p3}, {p2, p4}}) {
            const float length = Vec3_Distance(a, b);
            // Only a strictly shorter pair replaces the ranges here; ties do not widen them.
            if (length < best) {
                ranges.a1 = ranges.b1 = a;
                ranges.a2 = ranges.b2 = b;
                best = length;
            }
        }
    }
    return best;
}
