/*
 * Drives the client's command building with scripted button, key, mouse and joystick events and
 * checks the moves, button bits and angles that come out. Events only change input state; a
 * command appears when frameAt moves the clock and builds one. The expected moves depend on how an
 * event's millisecond stamp lies between the previous frame time and the new one, so every test
 * starts from the frame at 1000 that SetUp makes.
 */
#include "client/client.h"
#include "client/client_active.h"
#include "client/input.h"
#include "client/keys.h"
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "support/core_environment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class InputTest : public ::testing::Test {
protected:
    void SetUp() override {
        cls = {};
        cl = {};
        // Set after the wipe, which would undo it; the mouse tests work out their angles with a
        // factor of 1 here.
        cl.cgameSensitivity = 1;
        // Needed before the frame below: in an earlier state such as CP_CONNECTED no command is
        // made.
        cls.state = CP_AWAITING_SNAPSHOT;
        Key_Reset();
        CL_InitInput();
        frameAt(1000); // the first frame only sets the clock
    }
    void TearDown() override { Key_Reset(); }

    // Runs one client frame ending at time ms and gives its command.
    inputcmd_t frameAt(std::int32_t time) {
        commonFrameTime = time;
        cls.frameTime = 20;
        CL_CreateNewCommands();
        // The commands form a ring, and the mask finds the newest slot only while CMD_BACKUP is a
        // power of two. If the frame made no command, this gives the previous one again.
        return cl.cmds[cl.cmdNumber & (CMD_BACKUP - 1)];
    }

    testsupport::CoreEnvironment environment;
};

} // namespace

TEST_F(InputTest, HeldFractionOfAFrameScalesTheMove) {
    struct Case {
        const char* run;
        std::int32_t downAt;
        std::int32_t forward;
        bool walking;
    };
    // A full move is 127 running and 46 walking. Pressed at 1010 in the frame from 1000 to 1020,
    // the key is held for 10 of 20 ms, so 63.5 is cut to 63 and 46 becomes 23.
    const Case cases[] = {
        {"1", 1010, 63, false}, {"0", 1010, 23, true}, {"1", 1000, 127, false}, {"0", 1000, 46, true}};
    std::int32_t now = 1000;
    for (const Case& c : cases) {
        Cvar_Assign("cl_run", c.run);
        // downAt is written for a frame that starts at 1000, but each case uses up 40 ms, so the
        // second case's 1010 is sent as 1050.
        const std::string down = "+forward 13 " + std::to_string(now + (c.downAt - 1000));
        Cmd_RunLine(down.c_str());
        const inputcmd_t cmd = frameAt(now + 20);
        EXPECT_EQ(cmd.forwardmove, c.forward) << c.run << " " << c.downAt;
        EXPECT_EQ((cmd.buttons & 0x10) != 0, c.walking);
        Cmd_RunLine(("-forward 13 " + std::to_string(now + 20)).c_str());
        now += 20;
        frameAt(now += 20); // the release lands in a frame of its own
    }
}

TEST_F(InputTest, ATapWithinOneFrameStillSetsItsBit) {
    Cmd_RunLine("+attack 179 1005");
    Cmd_RunLine("-attack 179 1008");
    // Both events arrive before the frame, so the press must be remembered until one command has
    // carried it, then dropped.
    EXPECT_EQ(frameAt(1020).buttons & 1, 1);
    EXPECT_EQ(frameAt(1040).buttons & 1, 0);
}

TEST_F(InputTest, OverloadedBitsFollowWalkingCatchersAndKeys) {
    Cvar_Assign("cl_run", "1");
    Cmd_RunLine("+button4 5 1000");
    // Bit 0x10 follows cl_run, not button4: it is clear here with the button held, and set below
    // with the button released.
    EXPECT_EQ(frameAt(1020).buttons & 0x10, 0);
    Cvar_Assign("cl_run", "0");
    Cmd_RunLine("-button4 5 1020");
    EXPECT_EQ(frameAt(1040).buttons & 0x10, 0x10);

    cls.keyCatchers = CATCH_CONSOLE;
    EXPECT_EQ(frameAt(1060).buttons & 2, 2);
    CL_HandleKeyEvent('w', 1, 1061);
    // The key is down but a catcher has the keyboard, so the bit stays clear; it appears once the
    // catchers are gone, without a new press.
    EXPECT_EQ(frameAt(1080).buttons & 0x100, 0);
    cls.keyCatchers = 0;
    EXPECT_EQ(frameAt(1100).buttons & 0x100, 0x100);
}

TEST_F(InputTest, LongFramesCountAsTwoHundredMilliseconds) {
    // Without the limit, 200 of 400 ms would be half a move, 63.
    Cmd_RunLine("+forward 13 1200");
    EXPECT_EQ(frameAt(1400).forwardmove, 127); // held 200 of a 400 ms frame, counted as 200
}

TEST_F(InputTest, PitchMovesAtMostNinetyDegreesACommand) {
    Cvar_Assign("m_pitch", "1");
    Cvar_Assign("sensitivity", "1");
    CL_HandleMouseDelta(0, 500, 1001);
    // 500 counts at one degree each are cut to 90 degrees, and 90 * 65536 / 360 is 16384.
    const inputcmd_t cmd = frameAt(1020);
    EXPECT_FLOAT_EQ(cl.viewangles[0], 90.0f);
    EXPECT_EQ(cmd.angles[0], 16384);
}

// Settings hold any finite number and a view may turn without end: the command still gets the angle a plain
// conversion gives where one is defined, a view that is no number gives 0, and moves saturate.
TEST_F(InputTest, ExtremeSettingsAndViewsStillConvert) {
    Cvar_Assign("sensitivity", "1");
    cl.viewangles[1] = 810.0f; // 90 degrees after two turns
    // 810 * 65536 / 360 is 147456, and its low 16 bits are 16384.
    EXPECT_EQ(frameAt(1020).angles[1], 16384);

    Cvar_Assign("m_yaw", "1e38");
    CL_HandleMouseDelta(-10, 0, 1021);
    EXPECT_EQ(frameAt(1040).angles[1], 0) << "an infinite yaw";

    Cvar_Assign("m_side", "1e38");
    Cmd_RunLine("+strafe 14 1041");
    // With strafe held the mouse moves sideways instead of turning, and 10 * 1e38 overflows a
    // float, so the move must stop at 127.
    CL_HandleMouseDelta(10, 0, 1042);
    EXPECT_EQ(frameAt(1060).rightmove, 127);
    Cmd_RunLine("-strafe 14 1061");
}

TEST_F(InputTest, FilteredMouseSpreadsAnEventOverTwoFrames) {
    Cvar_Assign("m_filter", "1");
    Cvar_Assign("m_yaw", "1");
    Cvar_Assign("sensitivity", "1");
    CL_HandleMouseDelta(-10, 0, 1001);
    // The filter averages this frame's movement with the last one's: (-10 + 0) / 2 turns the view
    // by 5 degrees now, and the other half follows in the next frame.
    frameAt(1020);
    EXPECT_FLOAT_EQ(cl.viewangles[1], 5.0f);
    frameAt(1040);
    EXPECT_FLOAT_EQ(cl.viewangles[1], 10.0f);
    frameAt(1060);
    EXPECT_FLOAT_EQ(cl.viewangles[1], 10.0f);
}

TEST_F(InputTest, ThirdKeyAndBadAxisAreRefused) {
    Cmd_RunLine("+forward 1 1000");
    Cmd_RunLine("+forward 2 1000");
    std::string printed;
    // The capture callback has no captures of its own, so it reaches the local string through a
    // static pointer.
    static std::string* sink;
    sink = &printed;
    {
        char buffer[256];
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { *sink += text; });
        Cmd_RunLine("+forward 3 1000");
    }
    EXPECT_EQ(printed, "Three keys down for a button!\n");
    Cmd_RunLine("-forward 3 1010"); // holds no slot: ignored
    Cmd_RunLine("-forward 1 1010");
    EXPECT_EQ(frameAt(1020).forwardmove, 127); // key 2 still holds it

    CL_JoystickEvent(5, 7, 0);
    EXPECT_EQ(cl.joystickAxis[5], 7);
    EXPECT_THROW(CL_JoystickEvent(6, 1, 0), ErrorUnwind);
}

TEST_F(InputTest, NoCommandsBeforeTheFirstSnapshotIsAwaited) {
    cls.state = CP_CONNECTED;
    const std::int32_t before = cl.cmdNumber;
    frameAt(2000);
    EXPECT_EQ(cl.cmdNumber, before);
}
