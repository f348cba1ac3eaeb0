/*
 * Checks how terrain decoration reads its height bands, chooses models, works out a density map
 * and places models through the client-game module. A fake module stands behind the service table:
 * requests arrive in one shared byte buffer, and trace answers go back the same way. Tests write a
 * miscents file, shape the terrain's height samples, run a pass and inspect the models the fake
 * recorded. Since the pass draws from the terrain's random sequence, a test that compares two
 * passes sets the seed again before the second. The later tests cover the work budgets and the
 * refusal of nested passes.
 */
#include "randommap_fixture.h"

#include "core/common/common.h"
#include "world/randommap/terrain_decoration.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {
// A client-game module that answers traces with chosen surface flags and records the models it is given.
struct FakeModule {
    // Every command passes its data through these bytes, so they must be large enough for the
    // trace request and for the model record.
    std::vector<std::byte> buffer = std::vector<std::byte>(128);
    // Copied into the surface flags of each trace result; with 0 models may be placed, while the
    // value used in NothingGrowsWhereItMustNot blocks them.
    std::int32_t traceFlags = 0;
    bool reenter = false; // answers every trace by asking for decoration again
    int traces = 0;
    std::vector<cgDecorationModel_t> models;
};
// The services are lambdas without captures and cannot hold a fixture, so they reach the current
// fake through this pointer, which is set only while a test runs.
FakeModule* module = nullptr;

constexpr const char* INFO = "\\miscentDef\\forest\\seed\\7";

// The entries are matched to the members of the service table by position, so their order must
// follow its declaration.
const rmDecorationServices_t fakeServices = {
    [](std::size_t& size) -> std::byte* {
        size = module->buffer.size();
        return module->buffer.data();
    },
    [](cgameDecorationCommand_t command) {
        if (command == CGC_TRACE) {
            // The buffer is raw bytes, so the request is copied out into a proper object, and
            // copying it back is what delivers the answer.
            cgTraceRequest_t request;
            std::memcpy(&request, module->buffer.data(), sizeof(request));
            EXPECT_EQ(request.start, request.end);
            EXPECT_EQ(request.skipNumber, -1);
            EXPECT_EQ(request.contentMask, 0x1191);
            request.result.surfaceFlags = module->traceFlags;
            std::memcpy(module->buffer.data(), &request, sizeof(request));
            ++module->traces;
            if (module->reenter) {
                // The answer is already in the buffer at this point, and a refused call must leave
                // it there for the outer pass to read.
                CG_PopulateTerrain(INFO);
            }
        } else if (command == CGC_ADD_DECORATION_MODEL) {
            cgDecorationModel_t model;
            std::memcpy(&model, module->buffer.data(), sizeof(model));
            // The record is kept by value because the next command reuses the buffer.
            module->models.push_back(model);
        }
    },
    [](const char*) -> std::int32_t { return 7; },
    [](std::int32_t, float3_t& mins, float3_t& maxs) {
        // These bounds make the model 64 units high with its origin 4 above its lowest point; the
        // height limits in ModelsStandOnHighGroundInTheirPatch are worked out from them.
        mins = {{-10, -10, -4}};
        maxs = {{10, 10, 60}};
    },
    [](const char*, std::vector<std::uint8_t>&, std::int32_t&, std::int32_t&) { return false; },
    [](const std::uint8_t*, std::int32_t, std::int32_t, std::uint8_t*, std::int32_t, std::int32_t) {},
    [](std::uint8_t*, std::int32_t, std::int32_t) {},
};

class DecorationTest : public RandomMapTest {
protected:
    void SetUp() override {
        RandomMapTest::SetUp();
        rmDecorationServices = fakeServices;
        module = &fake;
    }
    void TearDown() override {
        // The pointer is cleared before the base class cleans up, so it does not outlive the
        // fixture member it refers to.
        module = nullptr;
        RandomMapTest::TearDown();
    }
    // The whole terrain at one height sample.
    CCollisionTerrain& flatTerrain(std::uint8_t height) {
        CCollisionTerrain& terrain = acquireTerrain();
        std::memset(terrain.Heights(), height, static_cast<std::size_t>(terrain.GridColumns() * terrain.GridRows()));
        // The memset changes only the height samples; the patches are built again so that they
        // match.
        terrain.BuildPatches();
        return terrain;
    }
    FakeModule fake;
};
} // namespace

TEST_F(DecorationTest, MiscentsFillHeightBands) {
    std::string models;
    for (int i = 0; i < 9; ++i) {
        // The names carry no extension, and the loaded entries are expected to end in ".md3".
        models += "    model\n    {\n      name models/tree" + std::to_string(i) + "\n      frequency 2.5\n    }\n";
    }
    env->writeGameFile(
        "ext_data/RMG/forest.miscents",
        "forest\n{\n  miscent\n  {\n    height 100\n    maxheight 120\n" + models +
            "  }\n  MISCENT\n  {\n    height 250\n    model\n    {\n      name rock\n      minscale 0.5\n"
            "      maxscale 2\n    }\n  }\n}\n");
    CCollisionTerrain& terrain = acquireTerrain();
    CTerrainDecorSet set(terrain);
    set.LoadMiscentDef(INFO);
    // A band range includes its lower height and leaves out its upper one, so 100 to 120 fills
    // bands 100 to 119.
    EXPECT_EQ(set.Band(99).count, 0);
    EXPECT_EQ(set.Band(100).count, 8); // the ninth model is ignored
    EXPECT_EQ(set.Band(119).count, 8);
    EXPECT_EQ(set.Band(120).count, 0);
    // The sum is cut to a whole number after each model: 0 + 2.5 gives 2, then 2 + 2.5 gives 4,
    // and eight models reach 16 instead of 20. The average is then 16 / 8 = 2.
    EXPECT_EQ(set.Band(100).frequencyTotal, 16); // 2, 4, 6, ...: truncated as it grows
    EXPECT_STREQ(set.Band(100).entries[3].name, "models/tree3.md3");
    EXPECT_EQ(CTerrainDecorSet::AverageFrequency(set.Band(100)), 2);
    // The default upper height is exclusive: band 255 stays empty.
    EXPECT_EQ(set.Band(254).count, 1);
    EXPECT_EQ(set.Band(255).count, 0);
    EXPECT_FLOAT_EQ(set.Band(250).entries[0].minScale, 0.5f);
    EXPECT_FLOAT_EQ(set.Band(250).entries[0].frequency, 1.0f);

    CTerrainDecorSet missing(terrain);
    // A definition without a file is not fatal; it leaves all 256 bands empty.
    missing.LoadMiscentDef("\\miscentDef\\nothing");
    for (int h = 0; h < 256; ++h) {
        ASSERT_EQ(missing.Band(h).count, 0);
    }
}

TEST_F(DecorationTest, NumbersBeyondTheFloatRangeTakeTheDefault) {
    // A float ends near 3.4e38, so 1e300 and -1e39 do not fit, and nan is no usable number; all
    // three fall back to 1.
    env->writeGameFile("ext_data/RMG/forest.miscents",
                       "forest\n{\n  miscent\n  {\n    height 10\n    model\n    {\n      name rock\n"
                       "      minscale 1e300\n      maxscale -1e39\n      frequency nan\n    }\n  }\n}\n");
    CTerrainDecorSet set(acquireTerrain());
    set.LoadMiscentDef(INFO);
    ASSERT_EQ(set.Band(10).count, 1);
    EXPECT_FLOAT_EQ(set.Band(10).entries[0].minScale, 1.0f);
    EXPECT_FLOAT_EQ(set.Band(10).entries[0].maxScale, 1.0f);
    EXPECT_FLOAT_EQ(set.Band(10).entries[0].frequency, 1.0f);
}

TEST_F(DecorationTest, PicksFollowTheFrequencies) {
    CCollisionTerrain& terrain = acquireTerrain();
    CTerrainDecorSet set(terrain);
    decorEntry_t common{"common.md3", 3, 1, 1}, rare{"rare.md3", 1, 1, 1};
    // The upper height is exclusive, so 10 to 11 fills band 10 alone.
    set.AddToBands(10, 11, common);
    set.AddToBands(10, 11, rare);
    int commonPicks = 0;
    constexpr int draws = 20000;
    for (int i = 0; i < draws; ++i) {
        // Comparing addresses tells which entry of the band was picked; a match adds 1.
        commonPicks += &set.PickEntry(set.Band(10)) == &set.Band(10).entries[0];
    }
    // a = 0..4 uniformly; a <= 3 picks the first: 4 / 5 of the draws.
    EXPECT_NEAR(commonPicks / static_cast<double>(draws), 0.8, 0.02);
}

TEST_F(DecorationTest, ModelsStandOnHighGroundInTheirPatch) {
    env->writeGameFile("ext_data/RMG/forest.miscents",
                       "forest\n{\n  miscent\n  {\n    height 0\n    maxheight 255\n    model\n    {\n      name tree\n"
                       "      frequency 40\n    }\n  }\n}\n");
    CCollisionTerrain& terrain = flatTerrain(200); // z 2000
    CG_PopulateTerrain(INFO);
    ASSERT_GT(fake.models.size(), 10u);
    // A model is placed only after its spot was traced, so there can be more traces than models
    // but not fewer.
    EXPECT_GE(fake.traces, static_cast<int>(fake.models.size()));
    for (const cgDecorationModel_t& model : fake.models) {
        EXPECT_STREQ(model.name, "tree.md3");
        EXPECT_GE(model.origin[0], terrain.Mins()[0]);
        EXPECT_LE(model.origin[0], terrain.Maxs()[0]);
        // Ground 2000, lifted by the model's mins (-4 x 1.5), sunk by 2 .. 64 / 4.
        EXPECT_GE(model.origin[2], 2000.0f + 6.0f - 16.0f - 1e-3f);
        EXPECT_LE(model.origin[2], 2000.0f + 6.0f - 2.0f + 1e-3f);
        EXPECT_EQ(model.scale, (float3_t{{1.5f, 1.5f, 1.5f}}));
        EXPECT_EQ(model.angles[0], 0.0f);
        // The angle is in radians, within half a turn either way.
        EXPECT_LE(std::fabs(model.angles[1]), 3.1415927f);
    }
    // The same seed decorates the same way.
    const std::vector<cgDecorationModel_t> first = fake.models;
    fake.models.clear();
    // The first pass used up part of the random sequence; setting the seed starts it again.
    terrain.SetSeed(7);
    CG_PopulateTerrain(INFO);
    ASSERT_EQ(fake.models.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        // The whole record is compared byte by byte, so bytes after the end of the name must
        // repeat as well.
        EXPECT_EQ(std::memcmp(&first[i], &fake.models[i], sizeof(cgDecorationModel_t)), 0);
    }
}

TEST_F(DecorationTest, NothingGrowsWhereItMustNot) {
    env->writeGameFile(
        "ext_data/RMG/forest.miscents",
        "forest\n{\n  miscent\n  {\n    model\n    {\n      name tree\n      frequency 40\n    }\n  }\n}\n");
    struct Case {
        const char* what;
        std::uint8_t height;
        std::int32_t traceFlags;
        bool sharedBuffer;
    };
    // Sample 120 is z 1200, just under the limit. The other two cases stand at z 2000, where trees
    // do grow, so only the flag or the missing buffer can keep them away.
    for (const Case& c : {Case{"ground below 1280", 120, 0, true}, Case{"blocked by the module", 200, 0x1000000, true},
                          Case{"no shared buffer", 200, 0, false}}) {
        // Assigning in place resets the fake's state while the module pointer stays valid.
        fake = {};
        fake.traceFlags = c.traceFlags;
        if (!c.sharedBuffer) {
            fake.buffer.clear();
            rmDecorationServices.sharedBuffer = [](std::size_t& size) -> std::byte* {
                size = 0;
                return nullptr;
            };
        }
        flatTerrain(c.height);
        CG_PopulateTerrain(INFO);
        EXPECT_TRUE(fake.models.empty()) << c.what;
        CM_DestroyTerrain();
        // The case without a buffer replaced one service, so the full table is put back for the
        // next round.
        rmDecorationServices = fakeServices;
    }
    CG_PopulateTerrain(INFO); // no terrain at all
    EXPECT_TRUE(fake.models.empty());
}

TEST_F(DecorationTest, ComputedDensityMarksHighGroundBesideLowGround) {
    CCollisionTerrain& terrain = acquireTerrain();
    const int columns = terrain.GridColumns();
    // A plateau at 200 on the right half (x > 32), lowland at 100 on the left.
    for (int y = 0; y < terrain.GridRows(); ++y) {
        for (int x = 0; x < columns; ++x) {
            terrain.Heights()[y * columns + x] = x > 32 ? 200 : 100;
        }
    }
    CTerrainDecorSet set(terrain);
    // The fill value 77 differs from both expected results, so a pixel that was not written is
    // noticed.
    std::vector<std::uint8_t> pixels(65 * 65, 77);
    set.ComputeDensityMap(pixels.data(), 65, 65, 0);
    for (int j = 0; j < 65; ++j) {
        const int column = 65 * j / 65;
        // High ground counts when there is low ground within four columns: column 36 still reaches
        // column 32, but column 37 reaches only 33, which is already high.
        const std::uint8_t expected = column > 32 && column <= 36 ? 205 : 0;
        EXPECT_EQ(pixels[10 * 65 + j], expected) << j;
    }
    // A flattened site thins the density around its centre, most at the middle.
    terrain.AddFlattenedArea(new terrainFlatArea_t{{{3000, 2048, 0}}, 300, {}, 1, 0});
    set.ComputeDensityMap(pixels.data(), 65, 65, 0);
    // One pixel covers 4096 / 65 = 63.015385 units, and image rows run against the y axis. The
    // site's centre falls on column 47 (47.6 cut down) and row 65 - 32 = 33.
    const int cx = static_cast<int>(3000 / 63.015385f), cy = 65 - static_cast<int>(2048 / 63.015385f);
    EXPECT_EQ(pixels[static_cast<std::size_t>(cy * 65 + cx)], 1);       // 0 less a lot, clamped to 1
    // A radius of 300 is less than five pixels, and column 34 lies 13 pixels from the centre.
    EXPECT_EQ(pixels[static_cast<std::size_t>(cy * 65 + 34)], 205 - 0); // outside the disc
}

// A flattened site as wide as the image would thin it disc by disc for about 1.4 x 10^9 pixel visits; the
// thinning stops at its budget and says so.
TEST_F(DecorationTest, AHugeFlattenedSiteThinsTheDensityWithinABudget) {
    CCollisionTerrain& terrain = acquireTerrain();
    std::memset(terrain.Heights(), 100, static_cast<std::size_t>(terrain.GridColumns() * terrain.GridRows()));
    terrain.AddFlattenedArea(new terrainFlatArea_t{{{2048, 2048, 0}}, 1.0e6f, {}, 1, 0});
    CTerrainDecorSet set(terrain);
    constexpr int side = 1024;
    std::vector<std::uint8_t> pixels(side * side);
    // Static, because the print callback is a lambda that cannot capture; it is cleared in case
    // the test runs again.
    static std::string printed;
    printed.clear();
    char buffer[1024];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { printed += text; });
        set.ComputeDensityMap(pixels.data(), side, side, 0);
    }
    EXPECT_NE(printed.find("stopped there"), std::string::npos) << printed;
    // Flat low ground has density 0 and thinning clamps to 1, so a 1 here shows that a disc did
    // reach the centre.
    EXPECT_EQ(pixels[static_cast<std::size_t>(side / 2 * side + side / 2)], 1) << "the discs that ran thinned it";
}

// The largest terrain the loader takes, at the highest frequency a miscents file may give, asks for about
// 4096 x 4 x 221,000 attempts; the pass stops at its budget and says so.
TEST_F(DecorationTest, ATerrainAtTheLimitsStopsAtTheAttemptBudget) {
    env->writeGameFile(
        "ext_data/RMG/forest.miscents",
        "forest\n{\n  miscent\n  {\n    model\n    {\n      name tree\n      frequency 1e9\n    }\n  }\n}\n");
    CCollisionTerrain* terrain =
        CM_AcquireTerrain("\\heightMap\\random_test\\numPatches\\4096\\terxels\\1\\minx\\0\\miny\\0\\minz\\0"
                          "\\maxx\\1000000\\maxy\\1000000\\maxz\\2550\\seed\\7\\terrainDef\\test",
                          0);
    ASSERT_NE(terrain, nullptr);
    ASSERT_EQ(terrain->PatchCount(), 4096);
    // Sample 200 of 255 on a height of 2550 is z 2000, high enough for trees everywhere, so the
    // ground turns no attempt away.
    std::memset(terrain->Heights(), 200, static_cast<std::size_t>(terrain->GridColumns() * terrain->GridRows()));
    terrain->BuildPatches();

    static std::string printed;
    printed.clear();
    char buffer[1024];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { printed += text; });
        CG_PopulateTerrain(INFO);
    }
    EXPECT_NE(printed.find("decoration stopped after 1000000 attempts"), std::string::npos) << printed;
    // One attempt in eleven reaches the module; flat high ground takes every one of those.
    EXPECT_NEAR(fake.traces, DECOR_MAX_ATTEMPTS / 11.0, DECOR_MAX_ATTEMPTS / 110.0);
    EXPECT_EQ(fake.models.size(), static_cast<std::size_t>(fake.traces));
}

// A module that answers a decoration trace by asking for decoration again gets a refusal, not a second pass
// nested in the first (and a third in that, for every trace).
TEST_F(DecorationTest, AModuleAnsweringATraceCannotStartAnotherPass) {
    env->writeGameFile("ext_data/RMG/forest.miscents",
                       "forest\n{\n  miscent\n  {\n    model\n    {\n      name tree\n      frequency 40\n"
                       "    }\n  }\n}\n");
    CCollisionTerrain& terrain = flatTerrain(200);
    terrain.SetSeed(7);
    CG_PopulateTerrain(INFO);
    // The count of an undisturbed pass is the measure for the pass with nested requests below.
    const std::size_t alone = fake.models.size();
    ASSERT_GT(alone, 0u);

    fake = {};
    fake.reenter = true;
    terrain.SetSeed(7);
    static std::string printed;
    printed.clear();
    char buffer[4096];
    {
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { printed += text; });
        CG_PopulateTerrain(INFO);
    }
    // Equal counts from the same seed also show that the refused calls did not disturb the outer
    // pass's random sequence.
    EXPECT_EQ(fake.models.size(), alone) << "the same pass, with nothing placed by nested ones";
    EXPECT_NE(printed.find("CG_PopulateTerrain refused: called back from inside terrain decoration"),
              std::string::npos);
    // The guard must be free again after the pass, or every later request would be refused.
    EXPECT_FALSE(rmDecorationPass.Held());
}
