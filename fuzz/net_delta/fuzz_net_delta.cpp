// Decodes entity, player-state and input-command deltas from hostile bytes.
#include "../net_support/quiet_errors.h"
#include "core/common/common.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"

#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::quietErrors();
    std::vector<std::uint8_t> bytes(data, data + size);
    bitmsg_t msg;
    MSG_SetBuffer(&msg, bytes.data(), static_cast<int>(bytes.size()));
    msg.curSize = static_cast<int>(bytes.size());
    // These zeroed states are the base for every delta in the run; no decoded result is passed
    // back as a base.
    entstate_t entity{}, entityOut;
    plstate_t player{}, playerOut;
    inputcmd_t cmd{}, cmdOut;
    try {
        // The end is tested only between deltas, so a single delta can still run past it while
        // decoding.
        for (int i = 0; i < 32 && !MSG_ReadPastEnd(&msg); ++i) {
            switch (MSG_GetBits(&msg, 2)) {
            // The entity number is an argument, so its 10 bits are taken from the message before
            // the delta's own fields.
            case 0: MSG_GetDeltaEntity(&msg, &entity, &entityOut, MSG_GetBits(&msg, 10)); break;
            case 1: MSG_GetPlayerStateDelta(&msg, &player, &playerOut); break;
            case 2: MSG_GetInputCmdDelta(&msg, 0x5EED, &cmd, &cmdOut); break;
            // A selector of 3 decodes a player state with no base at all.
            default: MSG_GetPlayerStateDelta(&msg, nullptr, &playerOut); break;
            }
        }
    } catch (const ErrorUnwind&) {
    }
    return 0;
}
