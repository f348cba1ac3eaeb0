/*
 * The library's function table is taken through its life here: attach, start-up, frames and
 * shutdown, with the return codes each stage gives. Limits are read at start-up, so tests set
 * variables before calling it, while request variables are set afterwards for a frame to answer.
 * The remaining tests call the variable, log, checksum and memory functions directly, or collect a
 * client's actions through the table.
 */
#include <cstring>
#include <filesystem>
#include <fstream>

#include "botlib/botlib_local.h"
#include "botlib/libvar.h"
#include "botlib_fixture.h"

namespace botlibtest {
namespace {

using LifecycleTest = BotLibFixture;

TEST_F(LifecycleTest, AttachRefusesOtherVersionsAndNamesTheExpectedOne) {
    const botlibServices_t services = CoreServices();
    // The neighbours on both sides of the accepted version 2: a newer host is refused as well as
    // an older one.
    for (const std::int32_t version : {1, 3}) {
        Prints().clear();
        EXPECT_EQ(BotLibAttach(version, &services), nullptr);
        EXPECT_TRUE(Printed("3:Mismatched BOTLIB_API_VERSION: expected 2, got " + std::to_string(version)));
    }
    api = BotLibAttach(BOTLIB_API_VERSION, &services);
    ASSERT_NE(api, nullptr);
    // every slot of the table is filled
    const auto* slots = reinterpret_cast<void* const*>(api);
    // The table is walked as a plain array of pointers, which holds only while each of its members
    // is a pointer. A slot left null fails with its index.
    for (std::size_t slot = 0; slot < sizeof(botlib_api_t) / sizeof(void*); ++slot) {
        EXPECT_NE(slots[slot], nullptr) << "slot " << slot;
    }
}

TEST_F(LifecycleTest, GuardedSlotsBeforeStartUpReturnOneAndNameThemselves) {
    EXPECT_EQ(api->BotLibShutdown(), 1);
    EXPECT_EQ(api->BotStartFrame(1.0f), 1);
    EXPECT_EQ(api->BotLoadMap("q"), 1);
    // The null state does no harm here, because the set-up check comes before the arguments are
    // looked at.
    EXPECT_EQ(api->BotUpdateEntity(0, nullptr), 1);
    for (const char* name : {"BotLibShutdown", "BotStartFrame", "BotLoadMap", "BotUpdateEntity"}) {
        EXPECT_TRUE(Printed(std::string("3:") + name + ": bot library used before being setup")) << name;
    }
}

TEST_F(LifecycleTest, StartUpCreatesLimitsAndChecksEntityNumbers) {
    ASSERT_EQ(api->BotLibStartUp(), 0);
    char buffer[16];
    api->BotLibReadVariable("maxclients", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "128");
    api->BotLibReadVariable("maxentities", buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "1024");
    // With 1024 entities the valid numbers are 0 to 1023, so both calls just miss the range. Code
    // 2 means a bad number; code 3 below means the number passed but no navigation world is
    // loaded.
    EXPECT_EQ(api->BotUpdateEntity(-1, nullptr), 2);
    EXPECT_EQ(api->BotUpdateEntity(1024, nullptr), 2);
    EXPECT_TRUE(Printed("BotUpdateEntity: invalid entity number 1024, [0, 1023]"));
    EXPECT_EQ(api->BotUpdateEntity(1023, nullptr), 3); // reaches the (absent) navigation world
    EXPECT_EQ(api->BotLibShutdown(), 0);
    // Shutdown is guarded like the other slots: once the library is down, a second call returns 1.
    EXPECT_EQ(api->BotLibShutdown(), 1);
}

TEST_F(LifecycleTest, FramesSetTheTimeAndAcknowledgeRequests) {
    api->BotLibSetVariable("bot_developer", "1");
    ASSERT_EQ(api->BotLibStartUp(), 0);
    // Both variables act as requests: the next frame sets them back to "0", so each is answered
    // once.
    api->BotLibSetVariable("saveroutingcache", "1");
    api->BotLibSetVariable("memorydump", "1");
    // 12.625 has an exact binary form, so the time can be compared without a tolerance.
    EXPECT_EQ(api->BotStartFrame(12.625f), 0);
    EXPECT_EQ(api->AAS_CurrentTime(), 12.625f);
    char value[8];
    api->BotLibReadVariable("saveroutingcache", value, sizeof(value));
    EXPECT_STREQ(value, "0");
    api->BotLibReadVariable("memorydump", value, sizeof(value));
    EXPECT_STREQ(value, "0");
}

TEST_F(LifecycleTest, StartUpRefusesLimitsThatWouldOverflowTables) {
    // Zero, a number beyond 32 bits and a negative one must each stop start-up and leave the
    // library not set up.
    for (const char* text : {"0", "99999999999", "-1"}) {
        api->BotLibSetVariable("maxentities", text);
        EXPECT_EQ(api->BotLibStartUp(), 1) << text;
        EXPECT_EQ(botlibGlobals.setup, 0);
    }
    // The loop left "-1" in this variable, so it needs a valid value before start-up can succeed.
    api->BotLibSetVariable("maxentities", "64");
    api->BotLibSetVariable("maxclients", "8");
    api->BotLibSetVariable("bot_developer", "99999999999"); // beyond an int: on, not an overflow
    EXPECT_EQ(api->BotLibStartUp(), 0);
    EXPECT_EQ(botlibGlobals.maxclients, 8);
    // a second start-up without shutdown rebuilds rather than keeping the old tables
    EXPECT_EQ(api->BotLibStartUp(), 0);
}

TEST_F(LifecycleTest, ReadVariableBoundsAndUnknownNames) {
    api->BotLibSetVariable("name", "abcdef");
    // Filled without a closing zero, so the comparison below proves that the call writes one:
    // three characters and the zero for a size of 4.
    char buffer[4] = {'x', 'x', 'x', 'x'};
    api->BotLibReadVariable("name", buffer, 4);
    EXPECT_STREQ(buffer, "abc");
    api->BotLibReadVariable("none", buffer, 4);
    EXPECT_STREQ(buffer, "");
    buffer[0] = 'q';
    api->BotLibReadVariable("name", buffer, 0); // writes nothing
    EXPECT_EQ(buffer[0], 'q');
    EXPECT_EQ(api->BotLibTest(7, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(api->BotLibGlobalDefineAdd("X 1"), 1);
}

// Digits with at most one dot are a number, and a trailing dot is allowed. Anything else makes the
// whole value 0 instead of keeping the part read so far: "5.x" gives 0, not 5.
TEST_F(LifecycleTest, VariableValuesReadOnlyUnsignedDecimals) {
    const struct {
        const char* text;
        float value;
    } cases[] = {{"0.7", 0.7f}, {"12.", 12.0f}, {"3.25", 3.25f}, {"-1", 0.0f}, {"1.2.3", 0.0f},
                 {"5.x", 0.0f}, {" 4", 0.0f},   {"1e3", 0.0f},   {"", 0.0f},   {"64", 64.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(BotLibVar_StringValue(c.text), c.value) << c.text;
    }
    // Names ignore case, so "log" and "LOG" find this variable, and the default "7" is not used
    // because a value exists.
    BotLibVar_Set("Log", "1");
    EXPECT_EQ(BotLibVar_Value("log"), 1.0f);
    EXPECT_EQ(BotLibVar_ValueDefault("LOG", "7"), 1.0f);
    // The text is kept as given, even though its numeric value would be 0.
    BotLibVar_Set("neg", "-1");
    EXPECT_STREQ(BotLibVar_String("neg"), "-1");
    EXPECT_STREQ(BotLibVar_String("never"), "");
    EXPECT_EQ(BotLibVar_Value("never"), 0.0f);
    EXPECT_STREQ(BotLibVar_String("never"), ""); // still nothing created
    // Unlike the plain reads above, asking with a default creates the variable.
    BotLibVar_ValueDefault("never", "2");
    EXPECT_STREQ(BotLibVar_String("never"), "2");
}

TEST_F(LifecycleTest, LogLiesUnderHomedirBaseAndRefusesCutPaths) {
    const std::filesystem::path home = env.gameFolder().parent_path() / "home";
    std::filesystem::create_directories(home / "base");
    api->BotLibSetVariable("bot_developer", "1");
    api->BotLibSetVariable("log", "1");
    api->BotLibSetVariable("homedir", home.string().c_str());
    ASSERT_EQ(api->BotLibStartUp(), 0);
    EXPECT_TRUE(BotLog_IsOpen());
    BotLog_Write("line %d\n", 5);
    // Shut down before the file is read, so the result does not depend on text still buffered in
    // an open log.
    api->BotLibShutdown();
    std::ifstream log(home / "base" / "botlib.log");
    std::string line;
    std::getline(log, line);
    EXPECT_EQ(line, "line 5");

    // A homedir that fills the path buffer would leave a cut path naming some other file.
    Prints().clear();
    const std::string longHome = home.string() + "/" + std::string(240, 'a');
    api->BotLibSetVariable("bot_developer", "1");
    api->BotLibSetVariable("log", "1");
    api->BotLibSetVariable("homedir", longHome.c_str());
    // A log path that is too long costs only the log: start-up itself still succeeds.
    ASSERT_EQ(api->BotLibStartUp(), 0);
    EXPECT_FALSE(BotLog_IsOpen());
    EXPECT_TRUE(Printed("log path too long"));
}

// The developer variable alone opens no log, and nothing is printed about the missing one.
TEST_F(LifecycleTest, NoLogWithoutTheLogVariable) {
    api->BotLibSetVariable("bot_developer", "1");
    ASSERT_EQ(api->BotLibStartUp(), 0);
    EXPECT_FALSE(BotLog_IsOpen());
    EXPECT_FALSE(Printed("log"));
}

TEST_F(LifecycleTest, Crc16MatchesTheStandardCheckValue) {
    const char* check = "123456789";
    // 0x29B1 is the published check value of the CRC-16 with polynomial 0x1021 and start value
    // 0xFFFF. With no bytes, or a negative count, the start value comes back and the pointer is
    // not read.
    EXPECT_EQ(BotCrc16(reinterpret_cast<const std::uint8_t*>(check), 9), 0x29B1);
    EXPECT_EQ(BotCrc16(nullptr, 0), 0xFFFF);
    EXPECT_EQ(BotCrc16(nullptr, -5), 0xFFFF);
}

TEST_F(LifecycleTest, MemoryLayerFreesZoneBlocksAndIgnoresHunkBlocks) {
    // A size of 0 still gives a real, fully aligned block.
    void* zone = BotMem_ZoneAllocCleared(0);
    ASSERT_NE(zone, nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(zone) % alignof(std::max_align_t), 0u);
    auto* hunk = static_cast<char*>(BotMem_HunkAllocCleared(8));
    std::strcpy(hunk, "kept");
    // Taken while both blocks are held: freeing the hunk block must leave this figure alone, and
    // freeing the zone block must raise it, even though 0 bytes were asked for.
    const std::int32_t held = BotMem_Available();
    BotMem_Free(hunk);
    EXPECT_STREQ(hunk, "kept");
    EXPECT_EQ(BotMem_Available(), held);
    BotMem_Free(zone);
    EXPECT_GT(BotMem_Available(), held);
    EXPECT_EQ(BotMem_ZoneAlloc(-1), nullptr);
}

TEST_F(LifecycleTest, ElementaryActionsCollectOneFrame) {
    ASSERT_EQ(api->BotLibStartUp(), 0);
    const float3_t dir{{1.0f, 0.0f, 0.0f}};
    api->BotInput_Move(3, &dir, 900.0f);
    api->BotInput_Attack(3);
    api->BotInput_Crouch(3);
    api->BotInput_SelectWeapon(3, 7);
    api->BotInput_Jump(3);
    bot_action_input_t input{};
    api->BotInput_Fetch(3, 0.25f, &input);
    // The speed of 900 asked for above is capped at 400.
    EXPECT_EQ(input.speed, 400.0f);
    // Attack, crouch and jump add up in one set of bits, 0x91 in all; choosing a weapon sets no
    // bit.
    EXPECT_EQ(input.actionflags, 0x1 | 0x80 | 0x10);
    EXPECT_EQ(input.weapon, 7);
    EXPECT_EQ(input.thinktime, 0.25f);
    // after a jump the reset keeps "jumped last frame", the view and the weapon, and the next jump toggles off
    const float3_t view{{10.0f, 90.0f, 0.0f}};
    api->BotInput_View(3, &view);
    api->BotInput_Reset(3);
    api->BotInput_Jump(3);
    api->BotInput_Fetch(3, 0.0f, &input);
    // Only the "jumped last frame" bit is left. The second jump in a row is dropped, so a bot that
    // asks for a jump each frame does not hold the button down.
    EXPECT_EQ(input.actionflags, 0x800000);
    EXPECT_EQ(input.speed, 0.0f);
    EXPECT_EQ(input.dir[0], 0.0f);
    EXPECT_EQ(input.weapon, 7);
    EXPECT_EQ(input.viewangles[1], 90.0f);
    // clients outside the table are ignored, and a fetch for them gives zeros
    api->BotInput_Attack(128);
    api->BotInput_Attack(-1);
    // A value that cannot come from the table, to show that the fetch overwrites the record
    // instead of leaving it untouched.
    input.weapon = 99;
    api->BotInput_Fetch(500, 1.0f, &input);
    EXPECT_EQ(input.weapon, 0);
}

} // namespace
} // namespace botlibtest
