#include "world_fixture.h"

#include "world/cm_local.h"
#include "world/patch_collide.h"

#include "core/common/common.h"

#include <cmath>
#include <random>

namespace {
// A 3 x 3 quadratic patch over the square -s..s on x and y: z from a table of control heights.
mbPatch_t quadraticPatch(float x0, float y0, float size, const float (&heights)[3][3]) {
    mbPatch_t patch;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            patch.points.push_back({{x0 + size * column / 2, y0 + size * row / 2, heights[row][column]}});
        }
    }
    return patch;
}

// The surface height at (u, v) in 0..1 of a 3 x 3 quadratic patch.
double surfaceHeight(const float (&heights)[3][3], double u, double v) {
    const double bu[3] = {(1 - u) * (1 - u), 2 * u * (1 - u), u * u};
    const double bv[3] = {(1 - v) * (1 - v), 2 * v * (1 - v), v * v};
    double z = 0;
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column) {
            z += bv[row] * bu[column] * heights[row][column];
        }
    }
    return z;
}

constexpr float HILL[3][3] = {{0, 0, 0}, {0, 256, 0}, {0, 0, 0}};
constexpr float RIDGE[3][3] = {{0, 128, 0}, {0, 128, 0}, {0, 128, 0}};
} // namespace

TEST_F(WorldTest, FlatPatchIsOneFacetWithFourEdgesAndABackPlane) {
    mapDescription_t map;
    map.patches.push_back(quadraticPatch(-64, -64, 128, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    loadWorld(map);
    ASSERT_EQ(cms.cmg.numSurfaces, 1);
    const patchCollide_t* pc = cms.cmg.surfaces[0]->collide;
    ASSERT_EQ(pc->numFacets, 1);
    EXPECT_EQ(pc->facets[0].numBorders, 5);
    EXPECT_EQ(pc->bounds[0], (float3_t{{-65, -65, -1}}));
    // A box falling on it rests on top; from below it passes through (patches have one side).
    const float3_t mins{{-8, -8, -8}}, maxs{{8, 8, 8}};
    traceResult_t tr;
    CM_TraceBox(&tr, {{0, 0, 100}}, {{0, 0, -100}}, &mins, &maxs, 0, CF_SOLID, 0);
    EXPECT_NEAR(tr.endPos[2], 8.125f, 1e-3);
    EXPECT_EQ(tr.plane.normal, (float3_t{{0, 0, 1}}));
    EXPECT_EQ(tr.contents, CF_SOLID);
    CM_TraceBox(&tr, {{0, 0, -100}}, {{0, 0, 100}}, &mins, &maxs, 0, CF_SOLID, 0);
    EXPECT_EQ(tr.fraction, 1);
}

TEST_F(WorldTest, PatchHitsFollowTheCurvedSurface) {
    mapDescription_t map;
    map.patches.push_back(quadraticPatch(-256, -256, 512, HILL));
    map.patches.push_back(quadraticPatch(256, -256, 512, RIDGE));
    loadWorld(map);
    std::mt19937 rng(21);
    std::uniform_real_distribution<float> unit(0.02f, 0.98f);
    double totalError = 0;
    int count = 0;
    for (int i = 0; i < 2000; ++i) {
        const bool hill = i % 2 == 0;
        const double u = unit(rng), v = unit(rng);
        const float x = static_cast<float>((hill ? -256 : 256) + 512 * u), y = static_cast<float>(-256 + 512 * v);
        traceResult_t tr;
        CM_TraceBox(&tr, {{x, y, 1000}}, {{x, y, -1000}}, nullptr, nullptr, 0, CF_SOLID, 0);
        ASSERT_LT(tr.fraction, 1) << x << " " << y;
        const double expected = surfaceHeight(hill ? HILL : RIDGE, u, v);
        const double error = tr.endPos[2] - expected;
        // The facets follow the curve within the refinement's 16 units.
        EXPECT_LT(std::fabs(error), 16) << x << " " << y;
        totalError += std::fabs(error);
        ++count;
    }
    EXPECT_LT(totalError / count, 6);
    Cvar_Assign("cm_playerCurveClip", "0");
    traceResult_t tr;
    CM_TraceBox(&tr, {{0, 0, 1000}}, {{0, 0, -1000}}, nullptr, nullptr, 0, CF_SOLID, 0);
    EXPECT_EQ(tr.fraction, 1);
    Cvar_Assign("cm_playerCurveClip", "1");
}

TEST_F(WorldTest, NoLeakAtTheSeamOfTwoPatches) {
    mapDescription_t map;
    map.patches.push_back(quadraticPatch(-512, -256, 512, RIDGE));
    map.patches.push_back(quadraticPatch(0, -256, 512, HILL));
    loadWorld(map);
    std::mt19937 rng(22);
    std::uniform_real_distribution<float> across(-0.5f, 0.5f), along(-250, 250);
    const float3_t mins{{-4, -4, -4}}, maxs{{4, 4, 4}};
    for (int i = 0; i < 2000; ++i) {
        const float x = across(rng), y = along(rng);
        traceResult_t tr;
        CM_TraceBox(&tr, {{x, y, 500}}, {{x + across(rng) * 40, y, -500}}, i % 2 ? &mins : nullptr,
                    i % 2 ? &maxs : nullptr, 0, CF_SOLID, 0);
        ASSERT_LT(tr.fraction, 1) << x << " " << y;
    }
}

TEST_F(WorldTest, BadPatchSizesAreRefused) {
    const struct {
        int width, height;
    } cases[] = {{4, 3}, {3, 1}, {131, 3}};
    for (const auto& c : cases) {
        mapDescription_t map;
        mbPatch_t patch;
        patch.width = c.width;
        patch.height = c.height;
        patch.points.assign(static_cast<std::size_t>(c.width * c.height), float3_t{});
        for (std::size_t i = 0; i < patch.points.size(); ++i) {
            patch.points[i] = {{float(i % 7), float(i / 7), 0}};
        }
        map.patches.push_back(patch);
        EXPECT_THROW(loadWorld(map), ErrorUnwind) << c.width << " x " << c.height;
    }
}

TEST_F(WorldTest, CurvesCanBeSwitchedOff) {
    mapDescription_t map;
    map.patches.push_back(quadraticPatch(-64, -64, 128, HILL));
    loadWorld(map);
    const float3_t mins{{-8, -8, -8}}, maxs{{8, 8, 8}};
    traceResult_t tr;
    CM_TraceBox(&tr, {{0, 0, 500}}, {{0, 0, -500}}, &mins, &maxs, 0, CF_SOLID, 0);
    EXPECT_LT(tr.fraction, 1);
    Cvar_Assign("cm_noCurves", "1");
    CM_TraceBox(&tr, {{0, 0, 500}}, {{0, 0, -500}}, &mins, &maxs, 0, CF_SOLID, 0);
    EXPECT_EQ(tr.fraction, 1);
    Cvar_Assign("cm_noCurves", "0");
}
