// The network policy's one state record, shared by the sockets and the relay.
#pragma once

#include "platform/common/net_socket.h"

#include <cstddef>
#include <cstdint>

struct configVar_t;

inline constexpr int MAX_LOCAL_ADDRESSES = 16;
inline constexpr int RELAY_HEADER_BYTES = 10;
inline constexpr int SOCKS_TIMEOUT_MSEC = 5000; // a control reply that takes longer ends the relay set-up

struct netState_t {
    netsock::handle_t udp = netsock::NO_SOCKET;
    netsock::handle_t socksControl = netsock::NO_SOCKET;
    netsock::handle_t ipx = netsock::NO_SOCKET;
    bool started;         // the socket library is up
    std::int32_t enabled; // networking on
    bool relayActive;
    netsock::endpoint_t relay; // compared with the sender of every received datagram
    std::uint8_t localAddresses[MAX_LOCAL_ADDRESSES][4];
    int localAddressCount;
    // The interfaces' own addresses, which the host's name need not resolve to; the socket's own broadcasts
    // come back from one of them.
    std::uint8_t interfaceAddresses[MAX_LOCAL_ADDRESSES][4];
    int interfaceAddressCount;
};

netState_t& NET_State();

// Sets up the relay for the UDP port just bound (net_socksEnabled set); the relay is active on success.
void NET_OpenSocks(int port);
// Address text to a socket address with port 0: the IPX form (hexadecimal only), dotted IPv4, or a host name.
// False when the text names nothing.
bool NET_StringToSockaddr(const char* text, netsock::endpoint_t* out);
// Lists the host's own IPv4 addresses for the local-network test, and its interfaces' addresses.
void NET_CollectLocalAddresses();
