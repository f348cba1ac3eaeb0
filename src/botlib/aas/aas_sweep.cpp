/*
 * Moves a bot's box through the node tree as if it were a point, splitting the path at each plane
 * it crosses and visiting the pieces in order from the start. The first piece to reach solid, an
 * area that refuses the presence kind, or an area with an entity in the way decides the result.
 * Areas that let the box through are recorded in lastarea, and a path that uses up all its pieces
 * ends with fraction 1. The box itself is needed only for the entity traces, which go through the
 * SV_BotEntityTrace service.
 */
#include "botlib/aas/aas_sweep.h"

#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib_local.h"

namespace {

// Solid and player clip.
constexpr std::int32_t kEntitySweepMask = 0x11;
// How far a stop is kept off the blocking plane, in units.
constexpr float kStopEpsilon = 0.125f;
constexpr std::int32_t kSweepStack = 127;

// A pending stretch of a sweep, to be looked up at a node (> 0), an area (< 0) or solid (0); planenum is
// the plane where it begins.
struct sweepPiece_t {
    float3_t start;
    float3_t end;
    std::int32_t planenum;
    std::int32_t nodenum;
};

// Exact comparison is intended: near halves copy the start unchanged, so equality shows that the
// sweep was stopped before its first split point.
bool samePoint(const float3_t& a, const float3_t& b) {
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

float fractionOf(const float3_t& point, const float3_t& start, const float3_t& end) {
    const float length = Vec3_Length(end - start);
    // A sweep of zero length reports 0 instead of dividing by zero.
    return length > 0.0f ? Vec3_Length(point - start) / length : 0.0f;
}

// The sweep stopped where the piece begins, against the area (0 for solid).
void stopAt(aas_sweep_t& sweep, const sweepPiece_t& piece, const float3_t& start, const float3_t& end,
            std::int32_t area) {
    float3_t direction = end - start;
    Vec3_Normalize(direction);
    sweep.area = area;
    if (samePoint(piece.start, start)) {
        sweep.startsolid = 1;
        sweep.fraction = 0.0f;
        sweep.endpos = start;
    } else {
        // The fraction is measured to the split point, while endpos is drawn back a further 0.125.
        // Sweeping x from 0 to 100 against a plane at 50 splits at 49.875, giving fraction 0.49875
        // and endpos 49.75.
        sweep.fraction = fractionOf(piece.start, start, end);
        sweep.endpos = piece.start - direction * kStopEpsilon;
    }
    sweep.planenum = piece.planenum;
    // Planes are stored in pairs with opposite normals at an even number and the odd one after it.
    // When the normal points along the movement, flipping the lowest bit selects the partner that
    // faces the start.
    if (Vec3_Dot(direction, aasworld.planes[piece.planenum].normal) > 0.0f) {
        sweep.planenum ^= 1;
    }
}

} // namespace

// Writes neither fraction nor lastarea; AAS_TraceBoundingBox works out the fraction from endpos
// afterwards. When nothing is hit, sweep is left as it was.
std::int32_t AAS_SweepHitsAreaEntities(std::int32_t areanum, const float3_t& start, const float3_t& end,
                                       std::int32_t presencetype, std::int32_t passent, aas_sweep_t& sweep) {
    if (botlibGlobals.services.SV_BotEntityTrace == nullptr) {
        return 0;
    }
    float3_t mins{};
    float3_t maxs{};
    AAS_PresenceTypeBoundingBox(presencetype, &mins, &maxs);
    bot_world_trace_t best{};
    // Starting at 1 means that only a trace that was cut short can replace it. The strict
    // comparison keeps the earlier link when two entities are equally near.
    best.fraction = 1.0f;
    for (const aas_area_link_t* link = AAS_AreaEntities(areanum); link != nullptr; link = link->next_ent) {
        if (link->entnum == passent) {
            continue;
        }
        bot_world_trace_t trace{};
        botlibGlobals.services.SV_BotEntityTrace(&trace, &start, &mins, &maxs, &end, link->entnum, kEntitySweepMask);
        if (trace.fraction < best.fraction) {
            best = trace;
            best.ent = link->entnum;
        }
    }
    if (best.fraction >= 1.0f) {
        return 0;
    }
    sweep.startsolid = best.startsolid;
    sweep.ent = best.ent;
    sweep.endpos = best.endpos;
    sweep.area = 0;
    sweep.planenum = 0;
    return 1;
}

aas_sweep_t AAS_TraceBoundingBox(const float3_t& start, const float3_t& end, std::int32_t presencetype,
                                 std::int32_t passent) {
    aas_sweep_t sweep{};
    // With no world the result stays all zero, so its fraction of 0 does not tell of a hit.
    if (aasworld.loaded == 0) {
        return sweep;
    }
    sweepPiece_t stack[kSweepStack];
    std::int32_t top = 0;
    stack[top++] = {start, end, 0, 1};
    while (top > 0) {
        sweepPiece_t& piece = stack[top - 1];
        if (piece.nodenum < 0) {
            const std::int32_t areanum = -piece.nodenum;
            // Presence kinds are bits, so one shared bit is enough to let the box pass.
            if ((aasworld.areasettings[areanum].presencetype & presencetype) == 0) {
                stopAt(sweep, piece, start, end, areanum);
                return sweep;
            }
            // The entity traces cover the whole path from start to end, not just the piece inside
            // this area.
            if (passent >= 0 && AAS_SweepHitsAreaEntities(areanum, start, end, presencetype, passent, sweep)) {
                // A start inside an entity keeps the fraction at its initial 0.
                if (sweep.startsolid == 0) {
                    sweep.fraction = fractionOf(sweep.endpos, start, end);
                }
                return sweep;
            }
            sweep.lastarea = areanum;
            --top;
            continue;
        }
        if (piece.nodenum == 0) {
            stopAt(sweep, piece, start, end, 0);
            return sweep;
        }
        const aas_node_t& node = aasworld.nodes[piece.nodenum];
        const aas_plane_t& plane = aasworld.planes[node.planenum];
        float front = Vec3_Dot(piece.start, plane.normal) - plane.dist;
        const float back = Vec3_Dot(piece.end, plane.normal) - plane.dist;
        if (front >= 0.0f && back >= 0.0f) {
            piece.nodenum = node.children[0];
            continue;
        }
        if (front < 0.0f && back < 0.0f) {
            piece.nodenum = node.children[1];
            continue;
        }
        if (top + 1 >= kSweepStack) {
            BotLib_Print(BLPRINT_ERROR, "AAS_TraceBoundingBox: stack overflow\n");
            return sweep;
        }
        if (front == back) {
            front -= 0.001f;
        }
        // the split point lies a little past the plane, on the far side of the start
        float fraction =
            front < 0.0f ? (front + kStopEpsilon) / (front - back) : (front - kStopEpsilon) / (front - back);
        // With front 1 and back -1 the fraction is 0.875 / 2 = 0.4375, which leaves mid 0.125 from
        // the plane on the start's side. A start nearer than 0.125 gives a negative value; 0.001
        // then keeps mid moving forward.
        fraction = fraction < 0.0f ? 0.001f : fraction > 1.0f ? 0.999f : fraction;
        const float3_t mid = piece.start + (piece.end - piece.start) * fraction;
        const std::int32_t nearSide = front >= 0.0f ? 0 : 1;
        // Built before piece is overwritten, as both use the same slot. The near half keeps the
        // plane its parent began at, whereas the far half begins at this node's plane.
        const sweepPiece_t nearHalf{piece.start, mid, piece.planenum, node.children[nearSide]};
        piece = {mid, piece.end, node.planenum, node.children[nearSide ^ 1]};
        stack[top++] = nearHalf;
    }
    // Every piece was passed, so the hit fields are reset, while lastarea keeps the last area
    // crossed.
    sweep.startsolid = 0;
    sweep.fraction = 1.0f;
    sweep.endpos = end;
    sweep.ent = 0;
    sweep.area = 0;
    sweep.planenum = 0;
    return sweep;
}
