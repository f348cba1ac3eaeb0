// Reads fields of every width, strings and blocks from hostile bytes, in both modes.
#include "../net_support/quiet_errors.h"
#include "core/common/common.h"
#include "core/net/bitmsg.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::quietErrors();
    if (size < 2) {
        return 0;
    }
    // The first byte chooses the reads; the rest is the message, in a buffer of exactly its size.
    const std::uint8_t plan = data[0];
    std::vector<std::uint8_t> bytes(data + 1, data + size);
    bitmsg_t msg;
    MSG_SetBuffer(&msg, bytes.data(), static_cast<int>(bytes.size()));
    msg.curSize = static_cast<int>(bytes.size());
    if (plan & 1) {
        MSG_StartRawRead(&msg);
    }
    try {
        for (int i = 0; i < 64 && !MSG_ReadPastEnd(&msg); ++i) {
            switch ((plan >> 1) + i & 7) {
            case 0: MSG_GetByte(&msg); break;
            case 1: MSG_GetShort(&msg); break;
            case 2: MSG_GetLong(&msg); break;
            case 3: MSG_GetString(&msg); break;
            case 4: MSG_GetLine(&msg); break;
            case 5: MSG_GetLargeString(&msg); break;
            case 6: {
                std::uint8_t block[37];
                MSG_GetBlock(&msg, block, sizeof(block));
                break;
            }
            default:
                if (!msg.byteMode) {
                    MSG_GetBits(&msg, (i % 63) - 31 == 0 ? 1 : (i % 63) - 31);
                }
                break;
            }
        }
    } catch (const ErrorUnwind&) {
    }
    return 0;
}
