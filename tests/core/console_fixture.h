// A fresh engine core for each test: empty variable table, command list and buffer, default outward calls with
// the console output collected, and a clock that moves only when a test moves it.
#pragma once

#include "core/common/common.h"
#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "support/table_guard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>

namespace testcore {

// What the fake outward calls saw and what they hand out.
struct FakeWorld {
    std::string console;         // every print that reached the client console
    std::int32_t clock = 100000; // the engine clock, ms
    std::int32_t clockStep = 0;  // added to the clock by every empty platform event
    std::deque<systemEvent_t> platformEvents;
};
inline FakeWorld world;

inline systemEvent_t fakePlatformEvent() {
    if (!world.platformEvents.empty()) {
        systemEvent_t event = world.platformEvents.front();
        world.platformEvents.pop_front();
        return event;
    }
    // The clock wraps like the platform's millisecond counter.
    world.clock = static_cast<std::int32_t>(static_cast<std::uint32_t>(world.clock) +
                                            static_cast<std::uint32_t>(world.clockStep));
    systemEvent_t empty{};
    empty.time = world.clock;
    return empty;
}

// A fatal error ends the process with a non-zero code.
inline bool fatalExit(int status) {
    return !::testing::ExitedWithCode(0)(status);
}

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = FakeWorld{};
        // The test program's own error clock stays: it keeps errors of different tests apart.
        coreHooks.rawTimeMsec = [] { return world.clock; };
        coreHooks.nextPlatformEvent = fakePlatformEvent;
        coreHooks.consolePrint = [](const char* text) { world.console += text; };
        Cmd_DropAll();
        Cvar_Setup();
        Cbuf_Setup();
        Cmd_Setup();
        Com_ClearPushedEvents();
        Cvar_Get("dedicated", "0", 0);
    }

    void TearDown() override {
        Com_StopCapture();
        Cbuf_Setup();
    }

    // The console output so far, which is then forgotten.
    static std::string output() {
        std::string text;
        text.swap(world.console);
        return text;
    }

    // Queues the text and runs the buffer; returns what it printed.
    static std::string run(const char* text) {
        output();
        Cbuf_AddText(text);
        Cbuf_RunPending();
        return output();
    }

private:
    TableGuard tables_;
};

// A fresh folder for the file system's base and home paths, removed afterwards. Files go to its "base" folder.
class TempGameFolder {
public:
    TempGameFolder() {
        static int serial;
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = std::filesystem::temp_directory_path() /
                ("vuruvo_core_test_" + std::to_string(stamp) + "_" + std::to_string(serial++));
        std::filesystem::create_directories(root_ / "base");
        std::ofstream(root_ / "base" / "vuruvo_default.cfg") << "// defaults\n";
    }
    ~TempGameFolder() {
        // Quitting closes every handle, the journal data file's too; a handle left open would show up in the
        // next test's search path, and Windows would keep the folder.
        if (Com_JournalDataHandle() != 0 && FS_IsReady()) {
            FS_CloseHandle(Com_JournalDataHandle());
        }
        Com_Teardown(); // the log and the journal close while their files are still there
        if (FS_IsReady()) {
            FS_Teardown();
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    std::string root() const { return root_.string(); }
    std::filesystem::path file(const std::string& name) const { return root_ / "base" / name; }
    // Starts the file system over this folder as base and home path.
    void use() const {
        Cvar_Assign("fs_cdpath", "");
        Cvar_Assign("fs_basepath", root().c_str());
        Cvar_Assign("fs_homepath", root().c_str());
        Cvar_Assign("fs_game", "");
        Cvar_Assign("fs_basegame", "");
        FS_Startup("base");
    }

private:
    std::filesystem::path root_;
};

} // namespace testcore
