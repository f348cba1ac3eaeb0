// Reads a hostile connectionless packet as a receiver does: the mark, the text, an address in it, and the
// Huffman-coded data form.
#include "core/net/bitmsg.h"
#include "core/net/huffman.h"
#include "core/net/netaddr.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > MAX_MSGLEN) {
        return 0;
    }
    std::vector<std::uint8_t> buffer(MAX_MSGLEN);
    std::memcpy(buffer.data(), data, size);
    bitmsg_t msg;
    MSG_SetRawBuffer(&msg, buffer.data(), MAX_MSGLEN);
    msg.curSize = static_cast<int>(size);
    MSG_StartRawRead(&msg);
    if (MSG_GetLong(&msg) != CONNECTIONLESS_MARK) {
        return 0;
    }
    const char* line = MSG_GetLine(&msg);
    // Only dotted and IPX forms: host names would reach the resolver.
    if (line[0] >= '0' && line[0] <= '9') {
        peeraddr_t address;
        NET_ParseAddress(line, &address);
        NET_AddressText(address);
    }
    Huff_Expand(&msg, 12);
    MSG_StartRawRead(&msg);
    MSG_GetLong(&msg);
    MSG_GetLargeString(&msg);
    return 0;
}
