// The sample game's bots on the running server: "addbot" takes a bot slot, the bot library walks the bot
// between the arena's rooms through the door, and the bot stays through restarts, map changes, the time-out
// and a flood of server commands until it is kicked.
#include "server_fixture.h"

#include "core/common/hooks.h"

#include <algorithm>
#include <cmath>

namespace {

class SampleBotsTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // The navigation file made for the map the fixture writes; the library completes it at map load.
        const std::filesystem::path navigation = sampleGameFolder() / "maps/vuruvo_arena.aas";
        ASSERT_TRUE(std::filesystem::exists(navigation)) << navigation << " (build the sample_game target)";
        std::filesystem::copy_file(navigation, core->gameFolder() / "maps/vuruvo_arena.aas",
                                   std::filesystem::copy_options::overwrite_existing);
        coreHooks.serverGameCommand = [] { return SV_GameHandlesCommand(); };
    }

    static void frames(int count) {
        for (int i = 0; i < count; ++i) {
            svs.time += 50;
            SV_AdvanceFrame(50);
        }
    }

    // Everything printed while the line ran.
    static std::string printed(const std::string& line) {
        static std::string captured;
        captured.clear();
        static char buffer[4096];
        {
            PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { captured += text; });
            Cmd_RunLine(line.c_str());
        }
        return captured;
    }

    // Adds a bot and returns its slot, or -1.
    static int addBot(const std::string& name) {
        const std::string text = printed("addbot " + name);
        const std::string prefix = "addbot: " + name + " plays in slot ";
        const std::size_t at = text.find(prefix);
        return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + prefix.size());
    }

    static bool isBotSlot(int slot) {
        const svClient_t& client = svs.clients[slot];
        return client.state == CS_ACTIVE && client.netchan.remoteAddress.type == ADR_BOT;
    }

    static float3_t origin(int slot) {
        const float* o = SV_GameEntityByNum(slot)->r.currentOrigin;
        return {{o[0], o[1], o[2]}};
    }

    // How far the bot walks in the given number of frames.
    static float walked(int slot, int count) {
        float distance = 0.0f;
        for (int i = 0; i < count; ++i) {
            const float3_t before = origin(slot);
            frames(1);
            distance += Vec3_Length(origin(slot) - before);
        }
        return distance;
    }
};

TEST_F(SampleBotsTest, ABotWalksBetweenTheRoomsThroughTheDoor) {
    startMap();
    frames(5); // the library computes the reachabilities over the first frames
    const int slot = addBot("Kestrel");
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(isBotSlot(slot));
    EXPECT_STREQ(svs.clients[slot].name, "Kestrel");
    EXPECT_NE(SV_GameEntityByNum(slot)->r.serverFlags & SVF_BOT, 0);

    // It starts in the west room, in the air over its spawn point. The only way east is the door in the
    // dividing wall (x -16..16, y -64..64), so every crossing of the wall's plane must happen inside the doorway.
    ASSERT_LT(origin(slot)[0], -16.0f);
    frames(8);
    ASSERT_LT(origin(slot)[0], -16.0f);
    int crossings = 0;
    bool east = false;
    for (int frame = 0; frame < 2400 && crossings < 2; ++frame) {
        const float3_t before = origin(slot);
        frames(1);
        const float3_t now = origin(slot);
        ASSERT_TRUE(std::fabs(now[0]) < 496.0f && std::fabs(now[1]) < 496.0f) << "left the arena at frame " << frame;
        EXPECT_NEAR(now[2], 24.0f, 1.0f) << "the arena's floor is flat where the bots walk";
        if ((before[0] < 0.0f) != (now[0] < 0.0f)) {
            EXPECT_LT(std::fabs(now[1]), 64.0f - 15.0f + 0.5f) << "crossed the wall outside the doorway";
        }
        if (!east && now[0] > 16.0f + 15.0f) {
            east = true;
            ++crossings;
        } else if (east && now[0] < -16.0f - 15.0f) {
            east = false;
            ++crossings;
        }
    }
    EXPECT_EQ(crossings, 2) << "into the east room and back, within two minutes of walking";
}

TEST_F(SampleBotsTest, BotsStayThroughRestartsAndMapChangesUntilKicked) {
    startMap();
    frames(5);
    const int first = addBot("Kestrel");
    const int second = addBot("Sable");
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    EXPECT_GT(walked(first, 40), 100.0f);

    for (const char* change : {"map_restart 0", "map vuruvo_arena"}) {
        Cmd_RunLine(change);
        ASSERT_EQ(sv.state, SRV_GAME) << change;
        frames(5);
        for (const int slot : {first, second}) {
            EXPECT_TRUE(isBotSlot(slot)) << change;
            EXPECT_NE(SV_GameEntityByNum(slot)->r.linked, 0) << change;
            EXPECT_GT(walked(slot, 40), 100.0f) << "bot " << slot << " walks after " << change;
        }
    }

    Cmd_RunLine("kick Kestrel");
    frames(1);
    EXPECT_FALSE(isBotSlot(first));
    EXPECT_EQ(SV_GameEntityByNum(first)->r.linked, 0) << "the kicked bot's body is gone";
    EXPECT_TRUE(isBotSlot(second));
    EXPECT_GT(walked(second, 40), 100.0f) << "the other bot goes on";
    Cmd_RunLine("kickbots");
    frames(1);
    EXPECT_FALSE(isBotSlot(second));

    // A map with cheats starts without bots; a new one can join.
    Cmd_RunLine("devmap vuruvo_arena");
    frames(5);
    for (int slot = 0; slot < svs.clientCount; ++slot) {
        EXPECT_FALSE(isBotSlot(slot)) << slot;
    }
    const int again = addBot("Kestrel");
    ASSERT_GE(again, 0);
    EXPECT_GT(walked(again, 40), 100.0f);
}

TEST_F(SampleBotsTest, ABotOutlastsTheTimeoutAndAFloodOfServerCommands) {
    Cvar_Assign("sv_timeout", "2");
    startMap();
    frames(5);
    const int slot = addBot("Kestrel");
    ASSERT_GE(slot, 0);
    // More reliable commands than a client's queue holds, a few each frame, then three time-outs of silence.
    for (int i = 0; i < 200; ++i) {
        Cmd_RunLine(("svsay flood " + std::to_string(i)).c_str());
        if (i % 4 == 3) {
            frames(1);
        }
    }
    frames(120);
    EXPECT_TRUE(isBotSlot(slot));
    EXPECT_GT(walked(slot, 40), 100.0f);
}

TEST_F(SampleBotsTest, AddbotRefusesBadNamesAFullServerAndASwitchedOffLibrary) {
    startMap();
    frames(5);
    const std::string usage = "usage: addbot <name>";
    for (const char* line :
         {"addbot", "addbot \"\"", "addbot a\\b", "addbot \"a;b\"", "addbot abcdefghijklmnopqrstuvwxyz0123456"}) {
        EXPECT_NE(printed(line).find(usage), std::string::npos) << line;
    }
    for (int slot = 0; slot < svs.clientCount; ++slot) {
        EXPECT_EQ(svs.clients[slot].state, CS_FREE) << "a refused name takes no slot";
    }
    for (int slot = 0; slot < svs.clientCount; ++slot) {
        ASSERT_GE(addBot("bot" + std::to_string(slot)), 0);
    }
    EXPECT_NE(printed("addbot onemore").find("addbot: no free client slot"), std::string::npos);

    Cvar_Assign("bot_enable", "0");
    Cmd_RunLine("map vuruvo_arena");
    Cmd_RunLine("kickbots");
    frames(1);
    EXPECT_NE(printed("addbot Kestrel").find("addbot: the bot library is not running"), std::string::npos);
    Cvar_Assign("bot_enable", "1");
}

} // namespace
