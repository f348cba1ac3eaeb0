// Network addresses, the loopback queues of a listen server and its local client, the one raw send and the
// connectionless (out-of-band) packets.
#pragma once

#include "core/common/common.h"

#include <cstddef>
#include <cstdint>

struct bitmsg_t;

enum peeraddrtype_t : std::int32_t {
    ADR_BAD = 0,
    ADR_BOT = 1,
    ADR_LOOPBACK = 2,
    ADR_BROADCAST = 3,
    ADR_IP = 4,
    ADR_IPX = 5,
    ADR_BROADCAST_IPX = 6,
};

// An address of any kind, compared and copied as a whole.
struct peeraddr_t {
    peeraddrtype_t type;
    std::uint8_t ip[4];   // IPv4, network order
    std::uint8_t ipx[10]; // IPX network (4 bytes) and node (6 bytes)
    std::uint16_t port;   // network (big-endian) order
};
static_assert(sizeof(peeraddr_t) == 20);
static_assert(offsetof(peeraddr_t, ip) == 4 && offsetof(peeraddr_t, ipx) == 8 && offsetof(peeraddr_t, port) == 18);

enum netside_t : std::int32_t {
    SIDE_CLIENT = 0,
    SIDE_SERVER = 1,
};

inline constexpr int MAX_MSGLEN = 49152;        // bytes of one message
inline constexpr int PORT_SERVER = 20100;       // the default UDP port
inline constexpr int MAX_PACKETLEN = 1400;      // bytes of one channel packet, header included
inline constexpr int MAX_LOOPBACK_PACKETS = 16; // slots of each loopback queue
inline constexpr int MAX_CONNECTIONLESS_TEXT = 49148;
inline constexpr std::int32_t CONNECTIONLESS_MARK = -1; // the first word of a connectionless packet

// True when the message starts with the four 0xFF bytes of a connectionless packet.
bool NET_IsConnectionless(const bitmsg_t& msg);

// The port in host order, and the port field for a host-order port.
std::uint16_t NET_PortOf(const peeraddr_t& address);
std::uint16_t NET_PortField(int hostPort);

// Printable text in a static 64-byte buffer, overwritten by the next call.
const char* NET_AddressText(const peeraddr_t& address);
// 1 when the same address including the port; other than loopback, IP and IPX types count as different.
int NET_CompareAdr(const peeraddr_t& a, const peeraddr_t& b);
// 1 when the same address ignoring the port.
int NET_CompareBaseAdr(const peeraddr_t& a, const peeraddr_t& b);
int NET_IsLoopbackAdr(const peeraddr_t& address);
// Parses "localhost", a dotted address, a host name or an IPX form, with an optional ":port" (default
// 20100). 1 on success; 0 with type ADR_BAD when it does not resolve or names 255.255.255.255.
int NET_ParseAddress(const char* text, peeraddr_t* out);

// Takes the oldest waiting packet of `side`'s loopback queue into `msg`'s buffer; a reader more than 16
// packets behind loses the oldest. 1 when one was taken.
int NET_TakeLoopbackPacket(netside_t side, peeraddr_t* from, bitmsg_t* msg);
// Sends one datagram from `side`: nothing for bad and bot addresses, the other side's loopback queue for
// loopback (packets over 1400 bytes are dropped), else the platform's sockets.
void NET_SendRawPacket(netside_t side, int length, const void* data, const peeraddr_t& to);
// Sends four 0xFF bytes and the formatted text (at most 49148 characters, no terminating zero).
void NET_SendConnectionlessText(netside_t side, const peeraddr_t& to, const char* format, ...) VV_PRINTF(3, 4);
// Sends four 0xFF bytes and `data`, whose bytes after the first 8 are Huffman-coded.
void NET_SendConnectionlessData(netside_t side, const peeraddr_t& to, const void* data, int length);
