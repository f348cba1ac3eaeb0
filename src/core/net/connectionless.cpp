/*
 * Builds and recognises packets that belong to no connection: four 0xFF bytes, then either plain
 * text or data whose tail is Huffman coded. Both senders assemble the packet in one static buffer
 * set, so a call overwrites what the one before it left there. Text goes straight out as a raw
 * packet, while data is shrunk in place first and then handed to the router.
 */
#include "core/net/bitmsg.h"
#include "core/net/huffman.h"
#include "core/net/net_route.h"
#include "core/net/net_trace.h"
#include "core/net/netaddr.h"

#include <cstdarg>
#include <cstring>

namespace {

constexpr int DATA_WORK_AREA = 98304;
constexpr int DATA_PLAIN_BYTES = 12; // the mark and the first 8 bytes of the data stay plain

struct SendBuffers {
    std::uint8_t text[4 + MAX_CONNECTIONLESS_TEXT + 1];
    std::uint8_t data[DATA_WORK_AREA];
};
SendBuffers buffers;

} // namespace

bool NET_IsConnectionless(const bitmsg_t& msg) {
    std::int32_t first = 0;
    if (msg.curSize < 4) {
        return false;
    }
    // The size test above keeps this copy inside the received bytes; a copy also works at any
    // alignment of data.
    std::memcpy(&first, msg.data, sizeof(first));
    return first == CONNECTIONLESS_MARK;
}

void NET_SendConnectionlessText(netside_t side, const peeraddr_t& to, const char* format, ...) {
    std::memset(buffers.text, 0xFF, 4);
    va_list args;
    va_start(args, format);
    Str_VFormat(reinterpret_cast<char*>(buffers.text + 4), MAX_CONNECTIONLESS_TEXT + 1, format, args);
    va_end(args);
    // Measured on the finished text, so a cut text counts at its cut length and the closing zero
    // is not sent.
    const int length = 4 + static_cast<int>(std::strlen(reinterpret_cast<const char*>(buffers.text + 4)));
    NET_SendRawPacket(side, length, buffers.text, to);
}

void NET_SendConnectionlessData(netside_t side, const peeraddr_t& to, const void* data, int length) {
    if (length < 0 || length > DATA_WORK_AREA - 4) {
        Com_Print("NET_SendConnectionlessData: %i bytes is too long\n", length);
        return;
    }
    std::memset(buffers.data, 0xFF, 4);
    std::memcpy(buffers.data + 4, data, static_cast<std::size_t>(length));
    bitmsg_t msg;
    MSG_SetRawBuffer(&msg, buffers.data, DATA_WORK_AREA);
    msg.curSize = length + 4;
    // With 8 bytes of data or fewer nothing lies behind the plain part, and the packet leaves
    // uncoded.
    if (!Huff_Shrink(&msg, DATA_PLAIN_BYTES)) {
        Com_Print("NET_SendConnectionlessData: %i bytes do not fit when coded\n", length);
        return;
    }
    if (nettrace::showPackets()) {
        Com_Print("send packet %4i\n", msg.curSize);
    }
    NET_RoutePacket(side, msg.curSize, buffers.data, to);
}
