#include "world_fixture.h"

#include "world/shader_table.h"
#include "world/terrain.h"
#include "world/trace_work.h"

#include "core/common/common.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <set>

namespace {
constexpr int TERXELS = 4;
constexpr float SIZE_XY = 1024, SIZE_Z = 255;

std::vector<std::uint8_t> testHeights;

int fillHeights(const char*, std::uint8_t* grid, int columns, int rows) {
    for (int i = 0; i < columns * rows; ++i) {
        grid[i] = testHeights.empty() ? 0 : testHeights[static_cast<std::size_t>(i) % testHeights.size()];
    }
    return 1;
}

// Random heights for a terrain of squares x squares: a random byte / divide + base at every sample.
void randomHeights(std::mt19937& rng, int squares, int divide, int base) {
    std::uniform_int_distribution<int> height(0, 255);
    testHeights.resize(static_cast<std::size_t>((squares + 1) * (squares + 1)));
    for (std::uint8_t& h : testHeights) {
        h = static_cast<std::uint8_t>(height(rng) / divide + base);
    }
}

std::string terrainInfo(int patches = 16, const char* def = "test") {
    return "\\heightMap\\hills\\numPatches\\" + std::to_string(patches) + "\\terxels\\" + std::to_string(TERXELS) +
           "\\minx\\0\\miny\\0\\minz\\0\\maxx\\1024\\maxy\\1024\\maxz\\255\\terrainDef\\" + def;
}

// The world: one terrain brush over the terrain's bounds.
mapDescription_t terrainWorld() {
    mapDescription_t map;
    map.shaders = {{"textures/terrain", 0, static_cast<std::int32_t>(CF_TERRAIN | CF_SOLID)}};
    map.brushes.push_back(MB_BoxBrush({{0, 0, 0}}, {{SIZE_XY, SIZE_XY, SIZE_Z}}));
    return map;
}

struct Triangle {
    std::array<double, 3> a, b, c;
};

// The triangles of every square, with the diagonal alternating like a checkerboard.
std::vector<Triangle> terrainTriangles(const std::vector<std::uint8_t>& grid, int squares) {
    const double step = SIZE_XY / squares;
    const auto vertex = [&](int x, int y) {
        return std::array<double, 3>{x * step, y * step, grid[static_cast<std::size_t>(y * (squares + 1) + x)] * 1.0};
    };
    std::vector<Triangle> out;
    for (int y = 0; y < squares; ++y) {
        for (int x = 0; x < squares; ++x) {
            std::array<double, 3> t[4];
            if ((x + y) % 2 == 0) {
                t[0] = vertex(x + 1, y), t[1] = vertex(x + 1, y + 1), t[2] = vertex(x, y), t[3] = vertex(x, y + 1);
            } else {
                t[0] = vertex(x, y), t[1] = vertex(x + 1, y), t[2] = vertex(x, y + 1), t[3] = vertex(x + 1, y + 1);
            }
            out.push_back({t[0], t[1], t[2]});
            out.push_back({t[3], t[2], t[1]});
        }
    }
    return out;
}

// Moller-Trumbore in double: the ray parameter of the first triangle met, if any.
std::optional<double> firstHit(const std::vector<Triangle>& triangles, const std::array<double, 3>& p,
                               const std::array<double, 3>& d) {
    const auto sub = [](auto a, auto b) { return std::array<double, 3>{a[0] - b[0], a[1] - b[1], a[2] - b[2]}; };
    const auto crossD = [](auto a, auto b) {
        return std::array<double, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    const auto dotD = [](auto a, auto b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    std::optional<double> best;
    for (const Triangle& tri : triangles) {
        const auto e1 = sub(tri.b, tri.a), e2 = sub(tri.c, tri.a);
        const auto h = crossD(d, e2);
        const double det = dotD(e1, h);
        if (std::fabs(det) < 1e-12) {
            continue;
        }
        const auto s = sub(p, tri.a);
        const double u = dotD(s, h) / det;
        const auto q = crossD(s, e1);
        const double v = dotD(d, q) / det;
        const double t = dotD(e2, q) / det;
        if (u < 0 || v < 0 || u + v > 1 || t < 0 || t > 1) {
            continue;
        }
        if (!best || t < *best) {
            best = t;
        }
    }
    return best;
}

class TerrainTest : public WorldTest {
protected:
    void SetUp() override {
        WorldTest::SetUp();
        cmTerrainServices.loadHeightmap = fillHeights;
        testHeights.clear();
    }
};
} // namespace

TEST_F(TerrainTest, RaysMeetTheTrianglesOfEverySquare) {
    const int squares = 4 * TERXELS;
    std::mt19937 rng(31);
    randomHeights(rng, squares, 2, 40);
    testHeights[0] = 0; // a corner at the terrain's floor still has its walls
    loadWorld(terrainWorld());
    CCollisionTerrain* terrain = CM_AcquireTerrain(terrainInfo().c_str(), 1);
    ASSERT_EQ(terrain->PatchCount(), 16);
    const std::vector<Triangle> triangles = terrainTriangles(testHeights, squares);

    std::uniform_real_distribution<float> xy(1, SIZE_XY - 1), z(0, 300), dir(-1, 1);
    int checked = 0, hits = 0;
    for (int i = 0; i < 6000; ++i) {
        float3_t start{{xy(rng), xy(rng), 0}};
        float3_t ground = start;
        terrain->HeightAtPoint(ground, true);
        // Start above the ground (by the triangles), head anywhere: down, sideways, up.
        start[2] = 300;
        const auto overhead = firstHit(triangles, {start[0], start[1], 300.0}, {0, 0, -400.0});
        ASSERT_TRUE(overhead.has_value());
        const double groundZ = 300 - *overhead * 400;
        start[2] = static_cast<float>(groundZ + 2 + z(rng) * 0.5f);
        const float3_t d{{dir(rng) * 600, dir(rng) * 600, dir(rng) * 400 - (i % 3 == 0 ? 300 : 0)}};
        const float3_t end = start + d;
        // The ray raised and lowered a little: where both agree the answer is clear; a ray that only grazes
        // an edge (within the clip distance) may go either way and is not judged.
        const std::array<double, 3> dd{d[0], d[1], d[2]};
        const auto above = firstHit(triangles, {start[0], start[1], start[2] + 0.3}, dd);
        const auto below = firstHit(triangles, {start[0], start[1], start[2] - 0.3}, dd);
        traceResult_t tr;
        CM_TraceBox(&tr, start, end, nullptr, nullptr, 0, CF_SOLID, 0);
        const double length = std::sqrt(Vec3_Dot(d, d));
        if (!below) {
            ++checked;
            EXPECT_EQ(tr.fraction, 1) << i;
            continue;
        }
        if (!above) {
            continue;
        }
        ++checked;
        ++hits;
        const double early = std::min(*above, *below), late = std::max(*above, *below);
        // The trace stops 0.125 units before the plane it meets, measured along the plane's normal.
        const double slack = (0.125 / std::max(0.05, std::fabs(Vec3_Dot(tr.plane.normal, d)) / length) + 0.05) / length;
        EXPECT_LE(tr.fraction, late + 0.05 / length) << i;
        EXPECT_GE(tr.fraction, early - slack) << i;
        EXPECT_EQ(tr.contents, static_cast<std::int32_t>(CF_TERRAIN | CF_SOLID));
    }
    EXPECT_GT(hits, checked / 3);
    EXPECT_LT(hits, checked);
}

TEST_F(TerrainTest, PatchCountsFollowTheShape) {
    loadWorld(terrainWorld());
    CCollisionTerrain* square = CM_AcquireTerrain(terrainInfo(16).c_str(), 0);
    EXPECT_EQ(square->PatchCount(), 16);
    // A second acquire keeps the terrain and counts a reference; two drops destroy it.
    EXPECT_EQ(CM_AcquireTerrain("\\heightMap\\other\\numPatches\\4", 1), square);
    EXPECT_EQ(square->refCount, 2);
    CM_DropTerrainRef();
    EXPECT_EQ(CM_CurrentTerrain(), square);
    CM_DropTerrainRef();
    EXPECT_EQ(CM_CurrentTerrain(), nullptr);
    CCollisionTerrain* wide = CM_AcquireTerrain(
        "\\heightMap\\x\\numPatches\\16\\terxels\\2\\minx\\0\\miny\\0\\minz\\0\\maxx\\2048\\maxy\\1024\\maxz\\100", 0);
    EXPECT_EQ(wide->PatchCount(), 18);
    EXPECT_EQ(wide->GridColumns(), 13);
    EXPECT_EQ(wide->GridRows(), 7);
}

TEST_F(TerrainTest, BadDefinitionsDrop) {
    const char* cases[] = {
        "\\numPatches\\16\\terxels\\4\\maxx\\1024\\maxy\\1024\\maxz\\255",                     // no heightmap
        "\\heightMap\\x\\numPatches\\0\\terxels\\4\\maxx\\1024\\maxy\\1024\\maxz\\255",        // no patches
        "\\heightMap\\x\\numPatches\\16\\terxels\\-2\\maxx\\1024\\maxy\\1024\\maxz\\255",      // negative terxels
        "\\heightMap\\x\\numPatches\\16\\terxels\\4\\maxx\\0\\maxy\\1024\\maxz\\255",          // no width
        "\\heightMap\\x\\numPatches\\4000\\terxels\\200\\maxx\\1024\\maxy\\1024\\maxz\\255",   // too many squares
        "\\heightMap\\x\\numPatches\\99999999\\terxels\\4\\maxx\\1024\\maxy\\1024\\maxz\\255", // absurd count
    };
    for (const char* info : cases) {
        EXPECT_THROW(CM_AcquireTerrain(info, 0), ErrorUnwind) << info;
        EXPECT_EQ(CM_CurrentTerrain(), nullptr);
    }
    // A dedicated server builds the terrain too (its renderer slots give no image).
    Cvar_Assign("dedicated", "1");
    EXPECT_NE(CM_AcquireTerrain(terrainInfo().c_str(), 1), nullptr);
    Cvar_Assign("dedicated", "0");
}

TEST_F(TerrainTest, WaterStopsWaterTracesOnlyWhereThereIsWater) {
    loadWorld(terrainWorld());
    CM_AcquireTerrain(terrainInfo(16, "none").c_str(), 0);
    traceResult_t tr;
    // Flat ground at height 0, no water group: a water trace goes down to the ground, not to a water plane.
    CM_TraceBox(&tr, {{500, 500, 200}}, {{500, 500, -10}}, nullptr, nullptr, 0, CF_SOLID | CF_WATER, 0);
    EXPECT_NEAR(tr.endPos[2], 0.125f, 1e-3);
    CM_DestroyTerrain();

    writeFile("shaders/terrain.shader", "textures/water\n{\n surfaceParm water\n}\n"
                                        "textures/rock\n{\n material rock\n}\n"
                                        "textures/grass\n{\n material shortgrass\n}\n");
    std::filesystem::create_directories(root + "/base/ext_data/RMG");
    writeFile("ext_data/RMG/wet.terrain", "terrain\n{\n  water\n  {\n    height 100\n    shader textures/water\n  }\n"
                                          "  altitudetexture\n  {\n    height 100\n    shader textures/rock\n  }\n"
                                          "  altitudetexture\n  {\n    height 50\n    shader textures/grass\n  }\n}\n");
    CM_FreeShaderTexts();
    loadWorld(terrainWorld());
    CCollisionTerrain* terrain = CM_AcquireTerrain(terrainInfo(16, "wet").c_str(), 0);
    ASSERT_TRUE(terrain->HasWater());
    EXPECT_FLOAT_EQ(terrain->WaterLevel(), 100);
    EXPECT_EQ(terrain->WaterContents(), CF_WATER | CF_OPAQUE);
    // Bands: the first claims 100..255, the second 50..99.
    EXPECT_EQ(terrain->AltitudeSurfaceFlags(100), 23);
    EXPECT_EQ(terrain->AltitudeSurfaceFlags(255), 23);
    EXPECT_EQ(terrain->AltitudeSurfaceFlags(60), 5);
    EXPECT_EQ(terrain->AltitudeSurfaceFlags(10), 0);
    CM_TraceBox(&tr, {{500, 500, 200}}, {{500, 500, -10}}, nullptr, nullptr, 0, CF_SOLID | CF_WATER, 0);
    EXPECT_NEAR(tr.endPos[2], 100.125f, 1e-3);
    EXPECT_EQ(tr.contents, CF_WATER | CF_OPAQUE);
    EXPECT_EQ(tr.plane.normal, (float3_t{{0, 0, 1}}));
    CM_TraceBox(&tr, {{500, 500, 200}}, {{500, 500, -10}}, nullptr, nullptr, 0, CF_SOLID, 0);
    EXPECT_NEAR(tr.endPos[2], 0.125f, 1e-3);
    // Points in the terrain brush below the water level are in water.
    EXPECT_EQ(CM_ContentsAtPoint({{500, 500, 50}}, 0),
              static_cast<std::int32_t>(CF_TERRAIN | CF_SOLID | CF_WATER | CF_OPAQUE));
    CM_FreeShaderTexts();
}

TEST_F(TerrainTest, FlatteningHeightsAndRandomNumbers) {
    loadWorld(terrainWorld());
    CCollisionTerrain* terrain = CM_AcquireTerrain(terrainInfo().c_str(), 0);
    auto* area = new terrainFlatArea_t{{{512, 512, 0}}, 100, {}, 1, 0};
    terrain->FlattenArea(area, 200, true, true, false);
    const int columns = terrain->GridColumns();
    const int centre = 8 * columns + 8;
    EXPECT_EQ(terrain->Heights()[centre], 72);
    EXPECT_EQ(terrain->FlattenMask()[centre], 200);
    EXPECT_EQ(terrain->FirstFlattenedArea(), area);
    EXPECT_EQ(terrain->NextFlattenedArea(), nullptr);
    // A disc of radius 0 flattens its centre and divides by nothing.
    auto* point = new terrainFlatArea_t{{{0, 0, 0}}, 0, {}, 0, 0};
    terrain->FlattenArea(point, 10, true, true, true);
    EXPECT_EQ(terrain->Heights()[0], 10);
    terrain->BuildPatches();
    float3_t p{{512, 512, 999}};
    terrain->HeightAtPoint(p, true);
    EXPECT_FLOAT_EQ(p[2], 72);
    // Sites and points far off the grid (a mission file may place them anywhere) change nothing on it.
    const std::vector<std::uint8_t> before(terrain->Heights(),
                                           terrain->Heights() + terrain->GridColumns() * terrain->GridRows());
    for (const float far : {3e36f, -3e36f, std::numeric_limits<float>::quiet_NaN()}) {
        terrain->FlattenArea(new terrainFlatArea_t{{{far, far, 0}}, 100, {}, 1, 0}, 50, true, true, true);
        float3_t q{{far, 512, 0}};
        terrain->HeightAtPoint(q, true);
    }
    EXPECT_EQ(std::vector<std::uint8_t>(terrain->Heights(),
                                        terrain->Heights() + terrain->GridColumns() * terrain->GridRows()),
              before);
    // A radius beyond any grid smooths what the grid has, and no more.
    terrain->FlattenArea(new terrainFlatArea_t{{{512, 512, 0}}, 3e36f, {}, 1, 0}, 50, true, true, true);
    EXPECT_EQ(terrain->Heights()[centre], 50);

    terrain->SetSeed(1);
    std::uint32_t seed = 1;
    for (int i = 0; i < 100; ++i) {
        seed = seed * 214013u + 2531011u;
        EXPECT_EQ(terrain->RandomInt(0, 1), static_cast<int>((seed >> 17) >> 14));
    }
    // Ranges as wide as an int32 holds: the whole range is 2^32 values, so each 15-bit draw r lands on
    // INT32_MIN + r * 2^17; half of it is 2^31 values, r * 2^16 above the minimum.
    for (int i = 0; i < 100; ++i) {
        seed = seed * 214013u + 2531011u;
        const std::int64_t r = seed >> 17;
        EXPECT_EQ(terrain->RandomInt(INT32_MIN, INT32_MAX), INT32_MIN + r * 131072);
        seed = seed * 214013u + 2531011u;
        EXPECT_EQ(terrain->RandomInt(-1, INT32_MAX - 1), -1 + (seed >> 17) * 65536);
    }
}

namespace {
// Every prism of a terrain with its patch's surface flags.
struct allPrisms_t {
    std::vector<terrainBrush_t*> prisms;
    std::vector<std::int32_t> flags;
};

allPrisms_t everyPrism(CCollisionTerrain* terrain) {
    allPrisms_t all;
    CM_ForEachTerrainPatch(
        terrain,
        [](const CTerrainPatch* patch, void* user) {
            auto* into = static_cast<allPrisms_t*>(user);
            for (int i = 0; i < patch->numBrushes; ++i) {
                into->prisms.push_back(patch->brushes + i);
                into->flags.push_back(patch->surfaceFlags);
            }
        },
        &all);
    return all;
}

// The work record of a move with a box of half size (0 for a point), whole as the terrain brush hands it over.
cmTraceWork_t moveWork(const float3_t& start, const float3_t& end, float half) {
    cmTraceWork_t tw{};
    tw.start = start;
    tw.end = end;
    tw.size[0] = {{-half, -half, -half}};
    tw.size[1] = {{half, half, half}};
    for (int corner = 0; corner < 8; ++corner) {
        for (int axis = 0; axis < 3; ++axis) {
            tw.offsets[corner][axis] = tw.size[(corner >> axis) & 1][axis];
        }
    }
    tw.isPoint = half == 0;
    tw.extents = tw.isPoint ? float3_t{} : tw.size[1];
    CM_SweptBoxBounds(start, end, tw, tw.bounds);
    tw.terrainBounds[0] = tw.bounds[0];
    tw.terrainBounds[1] = tw.bounds[1];
    return tw;
}

bool samePlane(const plane3_t& a, const plane3_t& b) {
    return a.normal == b.normal && a.dist == b.dist && a.type == b.type && a.signbits == b.signbits;
}

// A walk must find what sweeping every prism of the terrain finds: the nearest fraction, and the plane, contents
// and surface flags of a prism that the move meets there (prisms that tie may come in either order), and
// whether it starts in solid. Returns whether the move hit.
bool expectWalkFindsWhatEveryPrismFinds(CCollisionTerrain* terrain, const allPrisms_t& all, cmTraceWork_t tw,
                                        std::uint32_t& stamp) {
    traceResult_t walked{};
    walked.fraction = 1;
    terrain->TraceThroughPatches(tw, walked, ++stamp);
    traceResult_t swept{};
    swept.fraction = 1;
    ++stamp;
    for (std::size_t p = 0; p < all.prisms.size() && swept.fraction > 0; ++p) {
        CM_SweepTerrainPatchBrushes(tw, swept, all.prisms[p], 1, stamp, all.flags[p]);
    }
    EXPECT_EQ(walked.fraction, swept.fraction);
    if (swept.fraction > 0) {
        // At 0 both stop at the first prism that gives it, which need not be the one the start lies in.
        EXPECT_EQ(walked.startSolid, swept.startSolid);
        EXPECT_EQ(walked.allSolid, 0);
    }
    if (walked.fraction < 1 && walked.allSolid == 0 && walked.fraction == swept.fraction) {
        bool found = false;
        for (std::size_t p = 0; p < all.prisms.size() && !found; ++p) {
            traceResult_t one{};
            one.fraction = 1;
            CM_SweepTerrainPatchBrushes(tw, one, all.prisms[p], 1, ++stamp, all.flags[p]);
            found = one.fraction == walked.fraction && samePlane(one.plane, walked.plane) &&
                    one.surfaceFlags == walked.surfaceFlags && one.contents == walked.contents;
        }
        EXPECT_TRUE(found) << "no prism meets the move there on that plane";
    }
    return swept.fraction < 1;
}
} // namespace

TEST_F(TerrainTest, WalksFindWhatSweepingEveryPrismFinds) {
    // The walk passes squares and prisms by on how high and how far out a move can meet them and on the nearest
    // hit so far; sweeping every prism of the terrain, in any order, must find the same, in every direction. Random
    // heights on squares of 64 units make slopes of up to 4; two altitude bands give the patches different surface
    // flags.
    const int squares = 4 * TERXELS;
    std::mt19937 rng(77);
    randomHeights(rng, squares, 1, 0);
    writeFile("shaders/terrain.shader", "textures/rock\n{\n material rock\n}\n"
                                        "textures/grass\n{\n material shortgrass\n}\n");
    writeFile("ext_data/RMG/bands.terrain", "terrain\n{\n  altitudetexture\n  {\n    height 130\n"
                                            "    shader textures/rock\n  }\n  altitudetexture\n  {\n"
                                            "    height 0\n    shader textures/grass\n  }\n}\n");
    CM_FreeShaderTexts();
    loadWorld(terrainWorld());
    CCollisionTerrain* terrain = CM_AcquireTerrain(terrainInfo(16, "bands").c_str(), 1);
    const allPrisms_t all = everyPrism(terrain);
    std::set<std::int32_t> flags(all.flags.begin(), all.flags.end());
    ASSERT_EQ(flags.size(), 2u);

    std::uniform_real_distribution<float> xy(-50, SIZE_XY + 50), z(-20, 400), move(-500, 500);
    std::uint32_t stamp = 1;
    int hits = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        const float3_t start{{xy(rng), xy(rng), z(rng)}};
        float3_t end = start + float3_t{{move(rng), move(rng), move(rng) - (i % 2 == 0 ? 300 : 0)}};
        if (i % 7 == 0) {
            end[0] = start[0]; // straight along one axis, and straight down
            if (i % 14 == 0) {
                end[1] = start[1];
            }
        }
        hits += expectWalkFindsWhatEveryPrismFinds(terrain, all, moveWork(start, end, 0), stamp);
    }
    EXPECT_GT(hits, 1000);

    // Moves that pass just over a corner of the ground, where a steep top reaches furthest up and out.
    const double step = SIZE_XY / squares;
    std::uniform_int_distribution<int> corner(1, squares - 1);
    std::uniform_real_distribution<float> near(-1.5f, 1.5f), over(0.3f, 2.5f), unit(-1, 1), along(0, 1);
    hits = 0;
    for (int i = 0; i < 3000; ++i) {
        SCOPED_TRACE(i);
        const int cx = corner(rng), cy = corner(rng);
        const float3_t peak{{static_cast<float>(cx * step) + near(rng), static_cast<float>(cy * step) + near(rng),
                             testHeights[static_cast<std::size_t>(cy * (squares + 1) + cx)] + over(rng)}};
        const float3_t d{{unit(rng) * 200, unit(rng) * 200, unit(rng) * 100 - 50}};
        const float before = along(rng);
        hits += expectWalkFindsWhatEveryPrismFinds(terrain, all,
                                                   moveWork(peak - d * before, peak + d * (1 - before), 0), stamp);
    }
    EXPECT_GT(hits, 1000);

    // Boxes, from a few units to a player's size, the same two ways.
    std::uniform_real_distribution<float> half(1, 16);
    hits = 0;
    for (int i = 0; i < 2000; ++i) {
        SCOPED_TRACE(i);
        float3_t start{{xy(rng), xy(rng), z(rng)}}, end = start + float3_t{{move(rng), move(rng), move(rng) - 200}};
        if (i % 2 == 1) {
            const int cx = corner(rng), cy = corner(rng);
            const float3_t peak{{static_cast<float>(cx * step) + near(rng), static_cast<float>(cy * step) + near(rng),
                                 testHeights[static_cast<std::size_t>(cy * (squares + 1) + cx)] + over(rng)}};
            const float3_t d{{unit(rng) * 200, unit(rng) * 200, unit(rng) * 100 - 50}};
            const float before = along(rng);
            start = peak - d * before;
            end = peak + d * (1 - before);
        }
        const float h = half(rng);
        start[2] += h;
        end[2] += h;
        hits += expectWalkFindsWhatEveryPrismFinds(terrain, all, moveWork(start, end, h), stamp);
    }
    EXPECT_GT(hits, 600);
    CM_FreeShaderTexts();
}
