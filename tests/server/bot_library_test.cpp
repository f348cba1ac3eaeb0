// The bot library as the server attaches it: its services reach the loaded world, the game module's bot calls
// pass only checked memory, and the library never outlives the level memory it was given.
#include "server_fixture.h"

#include "botlib/ai/bot_move.h"
#include "botlib/botlib.h"
#include "botlib/botlib_local.h"
#include "core/vm/vm_args.h"
#include "support/bytecode_assembler.h"

#include <algorithm>
#include <fstream>
#include <vector>

namespace {
class BotLibraryTest : public ServerTest {
protected:
    const botlibServices_t& services() const { return botlibGlobals.services; }

    // Writes a bytecode module whose every command runs the given code, and loads it against the game's handler.
    vm_t* loadModule(const std::string& name, const std::string& code) {
        const assembledModule_t module = VM_Assemble(code);
        std::filesystem::create_directories(core->gameFolder() / "vm");
        std::ofstream out(core->gameFolder() / ("vm/" + name + ".jxvm"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(module.file.data()), static_cast<std::streamsize>(module.file.size()));
        out.close();
        return VM_Create(name.c_str(), SV_DispatchGameTrap, VMLOAD_INTERPRETED);
    }
};

TEST_F(BotLibraryTest, TracesRunThroughTheLoadedWorld) {
    startMap();
    ASSERT_NE(SV_BotLibrary(), nullptr);
    ASSERT_NE(services().SV_BotTrace, nullptr);
    // From the player's start westward into the wall whose inner face is at x = -496.
    const float3_t start = {{-256, -256, 40}};
    const float3_t end = {{-1000, -256, 40}};
    const float3_t mins = {{-8, -8, -8}};
    const float3_t maxs = {{8, 8, 8}};
    bot_world_trace_t trace{};
    services().SV_BotTrace(&trace, &start, &mins, &maxs, &end, ENTITYNUM_NONE, 1);
    EXPECT_LT(trace.fraction, 1.0f);
    EXPECT_NEAR(trace.endpos[0], -488.0f, 0.5f);
    EXPECT_NEAR(trace.planeNormal[0], 1.0f, 1e-4f);
    EXPECT_EQ(trace.ent, ENTITYNUM_WORLD);
    EXPECT_EQ(trace.contents, 0);

    const float3_t inWall = {{-504, 0, 100}};
    const float3_t open = {{-256, -256, 40}};
    EXPECT_NE(services().SV_BotPointContents(&inWall) & 1, 0);
    EXPECT_EQ(services().SV_BotPointContents(&open) & 1, 0);
    EXPECT_NE(std::string(services().SV_BotEntityString()).find("worldspawn"), std::string::npos);
}

TEST_F(BotLibraryTest, DebugPolygonsNeverHandOutIndexZero) {
    Cvar_Assign("bot_maxdebugpolys", "3");
    SV_BotInitBotLib();
    const float3_t points[3] = {{{0, 0, 0}}, {{1, 0, 0}}, {{0, 1, 0}}};
    EXPECT_EQ(SV_BotNewDebugPolygon(4, 3, points), 1);
    EXPECT_EQ(SV_BotNewDebugPolygon(4, 3, points), 2);
    EXPECT_EQ(SV_BotNewDebugPolygon(4, 3, points), 0) << "full";
    EXPECT_EQ(SV_BotNewDebugPolygon(4, 129, points), 0) << "more points than a record holds";
    SV_BotRemoveDebugPolygon(1);
    SV_BotRemoveDebugPolygon(-5);
    SV_BotRemoveDebugPolygon(3);
    EXPECT_EQ(services().SV_BotNewDebugLine(), 1);
    const float3_t from = {{0, 0, 0}};
    const float3_t to = {{10, 0, 0}};
    services().SV_BotShowDebugLine(1, &from, &to, 2);
    std::vector<std::vector<float>> drawn;
    static std::vector<std::vector<float>>* sink;
    sink = &drawn;
    SV_BotDebugDraw([](int colour, int count, const float3_t* p) {
        sink->push_back({static_cast<float>(colour), static_cast<float>(count), p[0][1], p[2][0]});
    });
    ASSERT_EQ(drawn.size(), 2u);
    // The line is a strip two units to each side of it.
    EXPECT_EQ(drawn[0], (std::vector<float>{2, 4, -2, 10}));
    Cvar_Assign("bot_maxdebugpolys", "2");
    SV_BotInitBotLib();
}

TEST_F(BotLibraryTest, ModuleCallsReachTheLibraryThroughCheckedMemory) {
    // Image: a 16-byte buffer at 4, the variable's name at 24, its value at 38.
    const std::string image = R"(
        .data 0 0 0 0 0 0
        .lit "bot_glue_test"
        .lit "seven"
    )";
    vm_t* good = loadModule("botgood", R"(
        enter 24
        const 24  arg 8
        const 38  arg 12
        const -203 call
        pop
        const 24  arg 8
        const 4   arg 12
        const 16  arg 16
        const -204 call
        leave 24
    )" + image);
    ASSERT_NE(good, nullptr);
    EXPECT_EQ(VM_Call(good, 0), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(good->dataBase + 4), "seven");

    // The same read with a buffer that starts 8 bytes before the end of the image, and one of negative size.
    for (const char* hostile : {"const -8  arg 12\n const 16  arg 16", "const 4  arg 12\n const -1  arg 16"}) {
        vm_t* bad = loadModule("botbad", std::string("enter 24\n const 24 arg 8\n") + hostile +
                                             "\n const -204 call\n leave 24\n" + image);
        ASSERT_NE(bad, nullptr);
        EXPECT_THROW(VM_Call(bad, 0), ErrorUnwind) << hostile;
        VM_Destroy(bad);
    }
    // A vector the library reads must be there: a null point is a drop, not a crash.
    vm_t* nullPoint = loadModule("botnull", "enter 16\n const 0 arg 8\n const -308 call\n leave 16\n" + image);
    ASSERT_NE(nullPoint, nullptr);
    EXPECT_THROW(VM_Call(nullPoint, 0), ErrorUnwind);
    VM_Destroy(nullPoint);
    VM_Destroy(good);
}

// Where the library answers a missing goal, point or record itself, the address 0 reaches it as null and the
// call gives the library's own answer rather than a drop error.
TEST_F(BotLibraryTest, MissingGoalsAndPointsReachTheLibraryAsNull) {
    // the sample's navigation file, made for the same map (without links)
    std::filesystem::copy_file(sampleGameFolder() / "maps/vuruvo_arena.aas",
                               core->gameFolder() / "maps/vuruvo_arena.aas");
    startMap();
    const botlib_api_t* api = SV_BotLibrary();
    ASSERT_NE(api, nullptr);
    // the game loaded it with the map; its links are computed a step per frame
    for (int frame = 1; frame < 1000 && api->AAS_WorldReady() == 0; ++frame) {
        api->BotStartFrame(static_cast<float>(frame));
    }
    ASSERT_EQ(api->AAS_WorldReady(), 1);
    ASSERT_GT(api->AAS_ReachAreaIndexAtPoint(nullptr), 0);
    const std::int32_t moveState = api->BotMove_NewState();
    const std::int32_t goalState = api->BotGoal_NewState(0);
    const std::int32_t chatState = api->BotChat_NewState();
    const struct {
        GameTrap call;
        std::vector<std::intptr_t> arguments;
        std::intptr_t expected;
    } rows[] = {
        {GameTrap::BotLibUpdateEntity, {3, 0}, api->BotUpdateEntity(3, nullptr)},
        {GameTrap::BotLibTest, {0, 0, 0, 0}, 0},
        {GameTrap::AasGoalAreaTravelTime,
         {1, 0, 2, 0x7FFFFFFE},
         api->AAS_GoalAreaTravelTime(1, nullptr, 2, 0x7FFFFFFE)},
        {GameTrap::AasReachAreaIndexAtPoint, {0}, api->AAS_ReachAreaIndexAtPoint(nullptr)},
        {GameTrap::BotChatPeekConsoleLine, {chatState, 0}, 0},
        {GameTrap::BotGoalPush, {goalState, 0}, 0},
        {GameTrap::BotGoalTouches, {0, 0}, 0},
        {GameTrap::BotMoveLookTarget, {moveState, 0, 0x7FFFFFFE, 0, 0}, 0},
        {GameTrap::BotMoveForecastVisiblePos, {0, 1, 0, 0x7FFFFFFE, 0}, 0},
    };
    // a native module's addresses are the host's own, so the outcome below is a plain pointer
    vm_t native{};
    auto call = [&](GameTrap number, const std::vector<std::intptr_t>& arguments) {
        std::intptr_t words[VM_MAX_TRAP_ARGS + 1] = {static_cast<std::intptr_t>(number)};
        std::copy(arguments.begin(), arguments.end(), words + 1);
        return SV_BotLibraryTrap(vmArgs_t(&native, words));
    };
    for (const auto& row : rows) {
        std::intptr_t result = -1;
        EXPECT_NO_THROW(result = call(row.call, row.arguments)) << static_cast<int>(row.call);
        EXPECT_EQ(result, row.expected) << static_cast<int>(row.call);
    }
    bot_goal_spec_t top{};
    EXPECT_EQ(api->BotGoal_Top(goalState, &top), 0) << "nothing was pushed";
    // with no goal the move fails, and says so in the outcome
    bot_move_outcome_t outcome{};
    EXPECT_NO_THROW(call(GameTrap::BotMoveTowardsGoal, {reinterpret_cast<std::intptr_t>(&outcome), moveState, 0, 1}));
    EXPECT_EQ(outcome.failure, 1);
}

// A list whose byte size wraps in 32 bits is a drop error, not a short buffer the library writes past.
TEST_F(BotLibraryTest, RecordListSizesDoNotWrap) {
    startMap();
    // 178956971 detour goals of 24 bytes are 2^32 + 8 bytes
    vm_t* module = loadModule("botwrap", R"(
        enter 48
        const 4 arg 8
        const 1 arg 12
        const 4 arg 16
        const 0 arg 20
        const 0 arg 24
        const 4 arg 28
        const 178956971 arg 32
        const 0 arg 36
        const -576 call
        leave 48
        .data 0 0 0 0 0 0 0 0
    )");
    ASSERT_NE(module, nullptr);
    EXPECT_THROW(VM_Call(module, 0), ErrorUnwind);
    VM_Destroy(module);
}

// The library reads its records' words in place: a record one byte off its alignment is a drop error, never a
// misaligned read (goal, move outcome and chat match, as a module may pass them).
TEST_F(BotLibraryTest, MisalignedRecordsAreRefused) {
    startMap();
    const botlib_api_t* api = SV_BotLibrary();
    ASSERT_NE(api, nullptr);
    const std::int32_t goalState = api->BotGoal_NewState(0);
    const std::int32_t moveState = api->BotMove_NewState();
    alignas(8) std::byte memory[1024] = {};
    const auto at = [&](std::size_t offset) { return reinterpret_cast<std::intptr_t>(memory + offset); };
    vm_t native{};
    const auto call = [&](GameTrap number, const std::vector<std::intptr_t>& arguments) {
        std::intptr_t words[VM_MAX_TRAP_ARGS + 1] = {static_cast<std::intptr_t>(number)};
        std::copy(arguments.begin(), arguments.end(), words + 1);
        return SV_BotLibraryTrap(vmArgs_t(&native, words));
    };
    const struct {
        GameTrap call;
        std::vector<std::intptr_t> aligned;
        std::vector<std::intptr_t> misaligned;
    } rows[] = {
        {GameTrap::BotGoalTop, {goalState, at(0)}, {goalState, at(1)}},
        {GameTrap::BotMoveTowardsGoal, {at(0), moveState, 0, 1}, {at(2), moveState, 0, 1}},
        {GameTrap::BotMatchVariable, {at(0), 0, at(512), 16}, {at(3), 0, at(512), 16}},
    };
    for (const auto& row : rows) {
        EXPECT_NO_THROW(call(row.call, row.aligned)) << static_cast<int>(row.call);
        EXPECT_THROW(call(row.call, row.misaligned), ErrorUnwind) << static_cast<int>(row.call);
    }
}

TEST_F(BotLibraryTest, TheLibraryStopsBeforeLevelMemoryIsFreed) {
    static int setupWhenFreed;
    setupWhenFreed = -1;
    zoneServices.rendererClearHunk = [] { setupWhenFreed = botlibGlobals.setup; };
    startMap();
    ASSERT_EQ(SV_BotLibSetup(), BOTERR_NONE);
    ASSERT_EQ(botlibGlobals.setup, 1);
    Cmd_RunLine("map vuruvo_arena");
    ASSERT_EQ(sv.state, SRV_GAME);
    EXPECT_EQ(setupWhenFreed, 0);
}
} // namespace

namespace {

std::vector<std::int32_t> recordedWhileInLibrary;
vm_t* recorder = nullptr;

// The game module answering a bot's command may free what the library is using, or shut it down: the command
// reaches the module once the library's call has returned, never from inside it.
TEST_F(BotLibraryTest, ABotsCommandReachesTheModuleAfterTheLibraryCall) {
    startMap();
    ASSERT_NE(SV_BotLibrary(), nullptr);
    // The module that receives the command counts its calls at 4 and keeps the last command number at 8.
    recorder = loadModule("botrecorder", R"(
        enter 8
        const 4 const 4 load4 const 1 add store4
        const 8 local 16 load4 store4
        const 0
        leave 8
        .bss 64
    )");
    ASSERT_NE(recorder, nullptr);
    // The module that asks the library to send a chat line.
    vm_t* caller = loadModule("botcaller", "enter 24\n const 1 arg 8\n const 0 arg 12\n const 0 arg 16\n"
                                           " const -517 call\n leave 24\n .bss 16\n");
    ASSERT_NE(caller, nullptr);

    // A library whose chat send issues the bot's line and notes what the module had received by then.
    botlib_api_t library = *SV_BotLibrary();
    library.BotChat_Send = [](std::int32_t, std::int32_t, std::int32_t) {
        botlibGlobals.services.SV_BotRunClientCommand(0, "say deferred");
        std::int32_t calls = 0;
        std::memcpy(&calls, recorder->dataBase + 4, sizeof(calls));
        recordedWhileInLibrary.push_back(calls);
    };
    botlib_api_t* const real = SV_BotReplaceLibrary(&library);
    vm_t* const game = gvm;
    gvm = recorder;
    const clientSlotState_t state = svs.clients[0].state;
    svs.clients[0].state = CS_ACTIVE;

    VM_Call(caller, 0);
    std::int32_t calls = 0, command = 0;
    std::memcpy(&calls, recorder->dataBase + 4, sizeof(calls));
    std::memcpy(&command, recorder->dataBase + 8, sizeof(command));

    svs.clients[0].state = state;
    gvm = game;
    SV_BotReplaceLibrary(real);
    VM_Destroy(caller);
    VM_Destroy(recorder);
    EXPECT_EQ(recordedWhileInLibrary, (std::vector<std::int32_t>{0}));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(command, GMC_CLIENT_CMD);
    EXPECT_STREQ(Cmd_ArgAt(1), "deferred");
}

} // namespace
