// A datagram handed to the server the way the event loop hands it over: copied into a buffer of MAX_MSGLEN
// bytes, where the server reads it in place. A longer one never gets that far.
#pragma once

#include "core/net/bitmsg.h"
#include "core/net/netaddr.h"
#include "server/server.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace testsupport {

inline void deliverToServer(const peeraddr_t& from, const std::uint8_t* bytes, std::size_t size) {
    static std::uint8_t buffer[MAX_MSGLEN];
    if (size > sizeof(buffer)) {
        return;
    }
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, MAX_MSGLEN);
    if (size > 0) {
        std::memcpy(buffer, bytes, size);
    }
    msg.curSize = static_cast<std::int32_t>(size);
    SV_PacketEvent(from, &msg);
}

} // namespace testsupport
