#include "world_fixture.h"

#include "world/cm_local.h"
#include "world/patch_collide.h"

#include "core/common/common.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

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
    const cmPatchCollision_t* pc = cms.cmg.surfaces[0]->collide;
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

namespace {
struct DrawnPolygons {
    int count = 0;
    int hitColour = 0;
    int fewPoints = 0;
};
DrawnPolygons drawn;
int botDraws = 0;
} // namespace

TEST_F(WorldTest, DebugDrawerShowsTheFacetsOfTheLastPatchHit) {
    mapDescription_t map;
    map.patches.push_back(quadraticPatch(-64, -64, 128, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    loadWorld(map);
    const auto draw = [](int colour, int numPoints, const float*) {
        ++drawn.count;
        drawn.hitColour += colour == 4;
        drawn.fewPoints += numPoints < 3;
    };
    Cvar_Assign("r_debugSurface", "1");
    drawn = {};
    CM_DebugDrawPatchCollision(draw);
    EXPECT_EQ(drawn.count, 0); // nothing hit yet

    const float3_t mins{{-8, -8, -8}}, maxs{{8, 8, 8}};
    traceResult_t tr;
    CM_TraceBox(&tr, {{0, 0, 100}}, {{0, 0, -100}}, &mins, &maxs, 0, CF_SOLID, 0);
    ASSERT_LT(tr.fraction, 1);
    CM_DebugDrawPatchCollision(draw);
    EXPECT_GT(drawn.count, 0);
    EXPECT_EQ(drawn.hitColour, drawn.count); // the one facet is the one hit
    EXPECT_EQ(drawn.fewPoints, 0);

    // Any other setting hands drawing to the bot library's debug drawing.
    cmDebugServices.botDebugDraw = [](debugPolygonDraw_t, int) { ++botDraws; };
    Cvar_Assign("r_debugSurface", "2");
    CM_DebugDrawPatchCollision(draw);
    EXPECT_EQ(botDraws, 1);
    Cvar_Assign("r_debugSurface", "0");
}

namespace {
// Control points of two hostile maps: one point far off beside honest ones, and points near the float limits.
constexpr float3_t FAR_POINT[9] = {
    {{-256, -64, 0}},   {{-256, 0, 0}},   {{-256, 64, 0}},
    {{-256, -64, 128}}, {{-256, 0, 192}}, {{0x1.c44074p+67f, 0x1.d840c8p+75f, 0x1.40ccc2p+69f}},
    {{-192, -64, 0}},   {{-192, 0, 0}},   {{-192, 64, 0}},
};
constexpr float3_t SAMPLE_ARCH[9] = {
    {{-256, -64, 0}},  {{-256, 0, 0}},   {{-256, 64, 0}}, {{-256, -64, 128}}, {{-256, 0, 192}},
    {{-256, 64, 128}}, {{-192, -64, 0}}, {{-192, 0, 0}},  {{-192, 64, 0}},
};
constexpr float3_t HUGE_AND_TINY[9] = {
    {{0x1.1p-135f, 0, 0}},
    {{0x1.0ep-135f, 0x1.7fp-134f, 0}},
    {{0x1.85p-134f, 0x1.7fp-134f, 0}},
    {{-0x1.5c86p+115f, 0x1.7dc8p-134f, -0x1.5cp+115f}},
    {{-256, 0, 192}},
    {{-256, 64, 128}},
    {{-192, -64, 0}},
    {{-192, 0, 0}},
    {{-192, 64, 0}},
};

std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ b[i]) * 1099511628211ull;
    }
    return h;
}

// A digest of everything a patch build keeps (bounds, planes, facets), or of the drop that refused it.
std::uint64_t collisionDigest(int width, int height, const std::vector<float3_t>& points) {
    std::uint64_t h = 1469598103934665603ull;
    cms.cmg.patchPlaneTests = 0; // each case on its own, as if it were a map
    try {
        const cmPatchCollision_t* pc = CM_GeneratePatchFacets(&cms.cmg, width, height, points);
        h = fnv(h, pc->bounds, sizeof(pc->bounds));
        h = fnv(h, &pc->numPlanes, sizeof(pc->numPlanes));
        h = fnv(h, pc->planes, sizeof(cmPatchPlane_t) * static_cast<std::size_t>(pc->numPlanes));
        h = fnv(h, &pc->numFacets, sizeof(pc->numFacets));
        h = fnv(h, pc->facets, sizeof(cmFacet_t) * static_cast<std::size_t>(pc->numFacets));
    } catch (const ErrorUnwind&) {
        h = fnv(h, "drop", 4);
    }
    return h;
}
} // namespace

TEST_F(WorldTest, ExtremeControlPointsBuildLikeAnyOtherPatch) {
    // Both refine to the full grid; their planes and facets are what a search of the whole pool finds.
    const struct {
        const float3_t* points;
        int planes, facets;
    } cases[] = {{FAR_POINT, 597, 4}, {HUGE_AND_TINY, 377, 0}};
    for (const auto& c : cases) {
        mapDescription_t map;
        mbPatch_t patch;
        patch.points.assign(c.points, c.points + 9);
        map.patches.push_back(patch);
        loadWorld(map);
        const cmPatchCollision_t* pc = cms.cmg.surfaces[0]->collide;
        EXPECT_EQ(pc->numPlanes, c.planes);
        EXPECT_EQ(pc->numFacets, c.facets);
        CM_ReleaseWorld();
    }
}

TEST_F(WorldTest, CostlyPatchesEndTheMapLoad) {
    loadWorld(mapDescription_t{});
    const std::vector<float3_t> arch(std::begin(SAMPLE_ARCH), std::end(SAMPLE_ARCH));
    const std::vector<float3_t> far(std::begin(FAR_POINT), std::end(FAR_POINT));
    // With little of the map's allowance left, an honest patch still builds and a costly one is refused.
    cms.cmg.patchPlaneTests = MAX_MAP_PATCH_PLANE_TESTS - 100000;
    EXPECT_GT(CM_GeneratePatchFacets(&cms.cmg, 3, 3, arch)->numFacets, 0);
    EXPECT_THROW(CM_GeneratePatchFacets(&cms.cmg, 3, 3, far), ErrorUnwind);
    // A new map starts with the whole allowance again.
    mapDescription_t map;
    map.patches.push_back({});
    map.patches.back().points = far;
    loadWorld(map);
    EXPECT_EQ(cms.cmg.surfaces[0]->collide->numPlanes, 597);
}

TEST_F(WorldTest, PatchBuildsMatchTheirRecordedDigest) {
    loadWorld(mapDescription_t{});
    // Honest shapes at two scales, then wild points up to huge coordinates; the figure was recorded from a
    // builder that searched the whole plane pool for every plane.
    std::mt19937 rng(77);
    std::uint64_t all = 1469598103934665603ull;
    for (const auto* hostile : {FAR_POINT, HUGE_AND_TINY}) {
        const std::uint64_t d = collisionDigest(3, 3, std::vector<float3_t>(hostile, hostile + 9));
        all = fnv(all, &d, sizeof(d));
    }
    for (int n = 0; n < 400; ++n) {
        const int w = 3 + 2 * static_cast<int>(rng() % (n % 3 == 0 ? 16 : 5));
        const int h = 3 + 2 * static_cast<int>(rng() % 5);
        const float scale = n < 300 ? (n % 2 ? 512.0f : 4096.0f) : (n < 360 ? 1e5f : 1e30f);
        std::uniform_real_distribution<float> u(-scale, scale);
        std::vector<float3_t> points;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                switch (n % 4) {
                case 0: { // a closed tube (its grid wraps): a rational circle with the last column the first
                    const float t = i == w - 1 ? -1.5f : -1.5f + 3.0f * static_cast<float>(i) / (w - 1);
                    const float r = scale / 4;
                    points.push_back({{r * (1 - t * t) / (1 + t * t), r * 2 * t / (1 + t * t), 32.0f * j}});
                    break;
                }
                case 1: points.push_back({{64.0f * i + u(rng) * 0.01f, 64.0f * j, u(rng) * 0.25f}}); break;
                case 2: points.push_back({{32.0f * (i / 2), 32.0f * j, 0}}); break; // repeated columns
                default: points.push_back({{u(rng), u(rng), u(rng)}}); break;
                }
            }
        }
        const std::uint64_t d = collisionDigest(w, h, points);
        all = fnv(all, &d, sizeof(d));
    }
    EXPECT_EQ(all, 0x602ec63936ae1ad5ull) << std::hex << all;
}
