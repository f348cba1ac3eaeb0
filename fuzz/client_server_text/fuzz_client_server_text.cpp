// A server's print and centre-print texts: the console must store any bytes within its ring, whatever the
// video width, and the expansion of "@@@" references must stay within its 1024 bytes.
#include "client/client.h"
#include "client/client_commands.h"
#include "client/console.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool ready = false;

void setUp() {
    Cmd_DropAll();
    Cvar_Setup();
    Cbuf_Setup();
    Cmd_Setup();
    Con_Init();
    ready = true;
}

void checkConsole() {
    if (con.linewidth < 1 || con.totallines != CON_TEXT_SIZE / con.linewidth || con.x < 0 || con.x >= con.linewidth ||
        con.display > con.current) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!ready) {
        setUp();
    }
    if (size < 2) {
        return 0;
    }
    // The first two bytes pick a video width, so that resizing runs between prints too.
    cls.videoConfig.vidWidth = (data[0] | data[1] << 8) & 0x1fff;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);

    Con_PrintToBuffer(text.c_str());
    checkConsole();
    Con_CheckResize();
    checkConsole();

    char expanded[EXPANDED_TEXT_SIZE];
    CL_ExpandServerText(expanded, text.c_str());
    if (std::strlen(expanded) >= EXPANDED_TEXT_SIZE) {
        std::abort();
    }
    return 0;
}
