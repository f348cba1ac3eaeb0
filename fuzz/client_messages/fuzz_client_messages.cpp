// Any bytes as the body of a server message after its channel header: the parser must stop at a drop error
// or at the end byte, never read or write outside its records, and leave every count within its ring.
#include "../net_support/quiet_errors.h"
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_parse.h"
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/net/bitmsg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace {

void startCoreOnce() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vvfuzzcl." + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(root / "base");
    // As in the program, the first start finds its defaults: a later restart that cannot falls back to this
    // folder with a drop error instead of stopping the program.
    std::ofstream(root / "base" / "vuruvo_default.cfg") << "\n";
    Cvar_Setup();
    Cbuf_Setup();
    Cmd_Setup();
    Cvar_Get("developer", "0", 0);
    Cvar_Assign("fs_basepath", root.string().c_str());
    Cvar_Assign("fs_homepath", root.string().c_str());
    Cvar_Assign("fs_cdpath", "");
    Cvar_Assign("fs_game", "");
    FS_Startup("base");
}

void checkRecords() {
    if (cl.gameState.dataCount < 0 || cl.gameState.dataCount > MAX_GAMESTATE_CHARS ||
        clConn.reliableAcknowledge > clConn.reliableSequence ||
        clConn.reliableAcknowledge < clConn.reliableSequence - MAX_RELIABLE_COMMANDS ||
        cl.snap.numEntities > MAX_GENTITIES) {
        std::abort();
    }
    for (const std::int32_t offset : cl.gameState.stringOffsets) {
        if (offset < 0 || offset >= MAX_GAMESTATE_CHARS) {
            std::abort();
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::quietErrors();
    startCoreOnce();
    if (size > MAX_MSGLEN) {
        return 0;
    }
    static std::uint8_t buffer[MAX_MSGLEN];
    std::memcpy(buffer, data, size);
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    msg.curSize = static_cast<int>(size);
    MSG_StartRawRead(&msg);

    cls.state = CP_CONNECTED;
    clConn.reliableSequence = 200;
    clConn.serverMessageSequence += 1;
    try {
        CL_ParseServerMessage(&msg);
    } catch (const ErrorUnwind&) {
    }
    checkRecords();
    return 0;
}
