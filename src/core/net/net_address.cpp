/*
 * Converts network addresses to and from text and compares them. The port field stays in network
 * byte order, so reading or setting it as a number goes through the two port helpers, which work
 * byte by byte and give the same result on any host. Parsing leaves the host part to the platform
 * resolver and then fills in the port itself.
 */
#include "core/net/netaddr.h"
#include "core/strings/strings.h"
#include "platform/net_sys.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
char addressText[64];
} // namespace

// The first byte in memory is the high one: 0x4E, 0x84 gives 0x4E84, which is 20100.
std::uint16_t NET_PortOf(const peeraddr_t& address) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&address.port);
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// The casts keep the low 16 bits of the argument, high byte first.
std::uint16_t NET_PortField(int hostPort) {
    const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(hostPort >> 8), static_cast<std::uint8_t>(hostPort)};
    std::uint16_t field = 0;
    std::memcpy(&field, bytes, 2);
    return field;
}

// Port 40000 prints as -25536, which NET_ParseAddress masks back to 40000.
const char* NET_AddressText(const peeraddr_t& address) {
    // The port prints as a signed 16-bit number; parsing that text gives the same port back.
    const int port = static_cast<std::int16_t>(NET_PortOf(address));
    switch (address.type) {
    case ADR_LOOPBACK: Com_sprintf(addressText, sizeof(addressText), "loopback"); break;
    case ADR_BOT: Com_sprintf(addressText, sizeof(addressText), "bot"); break;
    case ADR_BAD: Com_sprintf(addressText, sizeof(addressText), "BAD"); break;
    case ADR_IP:
        Com_sprintf(addressText, sizeof(addressText), "%i.%i.%i.%i:%i", address.ip[0], address.ip[1], address.ip[2],
                    address.ip[3], port);
        break;
    default: {
        const std::uint8_t* x = address.ipx;
        Com_sprintf(addressText, sizeof(addressText), "%02x%02x%02x%02x.%02x%02x%02x%02x%02x%02x:%i", x[0], x[1], x[2],
                    x[3], x[4], x[5], x[6], x[7], x[8], x[9], port);
        break;
    }
    }
    return addressText;
}

// Types must match before any bytes are compared. Two bad or two bot addresses reach the default
// case, so they are unequal even when identical.
int NET_CompareBaseAdr(const peeraddr_t& a, const peeraddr_t& b) {
    if (a.type != b.type) {
        return 0;
    }
    switch (a.type) {
    case ADR_LOOPBACK: return 1;
    case ADR_IP: return std::memcmp(a.ip, b.ip, sizeof(a.ip)) == 0;
    case ADR_IPX: return std::memcmp(a.ipx, b.ipx, sizeof(a.ipx)) == 0;
    default: Com_Print("NET_CompareBaseAdr: bad address type\n"); return 0;
    }
}

int NET_CompareAdr(const peeraddr_t& a, const peeraddr_t& b) {
    if (a.type != b.type) {
        return 0;
    }
    switch (a.type) {
    case ADR_LOOPBACK: return 1;
    // Both ports are in network order, so they can be tested for equality without conversion.
    case ADR_IP: return std::memcmp(a.ip, b.ip, sizeof(a.ip)) == 0 && a.port == b.port;
    case ADR_IPX: return std::memcmp(a.ipx, b.ipx, sizeof(a.ipx)) == 0 && a.port == b.port;
    default: Com_Print("NET_CompareAdr: bad address type\n"); return 0;
    }
}

int NET_IsLoopbackAdr(const peeraddr_t& address) {
    return address.type == ADR_LOOPBACK;
}

int NET_ParseAddress(const char* text, peeraddr_t* out) {
    std::memset(out, 0, sizeof(*out));
    // Only the exact text matches; "localhost:20100" goes on to the resolver as "localhost".
    if (std::strcmp(text, "localhost") == 0) {
        out->type = ADR_LOOPBACK;
        return 1;
    }
    char base[1024]; // at most 1023 characters are kept
    Jx_strncpyz(base, text, sizeof(base));
    // The first colon ends the host part. Overwriting it with a zero leaves the port digits after
    // it intact for the conversion below.
    char* colon = std::strchr(base, ':');
    if (colon != nullptr) {
        *colon = '\0';
    }
    if (!Sys_ResolveAddress(base, out)) {
        // Cleared again so that a failed lookup leaves nothing in the result but the type.
        std::memset(out, 0, sizeof(*out));
        out->type = ADR_BAD;
        return 0;
    }
    if (out->type == ADR_IP && out->ip[0] == 255 && out->ip[1] == 255 && out->ip[2] == 255 && out->ip[3] == 255) {
        std::memset(out, 0, sizeof(*out));
        out->type = ADR_BAD;
        return 0;
    }
    // Leading digits with an optional sign, as a standard conversion reads them; out of range cuts to 16 bits.
    const long long port = colon != nullptr ? std::strtoll(colon + 1, nullptr, 10) : PORT_SERVER;
    // Set after resolving, so this port is the one that stands. The mask turns 70000 into 4464,
    // and a colon with no digits after it gives port 0, not the default.
    out->port = NET_PortField(static_cast<int>(port & 0xFFFF));
    return 1;
}
