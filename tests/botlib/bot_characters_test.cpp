#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "bot_files.h"
#include "botlib/ai/bot_characters.h"
#include "botlib/libvar.h"
#include "botlib_fixture.h"

namespace botlibtest {
namespace {

// Characteristic numbers of sample/base/botfiles/chars.h.
enum : std::int32_t {
    NAME = 0,
    ATTACK_SKILL = 2,
    CHAT_FILE = 4,
    REACTIONTIME = 7,
    CHAT_CPM = 11,
    WALKER = 12,
};

class BotCharactersTest : public BotLibFixture {
protected:
    BotCharactersTest() { InstallSampleBotFiles(env); }
    ~BotCharactersTest() override { BotChar_Shutdown(); }

    std::string text(std::int32_t handle, std::int32_t index) {
        char buffer[64] = "untouched";
        api->BotChar_String(handle, index, buffer, sizeof(buffer));
        return buffer;
    }
    // Handles that hold a character.
    std::int32_t loadedCount() {
        std::int32_t count = 0;
        for (std::int32_t handle = 1; handle <= MAX_CHARACTERS; ++handle) {
            Prints().clear();
            api->BotChar_Float(handle, NAME);
            count += Printed("invalid character") ? 0 : 1;
        }
        Prints().clear();
        return count;
    }
};

// What the sample character Kestrel (skills 1 and 4, the rest from the default character) gives at each skill.
struct skillCase_t {
    float skill;
    float attack;     // Kestrel's own float
    float walker;     // from the default character: skill 1 0.5, 4 0.2, 5 0.0
    std::int32_t cpm; // the default's integer, of the lower bracket
    const char* chat; // Kestrel's text, of the lower bracket
};

const skillCase_t kSkillTable[] = {
    {0.3f, 0.3f, 0.5f, 200, "bots/kestrel_t.c"}, // below 1 loads as 1
    {1.0f, 0.3f, 0.5f, 200, "bots/kestrel_t.c"},
    {2.5f, 0.6f, 0.35f, 200, "bots/kestrel_t.c"}, // halfway from 1 to 4
    {3.0f, 0.7f, 0.3f, 200, "bots/kestrel_t.c"},  // two thirds of the way
    {4.0f, 0.9f, 0.2f, 300, "bots/kestrel_t.c"},
    // Kestrel has no skill 5: the default character's skill 5 stands in for her
    {4.5f, 0.95f, 0.1f, 300, "bots/kestrel_t.c"},
    {7.0f, 1.0f, 0.0f, 400, "bots/default_t.c"},          // above 5 loads as 5
    {std::nanf(""), 0.3f, 0.5f, 200, "bots/kestrel_t.c"}, // no skill at all: 1
};

TEST_F(BotCharactersTest, SkillsInterpolateBetweenTheirBrackets) {
    ASSERT_EQ(api->BotLibStartUp(), 0);
    for (const skillCase_t& c : kSkillTable) {
        const std::int32_t handle = api->BotChar_Load("bots/kestrel_c.c", c.skill);
        ASSERT_NE(handle, 0) << c.skill;
        EXPECT_NEAR(api->BotChar_Float(handle, ATTACK_SKILL), c.attack, 1e-6f) << c.skill;
        EXPECT_NEAR(api->BotChar_Float(handle, WALKER), c.walker, 1e-6f) << c.skill;
        EXPECT_EQ(api->BotChar_Int(handle, CHAT_CPM), c.cpm) << c.skill;
        EXPECT_EQ(text(handle, CHAT_FILE), c.chat) << c.skill;
        api->BotChar_Release(handle);
    }
    EXPECT_TRUE(Printed("couldn't find skill 5 in bots/kestrel_c.c"));
}

TEST_F(BotCharactersTest, CachedCharactersAreSharedUntilReloading) {
    const std::int32_t first = api->BotChar_Load("bots/kestrel_c.c", 2.5f);
    EXPECT_EQ(api->BotChar_Load("bots/kestrel_c.c", 2.5f), first);
    EXPECT_TRUE(Printed("loaded cached skill 2.500000 from bots/kestrel_c.c"));
    // reloading: each load reads afresh, and the brackets of an interpolation do not stay behind
    api->BotLibSetVariable("bot_reloadcharacters", "1");
    const std::int32_t loadedBefore = loadedCount();
    for (int i = 0; i < 3 * MAX_CHARACTERS; ++i) {
        const std::int32_t handle = api->BotChar_Load("bots/kestrel_c.c", 1.0f + static_cast<float>(i % 30) / 10.0f);
        ASSERT_NE(handle, 0) << i;
        api->BotChar_Release(handle);
    }
    EXPECT_LE(loadedCount(), loadedBefore + 3); // the default character's own cached skills, at most
    // the cached one is held twice; one release with reloading on leaves it to its other holder
    api->BotChar_Release(first);
    EXPECT_FLOAT_EQ(api->BotChar_Float(first, ATTACK_SKILL), 0.6f);
    api->BotChar_Release(first);
    Prints().clear();
    api->BotChar_Float(first, ATTACK_SKILL);
    EXPECT_TRUE(Printed("invalid character"));
}

TEST_F(BotCharactersTest, FallbacksWhenAFileLacksTheSkill) {
    WriteBotFile(env, "bots/one_c.c", "skill 1 { 2 0.25 11 7 }");
    // skill 3: the skill 4 bracket comes from the default character's skill 4 block
    const std::int32_t handle = api->BotChar_Load("bots/one_c.c", 3.0f);
    ASSERT_NE(handle, 0);
    EXPECT_TRUE(Printed("couldn't find skill 4 in bots/one_c.c"));
    EXPECT_NEAR(api->BotChar_Float(handle, ATTACK_SKILL), 0.25f + (0.6f - 0.25f) * 2.0f / 3.0f, 1e-6f);
    EXPECT_EQ(api->BotChar_Int(handle, CHAT_CPM), 7);

    // without a default character, both brackets are the file's one block: no distance to divide
    std::filesystem::remove(env.gameFolder() / "botfiles/bots/default_c.c");
    BotChar_Shutdown();
    const std::int32_t lone = api->BotChar_Load("bots/one_c.c", 2.0f);
    ASSERT_NE(lone, 0);
    EXPECT_FLOAT_EQ(api->BotChar_Float(lone, ATTACK_SKILL), 0.25f);

    WriteBotFile(env, "bots/empty_c.c", "");
    EXPECT_EQ(api->BotChar_Load("bots/empty_c.c", 1.0f), 0);
    EXPECT_TRUE(Printed("couldn't load any skill from bots/empty_c.c"));
}

TEST_F(BotCharactersTest, BadFilesFailWithTheirMessage) {
    std::filesystem::remove(env.gameFolder() / "botfiles/bots/default_c.c");
    struct badFile_t {
        const char* text;
        const char* message;
    };
    const badFile_t kBad[] = {
        {"skill 1 { 81 1 }", "characteristic index out of range [0, 80]"},
        {"skill 1 { 3 1 3 2 }", "characteristic 3 already initialized"},
        {"skill 1 { x 1 }", "expected integer index, found x"},
        {"skill 1 { 0.5 1 }", "expected integer index, found 0.5"},
        {"skill 1 { 4 { }", "expected integer, float or string, found {"},
        {"level 1 { }", "unknown definition level"},
    };
    for (const badFile_t& bad : kBad) {
        Prints().clear();
        WriteBotFile(env, "bots/bad_c.c", bad.text);
        EXPECT_EQ(api->BotChar_Load("bots/bad_c.c", 1.0f), 0) << bad.text;
        EXPECT_TRUE(Printed(bad.message)) << bad.text;
    }
}

TEST_F(BotCharactersTest, GettersConvertCheckAndClamp) {
    WriteBotFile(env, "bots/t_c.c", "skill 1 { 0 \"Wren\" 2 2.75 3 9 80 1.5 }");
    std::filesystem::remove(env.gameFolder() / "botfiles/bots/default_c.c");
    const std::int32_t h = api->BotChar_Load("bots/t_c.c", 1.0f);
    ASSERT_NE(h, 0);
    struct getterCase_t {
        std::int32_t index;
        float asFloat;
        std::int32_t asInt;
        const char* message; // printed by both getters, or null
    };
    const getterCase_t kGetters[] = {
        {3, 9.0f, 9, nullptr},
        {2, 2.75f, 2, nullptr},
        {0, 0.0f, 0, "characteristic 0 is not a"},
        {80, 0.0f, 0, "characteristic 80 does not exist"}, // the spare index is stored, never read
        {-1, 0.0f, 0, "characteristic -1 does not exist"},
        {5, 0.0f, 0, "characteristic 5 is not initialized"},
    };
    for (const getterCase_t& c : kGetters) {
        Prints().clear();
        EXPECT_FLOAT_EQ(api->BotChar_Float(h, c.index), c.asFloat) << c.index;
        EXPECT_EQ(api->BotChar_Int(h, c.index), c.asInt) << c.index;
        EXPECT_EQ(c.message != nullptr && Printed(c.message), c.message != nullptr) << c.index;
    }
    EXPECT_EQ(api->BotChar_IntInRange(h, 3, 0, 5), 5);
    EXPECT_FLOAT_EQ(api->BotChar_FloatInRange(h, 2, 3.0f, 4.0f), 3.0f);
    EXPECT_EQ(api->BotChar_IntInRange(h, 3, 5, 3), 0);
    EXPECT_TRUE(Printed("cannot bound characteristic 3 between 5 and 3"));
    EXPECT_FLOAT_EQ(api->BotChar_FloatInRange(h, 2, 1.0f, 0.0f), 0.0f);
    EXPECT_TRUE(Printed("cannot bound characteristic 2 between 1.000000 and 0.000000"));

    EXPECT_EQ(text(h, 0), "Wren");
    EXPECT_EQ(text(h, 3), "untouched"); // an integer is not a text
    EXPECT_TRUE(Printed("characteristic 3 is not a string"));
    char small[3] = {'x', 'y', 'z'};
    api->BotChar_String(h, 0, small, sizeof(small));
    EXPECT_STREQ(small, "Wr");
    char none[1] = {'q'};
    api->BotChar_String(h, 0, none, 0);
    EXPECT_EQ(none[0], 'q');

    for (const std::int32_t bad : {0, 65, -3}) {
        Prints().clear();
        EXPECT_EQ(api->BotChar_Int(bad, 3), 0);
        EXPECT_TRUE(Printed("character handle " + std::to_string(bad) + " out of range"));
    }
    EXPECT_EQ(api->BotChar_Int(h + 1, 3), 0);
    EXPECT_TRUE(Printed("invalid character " + std::to_string(h + 1)));
}

TEST_F(BotCharactersTest, AllSixtyFourHandlesThenNone) {
    std::filesystem::remove(env.gameFolder() / "botfiles/bots/default_c.c");
    for (int i = 0; i < MAX_CHARACTERS; ++i) {
        const std::string name = "bots/c" + std::to_string(i) + ".c";
        WriteBotFile(env, name, "skill 1 { 0 1 }");
        ASSERT_EQ(api->BotChar_Load(name.c_str(), 1.0f), i + 1);
    }
    WriteBotFile(env, "bots/last.c", "skill 1 { 0 1 }");
    EXPECT_EQ(api->BotChar_Load("bots/last.c", 1.0f), 0);
}

} // namespace
} // namespace botlibtest
