// What the client game reads of the connection: server commands with their configstring and disconnect
// handling, the client's server clock, snapshots, user commands and baselines.
#include "client_fixture.h"
#include "module_probe.h"

#include "client/cgame.h"
#include "client/client_active.h"
#include "client/client_parse.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"

#include <cstring>
#include <functional>

namespace {

// Drives the client's module-facing calls directly, without loading a module: a test writes the
// state a connection would have left in cl, cls and clConn, makes a call, and reads back the
// result and the changed state. Server commands go through received, which fills the command ring,
// and take, which then asks for the same number. A drop shows as a thrown ErrorUnwind, with its
// text left in com_errorMessage.
class CgameModuleTest : public clienttest::ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        cl = {};
        // Offset 0 is what an unset or emptied configstring has, so byte 0 stays reserved and the
        // first text lands at 1.
        cl.gameState.dataCount = 1;
        for (const char* name : {"cl_showTimeDelta", "cl_timeNudge", "sv_paused", "sv_running", "cl_paused",
                                 "cl_freezeDemo", "timedemo"}) {
            Cvar_Get(name, "0", 0);
            Cvar_Assign(name, "0");
        }
        Cvar_Get("timescale", "1", 0);
        Cvar_Assign("timescale", "1");
        Cvar_Get("activeAction", "", 0);
    }
    void TearDown() override {
        cls.demoPlaying = false;
        ClientTest::TearDown();
    }
    // Stores a received server command.
    void received(std::int32_t number, const char* text) {
        // The mask wraps the number into the ring and needs a power of two size: with 128 slots,
        // command 200 lands in slot 72.
        Jx_strncpyz(clConn.serverCommands[number & (MAX_RELIABLE_COMMANDS - 1)], text, MAX_RELIABLE_COMMAND_TEXT);
        // Taking the larger number lets a test store an old command, such as 73 with 200 already
        // received, without moving the sequence back.
        clConn.serverCommandSequence = std::max(clConn.serverCommandSequence, number);
    }
    std::int32_t take(std::int32_t number, const char* text) {
        received(number, text);
        return CL_GetServerCommand(number);
    }
    std::string errorMessage() const { return Cvar_TextOf("com_errorMessage"); }

    moduletest::RecordingRenderer renderer;
};

TEST_F(CgameModuleTest, AConfigstringChangeRebuildsTheBlockAndAnEqualOneLeavesIt) {
    EXPECT_EQ(take(1, "cs 5 \"five\""), 1);
    EXPECT_EQ(take(2, "cs 7 seven and more"), 1);
    EXPECT_STREQ(CL_ConfigString(5), "five");
    EXPECT_STREQ(CL_ConfigString(7), "seven and more") << "the rest of the line, joined by blanks";
    // "five" and its terminator fill bytes 1 to 5, so the next text starts at 6.
    EXPECT_EQ(cl.gameState.stringOffsets[7], 6);

    const configStringBlock_t before = cl.gameState;
    EXPECT_EQ(take(3, "cs 5 five"), 1);
    EXPECT_EQ(std::memcmp(&before, &cl.gameState, sizeof(before)), 0);

    EXPECT_EQ(take(4, "cs 5 \"\""), 1);
    // An empty text takes no room and goes back to offset 0. What is left is the reserved byte
    // plus 14 characters and a terminator, hence the count of 16.
    EXPECT_EQ(cl.gameState.stringOffsets[5], 0);
    EXPECT_EQ(cl.gameState.stringOffsets[7], 1) << "later texts move down";
    EXPECT_EQ(cl.gameState.dataCount, 16);
    EXPECT_EQ(Cmd_ArgCount(), 3) << "the module reads the command's tokens";

    EXPECT_THROW(take(5, "cs 1400 x"), ErrorUnwind);
    EXPECT_NE(errorMessage().find("CL_ConfigstringModified: bad index 1400"), std::string::npos);
}

TEST_F(CgameModuleTest, ABigConfigstringArrivesInPiecesTheModuleNeverSees) {
    // bcs0 starts the text, bcs1 adds to it and bcs2 ends it. The first two give 0, so the module
    // is told nothing; the last is turned into a plain cs command, stored and handed over with 1.
    EXPECT_EQ(take(1, "bcs0 9 \"first \""), 0);
    EXPECT_EQ(take(2, "bcs1 9 \"second \""), 0);
    EXPECT_STREQ(CL_ConfigString(9), "");
    EXPECT_EQ(take(3, "bcs2 9 third"), 1);
    EXPECT_STREQ(CL_ConfigString(9), "first second third");
    EXPECT_STREQ(Cmd_ArgAt(0), "cs");

    EXPECT_EQ(take(4, "bcs0 9 start"), 0);
    const std::string piece(1000, 'x');
    for (int i = 0; i < 8; ++i) {
        take(5 + i, ("bcs1 9 " + piece).c_str());
    }
    EXPECT_THROW(take(13, ("bcs1 9 " + piece).c_str()), ErrorUnwind);
    EXPECT_NE(errorMessage().find("bcs exceeded BIG_INFO_STRING"), std::string::npos);
}

TEST_F(CgameModuleTest, CommandsOutOfTheRingAreDropsExceptInADemo) {
    // With 200 as the newest command and 128 slots, 73 is the oldest one left, and 72 has given up
    // its slot to 200. A demo answers 0 for it, a live connection drops.
    clConn.serverCommandSequence = 200;
    cls.demoPlaying = true;
    EXPECT_EQ(CL_GetServerCommand(72), 0);
    cls.demoPlaying = false;
    EXPECT_THROW(CL_GetServerCommand(72), ErrorUnwind);
    EXPECT_NE(errorMessage().find("a reliable command was cycled out"), std::string::npos);
    EXPECT_EQ(take(73, "print hello"), 1) << "127 back is still in the ring";
    EXPECT_THROW(CL_GetServerCommand(201), ErrorUnwind);
    EXPECT_NE(errorMessage().find("requested a command not received"), std::string::npos);
    EXPECT_EQ(clConn.lastExecutedServerCommand, 73);
}

TEST_F(CgameModuleTest, TheServerSaysDisconnectAndWhy) {
    try {
        take(1, "disconnect \"kicked\"");
        FAIL() << "no error";
    } catch (const ErrorUnwind&) {
    }
    EXPECT_NE(errorMessage().find(": kicked"), std::string::npos) << errorMessage();
}

TEST_F(CgameModuleTest, LevelShotsAreOnlyForALocalServerAndMapRestartsClearTheCommands) {
    EXPECT_EQ(take(1, "clientLevelShot"), 0);
    Cvar_Assign("sv_running", "1");
    EXPECT_EQ(take(2, "clientLevelShot"), 1);
    Cvar_Assign("sv_running", "0");
    cl.cmds[3].serverTime = 77;
    EXPECT_EQ(take(3, "map_restart"), 1);
    EXPECT_EQ(cl.cmds[3].serverTime, 0);
    EXPECT_EQ(take(4, "scores 1 2"), 1) << "anything else is the module's";
}

// One frame of the clock with a new snapshot: the snapshot time, the real time and the delta before it.
struct clockCase_t {
    const char* what;
    std::int32_t snapshotTime, realTime, delta;
    const char* timescale;
    std::int32_t expectedDelta;
};

// The old delta is judged by its distance from the new one. Above 500 it is replaced, above 100
// the two are averaged, (8500 + 9000) / 2 = 8750, and at 100 or less it drifts: up by 1, or down
// by 2 when the client has extrapolated. At timescale 0.5 there is no drift, at 0 and 1 there is.
// In the last row 400 - 1000 = -600, and the mean with -1001 is -800.5, floored to -801.
TEST_F(CgameModuleTest, TheDeltaResetsAveragesOrDriftsByHowFarItIsOut) {
    // new delta = snapshot time - real time = 9000 throughout.
    const clockCase_t cases[] = {
        {"501 out resets", 10000, 1000, 8499, "1", 9000},
        {"exactly 500 out averages", 10000, 1000, 8500, "1", 8750},
        {"exactly 100 out drifts up", 10000, 1000, 8900, "1", 8901},
        {"on time and extrapolated drifts down", 10000, 1000, 9000, "1", 8998},
        {"at half speed it does not drift", 10000, 1000, 8950, "0.5", 8950},
        {"frozen time drifts", 10000, 1000, 8950, "0", 8951},
        {"averaging rounds towards minus infinity", 400, 1000, -1001, "1", -801},
    };
    for (const clockCase_t& c : cases) {
        // Without a fresh cl the last row would fail: its snapshot time of 400 would lie behind
        // the 10000 of the row before, which is a drop.
        cl = {};
        cls.state = CP_IN_GAME;
        cl.snap.valid = true;
        cl.snap.serverTime = c.snapshotTime;
        cls.realTime = c.realTime;
        cl.serverTimeDelta = c.delta;
        cl.newSnapshots = true;
        Cvar_Assign("timescale", c.timescale);
        CL_SetCGameTime();
        EXPECT_EQ(cl.serverTimeDelta, c.expectedDelta) << c.what;
        EXPECT_FALSE(cl.newSnapshots);
    }
}

TEST_F(CgameModuleTest, TheNudgeIsClampedAndTheClockNeverRunsBack) {
    cls.state = CP_IN_GAME;
    cl.snap.valid = true;
    cl.snap.serverTime = 5000;
    cls.realTime = 1000;
    cl.serverTimeDelta = 4000;
    Cvar_Assign("cl_timeNudge", "100");
    CL_SetCGameTime();
    // The nudge of 100 is cut to 30, so the clock reads 1000 + 4000 - 30.
    EXPECT_EQ(cl.serverTime, 4970);
    cl.serverTimeDelta = 3000;
    CL_SetCGameTime();
    // The smaller delta alone would give 1000 + 3000 - 30 = 3970.
    EXPECT_EQ(cl.serverTime, 4970) << "the clock holds rather than run backwards";
    cl.snap.serverTime = 4000;
    EXPECT_THROW(CL_SetCGameTime(), ErrorUnwind) << "a snapshot older than the last frame's";
}

TEST_F(CgameModuleTest, TheFirstActiveSnapshotTakesTheClientIntoTheGame) {
    cls.state = CP_AWAITING_SNAPSHOT;
    cl.snap.valid = true;
    cl.snap.serverTime = 3000;
    cl.snap.snapFlags = SNAPFLAG_NOT_ACTIVE;
    cl.newSnapshots = true;
    cls.realTime = 100;
    CL_SetCGameTime();
    EXPECT_EQ(cls.state, CP_AWAITING_SNAPSHOT) << "the server has not made the client active yet";
    EXPECT_TRUE(moduletest::RecordingRenderer::of(56).empty());

    Cvar_Assign("activeAction", "say hi");
    cl.snap.snapFlags = 0;
    cl.newSnapshots = true;
    CL_SetCGameTime();
    EXPECT_EQ(cls.state, CP_IN_GAME);
    EXPECT_EQ(moduletest::RecordingRenderer::of(56).size(), 1u);
    // The first delta is taken whole, 3000 - 100, so the clock starts exactly on the snapshot's
    // time.
    EXPECT_EQ(cl.serverTimeDelta, 2900);
    EXPECT_EQ(cl.serverTime, 3000);
    EXPECT_STREQ(Cvar_TextOf("activeAction"), "");
}

TEST_F(CgameModuleTest, SnapshotsUserCommandsAndBaselinesAreHandedOverWithinTheirRings) {
    clientSnapshot_t& s = cl.snapshots[40 & (PACKET_BACKUP - 1)];
    s.valid = true;
    s.messageNum = 40;
    s.serverTime = 1234;
    s.numEntities = 300;
    s.parseEntitiesNum = 10;
    s.serverCommandNum = 9;
    for (int i = 0; i < 300; ++i) {
        cl.parseEntities[(10 + i) & (MAX_PARSE_ENTITIES - 1)].number = i;
    }
    // The next free entry, 10 + 300. A snapshot's entities count as present while this number is
    // less than a full ring past the snapshot's first entry.
    cl.parseEntitiesNum = 310;
    cl.snap = s;
    static moduleSnapshot_t out;
    ASSERT_EQ(CL_GetSnapshot(40, &out), 1);
    EXPECT_EQ(out.serverTime, 1234);
    // The module's record has room for 256 entities, so the last 44 of the 300 are left out.
    EXPECT_EQ(out.numEntities, 256);
    EXPECT_EQ(out.entities[255].number, 255);
    EXPECT_EQ(out.serverCommandSequence, 9);
    EXPECT_EQ(CL_GetSnapshot(39, &out), 0) << "an empty slot";
    EXPECT_THROW(CL_GetSnapshot(41, &out), ErrorUnwind);
    cl.parseEntitiesNum = 10 + MAX_PARSE_ENTITIES;
    EXPECT_EQ(CL_GetSnapshot(40, &out), 0) << "its entities were overwritten";

    cl.cmdNumber = 100;
    cl.cmds[100 & (CMD_BACKUP - 1)].serverTime = 55;
    inputcmd_t command{};
    ASSERT_EQ(CL_GetUserCmd(100, &command), 1);
    EXPECT_EQ(command.serverTime, 55);
    // The ring holds 64 commands: 100 - 64 = 36 is just gone, 100 - 63 = 37 is the oldest still
    // served, and 101 was never made.
    EXPECT_EQ(CL_GetUserCmd(36, &command), 0);
    EXPECT_EQ(CL_GetUserCmd(37, &command), 1);
    EXPECT_THROW(CL_GetUserCmd(101, &command), ErrorUnwind);

    entstate_t baseline{};
    cl.entityBaselines[7].eFlags = EF_NOT_IN_SNAPSHOTS;
    cl.entityBaselines[7].eType = 3;
    EXPECT_EQ(CL_GetBaseline(7, &baseline), 1);
    EXPECT_EQ(baseline.eType, 3);
    // Entity 8 was never filled in, and 1024 and -1 are no entity numbers. These give 0, while a
    // snapshot or command number from the future is a drop.
    EXPECT_EQ(CL_GetBaseline(8, &baseline), 0);
    EXPECT_EQ(CL_GetBaseline(1024, &baseline), 0);
    EXPECT_EQ(CL_GetBaseline(-1, &baseline), 0);
}

} // namespace
