/*
 * Sends each outgoing datagram down a path chosen by its address type, and keeps in memory the
 * packets that a client and a server in the same process exchange. A loopback send copies the
 * payload into the other side's ring, and a take copies the oldest one out of the caller's own
 * ring. The static state also holds the two trace switches, which read as off until attach
 * supplies their variables.
 */
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/net_route.h"
#include "core/net/net_trace.h"
#include "core/net/netaddr.h"
#include "platform/net_sys.h"

#include <cstring>

namespace {

// One side's queue: what the other side sent it. Counts only grow; slot = count mod 16.
struct loopqueue_t {
    struct Slot {
        std::uint8_t data[MAX_PACKETLEN];
        std::int32_t length;
    } slots[MAX_LOOPBACK_PACKETS];
    std::int32_t get;
    std::int32_t send;
};

struct NetState {
    loopqueue_t queues[2]; // by netside_t
    configVar_t* showpackets;
    configVar_t* showdrop;
};
NetState net;

void sendToLoopback(netside_t side, int length, const void* data) {
    // Checked before the copy because a slot holds 1400 bytes: 1400 still fits, 1401 is dropped.
    if (length < 0 || length > MAX_PACKETLEN) {
        Com_DevPrint("NET_SendRawPacket: dropped a loopback packet of %i bytes\n", length);
        return;
    }
    // Filed under the receiver, so the reader finds it by passing its own side.
    loopqueue_t& queue = net.queues[side == SIDE_CLIENT ? SIDE_SERVER : SIDE_CLIENT];
    loopqueue_t::Slot& slot = queue.slots[queue.send % MAX_LOOPBACK_PACKETS];
    std::memcpy(slot.data, data, static_cast<std::size_t>(length));
    slot.length = length;
    ++queue.send;
}

} // namespace

namespace nettrace {
bool showPackets() {
    return net.showpackets != nullptr && net.showpackets->integer != 0;
}
bool showDrop() {
    return net.showdrop != nullptr && net.showdrop->integer != 0;
}
void attach(configVar_t* showpackets, configVar_t* showdrop) {
    net.showpackets = showpackets;
    net.showdrop = showdrop;
}
} // namespace nettrace

void NET_RoutePacket(netside_t side, int length, const void* data, const peeraddr_t& to) {
    switch (to.type) {
    case ADR_BAD:
    case ADR_BOT: return;
    case ADR_LOOPBACK: sendToLoopback(side, length, data); return;
    default: Sys_SendPacket(length, data, to); return;
    }
}

int NET_TakeLoopbackPacket(netside_t side, peeraddr_t* from, bitmsg_t* msg) {
    loopqueue_t& queue = net.queues[side];
    // The sender overwrites without checking for room. With get 0 and send 17, packet 16 has
    // replaced packet 0 in slot 0, so get moves to 1, the oldest packet still intact.
    if (queue.send - queue.get > MAX_LOOPBACK_PACKETS) {
        queue.get = queue.send - MAX_LOOPBACK_PACKETS;
    }
    if (queue.get >= queue.send) {
        return 0;
    }
    const loopqueue_t::Slot& slot = queue.slots[queue.get % MAX_LOOPBACK_PACKETS];
    // Advanced before the size check, so a packet too big for the message is discarded instead of
    // blocking those behind it.
    ++queue.get;
    if (slot.length > msg->maxSize) {
        Com_DevPrint("NET_TakeLoopbackPacket: dropped a packet of %i bytes\n", slot.length);
        return 0;
    }
    std::memcpy(msg->data, slot.data, static_cast<std::size_t>(slot.length));
    msg->curSize = slot.length;
    std::memset(from, 0, sizeof(*from));
    from->type = ADR_LOOPBACK;
    return 1;
}

void NET_SendRawPacket(netside_t side, int length, const void* data, const peeraddr_t& to) {
    // Channel packets are traced by the channel itself.
    if (nettrace::showPackets() && length >= 4) {
        // Copied out because the data pointer carries no alignment guarantee; four 0xFF bytes read
        // as -1 in either byte order.
        std::int32_t first = 0;
        std::memcpy(&first, data, 4);
        if (first == CONNECTIONLESS_MARK) {
            Com_Print("send packet %4i\n", length);
        }
    }
    NET_RoutePacket(side, length, data, to);
}
