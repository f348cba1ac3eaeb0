// The thin per-OS socket layer under the network policy: plain calls, errors in Winsock numbering.
#pragma once

#include <cstdint>

namespace netsock {

using handle_t = std::intptr_t;
inline constexpr handle_t NO_SOCKET = -1; // descriptor 0 is a valid socket on POSIX

// The error codes the policy names, in Winsock numbering; the POSIX layer maps errno onto them.
enum error_t : int {
    NET_ERR_NONE = 0,
    NET_ERR_INTR = 10004,
    NET_ERR_BADF = 10009,
    NET_ERR_ACCES = 10013,
    NET_ERR_FAULT = 10014,
    NET_ERR_INVAL = 10022,
    NET_ERR_MFILE = 10024,
    NET_ERR_WOULDBLOCK = 10035,
    NET_ERR_INPROGRESS = 10036,
    NET_ERR_ALREADY = 10037,
    NET_ERR_NOTSOCK = 10038,
    NET_ERR_DESTADDRREQ = 10039,
    NET_ERR_MSGSIZE = 10040,
    NET_ERR_PROTOTYPE = 10041,
    NET_ERR_NOPROTOOPT = 10042,
    NET_ERR_PROTONOSUPPORT = 10043,
    NET_ERR_SOCKTNOSUPPORT = 10044,
    NET_ERR_OPNOTSUPP = 10045,
    NET_ERR_PFNOSUPPORT = 10046,
    NET_ERR_AFNOSUPPORT = 10047,
    NET_ERR_ADDRINUSE = 10048,
    NET_ERR_ADDRNOTAVAIL = 10049,
    NET_ERR_NETDOWN = 10050,
    NET_ERR_NETUNREACH = 10051,
    NET_ERR_NETRESET = 10052,
    NET_ERR_CONNABORTED = 10053,
    NET_ERR_CONNRESET = 10054,
    NET_ERR_NOBUFS = 10055,
    NET_ERR_ISCONN = 10056,
    NET_ERR_NOTCONN = 10057,
    NET_ERR_SHUTDOWN = 10058,
    NET_ERR_TOOMANYREFS = 10059,
    NET_ERR_TIMEDOUT = 10060,
    NET_ERR_CONNREFUSED = 10061,
    NET_ERR_LOOP = 10062,
    NET_ERR_NAMETOOLONG = 10063,
    NET_ERR_HOSTDOWN = 10064,
    NET_ERR_HOSTUNREACH = 10065,
    NET_ERR_SYSNOTREADY = 10091,
    NET_ERR_VERNOTSUPPORTED = 10092,
    NET_ERR_NOTINITIALISED = 10093,
    NET_ERR_DISCON = 10101,
    NET_ERR_HOST_NOT_FOUND = 11001,
    NET_ERR_TRY_AGAIN = 11002,
    NET_ERR_NO_RECOVERY = 11003,
    NET_ERR_NO_DATA = 11004,
};

enum family_t : int {
    FAMILY_NONE = 0,
    FAMILY_IPV4 = 1,
    FAMILY_IPX = 2,
};

// A socket address without the OS's record around it. For IPX `port` is the socket number.
struct endpoint_t {
    family_t family;
    std::uint8_t ip[4];     // network order
    std::uint8_t ipxNet[4]; // network order
    std::uint8_t ipxNode[6];
    std::uint16_t port; // host order
};

inline constexpr int MAX_HOST_ALIASES = 8;
inline constexpr int MAX_HOST_ADDRESSES = 16;

// What the host's own name resolves to.
struct hostinfo_t {
    char name[256];
    char aliases[MAX_HOST_ALIASES][256];
    int aliasCount;
    std::uint8_t addresses[MAX_HOST_ADDRESSES][4];
    int addressCount;
    bool ipv4; // the answer's address type
};

// Starts the socket library at version 1.1; 0 on success, else the library's result.
int startup();
void cleanup();
// The last error of this layer's calls.
int lastError();

// A datagram socket of the family: UDP for IPv4, protocol 1000 for IPX. NO_SOCKET on failure.
handle_t openDatagram(family_t family);
// A TCP socket. NO_SOCKET on failure.
handle_t openStream();
void closeSocket(handle_t socket);
bool setNonBlocking(handle_t socket);
bool setBroadcast(handle_t socket);
// Binds to the endpoint; an all-zero address means any interface, port 0 any port.
bool bindTo(handle_t socket, const endpoint_t& local);

// One datagram into `buffer`: its length, or -1 on error (NET_ERR_WOULDBLOCK when none waits).
int receiveFrom(handle_t socket, std::uint8_t* buffer, int capacity, endpoint_t* from);
// One datagram; its length or -1 on error.
int sendTo(handle_t socket, const std::uint8_t* data, int length, const endpoint_t& to);

// A TCP socket listening on the endpoint (port 0: any); NO_SOCKET on failure. Writes the bound port back.
handle_t listenStream(endpoint_t* local);
// The next connection on a listening socket within `timeoutMsec`, or NO_SOCKET.
handle_t acceptStream(handle_t listener, int timeoutMsec);
// The port a socket is bound to, host order; 0 on failure.
std::uint16_t boundPort(handle_t socket);

// A blocking connection within `timeoutMsec`; false with the error on failure or timeout.
bool connectStream(handle_t socket, const endpoint_t& remote, int timeoutMsec);
// Sends all of `data`; false with the error on failure.
bool sendStream(handle_t socket, const std::uint8_t* data, int length);
// Receives up to `capacity` bytes within `timeoutMsec`: the count, 0 when the peer closed, -1 on error
// (NET_ERR_TIMEDOUT when nothing came in time).
int receiveStream(handle_t socket, std::uint8_t* buffer, int capacity, int timeoutMsec);

enum resolve_t : int {
    RESOLVED = 0,
    NOT_FOUND = 1, // with the error
    NOT_IPV4 = 2,  // the answer holds addresses of another family
};
// The first IPv4 address of a host name.
resolve_t resolveHost(const char* name, std::uint8_t ip[4]);
// The host's own name, aliases and IPv4 addresses; false when the name does not resolve.
bool localHost(hostinfo_t* info);
// The IPv4 addresses of the host's interfaces (up to `capacity`), whatever its name resolves to: where a
// broadcast that the host sends comes back from. The count; 0 when they cannot be listed.
int interfaceAddresses(std::uint8_t (*out)[4], int capacity);

} // namespace netsock
