/*
 * Records a session to a journal, plays it back and checks that console output, frame times and
 * key events repeat exactly. Mode 1 writes the journal and mode 2 reads it. A session runs from
 * start() through runFrames() to stop(), fed with events through world, while hooks note what
 * reaches the server frame and the key handler. The later tests cover a damaged and a missing
 * journal.
 */
#include "console_fixture.h"

#include "core/common/common_private.h"
#include "core/common/events.h"
#include "core/memory/zone.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using testcore::ConsoleTest;
using testcore::TempGameFolder;
using testcore::world;

namespace {
// The hook lambdas capture nothing, so what they record is kept at file scope and cleared for each
// test.
std::vector<std::int32_t> frameMsec;
std::vector<std::string> keys;

systemEvent_t consoleLine(const char* text, std::int32_t time) {
    systemEvent_t event{};
    event.time = time;
    event.type = SYSEV_CONSOLE;
    // The length includes the terminator, so the copied block can be read as a C string.
    event.dataLength = static_cast<std::int32_t>(std::strlen(text)) + 1;
    event.data = Z_Malloc(event.dataLength, TAG_EVENT);
    std::memcpy(event.data, text, static_cast<std::size_t>(event.dataLength));
    return event;
}

class JournalTest : public ConsoleTest {
protected:
    void SetUp() override {
        ConsoleTest::SetUp();
        frameMsec.clear();
        keys.clear();
        coreHooks.serverFrame = [](std::int32_t msec) { frameMsec.push_back(msec); };
        coreHooks.keyEvent = [](std::int32_t key, std::int32_t down, std::int32_t time) {
            keys.push_back(std::to_string(key) + (down ? " down at " : " up at ") + std::to_string(time));
        };
    }

    void TearDown() override {
        // A test may have stopped already, or started the core only in the child process of a
        // death test. The FS_IsReady() check in stop() keeps the file system from being torn down
        // a second time.
        stop();
        ConsoleTest::TearDown();
    }

    // What quitting does to the core and the file system, without leaving the program.
    static void stop() {
        Com_Teardown();
        Com_CloseJournalData(); // as quitting does
        if (FS_IsReady()) {
            FS_Teardown();
        }
    }

    void start(const TempGameFolder& folder, const char* mode) {
        // The command line is kept in a member because Com_Startup gets a pointer to its
        // characters, which thus stay valid after this function returns.
        line_ = "+set fs_basepath " + folder.root() + " +set fs_homepath " + folder.root() + " +set journal " + mode;
        Cmd_DropAll();
        Com_Startup(line_.data());
    }

    // A run's console output, frame times and key events after start-up.
    struct Run {
        std::string output;
        std::vector<std::int32_t> frames;
        std::vector<std::string> keys;
    };

    static Run runFrames(int count) {
        // This call discards output from before the frames. Frame times and keys are not cleared
        // here, so a second run also returns those of the first.
        output();
        for (int i = 0; i < count; ++i) {
            Com_RunFrame();
        }
        return {output(), frameMsec, keys};
    }

private:
    std::string line_;
};
} // namespace

TEST_F(JournalTest, ReplayRepeatsTheOutputAndTheFrameTimes) {
    TempGameFolder folder;
    // A clock with an irregular pace, typed lines and keys.
    world.clockStep = 3;
    std::ofstream(folder.file("autoexec.cfg")) << "set from_autoexec recorded\n";
    start(folder, "1");
    EXPECT_STREQ(Cvar_TextOf("from_autoexec"), "recorded");
    EXPECT_EQ(Com_JournalMode(), 1);
    // Events are stamped slightly ahead of the current clock, so they fall due during the frames
    // that follow.
    world.platformEvents.push_back(consoleLine("echo typed one", world.clock + 5));
    systemEvent_t key{};
    key.type = SYSEV_KEY;
    key.value = 13;
    key.value2 = 1;
    key.time = world.clock + 7;
    world.platformEvents.push_back(key);
    world.platformEvents.push_back(consoleLine("/set later 1; echo $later done", world.clock + 9));
    const Run recorded = runFrames(6);
    // The pace changes halfway, so a replay that assumed a constant frame time would not match.
    world.clockStep = 11;
    world.platformEvents.push_back(consoleLine("echo typed two", world.clock + 1));
    const Run recordedTail = runFrames(6);
    stop();
    ASSERT_NE(recorded.output.find("typed one\n"), std::string::npos);
    ASSERT_NE(recordedTail.output.find("typed two\n"), std::string::npos);
    // The list holds 12 entries because the 6 frames of the first run are still in it.
    ASSERT_EQ(recordedTail.frames.size(), 12u);

    frameMsec.clear();
    keys.clear();
    // The clock now moves far faster than in the recording, so any frame time taken from it and
    // not from the journal would stand out.
    world.clockStep = 1000;
    // The hook is replaced before start(), so a request made during start-up fails the test as
    // well.
    coreHooks.nextPlatformEvent = [] {
        ADD_FAILURE() << "a replay asks the platform for nothing";
        systemEvent_t empty{};
        empty.time = world.clock += 1000;
        return empty;
    };
    // Configuration files come from the journal too.
    std::ofstream(folder.file("autoexec.cfg")) << "set from_autoexec changed\n";
    start(folder, "2");
    EXPECT_EQ(Com_JournalMode(), 2);
    // The file on disk now says "changed", so this value can only have come from the recording.
    EXPECT_STREQ(Cvar_TextOf("from_autoexec"), "recorded");
    const Run replayed = runFrames(6);
    const Run replayedTail = runFrames(6);
    EXPECT_EQ(replayed.output, recorded.output);
    EXPECT_EQ(replayedTail.output, recordedTail.output);
    EXPECT_EQ(replayedTail.frames, recordedTail.frames);
    EXPECT_EQ(replayedTail.keys, recordedTail.keys);

    // The journal has run out.
    EXPECT_EXIT(runFrames(1), testcore::fatalExit, "Error reading from journal file");
}

TEST_F(JournalTest, DamagedJournalIsAReadErrorNotAHugeBlock) {
    TempGameFolder folder;
    // One record announcing 2 GB of data.
    const std::int32_t record[6] = {100, SYSEV_CONSOLE, 0, 0, 0x7fffffff, 0};
    std::ofstream(folder.file("journal.dat"), std::ios::binary)
        .write(reinterpret_cast<const char*>(record), sizeof(record));
    // The data file is created empty so that start-up finds both files and gets as far as reading
    // the bad record.
    std::ofstream(folder.file("journaldata.dat"), std::ios::binary);
    EXPECT_EXIT(start(folder, "2"), testcore::fatalExit, "Error reading from journal file");
}

TEST_F(JournalTest, MissingJournalTurnsJournalingOff) {
    TempGameFolder folder;
    start(folder, "2");
    EXPECT_EQ(Com_JournalMode(), 0);
    // The cvar is set back along with the mode, so it shows what is really in effect and not what
    // was asked for.
    EXPECT_EQ(Cvar_IntegerOf("journal"), 0);
    EXPECT_EQ(Com_JournalDataHandle(), 0);
    EXPECT_TRUE(Cvar_QueryFlags("journal") & CVAR_WRITE_PROTECTED);
    // Commands left from start-up run first, so that the output checked next holds just the reply
    // to the set command.
    Cbuf_RunPending();
    EXPECT_EQ(run("set journal 1"), "journal is write protected.\n");
}
