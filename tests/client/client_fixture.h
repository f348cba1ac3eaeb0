// A client test: the core's services over a scratch game folder, a clean key and console state, and console
// commands that record the lines the key system queues.
#pragma once

#include "client/client.h"
#include "client/console_line.h"
#include "client/keys.h"
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "module_probe.h"
#include "support/core_environment.h"
#include "support/table_guard.h"

#include "client/cgame.h"
#include "client/ui.h"
#include "core/memory/zone.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace clienttest {

inline std::vector<std::string> ranLines;
inline std::string printed;

inline void RecordLine() {
    ranLines.emplace_back(Cmd_WholeLine());
}

class ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ranLines.clear();
        printed.clear();
        cls = {};
        cls.state = CP_DISCONNECTED;
        clConn = {};
        Key_Reset();
        consoleLine = {};
        Con_SetFieldWidth(78);
        Con_ResetLine();
        Key_RegisterBindCommands();
        for (const char* name : {"+attack", "-attack", "+zoom", "-zoom", "say", "disconnect", "cmd", "d1"}) {
            Cmd_AddCommand(name, RecordLine);
        }
        // A running client starts both modules: small bytecode ones that answer the version and nothing else.
        Hunk_StartupClear();
        VM_Startup();
        moduletest::WriteModule(environment.gameFolder(), "vuruvo_ui", moduletest::AnswerModuleText(UI_API_VERSION));
        moduletest::WriteModule(environment.gameFolder(), "vuruvo_cgame", moduletest::AnswerModuleText(0));
    }
    void TearDown() override {
        CL_StopCGameModule();
        CL_StopUIModule();
        VM_ReleaseAll();
        Hunk_Reset();
        Key_Reset();
    }

    // Runs what the key system queued and gives the lines run.
    std::vector<std::string> run() {
        ranLines.clear();
        Cbuf_RunPending();
        return ranLines;
    }
    // Runs one console line and gives what it printed.
    std::string console(const char* line) {
        printed.clear();
        char buffer[4096];
        {
            PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { printed += text; });
            Cmd_RunLine(line);
        }
        return printed;
    }
    void press(std::int32_t key, std::int32_t time) { CL_HandleKeyEvent(key, 1, time); }
    void release(std::int32_t key, std::int32_t time) { CL_HandleKeyEvent(key, 0, time); }

    TableGuard tables; // puts back every table a test fills, after the rest of the fixture is gone
    testsupport::CoreEnvironment environment;
};

} // namespace clienttest
