// Measurements on the loaded world that the reachability builders share, and the one-line area queries
// that routing, goals and movement use too. Face and edge numbers from the index lists are signed: the
// absolute value picks the record, the sign says it is used the other way round.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "botlib/aas/aas_world.h"
#include "core/common/mathlib.h"

// The area's number of reachabilities for 0 <= areanum < numareas; otherwise a fatal print and 0.
std::int32_t AAS_AreaReachability(std::int32_t areanum);
// 1 when the area does not admit a standing bot.
std::int32_t AAS_AreaIsCrouchOnly(std::int32_t areanum);
// The area's AREABIT_AVOID (0x100) or AREABIT_JUMPPAD (0x80) contents bit, or 0.
std::int32_t AAS_AreaHasAvoidBit(std::int32_t areanum);
std::int32_t AAS_AreaHasJumpPadBit(std::int32_t areanum);
// 1 when the area has AREAFLAG_LIQUID.
std::int32_t AAS_AreaIsLiquid(std::int32_t areanum);

// The mean of both end points of every edge of the face (sign ignored); the origin for an edgeless face.
void AAS_FaceCentroid(std::int32_t facenum, float3_t& centroid);
// Square units; 0 for fewer than three edges.
float AAS_FaceSurfaceArea(std::int32_t facenum);
// Cubic units, from the faces' planes; 0 for an area without faces.
float AAS_AreaVolumeOfFaces(std::int32_t areanum);
// The fall delta of a fall of height units (the sign ignored), compared by the builders with the
// phys_falldelta settings; 0 while gravity is not positive.
float AAS_FallDeltaForHeight(float height);

// The ranges of closest horizontal approach between two floor edges, kept across calls.
struct aas_gap_ranges_t {
    float3_t a1, b1; // on the first edge
    float3_t a2, b2; // on the second edge
};
// Offers the edge pair p1-p2 (of a face in plane1) and p3-p4 (in plane2) to the running best distance;
// returns the new best, with the ranges updated when the pair came within half a unit of it or beat it.
float AAS_EdgeGapPoints(const float3_t& p1, const float3_t& p2, const float3_t& p3, const float3_t& p4,
                        const aas_plane_t& plane1, const aas_plane_t& plane2, aas_gap_ranges_t& ranges, float best);

// Small vector helpers of the builders.
constexpr float3_t AAS_Cross(const float3_t& a, const float3_t& b) {
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}
constexpr float3_t AAS_Raised(float3_t v, float dz) {
    v[2] += dz;
    return v;
}
constexpr float3_t AAS_Flat(float3_t v) {
    v[2] = 0.0f;
    return v;
}
float3_t AAS_Normalized(float3_t v);
float AAS_HorizontalLength(const float3_t& v);
// The plane of a face as an area sees it: the pair plane when the index entry is negative.
const aas_plane_t& AAS_FacePlane(std::int32_t signedface);
// Vertex v[which] (0 or 1) of the edge record |signededge|, as stored.
const float3_t& AAS_EdgeVertex(std::int32_t signededge, std::int32_t which);

// The signed number at place i of the area's face list, and at place i of the face's edge list.
inline std::int32_t AAS_AreaFace(std::int32_t areanum, std::int32_t i) {
    return aasworld.faceindex[aasworld.areas[areanum].firstface + i];
}
inline std::int32_t AAS_FaceEdge(const aas_face_t& face, std::int32_t i) {
    return aasworld.edgeindex[face.firstedge + i];
}
// The face record of a signed face number.
inline const aas_face_t& AAS_FaceRecord(std::int32_t signedface) {
    return aasworld.faces[std::abs(signedface)];
}

// True when the face uses the edge, either way round.
inline bool AAS_FaceHasEdge(const aas_face_t& face, std::int32_t signededge) {
    for (std::int32_t i = 0; i < face.numedges; ++i) {
        if (std::abs(AAS_FaceEdge(face, i)) == std::abs(signededge)) {
            return true;
        }
    }
    return false;
}

// One pair of edges that the face pair walk hands over: the faces as the areas list them (signed) and their
// records, and one edge of each, signed as its face uses it.
struct aas_face_edge_pair_t {
    std::int32_t face1, face2;
    const aas_face_t* record1;
    const aas_face_t* record2;
    std::int32_t edge1, edge2;
};

// Walks every edge pair of every pair of faces with faceflags, one face of area 1 and one of area 2: area 1's
// faces outermost, then area 2's, then the first face's edges, then the second's. visit(pair) returns true to
// leave the rest of that face pair. A template, so that the visit inlines into the builders' hottest loop.
template <typename Visit>
void AAS_ForEachFaceEdgePair(std::int32_t area1, std::int32_t area2, std::int32_t faceflags, Visit&& visit) {
    const std::int32_t faces1 = aasworld.areas[area1].numfaces;
    const std::int32_t faces2 = aasworld.areas[area2].numfaces;
    for (std::int32_t i = 0; i < faces1; ++i) {
        const std::int32_t f1 = AAS_AreaFace(area1, i);
        const aas_face_t& face1 = AAS_FaceRecord(f1);
        if ((face1.faceflags & faceflags) == 0) {
            continue;
        }
        for (std::int32_t j = 0; j < faces2; ++j) {
            const std::int32_t f2 = AAS_AreaFace(area2, j);
            const aas_face_t& face2 = AAS_FaceRecord(f2);
            if ((face2.faceflags & faceflags) == 0) {
                continue;
            }
            bool left = false;
            for (std::int32_t k = 0; k < face1.numedges && !left; ++k) {
                const std::int32_t e1 = AAS_FaceEdge(face1, k);
                for (std::int32_t l = 0; l < face2.numedges; ++l) {
                    if (visit(aas_face_edge_pair_t{f1, f2, &face1, &face2, e1, AAS_FaceEdge(face2, l)})) {
                        left = true;
                        break;
                    }
                }
            }
        }
    }
}

// The area on the other side of a face from area.
inline std::int32_t AAS_AreaBehindFace(const aas_face_t& face, std::int32_t area) {
    return face.frontarea == area ? face.backarea : face.frontarea;
}

// One step of a depth-first walk over areas: the area and the place in its face list of the next face.
struct aas_flood_frame_t {
    std::int32_t area;
    std::int32_t face;
};
enum class aas_flood_step_t { Pass, Enter, Stop };

// Walks depth first from start through each area's faces in list order: enter(face, from, other) answers
// for the area other behind the face of area from whether to pass it, walk into it or stop the walk. stack
// holds a frame for every area walked into, start included. False when enter stopped the walk.
template <typename Enter>
bool AAS_FloodThroughFaces(std::int32_t start, aas_flood_frame_t* stack, Enter&& enter) {
    std::int32_t depth = 0;
    stack[depth++] = {start, 0};
    while (depth > 0) {
        aas_flood_frame_t& top = stack[depth - 1];
        if (top.face >= aasworld.areas[top.area].numfaces) {
            --depth;
            continue;
        }
        const std::int32_t from = top.area;
        const aas_face_t& face = AAS_FaceRecord(AAS_AreaFace(from, top.face++));
        const std::int32_t other = AAS_AreaBehindFace(face, from);
        switch (enter(face, from, other)) {
        case aas_flood_step_t::Pass: break;
        case aas_flood_step_t::Enter: stack[depth++] = {other, 0}; break;
        case aas_flood_step_t::Stop: return false;
        }
    }
    return true;
}
