// Console text from anywhere (a server's commands, a configuration file, a typed line): the splitter must keep its
// limits, and the buffer must run any text to its end with the built-in and variable commands.
#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
char captured[MAX_PRINT_MSG];

void checkTokens() {
    if (Cmd_ArgCount() < 0 || Cmd_ArgCount() > MAX_STRING_TOKENS) {
        std::abort();
    }
    std::size_t total = 0;
    for (int i = 0; i < Cmd_ArgCount(); ++i) {
        total += std::strlen(Cmd_ArgAt(i));
    }
    if (total > MAX_WHOLE_LINE - 1 || std::strlen(Cmd_WholeLine()) > MAX_WHOLE_LINE - 1) {
        std::abort();
    }
}

void setUp() {
    Cmd_DropAll();
    Cvar_Setup();
    Cbuf_Setup();
    Cmd_Setup();
    // Files are another target's business, and a variable that runs itself loops by design.
    Cmd_DropCommand("exec");
    Cmd_DropCommand("execq");
    Cmd_DropCommand("vstr");
    Cvar_Get("dedicated", "0", 0);
    Cvar_Get("cl_running", "1", 0);
    Cvar_Get("sv_running", "1", 0);
    Com_StartCapture(captured, sizeof(captured), [](const char*) {});
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    setUp();
    Cmd_SplitLine(text.c_str());
    checkTokens();
    Cmd_SplitLineLiteral(text.c_str());
    checkTokens();
    Cmd_CleanArgs();
    checkTokens();
    try {
        Cmd_RunLine(text.c_str());
        Cbuf_AddText(text.c_str());
        Cbuf_InsertText(text.c_str());
        // `wait` may hold text back: a few more runs, as frames would give it.
        for (int run = 0; run < 4; ++run) {
            Cbuf_RunPending();
        }
    } catch (const ErrorUnwind&) {
    }
    Com_StopCapture();
    return 0;
}
