// Demos: a recording of a game in progress plays back to the same snapshots; file names, truncated and
// hostile files.
#include "client_fixture.h"

#include "client/avi_capture.h"
#include "client/client_active.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "client/demo.h"
#include "client/input.h"
#include "client/renderer.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using clienttest::ClientTest;

namespace {

// Hand-built server messages drive the client's parser and demo code, and what the client then
// holds is compared with what it holds when the recording is read back. DemoTest::receive parses a
// message and records it, play runs a demo until the ErrorUnwind that ends it, and Seen copies the
// current snapshot into a comparable value. They work on the globals cl, clConn and cls, so steps
// depend on order: a game state comes first, then a full snapshot, then deltas with consecutive
// sequence numbers. Later tests cover timed playback, file naming, malformed files and a video
// capture decoded by ffmpeg.
constexpr int MOVING_ENTITIES = 12;

// What the client game would read of one snapshot.
struct SeenSnapshot {
    std::int32_t messageNum;
    std::int32_t serverTime;
    std::vector<std::pair<int, float>> entities; // number, x of the origin
    // Exact float comparison is fine here: the origins are small whole numbers, and both sides
    // come out of the same parser.
    bool operator==(const SeenSnapshot&) const = default;
};

SeenSnapshot Seen() {
    SeenSnapshot seen{cl.snap.messageNum, cl.snap.serverTime, {}};
    for (int i = 0; i < cl.snap.numEntities; ++i) {
        // parseEntitiesNum may run past the array, so the index is wrapped with a mask, which
        // works only while MAX_PARSE_ENTITIES is a power of two. The values are copied out because
        // later snapshots reuse these slots.
        const entstate_t& e = cl.parseEntities[(cl.snap.parseEntitiesNum + i) & (MAX_PARSE_ENTITIES - 1)];
        seen.entities.emplace_back(e.number, e.origin[0]);
    }
    return seen;
}

class DemoTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Cvar_Get("cl_running", "1", 0);
        Cvar_Get("g_synchronousClients", "0", 0);
        Cvar_Get("ui_recordSPDemo", "0", 0);
        Cvar_Get("timedemo", "0", 0);
        Cvar_Get("nextdemo", "", 0);
        cl = {};
        // Must follow the reset above, which would zero it again.
        cl.gameState.dataCount = 1;
        CL_RegisterDemoCommands();
    }
    void TearDown() override {
        for (const char* name : {"record", "stoprecord", "demo", "video", "stopvideo"}) {
            Cmd_DropCommand(name);
        }
        // A failed ASSERT leaves a test body early, possibly with a demo still open, so playback
        // is stopped here as well.
        CL_StopDemoPlayback();
        ClientTest::TearDown();
    }

    // One message as the packet handler takes it: parsed, then recorded unless the recording still waits.
    void receive(std::int32_t sequence, const std::function<void(bitmsg_t*)>& body) {
        // Shared by all calls, so a message is valid only until the next receive.
        static std::uint8_t data[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, data, sizeof(data));
        MSG_PutLong(&msg, clConn.reliableSequence);
        body(&msg);
        MSG_PutByte(&msg, svc_end);
        MSG_StartRawRead(&msg);
        // Has to be set before the parse: the snapshot is numbered by it, and a delta names its
        // base by counting back from it. The tests pair frame f with sequence 11 + f, so "one
        // back" is the previous frame.
        clConn.serverMessageSequence = sequence;
        // Cleared so that a true value after the call can only come from this message.
        cl.newSnapshots = false;
        CL_ParseServerMessage(&msg);
        // Checked after the parse, because parsing a full snapshot is what ends the waiting. The
        // message that ends it is therefore itself written, as the first snapshot of the demo.
        if (cls.demoRecording && !cls.demoWaiting) {
            CL_WriteDemoMessage(&msg, 0);
        }
    }

    static void Gamestate(bitmsg_t* msg) {
        MSG_PutByte(msg, svc_gamestate);
        MSG_PutLong(msg, 7);
        MSG_PutByte(msg, svc_configstring);
        MSG_PutShort(msg, 0);
        MSG_PutLargeString(msg, "\\mapname\\arena\\sv_hostname\\here");
        MSG_PutByte(msg, svc_configstring);
        MSG_PutShort(msg, 1);
        MSG_PutLargeString(msg, "\\sv_serverid\\77");
        // Baselines are coded against an all-zero entity, the base the reader starts from too.
        const entstate_t zero{};
        for (int n = 1; n <= MOVING_ENTITIES; ++n) {
            entstate_t baseline{};
            baseline.number = n;
            baseline.eType = 1;
            MSG_PutByte(msg, svc_baseline);
            MSG_WriteDeltaEntity(msg, &zero, &baseline, true);
        }
        // Closes the list inside the game state; the svc_end that receive appends closes the
        // message.
        MSG_PutByte(msg, svc_end);
        MSG_PutLong(msg, 2);
        MSG_PutLong(msg, 4321);
        MSG_PutShort(msg, 0);
        MSG_PutLong(msg, 0);
    }

    // Snapshot `frame`: every entity moves; delta-coded against the previous one unless full.
    static void Snapshot(bitmsg_t* msg, int frame, bool full) {
        // Computes an entity for any frame, so the base of a delta can be rebuilt instead of
        // stored. Entity 2 has x = 26 in frame 3 and x = 18 in frame 2; y stays 6, so the delta
        // carries only x.
        const auto state = [](int frameNumber, int n) {
            entstate_t e{};
            e.number = n;
            e.eType = 1;
            e.origin[0] = static_cast<float>(frameNumber * 8 + n);
            e.origin[1] = static_cast<float>(n * 3);
            return e;
        };
        MSG_PutByte(msg, svc_snapshot);
        MSG_PutLong(msg, 1000 + frame * 25);
        // How many messages back the base lies; 0 marks a full snapshot.
        MSG_PutByte(msg, full ? 0 : 1);
        MSG_PutByte(msg, 0);
        MSG_PutByte(msg, 1);
        MSG_PutByte(msg, 0xff);
        plstate_t ps{};
        ps.commandTime = 1000 + frame * 25;
        // Written without a base even in a delta snapshot. That still decodes correctly because
        // commandTime is the only field set and is at least 1000, so it is sent each time, while
        // the other fields are zero in both frames. Setting another field that can return to zero
        // would break this.
        MSG_WritePlayerStateDelta(msg, nullptr, &ps);
        for (int n = 1; n <= MOVING_ENTITIES; ++n) {
            const entstate_t now = state(frame, n);
            if (full) {
                const entstate_t zero{};
                MSG_WriteDeltaEntity(msg, &zero, &now, true);
            } else {
                const entstate_t before = state(frame - 1, n);
                // Not forced, yet no entity is left out, since x grows by 8 every frame.
                MSG_WriteDeltaEntity(msg, &before, &now, false);
            }
        }
        // An entity number that belongs to no entity ends the list.
        MSG_WriteBits(msg, ENTITYNUM_NONE, ENTITY_NUMBER_BITS);
    }

    // Plays the demo to its end; the snapshots it showed.
    std::vector<SeenSnapshot> play(const char* name) {
        std::vector<SeenSnapshot> shown;
        try {
            Cmd_RunLine((std::string("demo ") + name).c_str());
            // The loop has no normal exit: the end of the demo arrives as an ErrorUnwind, and the
            // guard only keeps a broken reader from hanging the test.
            for (int guard = 0; guard < 10000; ++guard) {
                // Without this, a message that holds no snapshot would list the previous one a
                // second time.
                cl.newSnapshots = false;
                CL_ReadDemoMessage();
                if (cl.newSnapshots) {
                    shown.push_back(Seen());
                }
            }
            ADD_FAILURE() << "the demo never ended";
        } catch (const ErrorUnwind&) {
            CL_DropConnection(1); // what the error path does
        }
        return shown;
    }

    std::filesystem::path demoPath(const char* name) const { return environment.gameFolder() / "demos" / name; }
};

TEST_F(DemoTest, ARecordingPlaysBackToTheSameSnapshots) {
    cls.state = CP_AWAITING_SNAPSHOT;
    receive(10, Gamestate);
    // Set again because handling the game state can move the client on, and CL_SetCGameTime enters
    // the game from this state.
    cls.state = CP_AWAITING_SNAPSHOT;
    receive(11, [](bitmsg_t* m) { Snapshot(m, 0, true); });
    CL_SetCGameTime(); // the client game takes the first active snapshot
    ASSERT_EQ(cls.state, CP_IN_GAME);
    receive(12, [](bitmsg_t* m) { Snapshot(m, 1, false); });

    EXPECT_NE(console("record").find("recording to demos/demo0000.dm_2004."), std::string::npos);
    EXPECT_NE(console("record").find("Already recording."), std::string::npos);
    ASSERT_TRUE(cls.demoWaiting);
    receive(13, [](bitmsg_t* m) { Snapshot(m, 2, false); }); // waits: a delta cannot start a demo
    std::vector<SeenSnapshot> live;
    // Frame 3 is full and starts the demo; frames 4 to 39 are deltas. That makes 37 snapshots with
    // server times 1075 to 1975, and the skipped frame 2 must not show up in the replay.
    for (int frame = 3; frame < 40; ++frame) {
        receive(11 + frame, [frame](bitmsg_t* m) { Snapshot(m, frame, frame == 3); });
        ASSERT_TRUE(cl.newSnapshots) << frame;
        live.push_back(Seen());
    }
    EXPECT_FALSE(cls.demoWaiting);
    EXPECT_NE(console("stoprecord").find("Stopped demo."), std::string::npos);
    EXPECT_NE(console("stoprecord").find("Not recording a demo."), std::string::npos);

    const std::vector<SeenSnapshot> replayed = play("demo0000");
    EXPECT_EQ(replayed, live);
    EXPECT_EQ(std::string(CL_ConfigString(0)), ""); // the connection ended with the demo
    EXPECT_EQ(cls.state, CP_DISCONNECTED);
    EXPECT_FALSE(cls.demoPlaying);

    // The game state the recording began with is what the live client held.
    const std::vector<SeenSnapshot> again = play("demo0000.dm_2004");
    EXPECT_EQ(again, live);
}

TEST_F(DemoTest, ATimedDemoReportsTheFramesItDrew) {
    cls.state = CP_AWAITING_SNAPSHOT;
    receive(10, Gamestate);
    cls.state = CP_AWAITING_SNAPSHOT;
    receive(11, [](bitmsg_t* m) { Snapshot(m, 0, true); });
    CL_SetCGameTime();
    console("record timed");
    for (int frame = 1; frame < 20; ++frame) {
        receive(11 + frame, [frame](bitmsg_t* m) { Snapshot(m, frame, frame == 1); });
    }
    console("stoprecord");

    Cvar_Assign("timedemo", "1");
    std::string report;
    int counted = 0; // the frames the client game's clock counted before the demo ended
    {
        char buffer[4096];
        clienttest::printed.clear();
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* t) { clienttest::printed += t; });
        try {
            Cmd_RunLine("demo timed");
            for (int guard = 0; guard < 1000; ++guard) {
                CL_ReadDemoMessage();
                CL_SetCGameTime(); // each client frame of a timed demo draws one frame
                std::this_thread::sleep_for(std::chrono::milliseconds(1)); // the report needs time to pass
            }
            ADD_FAILURE() << "the demo never ended";
        } catch (const ErrorUnwind&) {
            // Read before the connection is dropped, which clears the client state.
            counted = cl.timeDemoFrames;
            CL_DropConnection(1);
        }
        report = clienttest::printed;
    }
    Cvar_Assign("timedemo", "0");
    int frames = 0;
    const std::size_t at = report.find(" frames, ");
    ASSERT_NE(at, std::string::npos) << report;
    // Steps back to the start of the line holding " frames, " and reads its leading number. If no
    // newline comes before it, rfind gives npos, and npos + 1 wraps to 0, the start of the report.
    frames = std::atoi(report.c_str() + report.rfind('\n', at) + 1);
    // Keeps the next check from passing with zero on both sides.
    EXPECT_GT(frames, 0) << report;
    EXPECT_EQ(frames, counted) << report;
}

TEST_F(DemoTest, RecordingWithoutANameTakesTheFirstFreeNumber) {
    // An ofstream does not create folders, so without this the two files would silently not exist.
    std::filesystem::create_directories(demoPath(""));
    for (const char* taken : {"demo0000.dm_2004", "demo0001.dm_2004"}) {
        std::ofstream(demoPath(taken)) << "x";
    }
    cls.state = CP_AWAITING_SNAPSHOT;
    receive(10, Gamestate);
    cls.state = CP_IN_GAME;
    EXPECT_NE(console("record").find("recording to demos/demo0002.dm_2004."), std::string::npos);
    console("stoprecord");
    char name[16];
    CL_DemoFilename(4711, name, sizeof(name));
    EXPECT_STREQ(name, "demo4711");
    cls.state = CP_CONNECTED;
    EXPECT_NE(console("record").find("You must be in a level to record."), std::string::npos);
}

// Writes a demo file of the given records (sequence, length, bytes) and optional end marker.
void WriteDemo(const std::filesystem::path& path, const std::vector<std::pair<std::int32_t, std::string>>& records,
               bool endMarker) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    for (const auto& [length, bytes] : records) {
        const std::int32_t sequence = 1;
        out.write(reinterpret_cast<const char*>(&sequence), 4);
        // The length is written as given, not taken from bytes, so a record can promise more than
        // it holds.
        out.write(reinterpret_cast<const char*>(&length), 4);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (endMarker) {
        const std::int32_t end[2] = {-1, -1};
        out.write(reinterpret_cast<const char*>(end), 8);
    }
}

TEST_F(DemoTest, BadFilesEndPlaybackCleanly) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::int32_t, std::string>> records;
        bool end;
        const char* expected; // in the printed text or the error
    };
    // "cut" announces 100 bytes and holds 10. "negative" uses -2 because a length of -1 belongs to
    // the end marker. "empty" is well formed and simply ends at once.
    const std::vector<Case> cases = {
        {"cut", {{100, std::string(10, '\0')}}, false, "Demo file was truncated."},
        {"long", {{49153, ""}}, false, "demoMsglen > MAX_MSGLEN"},
        {"negative", {{-2, ""}}, false, "demoMsglen < 0"},
        {"empty", {}, true, "Disconnected from server"},
    };
    for (const Case& c : cases) {
        WriteDemo(demoPath((std::string(c.name) + ".dm_2004").c_str()), c.records, c.end);
        std::string text;
        {
            char buffer[4096];
            clienttest::printed.clear();
            PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* t) { clienttest::printed += t; });
            try {
                // The command itself reads the first message, so the error leaves from here,
                // without any call to CL_ReadDemoMessage.
                Cmd_RunLine((std::string("demo ") + c.name).c_str());
                ADD_FAILURE() << c.name << ": playback did not end";
            } catch (const ErrorUnwind& error) {
                // The expected text may be in the printed output, the cvar or the error, so all
                // three are searched together.
                text = clienttest::printed + Cvar_TextOf("com_errorMessage") + error.text;
            }
        }
        CL_DropConnection(1);
        EXPECT_NE(text.find(c.expected), std::string::npos) << c.name << ": " << text;
        EXPECT_FALSE(cls.demoPlaying) << c.name;
    }
    EXPECT_THROW(Cmd_RunLine("demo missing"), ErrorUnwind);
}

// The capture's frame: the server time the client game drew, written into every pixel.
void CaptureServerTime(std::int32_t width, std::int32_t height, std::uint8_t*, std::uint8_t* encode, std::int32_t) {
    const std::int32_t time = cl.serverTime;
    for (std::int32_t i = 0; i < width * height; ++i) {
        // The low 24 bits go in lowest byte first: 1025 is 0x401 and becomes 1, 4, 0. With one
        // colour throughout, the row order of the video does not matter.
        encode[i * 3] = static_cast<std::uint8_t>(time);
        encode[i * 3 + 1] = static_cast<std::uint8_t>(time >> 8);
        encode[i * 3 + 2] = static_cast<std::uint8_t>(time >> 16);
    }
    // The size has no row padding, which holds for the test's width of 16: 48 bytes a row, already
    // a multiple of 4.
    CL_AviAddVideoFrame(encode, width * height * 3);
}

// Adds only a suite name of its own, by which the test that needs ffmpeg can be selected or left
// out.
class FfmpegDemoCapture : public DemoTest {};

TEST_F(FfmpegDemoCapture, RecordReplayAndCaptureShowTheSameSnapshots) {
    cls.state = CP_AWAITING_SNAPSHOT;
    receive(10, Gamestate);
    cls.state = CP_AWAITING_SNAPSHOT;
    receive(11, [](bitmsg_t* m) { Snapshot(m, 0, true); });
    CL_SetCGameTime(); // the client game takes the first active snapshot
    console("record captured");
    std::vector<std::int32_t> live;
    for (int frame = 1; frame < 30; ++frame) {
        receive(11 + frame, [frame](bitmsg_t* m) { Snapshot(m, frame, frame == 1); });
        live.push_back(cl.snap.serverTime);
    }
    console("stoprecord");

    // One video frame a snapshot: the capture's 25 ms frames step the demo's clock through its snapshots.
    Cvar_Get("cl_aviFrameRate", "40", 0);
    // JPEG is lossy and would alter the bytes that carry the time.
    Cvar_Get("cl_aviMotionJpeg", "0", 0);
    Cvar_Get("timescale", "1", 0);
    Cvar_Get("s_initsound", "0", 0);
    Cvar_Get("cl_timeout", "200", 0);
    cls.videoConfig.vidWidth = 16;
    cls.videoConfig.vidHeight = 8;
    CL_InitInput(); // the client frame builds commands from the input state
    CL_ResetRendererTable();
    // Must come after the table is reset, or the reset would remove it.
    re.takeVideoFrame = &CaptureServerTime;
    try {
        // The capture starts before the client is in the game: the frame that enters it is the first one taken.
        Cmd_RunLine("demo captured");
        console("video captured");
        ASSERT_TRUE(CL_AviIsRecording());
        for (int guard = 0; guard < 100; ++guard) {
            // Taken before the call, since the frame that enters the game is not yet held to the
            // 25 ms step.
            const bool inGame = cls.state == CP_IN_GAME;
            CL_RunClientFrame(1);
            if (inGame) {
                EXPECT_EQ(cls.frameTime, 25) << "the frame lasts one video frame";
            }
        }
        ADD_FAILURE() << "the demo never ended";
    } catch (const ErrorUnwind&) {
        CL_DropConnection(1); // closes the capture too
    }
    CL_ResetRendererTable();
    ASSERT_FALSE(CL_AviIsRecording());

    const std::string file = (environment.gameFolder() / "videos" / "captured.avi").string();
    std::string frames;
    // bgr24 returns the bytes in the order they were written. If ffmpeg is missing, nothing is
    // read and the final comparison fails.
    if (FILE* pipe = popen(("ffmpeg -v error -i " + file + " -f rawvideo -pix_fmt bgr24 - 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0;) {
            frames.append(buffer, got);
        }
        pclose(pipe);
    }
    std::vector<std::int32_t> shown;
    // One decoded frame is 16 * 8 * 3 = 384 bytes; an incomplete one at the end is ignored. Its
    // first pixel is enough, as all pixels are alike.
    for (std::size_t at = 0; at + 16 * 8 * 3 <= frames.size(); at += 16 * 8 * 3) {
        const auto* pixel = reinterpret_cast<const std::uint8_t*>(frames.data() + at);
        shown.push_back(pixel[0] | (pixel[1] << 8) | (pixel[2] << 16));
    }
    // Equal lists mean that no snapshot was skipped, doubled or reordered: 29 times, from 1025 to
    // 1725.
    EXPECT_EQ(shown, live);
}

} // namespace
