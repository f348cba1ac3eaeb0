#include "world/cm_local.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {
struct Capsule {
    float3_t centre;
    float radius;
    float halfHeight; // at least the radius
};

float3_t halfExtents(const Capsule& c) {
    return {{c.radius, c.radius, c.halfHeight}};
}

// Distance between the axes of two vertical capsules, in double precision.
double axisDistance(const Capsule& a, const Capsule& b) {
    const double aLo = a.centre[2] - (a.halfHeight - a.radius), aHi = a.centre[2] + (a.halfHeight - a.radius);
    const double bLo = b.centre[2] - (b.halfHeight - b.radius), bHi = b.centre[2] + (b.halfHeight - b.radius);
    const double dz = aHi < bLo ? bLo - aHi : bHi < aLo ? aLo - bHi : 0;
    const double dx = a.centre[0] - b.centre[0], dy = a.centre[1] - b.centre[1];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

traceResult_t capsuleTrace(const Capsule& moving, const float3_t& end, const Capsule& other) {
    CM_SetupTempBox(other.centre - halfExtents(other), other.centre + halfExtents(other), 1);
    const float3_t mins = -halfExtents(moving), maxs = halfExtents(moving);
    traceResult_t tr;
    CM_TraceBox(&tr, moving.centre, end, &mins, &maxs, TEMP_CAPSULE_HANDLE, CF_BODY, 1);
    return tr;
}
} // namespace

TEST(Capsule, PositionTestEqualsAxisDistance) {
    // The example of two capsules side by side, whose sphere centres are all further apart than the radii.
    const Capsule other{{{0, 0, 0}}, 15, 28};
    EXPECT_EQ(capsuleTrace({{{29, 0, -10}}, 15, 28}, {{29, 0, -10}}, other).allSolid, 1);

    std::mt19937 rng(11);
    std::uniform_real_distribution<float> pos(-80, 80), radius(2, 30), extra(0, 60);
    int solid = 0;
    for (int i = 0; i < 20000; ++i) {
        const float r1 = radius(rng), r2 = radius(rng);
        const Capsule a{{{pos(rng), pos(rng), pos(rng)}}, r1, r1 + extra(rng)};
        const Capsule b{{{pos(rng), pos(rng), pos(rng)}}, r2, r2 + extra(rng)};
        const double d = axisDistance(a, b);
        const double reach = a.radius + b.radius;
        if (std::fabs(d - reach) < 0.01) {
            continue; // too close to call in float
        }
        const traceResult_t tr = capsuleTrace(a, a.centre, b);
        ASSERT_EQ(tr.allSolid, d < reach ? 1 : 0) << i << " distance " << d << " reach " << reach;
        solid += tr.allSolid;
    }
    EXPECT_GT(solid, 1000);
}

// A moving capsule stops where its axis first comes within the two radii (plus the one unit of margin).
TEST(Capsule, SweepStopsAtTheFirstContact) {
    std::mt19937 rng(12);
    std::uniform_real_distribution<float> pos(-200, 200), radius(4, 24), extra(0, 40);
    int hits = 0, checked = 0;
    for (int i = 0; i < 5000; ++i) {
        const float r1 = radius(rng), r2 = radius(rng);
        Capsule moving{{{pos(rng), pos(rng), pos(rng)}}, r1, r1 + extra(rng)};
        const Capsule other{{{0, 0, 0}}, r2, r2 + extra(rng)};
        const float3_t start = moving.centre;
        const float3_t end = i % 2 ? float3_t{{-start[0], -start[1], start[2] + pos(rng) * 0.2f}} : -start;
        const double reach = r1 + r2;
        // Sample the move finely for its distances.
        double first = 1, nearest = 1e9;
        bool found = false;
        const int steps = 4000;
        for (int k = 0; k <= steps; ++k) {
            const double t = static_cast<double>(k) / steps;
            moving.centre = start + (end - start) * static_cast<float>(t);
            const double d = axisDistance(moving, other);
            nearest = std::min(nearest, d);
            if (!found && d <= reach + 1) {
                first = t;
                found = true;
            }
        }
        moving.centre = start;
        if (axisDistance(moving, other) < reach + 2) {
            continue; // starts (nearly) touching
        }
        const traceResult_t tr = capsuleTrace(moving, end, other);
        const float3_t d = end - start;
        const double length = std::sqrt(Vec3_Dot(d, d));
        if (nearest < reach - 0.5) {
            ++checked;
            ++hits;
            EXPECT_NEAR(tr.fraction, first, 0.6 / length + 1.0 / steps) << i;
            EXPECT_EQ(tr.contents, CF_BODY);
        } else if (nearest > reach + 1.5) {
            ++checked;
            EXPECT_EQ(tr.fraction, 1) << i;
        }
    }
    EXPECT_GT(hits, 500);
    EXPECT_GT(checked, 2000);
}

TEST(Capsule, BoxAndPointAgainstTheTemporaryCapsuleMeetItsWholeSize) {
    const float3_t capsuleMins{{-15, -15, -28}}, capsuleMaxs{{15, 15, 28}};
    CM_SetupTempBox(capsuleMins, capsuleMaxs, 1);
    traceResult_t tr;
    // A point heading at the capsule's side stops at its radius, not at its centre.
    CM_TraceBox(&tr, {{-100, 0, 0}}, {{100, 0, 0}}, nullptr, nullptr, TEMP_CAPSULE_HANDLE, CF_BODY, 0);
    EXPECT_NEAR(tr.fraction, (100 - 15 - 0.125) / 200, 1e-5);
    EXPECT_EQ(tr.contents, CF_BODY);
    // A box stops at the capsule grown by the box.
    const float3_t mins{{-8, -8, -8}}, maxs{{8, 8, 8}};
    CM_TraceBox(&tr, {{0, 0, 200}}, {{0, 0, -200}}, &mins, &maxs, TEMP_CAPSULE_HANDLE, CF_BODY, 0);
    EXPECT_NEAR(tr.fraction, (200 - 28 - 8 - 0.125) / 400, 1e-5);
    // A box beside the capsule passes.
    CM_TraceBox(&tr, {{-100, 40, 0}}, {{100, 40, 0}}, &mins, &maxs, TEMP_CAPSULE_HANDLE, CF_BODY, 0);
    EXPECT_EQ(tr.fraction, 1);
    // A box at rest inside it is all-solid.
    CM_TraceBox(&tr, {{10, 0, 0}}, {{10, 0, 0}}, &mins, &maxs, TEMP_CAPSULE_HANDLE, CF_BODY, 0);
    EXPECT_EQ(tr.allSolid, 1);
    // The temporary model keeps the capsule's bounds the caller gave.
    float3_t lo, hi;
    CM_ModelExtents(TEMP_CAPSULE_HANDLE, &lo, &hi);
    EXPECT_EQ(lo, capsuleMins);
    EXPECT_EQ(hi, capsuleMaxs);
}
