/*
 * Spreads circles over a map's ground plane, moving those that come too close to each other, to
 * the bounds or to the diagonal. CreateFootprint adds a circle to the manager's list and hands it
 * to Settle, which corrects its position and then calls itself for neighbours that stand too near,
 * so one new circle can shift many older ones. Positions and active flags can therefore change
 * until the last footprint has been created. The random shifts come from the terrain's generator,
 * which makes the layout depend on the order of creation.
 */
#include "world/randommap/rm_footprint.h"

#include "world/terrain.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr int MAX_MOVES = 250;      // a footprint moved more often than this gives up its place
constexpr int CONFINED_MOVES = 25;  // confinement holds only for the first moves
constexpr int MAX_PUSH_DEPTH = 256; // a chain of pushes this long gives up too, rather than the stack

float planarDistance(const float3_t& a, const float3_t& b) {
    return std::hypot(a[0] - b[0], a[1] - b[1]);
}

// The unit vector from a to b in x and y (zero when they meet).
float3_t planarDirection(const float3_t& a, const float3_t& b) {
    const float d = planarDistance(a, b);
    // The test avoids a division by zero; a push along the zero vector leaves a point where it is.
    return d > 0 ? float3_t{{(b[0] - a[0]) / d, (b[1] - a[1]) / d, 0}} : float3_t{};
}
} // namespace

CRMFootprintManager::CRMFootprintManager(CCollisionTerrain& owner, const float3_t& boundsMins,
                                         const float3_t& boundsMaxs)
    : terrain(owner), mins(boundsMins), maxs(boundsMaxs), width(boundsMaxs[0] - boundsMins[0]),
      depth(boundsMaxs[1] - boundsMins[1]) {}

CRMFootprint* CRMFootprintManager::FootprintAt(int index) const {
    return index >= 0 && index < Count() ? footprints[static_cast<std::size_t>(index)].get() : nullptr;
}

CRMFootprint* CRMFootprintManager::CreateFootprint(const float3_t& origin, float radius, int lineCount, float padding,
                                                   float confineRadius, const float3_t& confineOrigin,
                                                   const float3_t& lookAt, bool flatten, bool active, bool lockOrigin,
                                                   int side) {
    // A footprint that looks at its own position has no direction: its angle stays 0 and a line
    // gets no row.
    const bool facing = origin[0] != lookAt[0] || origin[1] != lookAt[1];
    // The list holds pointers, so this reference and the returned address stay valid when later
    // footprints make the vector grow.
    auto& first = *footprints.emplace_back(std::make_unique<CRMFootprint>());
    first.padding = padding, first.radius = radius, first.confineRadius = confineRadius;
    first.totalRadius = radius;
    first.confineOrigin = confineOrigin, first.lookAt = lookAt;
    first.flatten = flatten, first.useLookAt = facing;
    // A line is locked even without lockOrigin.
    first.locked = lockOrigin || lineCount != 0;
    first.side = side;
    first.active = active;
    if (lineCount != 0) {
        first.totalRadius = static_cast<float>(lineCount) * radius;
    }
    // The fields must be filled in before this call, because Settle reads the radius, side, lock
    // and active flag.
    Settle(first, origin, 0);

    if (facing && lineCount >= 2) {
        // The row of the line, across the direction it faces.
        const float3_t dir = planarDirection(origin, lookAt);
        const float3_t perp{{dir[1], -dir[0], 0}}; // dir x (0, 0, 1)
        // Each pass adds one circle on either side, edge to edge. With lineCount 3 and radius 50
        // the offsets are 50 and 150 both ways, so four circles cover 200 units to each side. All
        // are locked, so Settle does not push them away from each other or from the first.
        for (int k = 0; k < lineCount - 1; ++k) {
            for (const float sign : {1.0f, -1.0f}) {
                auto& member = *footprints.emplace_back(std::make_unique<CRMFootprint>());
                member.padding = padding, member.radius = radius, member.totalRadius = radius;
                member.locked = 1, member.useLookAt = 1, member.active = active, member.side = side;
                member.lookAt = lookAt;
                const float offset = static_cast<float>(k) * 2.0f * radius + radius;
                Settle(member, origin + perp * (sign * offset), 0);
            }
        }
    }
    return &first;
}

// Keeps a symmetric mission's footprint off the diagonal and on its side of it.
void CRMFootprintManager::KeepToSide(CRMFootprint& footprint) {
    const float3_t span = maxs - mins;
    const float length = std::hypot(span[0], span[1]);
    const float3_t axis = length > 0 ? float3_t{{span[0] / length, span[1] / length, 0}} : float3_t{};
    // The signed distance from the line through mins along the diagonal, measured across it, so that a point
    // on the line does not borrow a direction from rounding.
    const float3_t relative = footprint.origin - mins;
    const float3_t across{{axis[1], -axis[0], 0}}; // towards y < x
    const float signedDistance = relative[0] * across[0] + relative[1] * across[1];
    const float d = std::fabs(signedDistance);
    // A line is tested with its whole length, but it is locked and so is switched off here rather
    // than moved. CreateFootprint gives unlocked footprints a totalRadius equal to their radius.
    if (footprint.totalRadius > d) {
        if (footprint.locked) {
            footprint.active = 0;
            return;
        }
        // With radius 100 and d 30 the push is 70 plus a draw from 10 to 100, which leaves the
        // centre 110 to 200 units from the diagonal.
        const float push = static_cast<float>(terrain.RandomInt(10, CM_ClampedInt(footprint.radius, 1000000000))) +
                           (footprint.radius - d);
        // Exactly on the line there is no direction away from it: go towards the footprint's own side.
        const bool towardsLowY = signedDistance != 0 ? signedDistance > 0 : footprint.side == 1;
        const float3_t away = towardsLowY ? across : -across;
        footprint.origin += away * push;
    }
    const bool flip =
        footprint.side == 1 ? footprint.origin[1] > footprint.origin[0] : footprint.origin[1] < footprint.origin[0];
    // Negating x and y turns y > x into y < x. The confinement origin and the look-at point must
    // go along, or the next steps of Settle would pull the footprint back across and turn it the
    // wrong way.
    if (flip) {
        for (float3_t* p : {&footprint.origin, &footprint.confineOrigin, &footprint.lookAt}) {
            (*p)[0] = -(*p)[0];
            (*p)[1] = -(*p)[1];
        }
    }
}

// Stores the wanted position, corrects it for side, confinement and bounds in that order, then
// pushes neighbours away.
void CRMFootprintManager::Settle(CRMFootprint& footprint, float3_t wanted, int chain) {
    // The move count covers the footprint's whole life, not one call: call 251 switches it off.
    // This ends the recursion when circles in a crowded area keep pushing each other.
    if (++footprint.moves > MAX_MOVES || chain > MAX_PUSH_DEPTH) {
        footprint.active = 0;
        return;
    }
    footprint.origin = wanted;
    if (footprint.side != 0) {
        KeepToSide(footprint);
        if (!footprint.active) {
            return;
        }
    }

    float3_t& o = footprint.origin;
    // With confineRadius 500, radius 100 and a distance of 450, the circle would reach 550, so its
    // centre is drawn back to 400 along the same direction. The z of the confinement origin is
    // taken over too.
    if (footprint.confineRadius != 0 && footprint.moves < CONFINED_MOVES &&
        footprint.confineRadius < footprint.radius + planarDistance(o, footprint.confineOrigin)) {
        o = footprint.confineOrigin +
            planarDirection(footprint.confineOrigin, o) * (footprint.confineRadius - footprint.radius);
    }

    for (int axis = 0; axis < 2; ++axis) {
        // The random inset keeps circles that are pushed over an edge from lining up along it.
        if (o[axis] > maxs[axis] - footprint.radius) {
            const int inset = terrain.RandomInt(10, 200);
            o[axis] = maxs[axis] - footprint.radius - static_cast<float>(inset);
        } else if (o[axis] < mins[axis] + footprint.radius) {
            const int inset = terrain.RandomInt(10, 200);
            o[axis] = mins[axis] + footprint.radius + static_cast<float>(inset);
        }
    }

    if (footprint.useLookAt) {
        footprint.angle = std::atan2(footprint.lookAt[1] - o[1], footprint.lookAt[0] - o[0]);
    }

    // The nested calls move footprints but add none, so the iteration stays valid. Because o is a
    // reference, it shows any move that a nested call gives this footprint.
    for (const std::unique_ptr<CRMFootprint>& entry : footprints) {
        CRMFootprint& other = *entry;
        if (&other == &footprint || !other.active || (other.locked && footprint.locked)) {
            continue;
        }
        float d = planarDistance(o, other.origin);
        // The paddings are not added up; the larger one counts. Radii 100 and 50 with paddings 10
        // and 20 need 170 units; at a distance of 120 the neighbour is pushed 51.
        const float need = other.radius + footprint.radius + std::max(other.padding, footprint.padding);
        // Circles with the same centre give no direction to push in, so the other one is first
        // shifted by 0 to 49 units on each axis.
        if (d == 0) {
            const int nudgeX = terrain.RandomInt(0, 99);
            const int nudgeY = terrain.RandomInt(0, 99);
            // Half the draw, in whole units.
            const int shiftX = nudgeX * 50 / 100;
            const int shiftY = nudgeY * 50 / 100;
            other.origin[0] += static_cast<float>(shiftX);
            other.origin[1] += static_cast<float>(shiftY);
            d = planarDistance(o, other.origin);
        }
        if (need > d) {
            if (!other.locked) {
                Settle(other, other.origin + planarDirection(o, other.origin) * (need - d + 1), chain + 1);
            } else {
                // A locked neighbour is settled again where it stands, so that its own pass over
                // the list pushes this unlocked footprint away.
                Settle(other, other.origin, chain + 1);
            }
        }
    }
}
