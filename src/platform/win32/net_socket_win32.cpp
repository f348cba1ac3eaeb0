// The socket layer over Winsock, requested at version 1.1; IPX sockets where the system still has them.
#include "platform/common/net_socket.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <wsipx.h>
// After the socket headers, which it needs.
#include <iphlpapi.h>

#include <vector>

#include <cstring>

namespace netsock {
namespace {

constexpr int IPX_PROTOCOL = 1000;

// Failing calls set this and successful ones do not clear it, so it means something only right
// after a function here has reported failure.
int lastErrorCode;

// Has to run directly after the failing call, before another Winsock call can replace the thread's
// error code.
void fail() {
    lastErrorCode = WSAGetLastError();
}

SOCKET sock(handle_t socket) {
    return static_cast<SOCKET>(socket);
}

// The endpoint keeps its port in host order and its address as four bytes already in network
// order, so only the port is swapped.
sockaddr_in toSockaddr(const endpoint_t& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr, endpoint.ip, 4);
    return address;
}

SOCKADDR_IPX toIpx(const endpoint_t& endpoint) {
    SOCKADDR_IPX address{};
    address.sa_family = AF_IPX;
    std::memcpy(address.sa_netnum, endpoint.ipxNet, 4);
    std::memcpy(address.sa_nodenum, endpoint.ipxNode, 6);
    address.sa_socket = htons(endpoint.port);
    return address;
}

// Waits until the socket is ready or the time is up. True also covers a pending error on the
// socket, so callers still have to check the operation that follows.
bool waitFor(handle_t socket, bool forWriting, int timeoutMsec) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(sock(socket), &set);
    // Winsock reports a failed non-blocking connect in the exception set, not in the write set.
    // Without this copy, a refused connection would wait out the whole timeout.
    fd_set errors = set;
    // Split into seconds and microseconds: 1500 ms becomes 1 and 500000.
    timeval limit{timeoutMsec / 1000, (timeoutMsec % 1000) * 1000};
    // Winsock ignores the first argument, which is why 0 will do.
    const int ready = ::select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, &errors, &limit);
    if (ready > 0) {
        return true;
    }
    if (ready == 0) {
        // A timeout is no error to select, so there is no Winsock code to fetch and one is
        // supplied by hand.
        lastErrorCode = WSAETIMEDOUT;
    } else {
        fail();
    }
    return false;
}

bool setBlocking(handle_t socket, bool blocking) {
    u_long nonBlocking = blocking ? 0 : 1;
    if (::ioctlsocket(sock(socket), FIONBIO, &nonBlocking) == SOCKET_ERROR) {
        fail();
        return false;
    }
    return true;
}

} // namespace

int startup() {
    WSADATA data;
    // The result is the error code itself, 0 on success. It does not go through lastErrorCode,
    // since WSAGetLastError cannot be relied on before a successful start.
    return WSAStartup(MAKEWORD(1, 1), &data);
}

void cleanup() {
    WSACleanup();
}

int lastError() {
    return lastErrorCode;
}

handle_t openDatagram(family_t family) {
    // On a system without the IPX protocol the socket call fails, and the caller gets NO_SOCKET
    // like for any other failure.
    const SOCKET s =
        family == FAMILY_IPX ? ::socket(AF_IPX, SOCK_DGRAM, IPX_PROTOCOL) : ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s == INVALID_SOCKET) {
        fail();
        return NO_SOCKET;
    }
    return static_cast<handle_t>(s);
}

handle_t openStream() {
    const SOCKET s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) {
        fail();
        return NO_SOCKET;
    }
    return static_cast<handle_t>(s);
}

void closeSocket(handle_t socket) {
    ::closesocket(sock(socket));
}

bool setNonBlocking(handle_t socket) {
    return setBlocking(socket, false);
}

bool setBroadcast(handle_t socket) {
    const BOOL on = TRUE;
    // Without this option Winsock refuses to send to a broadcast address.
    if (::setsockopt(sock(socket), SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on)) ==
        SOCKET_ERROR) {
        fail();
        return false;
    }
    return true;
}

bool bindTo(handle_t socket, const endpoint_t& local) {
    int result = SOCKET_ERROR;
    if (local.family == FAMILY_IPX) {
        const SOCKADDR_IPX address = toIpx(local);
        result = ::bind(sock(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } else {
        const sockaddr_in address = toSockaddr(local);
        result = ::bind(sock(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    if (result == SOCKET_ERROR) {
        fail();
        return false;
    }
    return true;
}

int receiveFrom(handle_t socket, std::uint8_t* buffer, int capacity, endpoint_t* from) {
    // Large enough for either family; which one arrived is known only from ss_family afterwards.
    sockaddr_storage address{};
    int length = sizeof(address);
    int received = ::recvfrom(sock(socket), reinterpret_cast<char*>(buffer), capacity, 0,
                              reinterpret_cast<sockaddr*>(&address), &length);
    if (received == SOCKET_ERROR) {
        fail();
        // On a non-blocking socket an empty queue also ends here as -1, with WSAEWOULDBLOCK in
        // lastErrorCode. Only an oversized datagram goes on.
        if (lastErrorCode != WSAEMSGSIZE) {
            return -1;
        }
        // A datagram larger than the buffer arrives cut, with its sender: the caller sees a full buffer and
        // drops it, naming who sent it.
        received = capacity;
    }
    *from = {};
    // The sender was zeroed just before, so fields that do not belong to the arriving family stay
    // 0.
    if (address.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
        from->family = FAMILY_IPV4;
        std::memcpy(from->ip, &in->sin_addr, 4);
        from->port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_IPX) {
        const auto* ipx = reinterpret_cast<const SOCKADDR_IPX*>(&address);
        from->family = FAMILY_IPX;
        std::memcpy(from->ipxNet, ipx->sa_netnum, 4);
        std::memcpy(from->ipxNode, ipx->sa_nodenum, 6);
        from->port = ntohs(ipx->sa_socket);
    }
    return received;
}

int sendTo(handle_t socket, const std::uint8_t* data, int length, const endpoint_t& to) {
    int sent = SOCKET_ERROR;
    if (to.family == FAMILY_IPX) {
        const SOCKADDR_IPX address = toIpx(to);
        sent = ::sendto(sock(socket), reinterpret_cast<const char*>(data), length, 0,
                        reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    } else {
        const sockaddr_in address = toSockaddr(to);
        sent = ::sendto(sock(socket), reinterpret_cast<const char*>(data), length, 0,
                        reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    }
    if (sent == SOCKET_ERROR) {
        fail();
        return -1;
    }
    return sent;
}

// Tells which port the system chose after a bind to port 0. A return of 0 means the query failed.
std::uint16_t boundPort(handle_t socket) {
    sockaddr_in address{};
    int length = sizeof(address);
    if (::getsockname(sock(socket), reinterpret_cast<sockaddr*>(&address), &length) == SOCKET_ERROR) {
        fail();
        return 0;
    }
    return ntohs(address.sin_port);
}

// The endpoint is both input and output: with port 0 the system picks a free port, and local->port
// receives the real one.
handle_t listenStream(endpoint_t* local) {
    const handle_t socket = openStream();
    if (socket == NO_SOCKET) {
        return NO_SOCKET;
    }
    const sockaddr_in address = toSockaddr(*local);
    if (::bind(sock(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR ||
        ::listen(sock(socket), 4) == SOCKET_ERROR) {
        // The error is saved before the close, which could otherwise overwrite it.
        fail();
        closeSocket(socket);
        return NO_SOCKET;
    }
    local->port = boundPort(socket);
    return socket;
}

handle_t acceptStream(handle_t listener, int timeoutMsec) {
    // Waiting first bounds the accept by the timeout, as accept on a blocking socket would wait
    // without limit.
    if (!waitFor(listener, false, timeoutMsec)) {
        return NO_SOCKET;
    }
    const SOCKET s = ::accept(sock(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) {
        fail();
        return NO_SOCKET;
    }
    return static_cast<handle_t>(s);
}

// Connects with a time limit by switching the socket to non-blocking, waiting for the result, and
// switching back to blocking on success. After a failed connect the socket is still open and
// non-blocking.
bool connectStream(handle_t socket, const endpoint_t& remote, int timeoutMsec) {
    const sockaddr_in address = toSockaddr(remote);
    setBlocking(socket, false);
    if (::connect(sock(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == SOCKET_ERROR) {
        fail();
        // WSAEWOULDBLOCK is the normal answer here and means the connection is under way. It stays
        // in lastErrorCode even when the connection then succeeds.
        if (lastErrorCode != WSAEWOULDBLOCK) {
            return false;
        }
        if (!waitFor(socket, true, timeoutMsec)) {
            return false;
        }
        // waitFor returns true for an established and for a refused connection alike; SO_ERROR
        // tells which, with 0 for success.
        int error = 0;
        int length = sizeof(error);
        ::getsockopt(sock(socket), SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length);
        if (error != 0) {
            lastErrorCode = error;
            return false;
        }
    }
    return setBlocking(socket, true);
}

bool sendStream(handle_t socket, const std::uint8_t* data, int length) {
    while (length > 0) {
        // send may take only part of the data: if 600 of 1000 bytes go out, the next pass sends
        // the remaining 400.
        const int sent = ::send(sock(socket), reinterpret_cast<const char*>(data), length, 0);
        if (sent == SOCKET_ERROR) {
            fail();
            return false;
        }
        data += sent;
        length -= sent;
    }
    return true;
}

// Returns what one recv delivers, which may be less than a whole message. 0 means the peer closed
// its side in order, and -1 is a timeout or an error.
int receiveStream(handle_t socket, std::uint8_t* buffer, int capacity, int timeoutMsec) {
    if (!waitFor(socket, false, timeoutMsec)) {
        return -1;
    }
    const int received = ::recv(sock(socket), reinterpret_cast<char*>(buffer), capacity, 0);
    if (received == SOCKET_ERROR) {
        fail();
        return -1;
    }
    return received;
}

resolve_t resolveHost(const char* name, std::uint8_t ip[4]) {
    const hostent* host = ::gethostbyname(name);
    if (host == nullptr || host->h_addr_list[0] == nullptr) {
        // A host that was found but has no address leaves no Winsock error to fetch, so the code
        // is set by hand.
        if (host != nullptr) {
            lastErrorCode = WSANO_DATA;
        } else {
            fail();
        }
        return NOT_FOUND;
    }
    if (host->h_addrtype != AF_INET) {
        return NOT_IPV4;
    }
    // The host record belongs to Winsock and the next lookup may overwrite it, so the address is
    // copied out.
    std::memcpy(ip, host->h_addr_list[0], 4);
    return RESOLVED;
}

bool localHost(hostinfo_t* info) {
    *info = {};
    char name[256];
    if (::gethostname(name, sizeof(name)) == SOCKET_ERROR) {
        fail();
        return false;
    }
    const hostent* host = ::gethostbyname(name);
    if (host == nullptr) {
        fail();
        return false;
    }
    // The record was zeroed first and at most size - 1 bytes are copied, so a long name is cut but
    // keeps its terminator.
    std::strncpy(info->name, host->h_name, sizeof(info->name) - 1);
    for (int i = 0; host->h_aliases[i] != nullptr && info->aliasCount < MAX_HOST_ALIASES; ++i) {
        std::strncpy(info->aliases[info->aliasCount++], host->h_aliases[i], sizeof(info->aliases[0]) - 1);
    }
    // The address loop copies four bytes per entry, which only fits IPv4. Any other type still
    // succeeds, with names and no addresses.
    info->ipv4 = host->h_addrtype == AF_INET;
    if (!info->ipv4) {
        return true;
    }
    for (int i = 0; host->h_addr_list[i] != nullptr && info->addressCount < MAX_HOST_ADDRESSES; ++i) {
        std::memcpy(info->addresses[info->addressCount++], host->h_addr_list[i], 4);
    }
    return true;
}

// Lists the IPv4 unicast addresses of the adapters, up to capacity. Failure also returns 0 and
// leaves its code in lastErrorCode.
int interfaceAddresses(std::uint8_t (*out)[4], int capacity) {
    constexpr ULONG FLAGS = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    constexpr ULONG FIRST_GUESS_BYTES = 16 * 1024; // enough for a few adapters; the call says when it is not
    constexpr int ATTEMPTS = 3;                    // the list may grow between two calls; a few tries settle it
    ULONG size = FIRST_GUESS_BYTES;
    std::vector<unsigned char> buffer;
    // Starting with the overflow code lets the loop make its first attempt.
    ULONG result = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < ATTEMPTS && result == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        // On overflow the call writes the needed byte count into size, and the next pass grows the
        // buffer to it: if 20000 are needed, the second try has 20000 instead of 16384.
        result = ::GetAdaptersAddresses(AF_INET, FLAGS, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                        &size);
    }
    if (result != NO_ERROR) {
        // This function returns its error directly, so fail() and WSAGetLastError do not apply.
        lastErrorCode = static_cast<int>(result);
        return 0;
    }
    int count = 0;
    for (const IP_ADAPTER_ADDRESSES* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
        // Once out is full, the remaining adapters are still visited but nothing more is written.
        for (const IP_ADAPTER_UNICAST_ADDRESS* unicast = adapter->FirstUnicastAddress;
             unicast != nullptr && count < capacity; unicast = unicast->Next) {
            const sockaddr* address = unicast->Address.lpSockaddr;
            if (address != nullptr && address->sa_family == AF_INET) {
                std::memcpy(out[count++], &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
            }
        }
    }
    return count;
}

} // namespace netsock
