/*
 * Drives weapon-choice states through the library's API table, with the sample bot files installed
 * and the library started by the test class's constructor. One test takes a state from creation
 * through weight loading, choosing and describing to its release, matching return codes and
 * printed lines; the other fills the handle table.
 */
#include <string>

#include "bot_files.h"
#include "botlib/ai/bot_weapons.h"
#include "botlib_fixture.h"

namespace botlibtest {
namespace {

class BotWeaponsTest : public BotLibFixture {
protected:
    BotWeaponsTest() {
        InstallSampleBotFiles(env);
        EXPECT_EQ(api->BotLibStartUp(), 0);
    }
};

TEST_F(BotWeaponsTest, WeightsLoadButNoWeaponConfigurationExists) {
    const std::int32_t state = api->BotWeap_NewState();
    ASSERT_NE(state, 0);
    EXPECT_EQ(api->BotWeap_ReadWeights(state, "bots/default_w.c"), BOTERR_NOWEAPONCONFIG);
    EXPECT_EQ(api->BotWeap_ReadWeights(state, "bots/absent_w.c"), BOTERR_WEAPONWEIGHTS);
    EXPECT_TRUE(Printed("couldn't load weapon config bots/absent_w.c"));
    EXPECT_EQ(api->BotWeap_ReadWeights(65, "bots/default_w.c"), BOTERR_WEAPONWEIGHTS);
    EXPECT_TRUE(Printed("weapon state handle 65 out of range"));
    std::int32_t inventory[256] = {};
    inventory[20] = 1;
    EXPECT_EQ(api->BotWeap_PickFightWeapon(state, inventory), 0);
    // Emptied so that the match below can only come from the describe call.
    Prints().clear();
    api->BotWeap_Describe(state, 1, nullptr);
    EXPECT_TRUE(Printed("weapon number out of range"));
    api->BotWeap_ClearState(state);
    api->BotWeap_DropState(state);
    api->BotWeap_ClearState(state);
    EXPECT_TRUE(Printed("invalid weapon state " + std::to_string(state)));
}

TEST_F(BotWeaponsTest, SixtyFourStatesThenNone) {
    for (std::int32_t i = 1; i <= MAX_WEAPONSTATES; ++i) {
        ASSERT_EQ(api->BotWeap_NewState(), i);
    }
    EXPECT_EQ(api->BotWeap_NewState(), 0);
    // With 1 to 64 taken, dropping 9 leaves 9 as the one number to hand out again.
    api->BotWeap_DropState(9);
    EXPECT_EQ(api->BotWeap_NewState(), 9);
}

} // namespace
} // namespace botlibtest
