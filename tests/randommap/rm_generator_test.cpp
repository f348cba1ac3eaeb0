/*
 * Checks the generator's two links to the rest of the random map code: the synthesiser that
 * belongs to a terrain, and the list of automap symbols. The synthesiser hook has to be set before
 * a terrain is acquired, which is why the fixture fills it in SetUp. Symbol drawing is measured by
 * counting the pixels that differ from a copy of the fresh picture.
 */
#include "randommap_fixture.h"

#include "world/randommap/automap.h"
#include "world/randommap/rm_generator.h"

#include <vector>

namespace {
// Answers for every path, so the background and all symbols get the same 2 x 2 opaque image.
bool opaqueSymbols(const char*, rmImage_t& image) {
    image.width = image.height = 2;
    image.pixels.assign(4, 0xFF000000u);
    return true;
}

class GeneratorTest : public RandomMapTest {
protected:
    void SetUp() override {
        RandomMapTest::SetUp();
        cmTerrainServices.synthesise = RMG_CreateSynth;
        rmAutomapServices.loadImage = opaqueSymbols;
    }
    void TearDown() override {
        // Comes before the base TearDown, which destroys the terrain that the synthesiser writes
        // to.
        RMG_ReleaseTerrain();
        RandomMapTest::TearDown();
    }
};
} // namespace

TEST_F(GeneratorTest, RandomTerrainGetsASynthesiserThatTheGeneratorAttaches) {
    CCollisionTerrain& terrain = acquireTerrain();
    ASSERT_NE(RMG_SynthFor(&terrain), nullptr);
    CRMGenerator& generator = RMG_Generator();
    generator.AttachTerrain(&terrain);
    EXPECT_EQ(generator.Synth(), RMG_SynthFor(&terrain));
    // The synthesiser writes the terrain's own grid.
    generator.Synth()->Generate(0);
    // Read through the terrain, not the synthesiser, to show that both use one height grid.
    EXPECT_EQ(terrain.Heights()[0], 255);
    EXPECT_EQ(RMG_SynthFor(nullptr), nullptr);
    RMG_ReleaseTerrain();
    EXPECT_EQ(RMG_SynthFor(&terrain), nullptr);
}

TEST_F(GeneratorTest, SymbolsAreBoundedAndOnlySomeKindsAreDrawn) {
    CRMGenerator& generator = RMG_Generator();
    generator.AddSymbol(AUTOMAP_NONE, {{1, 2, 3}}, 1);
    EXPECT_EQ(generator.SymbolCount(), 0);
    // The five beyond the limit are dropped without an error.
    for (int i = 0; i < MAX_AUTOMAP_SYMBOLS + 5; ++i) {
        generator.AddSymbol(AUTOMAP_BUILDING, {{static_cast<float>(i), 0, 0}}, 2);
    }
    EXPECT_EQ(generator.SymbolCount(), MAX_AUTOMAP_SYMBOLS);
    // Each x equals its loop index, so this shows that entries keep the order they were added in.
    EXPECT_EQ(generator.SymbolAt(511).point[0], 511.0f);
    EXPECT_EQ(generator.SymbolAt(511).side, 2);

    CCollisionTerrain& terrain = acquireTerrain();
    RMG_BuildAutomap(terrain);
    // A real copy is needed because later drawing changes the picture in place.
    const std::vector<std::uint32_t> before(RMG_AutomapPixels().begin(), RMG_AutomapPixels().end());
    const auto changed = [&] {
        int count = 0;
        for (std::size_t i = 0; i < before.size(); ++i) {
            count += RMG_AutomapPixels()[i] != before[i];
        }
        return count;
    };
    // The terrain's centre is at picture column 255, row 256.
    const std::vector<automapSymbol_t> hidden = {
        {AUTOMAP_ENEMY, 1, {{2048, 2048, 0}}}, {AUTOMAP_FRIEND, 2, {{2048, 2048, 0}}}, {99, 0, {{2048, 2048, 0}}}};
    RMG_DrawAutomapSymbols(hidden);
    EXPECT_EQ(changed(), 0);
    const std::vector<automapSymbol_t> shown = {{AUTOMAP_START, 1, {{2048, 2048, 0}}}};
    RMG_DrawAutomapSymbols(shown);
    EXPECT_EQ(changed(), 4); // a 2 x 2 image
    const std::vector<automapSymbol_t> wall = {{AUTOMAP_WALL, 0, {{1024, 1024, 0}}}};
    RMG_DrawAutomapSymbols(wall);
    // Counts add up, as the snapshot is never renewed. The wall's point is column 495 - 120 = 375,
    // row 16 + 120 = 136, clear of the start symbol.
    EXPECT_EQ(changed(), 4 + 8); // the 3 x 3 outline
}
