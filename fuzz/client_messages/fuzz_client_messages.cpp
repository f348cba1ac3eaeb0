// Any bytes as the body of a server message after its channel header: the parser must stop at a drop error
// or at the end byte, never read or write outside its records, and leave every count within its ring.
#include "../core_support/scratch_core.h"
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_parse.h"
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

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
    fuzzsupport::startScratchCore("0");
    Cvar_Get("developer", "0", 0);
    fuzzsupport::quietErrors();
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
