// Receiving and sending datagrams, with the relay header added and removed on the way.
#include "core/common/common.h"
#include "core/net/bitmsg.h"
#include "platform/common/net_state.h"
#include "platform/net_sys.h"
#include "platform/sys.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

// The wrapped datagram: the relay header and a whole message, which connectionless texts can fill.
std::uint8_t relayBuffer[RELAY_HEADER_BYTES + MAX_MSGLEN];

bool sameEndpoint(const netsock::endpoint_t& a, const netsock::endpoint_t& b) {
    return a.family == b.family && std::memcmp(a.ip, b.ip, 4) == 0 && a.port == b.port;
}

peeraddr_t fromEndpoint(const netsock::endpoint_t& endpoint) {
    peeraddr_t address{};
    if (endpoint.family == netsock::FAMILY_IPV4) {
        address.type = ADR_IP;
        std::memcpy(address.ip, endpoint.ip, 4);
    } else if (endpoint.family == netsock::FAMILY_IPX) {
        address.type = ADR_IPX;
        std::memcpy(address.ipx, endpoint.ipxNet, 4);
        std::memcpy(address.ipx + 4, endpoint.ipxNode, 6);
    }
    address.port = NET_PortField(endpoint.port);
    return address;
}

// The socket address of a peer address; broadcasts become their network's all-ones address.
netsock::endpoint_t NET_AddressToSockaddr(const peeraddr_t& to) {
    netsock::endpoint_t endpoint{};
    endpoint.port = NET_PortOf(to);
    switch (to.type) {
    case ADR_BROADCAST:
        endpoint.family = netsock::FAMILY_IPV4;
        std::memset(endpoint.ip, 0xFF, 4);
        break;
    case ADR_IP:
        endpoint.family = netsock::FAMILY_IPV4;
        std::memcpy(endpoint.ip, to.ip, 4);
        break;
    case ADR_IPX:
        endpoint.family = netsock::FAMILY_IPX;
        std::memcpy(endpoint.ipxNet, to.ipx, 4);
        std::memcpy(endpoint.ipxNode, to.ipx + 4, 6);
        break;
    default: // ADR_BROADCAST_IPX: network 0, every node
        endpoint.family = netsock::FAMILY_IPX;
        std::memset(endpoint.ipxNode, 0xFF, 6);
        break;
    }
    return endpoint;
}

// Takes the relay header off a datagram from the relay; false drops the datagram.
bool unwrapRelayed(const std::uint8_t* data, int length, peeraddr_t* from) {
    if (length < RELAY_HEADER_BYTES || data[0] != 0 || data[1] != 0 || data[2] != 0 || data[3] != 1) {
        return false;
    }
    *from = {};
    from->type = ADR_IP;
    std::memcpy(from->ip, data + 4, 4);
    std::memcpy(&from->port, data + 8, 2);
    return true;
}

} // namespace

int NET_GetPacket(peeraddr_t* from, bitmsg_t* msg) {
    netState_t& net = NET_State();
    for (const netsock::handle_t socket : {net.udp, net.ipx}) {
        if (socket == netsock::NO_SOCKET) {
            continue;
        }
        netsock::endpoint_t sender;
        const int length = netsock::receiveFrom(socket, msg->data, msg->maxSize, &sender);
        if (length < 0) {
            const int error = netsock::lastError();
            if (error != netsock::NET_ERR_WOULDBLOCK && error != netsock::NET_ERR_CONNRESET) {
                Com_Print("NET_GetPacket: %s\n", NET_WinsockErrorName());
            }
            continue;
        }
        msg->readCount = 0;
        if (net.relayActive && socket == net.udp && sameEndpoint(sender, net.relay)) {
            if (!unwrapRelayed(msg->data, length, from)) {
                continue;
            }
            msg->readCount = RELAY_HEADER_BYTES;
        } else {
            *from = fromEndpoint(sender);
        }
        // A datagram that filled the buffer may have been cut.
        if (length == msg->maxSize) {
            Com_Print("Oversize packet from %s\n", NET_AddressText(*from));
            continue;
        }
        msg->curSize = length;
        return 1;
    }
    return 0;
}

namespace {
// The socket that carries packets to addresses of a type; fatal for a type that no socket reaches.
netsock::handle_t socketFor(const netState_t& net, peeraddrtype_t type) {
    switch (type) {
    case ADR_BROADCAST:
    case ADR_IP: return net.udp;
    case ADR_IPX:
    case ADR_BROADCAST_IPX: return net.ipx;
    default: Com_RaiseError(ERRLVL_FATAL, "Sys_SendPacket: bad address type");
    }
}

// Sends a packet inside the relay's header, which names where the relay passes it on.
int sendThroughRelay(const netState_t& net, netsock::handle_t socket, int length, const void* data,
                     const peeraddr_t& to) {
    relayBuffer[0] = relayBuffer[1] = relayBuffer[2] = 0;
    relayBuffer[3] = 1;
    std::memcpy(relayBuffer + 4, to.ip, 4);
    std::memcpy(relayBuffer + 8, &to.port, 2);
    std::memcpy(relayBuffer + RELAY_HEADER_BYTES, data, static_cast<std::size_t>(length));
    return netsock::sendTo(socket, relayBuffer, length + RELAY_HEADER_BYTES, net.relay);
}
} // namespace

void Sys_SendPacket(int length, const void* data, peeraddr_t to) {
    netState_t& net = NET_State();
    const netsock::handle_t socket = socketFor(net, to.type);
    if (socket == netsock::NO_SOCKET) {
        return;
    }
    if (length < 0 || length > MAX_MSGLEN) {
        Com_Print("Sys_SendPacket: %i bytes is too long\n", length);
        return;
    }
    const int sent =
        net.relayActive && to.type == ADR_IP
            ? sendThroughRelay(net, socket, length, data, to)
            : netsock::sendTo(socket, static_cast<const std::uint8_t*>(data), length, NET_AddressToSockaddr(to));
    if (sent < 0) {
        const int error = netsock::lastError();
        const bool broadcast = to.type == ADR_BROADCAST || to.type == ADR_BROADCAST_IPX;
        if (error == netsock::NET_ERR_WOULDBLOCK || (broadcast && error == netsock::NET_ERR_ADDRNOTAVAIL)) {
            return;
        }
        Com_Print("NET_SendPacket: %s\n", NET_WinsockErrorName());
    }
}
