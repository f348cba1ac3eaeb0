/*
 * Answers questions about points, lines, areas and faces by reading the shared aasworld, which
 * nothing here modifies. Point lookups walk the node tree from node 1, where a positive child is
 * another node, a negative child is minus an area number and 0 is solid. The area number found
 * that way then indexes the settings, and for a portal area the settings lead on to the portal
 * record. Area 0 therefore means "no area", and the lookups by area number reject it.
 */
#include "botlib/aas/aas_sample.h"

#include <cstdint>
#include <cstdlib>

#include "botlib/aas/aas_world.h"
#include "botlib/botlib_local.h"

std::int32_t AAS_PointAreaNum(const float3_t* point) {
    if (aasworld.loaded == 0) {
        BotLib_Print(BLPRINT_ERROR, "AAS_PointAreaNum: aas not loaded\n");
        return 0;
    }
    if (point == nullptr) {
        return 0;
    }
    // The loader checked that the tree has no cycle, so the walk visits each node at most once.
    std::int32_t nodenum = 1;
    while (nodenum > 0) {
        const aas_node_t& node = aasworld.nodes[nodenum];
        const aas_plane_t& plane = aasworld.planes[node.planenum];
        // d is the signed distance from the plane. With normal (0, 0, 1) and dist 64, a point at z
        // 65 gives 1 and takes children[0], while one at z 64 gives 0 and takes children[1].
        const float d = Vec3_Dot(*point, plane.normal) - plane.dist;
        nodenum = d > 0.0f ? node.children[0] : node.children[1];
    }
    // The walk ends on a value of 0 or below, so negating it yields the area number, or 0 for
    // solid.
    return -nodenum;
}

namespace {

// A pending stretch of a line walk: from start to end, to be looked up at a node (> 0) or area (<= 0).
struct tracePiece_t {
    float3_t start;
    float3_t end;
    std::int32_t nodenum;
};

constexpr std::int32_t kTraceStack = 127;

} // namespace

std::int32_t AAS_TraceAreas(const float3_t* start, const float3_t* end, std::int32_t* areas, float3_t* points,
                            std::int32_t maxareas) {
    // Cleared before the other checks, so a caller that reads only areas[0] sees 0 after a refused
    // call or a line that lies wholly in solid.
    if (areas != nullptr && maxareas > 0) {
        areas[0] = 0;
    }
    if (aasworld.loaded == 0 || start == nullptr || end == nullptr || areas == nullptr || maxareas <= 0) {
        return 0;
    }
    tracePiece_t stack[kTraceStack];
    std::int32_t top = 0;
    stack[top++] = {*start, *end, 1};
    std::int32_t count = 0;
    while (top > 0) {
        // The top piece is edited in place while it lies on one side of each plane; only a split
        // makes the stack grow.
        tracePiece_t& piece = stack[top - 1];
        if (piece.nodenum < 0) {
            // One entry is written per leaf reached and equal neighbours are not merged, so an
            // area that the tree cuts into several leaves can be listed more than once.
            areas[count] = -piece.nodenum;
            if (points != nullptr) {
                points[count] = piece.start;
            }
            --top;
            if (++count >= maxareas) {
                return count;
            }
            continue;
        }
        if (piece.nodenum == 0) {
            --top;
            continue;
        }
        const aas_node_t& node = aasworld.nodes[piece.nodenum];
        const aas_plane_t& plane = aasworld.planes[node.planenum];
        const float front = Vec3_Dot(piece.start, plane.normal) - plane.dist;
        const float back = Vec3_Dot(piece.end, plane.normal) - plane.dist;
        if (front > 0.0f && back > 0.0f) {
            piece.nodenum = node.children[0];
            continue;
        }
        if (front <= 0.0f && back <= 0.0f) {
            piece.nodenum = node.children[1];
            continue;
        }
        if (top >= kTraceStack) {
            BotLib_Print(BLPRINT_ERROR, "AAS_TraceAreas: stack overflow\n");
            return count;
        }
        float fraction = front / (front - back);
        // With front 30 and back -10 the line meets the plane at 30 / 40 = 0.75 of the piece. The
        // clamp keeps rounding from pushing mid outside the piece.
        fraction = fraction < 0.0f ? 0.0f : fraction > 1.0f ? 1.0f : fraction;
        const float3_t mid = piece.start + (piece.end - piece.start) * fraction;
        const std::int32_t nearSide = front >= 0.0f ? 0 : 1;
        // Copied first because piece refers to the slot that the next assignment overwrites, and
        // the near half still needs the old start.
        const float3_t pieceStart = piece.start;
        // the far half waits on the stack; the near half is walked first
        piece = {mid, piece.end, node.children[nearSide ^ 1]};
        stack[top++] = {pieceStart, mid, node.children[nearSide]};
    }
    return count;
}

std::int32_t AAS_AreaInfo(std::int32_t areanum, aas_area_summary_t* info) {
    if (info == nullptr) {
        return 0;
    }
    // There is no test of the loaded flag here: a count of 0 makes this range check refuse every
    // number.
    if (areanum <= 0 || areanum >= aasworld.areas.count) {
        BotLib_Print(BLPRINT_ERROR, "AAS_AreaInfo: areanum %d out of range\n", areanum);
        return 0;
    }
    const aas_area_settings_t& settings = aasworld.areasettings[areanum];
    const aas_area_t& area = aasworld.areas[areanum];
    *info = {settings.contents, settings.areaflags, settings.presencetype, settings.cluster, area.mins,
             area.maxs,         area.center};
    return static_cast<std::int32_t>(sizeof(aas_area_summary_t));
}

// Both kinds share the sides and the bottom at -24. Normal reaches up to 32 (56 units tall),
// crouch up to 8 (32 units tall).
void AAS_PresenceTypeBoundingBox(std::int32_t presencetype, float3_t* mins, float3_t* maxs) {
    float3_t low{{-15.0f, -15.0f, -24.0f}};
    float3_t high{{15.0f, 15.0f, 8.0f}};
    if (presencetype == PRESENCEKIND_NORMAL) {
        high[2] = 32.0f;
    } else if (presencetype != PRESENCEKIND_CROUCH) {
        // The function carries on after the message, so an unknown kind, including both bits
        // combined, receives the crouch box.
        BotLib_Print(BLPRINT_FATAL, "AAS_PresenceTypeBoundingBox: unknown presence type\n");
    }
    if (mins != nullptr) {
        *mins = low;
    }
    if (maxs != nullptr) {
        *maxs = high;
    }
}

std::int32_t AAS_AreaPresenceType(std::int32_t areanum) {
    if (aasworld.loaded == 0) {
        return 0;
    }
    if (areanum <= 0 || areanum >= aasworld.areasettings.count) {
        BotLib_Print(BLPRINT_ERROR, "AAS_AreaPresenceType: invalid area number\n");
        return 0;
    }
    return aasworld.areasettings[areanum].presencetype;
}

std::int32_t AAS_PresenceAtPoint(const float3_t& point) {
    if (aasworld.loaded == 0) {
        return 0;
    }
    const std::int32_t areanum = AAS_PointAreaNum(&point);
    // Area 0 is sorted out here because AAS_AreaPresenceType would report it as an invalid number.
    return areanum != 0 ? AAS_AreaPresenceType(areanum) : PRESENCEKIND_NONE;
}

// The index is the area's number within its cluster plus the reachability areas of all lower
// clusters. If clusters 0, 1 and 2 hold 0, 10 and 7 such areas, area number 3 of cluster 2 gets 0
// + 10 + 3 = 13.
std::int32_t AAS_ReachAreaIndexAtPoint(const float3_t* point) {
    // Tests initialised rather than loaded, so it answers 0 for a world that is loaded but not yet
    // ready.
    if (aasworld.initialised == 0) {
        return 0;
    }
    // counts from the file are only known to be non-negative, so their sums are taken wide and capped
    auto areasBelow = [](std::int32_t cluster) {
        std::int64_t total = 0;
        for (std::int32_t i = 0; i < cluster; ++i) {
            total += aasworld.clusters[i].numreachabilityareas;
        }
        return total;
    };
    auto capped = [](std::int64_t value) { return static_cast<std::int32_t>(value < INT32_MAX ? value : INT32_MAX); };
    if (point == nullptr) {
        return capped(areasBelow(aasworld.clusters.count));
    }
    const std::int32_t areanum = AAS_PointAreaNum(point);
    if (areanum == 0 || aasworld.areasettings[areanum].numreachableareas == 0) {
        return 0;
    }
    std::int32_t cluster = aasworld.areasettings[areanum].cluster;
    std::int32_t index = aasworld.areasettings[areanum].clusterareanum;
    // A negative cluster is minus a portal number. Cluster and number must both come from the
    // portal record, because the sum below needs a real cluster index.
    if (cluster < 0) {
        // a portal area counts in its front cluster
        const aas_portal_t& portal = aasworld.portals[-cluster];
        cluster = portal.frontcluster;
        index = portal.clusterareanum[0];
    }
    return capped(index + areasBelow(cluster));
}

const aas_plane_t* AAS_PlaneByNumber(std::int32_t planenum) {
    if (aasworld.loaded == 0 || planenum < 0 || planenum >= aasworld.planes.count) {
        return nullptr;
    }
    return &aasworld.planes[planenum];
}

// Tests the point against the edges only, not its distance from the face's plane, so the caller
// must know that the point is on or near that plane.
std::int32_t AAS_PointWithinFace(std::int32_t facenum, const float3_t& point, float epsilon) {
    if (aasworld.loaded == 0 || facenum < 0 || facenum >= aasworld.faces.count) {
        return 0;
    }
    const aas_face_t& face = aasworld.faces[facenum];
    const float3_t& planeNormal = aasworld.planes[face.planenum].normal;
    for (std::int32_t i = 0; i < face.numedges; ++i) {
        const std::int32_t entry = aasworld.edgeindex[face.firstedge + i];
        const aas_edge_t& edge = aasworld.edges[std::abs(entry)];
        // The sign of an edgeindex entry gives the direction of travel: -5 means edge 5 walked
        // from v[1] to v[0]. Following it keeps separating pointing to the same side of each edge,
        // which the single comparison below depends on.
        const std::int32_t first = entry < 0 ? 1 : 0;
        const float3_t& a = aasworld.vertexes[edge.v[first]];
        const float3_t& b = aasworld.vertexes[edge.v[first ^ 1]];
        float3_t separating{};
        Vec3_Cross(b - a, planeNormal, separating);
        if (Vec3_Dot(point - a, separating) < -epsilon) {
            return 0;
        }
    }
    return 1;
}

float3_t AAS_ProjectPointOnLine(const float3_t& point, const float3_t& start, const float3_t& end) {
    float3_t direction = end - start;
    Vec3_Normalize(direction);
    // The foot is not limited to the stretch between the two points: for start (0, 0, 0), end (10,
    // 0, 0) and point (25, 3, 0) it is (25, 0, 0).
    return start + direction * Vec3_Dot(point - start, direction);
}
