// The loopback queues as the event loop reads them: the sender's address and the payload bytes.
#include "core/common/common_private.h"
#include "core/net/bitmsg.h"
#include "core/net/netaddr.h"

#include <cstring>

std::int32_t Com_TakeLoopbackPacket(std::int32_t side, std::uint8_t* address, std::uint8_t* payload,
                                    std::int32_t capacity) {
    peeraddr_t from{};
    bitmsg_t message{};
    MSG_SetBuffer(&message, payload, capacity);
    if (!NET_TakeLoopbackPacket(side == 0 ? SIDE_CLIENT : SIDE_SERVER, &from, &message)) {
        return -1;
    }
    std::memcpy(address, &from, sizeof(from));
    return message.curSize;
}
