/*
 * Runs moves through the collision world's box trace and checks where they stop, what they hit and
 * whether they began inside a brush. The randomized tests build a map from a fixed seed, write and
 * load it, then send the same moves through a brute-force trace over a plain brush list.
 * Mismatches are counted and held under a small allowance, while a minimum hit count shows that
 * the moves do meet brushes. The other tests place a few boxes by hand, or trace the temporary
 * box, where the result can be worked out exactly. A map has to be loaded before the world or its
 * models are traced; the temporary box needs none.
 */
#include "brute_force_trace.h"
#include "world_fixture.h"

#include "world/cm_local.h"

#include "core/common/common.h"

#include <cmath>
#include <random>

namespace {
// Widens the floats so the brute force works in double from exactly the inputs the float trace
// gets.
std::array<double, 3> toDouble(const float3_t& v) {
    return {v[0], v[1], v[2]};
}

// Boxes and wedges scattered over a 2048-unit cube, some overlapping.
mapDescription_t scatteredMap(std::mt19937& rng, int count) {
    std::uniform_real_distribution<float> pos(-1024, 1024), size(8, 160), unit(-1, 1);
    mapDescription_t map;
    map.shaders.push_back({"textures/water", 0, CF_WATER});
    for (int i = 0; i < count; ++i) {
        // Braced lists evaluate left to right, so the random numbers are drawn in a fixed order
        // and a seed gives the same map on each run.
        const float3_t mins{{std::round(pos(rng)), std::round(pos(rng)), std::round(pos(rng))}};
        const float3_t maxs = mins + float3_t{{std::round(size(rng)), std::round(size(rng)), std::round(size(rng))}};
        if (i % 3 == 0) {
            float3_t n{{unit(rng), unit(rng), unit(rng)}};
            const float3_t c = (mins + maxs) * 0.5f;
            // With Dot(n, c) as its distance the slanted plane passes through the box's centre, so
            // the cut leaves a real part of the box whichever way n points.
            map.brushes.push_back(MB_WedgeBrush(mins, maxs, n, Vec3_Dot(n, c)));
        } else {
            // Shader 1 goes to multiples of 17 that are not multiples of 3, such as 17 and 34;
            // index 0 already became a wedge.
            map.brushes.push_back(MB_BoxBrush(mins, maxs, i % 17 == 0 ? 1 : 0));
        }
    }
    return map;
}

// The box is given as offsets from the moving point; mins and maxs both zero make the move a point
// trace.
struct RandomMove {
    float3_t start, end, mins, maxs;
};

RandomMove randomMove(std::mt19937& rng) {
    std::uniform_real_distribution<float> pos(-1100, 1100), extent(0, 40), kind(0, 1), shortMove(-96, 96);
    RandomMove m;
    m.start = {{pos(rng), pos(rng), pos(rng)}};
    // About half the moves join two unrelated points and cross much of the map; the rest go at
    // most 96 units per axis, which exercises short moves near brushes.
    m.end = kind(rng) < 0.5f ? float3_t{{pos(rng), pos(rng), pos(rng)}}
                             : m.start + float3_t{{shortMove(rng), shortMove(rng), shortMove(rng)}};
    if (kind(rng) < 0.3f) {
        m.mins = m.maxs = {};
    } else {
        m.maxs = {{extent(rng), extent(rng), extent(rng)}};
        // The two corners are drawn separately, so the box is usually lopsided around its origin,
        // yet mins stays at or below zero and maxs at or above it.
        m.mins = {{-extent(rng), -extent(rng), -extent(rng)}};
    }
    return m;
}

// Near-tangent moves may fall either way in float and double; the counts of those stay tiny.
void expectMatches(const traceResult_t& tr, const bruteTrace_t& bf, const RandomMove& m, int& disagreements) {
    const float3_t d = m.end - m.start;
    const double length = std::sqrt(Vec3_Dot(d, d));
    // A fraction's error is a distance error divided by the move's length, so the allowance
    // shrinks as moves grow: 0.02201 / 10 is too loose a guide, but a 10-unit move gets 0.00201
    // and a 1000-unit move 0.00003. The max keeps a tiny move from dividing by almost zero.
    const double tolerance = 0.02 / std::max(length, 1.0) + 1e-5;
    const bool same = std::fabs(tr.fraction - bf.fraction) <= tolerance && (tr.startSolid != 0) == bf.startSolid &&
                      (tr.allSolid != 0) == bf.allSolid;
    if (!same) {
        ++disagreements;
    }
}
} // namespace

TEST_F(WorldTest, TreeTracesEqualBruteForceOverEveryBrush) {
    // Trees of axial planes, and trees with slanted node planes too.
    for (const bool axial : {true, false}) {
        // Each kind of tree gets its own seed, hence its own map and moves, and a failing run can
        // be repeated.
        std::mt19937 rng(axial ? 1234 : 4321);
        mapDescription_t map = scatteredMap(rng, 300);
        map.preferAxialSplits = axial;
        loadWorld(map);
        if (!axial) {
            int slanted = 0;
            for (int i = 0; i < cms.cmg.numNodes; ++i) {
                // Counts nodes whose plane has type 3, to prove that the second pass really walks
                // slanted splits instead of repeating the axial case.
                slanted += cms.cmg.nodes[i].plane->type == 3;
            }
            EXPECT_GT(slanted, 5);
        }
        std::vector<const mbBrush_t*> solid;
        for (const mbBrush_t& b : map.brushes) {
            // The traces below ask for CF_SOLID, so brushes with the other shader must not enter
            // the brute-force list. The list points into map.brushes, which must not change while
            // it is used.
            if (b.shader == 0) {
                solid.push_back(&b);
            }
        }
        int disagreements = 0, hits = 0;
        const int rounds = 20000;
        for (int i = 0; i < rounds; ++i) {
            const RandomMove m = randomMove(rng);
            traceResult_t tr;
            CM_TraceBox(&tr, m.start, m.end, &m.mins, &m.maxs, 0, CF_SOLID, 0);
            const bruteTrace_t bf =
                BruteForceTrace(solid, toDouble(m.start), toDouble(m.end), toDouble(m.mins), toDouble(m.maxs));
            expectMatches(tr, bf, m, disagreements);
            // Hits are taken from the brute force, so a trace that misses everything cannot lower
            // the bar for itself.
            hits += bf.fraction < 1;
            if (tr.fraction < 1 && !tr.allSolid) {
                // The end is rebuilt from the trace's own fraction, which checks that the two
                // outputs agree even when the fraction differs from the brute force.
                const float3_t expectedEnd = m.start + (m.end - m.start) * tr.fraction;
                EXPECT_NEAR(tr.endPos[0], expectedEnd[0], 1e-3);
                EXPECT_EQ(tr.contents, CF_SOLID);
            }
        }
        EXPECT_GT(hits, rounds / 4); // the moves do meet brushes
        // 20000 rounds allow 20 disagreements.
        EXPECT_LE(disagreements, rounds / 1000);
    }
}

TEST_F(WorldTest, VisitStampsNeverSkipABrushAfterManyTraces) {
    std::mt19937 rng(99);
    const mapDescription_t map = scatteredMap(rng, 40);
    loadWorld(map);
    // 16-bit stamps would make a brush last seen 65536 traces ago look visited.
    const float3_t far{{5000, 5000, 5000}};
    traceResult_t tr;
    CM_TraceBox(&tr, far, far + float3_t{{1, 0, 0}}, nullptr, nullptr, 0, CF_SOLID, 0);
    // Brush 1 is a plain box with shader 0, since 1 is a multiple of neither 3 nor 17. The move
    // ends at the midpoint of two of its vertices, so it has to run into something.
    const float3_t through = (map.brushes[1].vertices[0] + map.brushes[1].vertices[7]) * 0.5f;
    CM_TraceBox(&tr, through - float3_t{{2000, 0, 0}}, through, nullptr, nullptr, 0, CF_SOLID, 0);
    const float expected = tr.fraction;
    ASSERT_LT(expected, 1);
    // These 65535 traces plus the final one put the last trace exactly 65536 after the one that
    // set the expected fraction, where a 16-bit stamp would have come round to the same value. One
    // iteration more or less would miss that case.
    for (int i = 0; i < 65535; ++i) {
        CM_TraceBox(&tr, far, far + float3_t{{1, 0, 0}}, nullptr, nullptr, 0, CF_SOLID, 0);
    }
    CM_TraceBox(&tr, through - float3_t{{2000, 0, 0}}, through, nullptr, nullptr, 0, CF_SOLID, 0);
    EXPECT_EQ(tr.fraction, expected);
}

// The counters run on while com_showtrace is off: past the int range they keep counting, and the report holds
// at its largest value.
TEST_F(WorldTest, TraceCountersRunPastTheIntRange) {
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{64, -64, -64}}, {{128, 64, 64}}));
    loadWorld(map);
    cmCounters = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
    traceResult_t tr;
    CM_TraceBox(&tr, {{0, 0, 0}}, {{100, 0, 0}}, nullptr, nullptr, 0, CF_SOLID, 0);
    EXPECT_EQ(cmCounters.traces, std::uint64_t{INT32_MAX} + 1);
    // The move meets the box, so at least one brush is swept on top of the starting value.
    EXPECT_GT(cmCounters.brushSweeps, std::uint64_t{INT32_MAX});
    std::int32_t taken[4];
    CM_TakeTraceCounters(taken);
    EXPECT_EQ(taken[0], INT32_MAX);
    EXPECT_EQ(taken[3], INT32_MAX);
    CM_TraceBox(&tr, {{0, 0, 0}}, {{100, 0, 0}}, nullptr, nullptr, 0, CF_SOLID, 0);
    CM_TakeTraceCounters(taken);
    // Taking the counters also clears them: only the one trace since the last call is reported.
    EXPECT_EQ(taken[0], 1);
}

TEST_F(WorldTest, BoxStopsAnEighthOfAUnitBeforeAWall) {
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{64, -64, -64}}, {{128, 64, 64}}));
    loadWorld(map);
    const float3_t mins{{-16, -16, -16}}, maxs{{16, 16, 16}};
    traceResult_t tr;
    CM_TraceBox(&tr, {{0, 0, 0}}, {{100, 0, 0}}, &mins, &maxs, 0, CF_SOLID, 0);
    // The wall is at x = 64 and the box reaches 16 ahead of its origin, so they touch at 48.
    // Stopping 0.125 short gives 47.875, which is 0.47875 of the 100-unit move.
    EXPECT_FLOAT_EQ(tr.fraction, 0.47875f);
    EXPECT_EQ(tr.plane.normal, (float3_t{{-1, 0, 0}}));
    EXPECT_FLOAT_EQ(tr.endPos[0], 47.875f);
    // A mask without the brush's contents passes.
    CM_TraceBox(&tr, {{0, 0, 0}}, {{100, 0, 0}}, &mins, &maxs, 0, CF_WATER, 0);
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(tr.endPos, (float3_t{{100, 0, 0}}));
}

TEST_F(WorldTest, PositionTestsAndStartsInside) {
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{64, -64, -64}}, {{128, 64, 64}}));
    mbModel_t model;
    model.brushes.push_back(MB_BoxBrush({{-32, -32, 200}}, {{32, 32, 260}}));
    // The first added model is traced through handle 1; handle 0 is the world itself.
    map.models.push_back(model);
    loadWorld(map);
    traceResult_t tr;
    // A point at rest in empty space.
    CM_TraceBox(&tr, {{0, 0, 0}}, {{0, 0, 0}}, nullptr, nullptr, 0, CF_SOLID, 0);
    EXPECT_EQ(tr.fraction, 1);
    EXPECT_EQ(tr.startSolid, 0);
    EXPECT_EQ(tr.endPos, (float3_t{{0, 0, 0}}));
    // A box at rest inside a world brush: all-solid, contents left 0.
    const float3_t mins{{-4, -4, -4}}, maxs{{4, 4, 4}};
    CM_TraceBox(&tr, {{96, 0, 0}}, {{96, 0, 0}}, &mins, &maxs, 0, CF_SOLID, 0);
    EXPECT_EQ(tr.allSolid, 1);
    EXPECT_EQ(tr.startSolid, 1);
    EXPECT_EQ(tr.fraction, 0);
    EXPECT_EQ(tr.contents, 0);
    // A point at rest inside a brush model: the position test reports the contents.
    CM_TraceBox(&tr, {{0, 0, 230}}, {{0, 0, 230}}, nullptr, nullptr, 1, CF_SOLID, 0);
    EXPECT_EQ(tr.allSolid, 1);
    EXPECT_EQ(tr.contents, CF_SOLID);
    // Starting exactly on a face and leaving: start-solid but not blocked.
    CM_TraceBox(&tr, {{64, 0, 0}}, {{0, 0, 0}}, nullptr, nullptr, 0, CF_SOLID, 0);
    EXPECT_EQ(tr.startSolid, 1);
    EXPECT_EQ(tr.allSolid, 0);
    EXPECT_EQ(tr.fraction, 1);
}

TEST_F(WorldTest, WithoutAMapOnlyTheTemporaryModelsAnswer) {
    traceResult_t tr;
    // This has to run before loadWorld, while handle 0 still has no world behind it.
    EXPECT_THROW(CM_TraceBox(&tr, {{0, 0, 0}}, {{10, 0, 0}}, nullptr, nullptr, 0, CF_SOLID, 0), ErrorUnwind);
    CM_SetupTempBox({{-1, -1, -1}}, {{1, 1, 1}}, 0);
    // The temporary box answers with CF_BODY, so the mask must include it for the move to be
    // stopped.
    CM_TraceBox(&tr, {{-10, 0, 0}}, {{10, 0, 0}}, nullptr, nullptr, TEMP_BOX_HANDLE, CF_BODY, 0);
    EXPECT_LT(tr.fraction, 1);
    EXPECT_EQ(tr.contents, CF_BODY);
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{-8, -8, -8}}, {{8, 8, 8}}));
    loadWorld(map);
    // The loaded map adds no models, so handle 3 names nothing even though a world is now present.
    EXPECT_THROW(CM_TraceBox(&tr, {{0, 0, 0}}, {{10, 0, 0}}, nullptr, nullptr, 3, CF_SOLID, 0), ErrorUnwind);
}

// Rotated brush models and sub-BSP models: the brute force runs in the model's frame.
TEST_F(WorldTest, RotatedAndSubBspModelsEqualBruteForce) {
    std::mt19937 rng(77);
    mapDescription_t world;
    // The slab only gives the world a brush of its own. Handles 1 and base + 1 do not cover it, so
    // it stays out of the brute-force list.
    world.brushes.push_back(MB_BoxBrush({{-4096, -4096, -32}}, {{4096, 4096, -16}}));
    mbModel_t model;
    const mapDescription_t scattered = scatteredMap(rng, 30);
    for (const mbBrush_t& b : scattered.brushes) {
        // The water entry in scattered.shaders is not carried over to either map, so brushes that
        // refer to it are left out.
        if (b.shader == 0) {
            model.brushes.push_back(b);
        }
    }
    world.models.push_back(model);
    loadWorld(world);
    mapDescription_t building;
    building.brushes.push_back(MB_BoxBrush({{-8, -8, -8}}, {{8, 8, 8}}));
    building.models.push_back(model);
    writeMap(building, "building");
    const cmHandle_t base = CM_LoadSubBSP("maps/building.bsp", 0);
    std::vector<const mbBrush_t*> brushes;
    for (const mbBrush_t& b : model.brushes) {
        brushes.push_back(&b);
    }

    std::uniform_real_distribution<float> angle(-180, 180), offset(-200, 200);
    int disagreements = 0, hits = 0;
    const int rounds = 4000;
    for (int i = 0; i < rounds; ++i) {
        const RandomMove m = randomMove(rng);
        // The two selectors cover all four pairings: i = 0 is the sub-BSP model rotated, 1 the
        // world's model rotated, 2 and 3 the same two unrotated. Both handles hold the same
        // brushes, so one list serves both.
        const cmHandle_t handle = i % 2 ? 1 : base + 1;
        const float3_t origin{{offset(rng), offset(rng), offset(rng)}};
        const float3_t angles = i % 4 < 2 ? float3_t{{angle(rng), angle(rng), angle(rng)}} : float3_t{};
        traceResult_t tr;
        // Points and capsules are exact under rotation; boxes keep their axes, so compare points when rotated.
        const bool rotated = angles != float3_t{};
        const float3_t zero{};
        const float3_t& mins = rotated ? zero : m.mins;
        const float3_t& maxs = rotated ? zero : m.maxs;
        CM_TraceBoxTransformed(&tr, m.start, m.end, &mins, &maxs, handle, CF_SOLID, origin, angles, 0);
        // Without rotation these stay the identity basis, and local() then only subtracts the
        // origin.
        float3_t forward{{1, 0, 0}}, left{{0, 1, 0}}, up{{0, 0, 1}};
        if (rotated) {
            CM_AnglesToBasis(angles, &forward, &left, &up);
        }
        // Undoes the model's placement: first the origin is removed, then the point is projected
        // on each basis vector. With no angles and origin (10, 0, 0), the point (15, 0, 0) becomes
        // (5, 0, 0).
        const auto local = [&](const float3_t& p) {
            const float3_t v = p - origin;
            return std::array<double, 3>{Vec3_Dot(forward, v), Vec3_Dot(left, v), Vec3_Dot(up, v)};
        };
        const bruteTrace_t bf = BruteForceTrace(brushes, local(m.start), local(m.end), toDouble(mins), toDouble(maxs));
        RandomMove compared = m;
        compared.mins = mins;
        compared.maxs = maxs;
        // Passing the world-space move is fine here, because rotation and offset keep its length
        // and the tolerance depends on nothing else.
        expectMatches(tr, bf, compared, disagreements);
        hits += bf.fraction < 1;
        if (rotated && tr.fraction < 1 && !tr.startSolid) {
            // The hit normal comes back in the world's frame: the move runs into it.
            EXPECT_LT(Vec3_Dot(tr.plane.normal, m.end - m.start), 0);
        }
    }
    // At least 81 of the 4000 moves must hit, and at most 8 may disagree. The bar is lower than
    // for the full map because there are far fewer brushes.
    EXPECT_GT(hits, rounds / 50);
    EXPECT_LE(disagreements, rounds / 500);
}

TEST_F(WorldTest, TemporaryBoxIgnoresAngles) {
    traceResult_t plain, turned;
    CM_SetupTempBox({{-16, -16, -16}}, {{16, 16, 16}}, 0);
    CM_TraceBoxTransformed(&plain, {{-100, 0, 0}}, {{100, 0, 0}}, nullptr, nullptr, TEMP_BOX_HANDLE, CF_BODY,
                           {{0, 0, 0}}, {{0, 0, 0}}, 0);
    CM_TraceBoxTransformed(&turned, {{-100, 0, 0}}, {{100, 0, 0}}, nullptr, nullptr, TEMP_BOX_HANDLE, CF_BODY,
                           {{0, 0, 0}}, {{0, 45, 0}}, 0);
    // If the box did turn by 45 degrees, an edge about 22.6 units from the centre would meet the
    // ray before the face at 16, and the fraction would be smaller.
    EXPECT_EQ(plain.fraction, turned.fraction);
    EXPECT_EQ(plain.plane.normal, turned.plane.normal);
}
