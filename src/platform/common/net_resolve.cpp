// Address texts, the host's own addresses and the local-network test.
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "platform/common/net_state.h"
#include "platform/net_sys.h"

#include <cstring>

namespace {

constexpr int IPX_TEXT_LENGTH = 21; // 8 hexadecimal digits, '.', 12 hexadecimal digits
constexpr int IPX_TEXT_POINT = 8;

// Accepts both cases, so 'b' and 'B' give 11. The -1 lies outside 0..15 and lets the caller tell a
// bad character from the digit 0.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The IPX form; false for any other text, host names of the same shape included.
bool parseIPX(const char* text, std::uint8_t ipx[10]) {
    // The exact length is checked first; it keeps the read of the point and the pairs below inside
    // the string.
    if (std::strlen(text) != IPX_TEXT_LENGTH || text[IPX_TEXT_POINT] != '.') {
        return false;
    }
    int byte = 0;
    // Pairs start at 0, 2, 4 and 6, then the point moves the index from 8 to 9, and the rest start
    // at 9, 11 and so on to 19. That makes 4 + 6 = 10 bytes, exactly filling the array.
    for (int i = 0; i < IPX_TEXT_LENGTH; i += 2) {
        if (i == IPX_TEXT_POINT) {
            ++i; // skip the point
        }
        const int high = hexDigit(text[i]);
        const int low = hexDigit(text[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        ipx[byte++] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

// Four decimal parts of 0..255 joined by points, and nothing else.
bool parseDotted(const char* text, std::uint8_t ip[4]) {
    const char* p = text;
    for (int part = 0; part < 4; ++part) {
        if (*p < '0' || *p > '9') {
            return false;
        }
        int value = 0;
        int digits = 0;
        while (*p >= '0' && *p <= '9') {
            value = value * 10 + (*p++ - '0');
            // Checked after each digit, so "256" fails on its third and "0001" on its fourth.
            // Leading zeros within three digits stay decimal: "010" is 10.
            if (++digits > 3 || value > 255) {
                return false;
            }
        }
        ip[part] = static_cast<std::uint8_t>(value);
        // Steps over the point after the first three parts only. The last part leaves the pointer
        // on whatever follows, so a trailing ":80" fails the final test.
        if (part < 3 && *p++ != '.') {
            return false;
        }
    }
    return *p == '\0';
}

} // namespace

// The IPX form is tried first because it may also start with a digit and would otherwise be
// rejected as a dotted address. The port stays 0 for the caller to set. After a failure the output
// may be partly filled, so only the return value counts.
bool NET_StringToSockaddr(const char* text, netsock::endpoint_t* out) {
    *out = {};
    std::uint8_t ipx[10];
    if (parseIPX(text, ipx)) {
        out->family = netsock::FAMILY_IPX;
        std::memcpy(out->ipxNet, ipx, 4);
        std::memcpy(out->ipxNode, ipx + 4, 6);
        return true;
    }
    out->family = netsock::FAMILY_IPV4;
    // A text that starts with a digit is never looked up as a host name, so an incomplete "1.2.3"
    // fails at once.
    if (text[0] >= '0' && text[0] <= '9') {
        return parseDotted(text, out->ip);
    }
    return netsock::resolveHost(text, out->ip) == netsock::RESOLVED;
}

// Returns 1 or 0. The result is cleared first, so a failed call leaves it zeroed.
int Sys_ResolveAddress(const char* text, peeraddr_t* out) {
    std::memset(out, 0, sizeof(*out));
    netsock::endpoint_t endpoint;
    if (!NET_StringToSockaddr(text, &endpoint)) {
        return 0;
    }
    if (endpoint.family == netsock::FAMILY_IPX) {
        out->type = ADR_IPX;
        std::memcpy(out->ipx, endpoint.ipxNet, 4);
        std::memcpy(out->ipx + 4, endpoint.ipxNode, 6);
    } else {
        out->type = ADR_IP;
        std::memcpy(out->ip, endpoint.ip, 4);
    }
    return 1;
}

// Both counts are replaced on each call. The interface list is fetched before the host lookup, so
// it is kept when that lookup fails, while the other list is then empty rather than stale.
void NET_CollectLocalAddresses() {
    netState_t& net = NET_State();
    net.localAddressCount = 0;
    net.interfaceAddressCount = netsock::interfaceAddresses(net.interfaceAddresses, MAX_LOCAL_ADDRESSES);
    netsock::hostinfo_t host;
    if (!netsock::localHost(&host)) {
        return;
    }
    Com_Print("Hostname: %s\n", host.name);
    for (int i = 0; i < host.aliasCount; ++i) {
        Com_Print("Alias: %s\n", host.aliases[i]);
    }
    // The loop below copies four bytes per address, which fits IPv4 only.
    if (!host.ipv4) {
        return;
    }
    for (int i = 0; i < host.addressCount && net.localAddressCount < MAX_LOCAL_ADDRESSES; ++i) {
        std::uint8_t* kept = net.localAddresses[net.localAddressCount++];
        std::memcpy(kept, host.addresses[i], 4);
        Com_Print("IP: %i.%i.%i.%i\n", kept[0], kept[1], kept[2], kept[3]);
    }
}

// Prints what the last collection kept from the host lookup; the interface addresses are not
// included.
void Sys_PrintLocalIPs() {
    const netState_t& net = NET_State();
    for (int i = 0; i < net.localAddressCount; ++i) {
        const std::uint8_t* ip = net.localAddresses[i];
        Com_Print("IP: %i.%i.%i.%i\n", ip[0], ip[1], ip[2], ip[3]);
    }
}

// The port must match as well as the address. NET_StartIPv4 writes the port it bound back to
// net_port, so this also holds when the first port was taken.
int Sys_IsOwnAddress(peeraddr_t address) {
    const configVar_t* port = Cvar_Lookup("net_port");
    if (address.type != ADR_IP || port == nullptr || NET_PortOf(address) != port->integer) {
        return 0;
    }
    // A socket bound to every interface may send its broadcast from 0.0.0.0.
    if (address.ip[0] == 127 || (address.ip[0] | address.ip[1] | address.ip[2] | address.ip[3]) == 0) {
        return 1;
    }
    const netState_t& net = NET_State();
    for (int i = 0; i < net.localAddressCount; ++i) {
        if (std::memcmp(net.localAddresses[i], address.ip, 4) == 0) {
            return 1;
        }
    }
    // Covers addresses that the system reports for an interface but the host lookup did not
    // return.
    for (int i = 0; i < net.interfaceAddressCount; ++i) {
        if (std::memcmp(net.interfaceAddresses[i], address.ip, 4) == 0) {
            return 1;
        }
    }
    return 0;
}

// The setting net_forcenonlocal is tested first and overrides everything, loopback included.
int Sys_AddressOnLAN(peeraddr_t address) {
    if (Cvar_Get("net_forcenonlocal", "0", 0)->integer != 0) {
        return 0;
    }
    if (address.type == ADR_LOOPBACK || address.type == ADR_IPX) {
        return 1;
    }
    if (address.type != ADR_IP) {
        return 0;
    }
    const std::uint8_t* ip = address.ip;
    // Only these prefixes count without looking at the host's own addresses. Others, such as
    // 172.20, depend on the comparison below.
    if ((ip[0] == 127 && ip[1] == 0 && ip[2] == 0 && ip[3] == 1) || (ip[0] == 192 && ip[1] == 168) ||
        (ip[0] == 10 && ip[1] == 100) || (ip[0] == 172 && ip[1] == 16)) {
        return 1;
    }
    const netState_t& net = NET_State();
    for (int i = 0; i < net.localAddressCount; ++i) {
        const std::uint8_t* local = net.localAddresses[i];
        // Equal first three bytes mean the same network here, whatever the real subnet mask.
        // Within 10 the first byte is enough: a host in 10.1 accepts a peer in 10.7.
        if (std::memcmp(local, ip, 3) == 0 || (ip[0] == 10 && local[0] == 10)) {
            return 1;
        }
    }
    return 0;
}
