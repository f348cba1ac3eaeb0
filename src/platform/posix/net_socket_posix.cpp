// The socket layer over BSD sockets. There is no IPX here: such sockets fail as an unsupported family.
#include "platform/common/net_socket.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace netsock {
namespace {

// Implements the engine's IPv4 datagram and stream sockets directly on the system's socket calls,
// with host name and interface lookups beside them. A call that fails reports it through its
// return value and leaves a NET_ERR_ code here, which lastError hands out. Success does not clear
// the code, so it means something only right after a failure. The stream calls that take a timeout
// wait in waitFor first, while the datagram calls go straight to the socket.
int lastErrorCode;

// Codes without a case come back as the raw errno value. EAGAIN has no case of its own because on
// Linux it equals EWOULDBLOCK, and a second case with the same value would not compile.
int translate(int code) {
    switch (code) {
    case 0: return NET_ERR_NONE;
    case EINTR: return NET_ERR_INTR;
    case EBADF: return NET_ERR_BADF;
    case EACCES: return NET_ERR_ACCES;
    case EFAULT: return NET_ERR_FAULT;
    case EINVAL: return NET_ERR_INVAL;
    case EMFILE: return NET_ERR_MFILE;
    case EWOULDBLOCK: return NET_ERR_WOULDBLOCK;
    case EINPROGRESS: return NET_ERR_INPROGRESS;
    case EALREADY: return NET_ERR_ALREADY;
    case ENOTSOCK: return NET_ERR_NOTSOCK;
    case EDESTADDRREQ: return NET_ERR_DESTADDRREQ;
    case EMSGSIZE: return NET_ERR_MSGSIZE;
    case EPROTOTYPE: return NET_ERR_PROTOTYPE;
    case ENOPROTOOPT: return NET_ERR_NOPROTOOPT;
    case EPROTONOSUPPORT: return NET_ERR_PROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return NET_ERR_SOCKTNOSUPPORT;
    case EOPNOTSUPP: return NET_ERR_OPNOTSUPP;
    case EPFNOSUPPORT: return NET_ERR_PFNOSUPPORT;
    case EAFNOSUPPORT: return NET_ERR_AFNOSUPPORT;
    case EADDRINUSE: return NET_ERR_ADDRINUSE;
    case EADDRNOTAVAIL: return NET_ERR_ADDRNOTAVAIL;
    case ENETDOWN: return NET_ERR_NETDOWN;
    case ENETUNREACH: return NET_ERR_NETUNREACH;
    case ENETRESET: return NET_ERR_NETRESET;
    case ECONNABORTED: return NET_ERR_CONNABORTED;
    case ECONNRESET: return NET_ERR_CONNRESET;
    case ECONNREFUSED: return NET_ERR_CONNREFUSED;
    case ENOBUFS: return NET_ERR_NOBUFS;
    case EISCONN: return NET_ERR_ISCONN;
    case ENOTCONN: return NET_ERR_NOTCONN;
    case ESHUTDOWN: return NET_ERR_SHUTDOWN;
    case ETOOMANYREFS: return NET_ERR_TOOMANYREFS;
    case ETIMEDOUT: return NET_ERR_TIMEDOUT;
    case ELOOP: return NET_ERR_LOOP;
    case ENAMETOOLONG: return NET_ERR_NAMETOOLONG;
    case EHOSTDOWN: return NET_ERR_HOSTDOWN;
    case EHOSTUNREACH: return NET_ERR_HOSTUNREACH;
    default: return code;
    }
}

// Must run before any other system call, cleanup included, since that call could overwrite errno.
void fail() {
    lastErrorCode = translate(errno);
}

// The port is in host order in endpoint_t and is swapped here, so port 258 (0x0102) goes out as
// bytes 1, 2; the address bytes are already in network order and are copied as they are. The
// endpoint's family is not looked at, which is why sendTo checks it first.
sockaddr_in toSockaddr(const endpoint_t& endpoint) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(endpoint.port);
    std::memcpy(&address.sin_addr, endpoint.ip, 4);
    return address;
}

int fd(handle_t socket) {
    return static_cast<int>(socket);
}

// True means only that the next call on the socket will not block: poll also reports errors and
// hang-ups as ready. A timeout of 0 just looks, and a negative one waits without limit.
bool waitFor(handle_t socket, short events, int timeoutMsec) {
    pollfd entry{fd(socket), events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, timeoutMsec);
        if (ready > 0) {
            return true;
        }
        if (ready == 0) {
            lastErrorCode = NET_ERR_TIMEDOUT;
            return false;
        }
        // A signal that interrupts the wait is not a failure; poll is simply called again.
        if (errno != EINTR) {
            fail();
            return false;
        }
    }
}

} // namespace

int startup() {
    return 0;
}
void cleanup() {}
int lastError() {
    return lastErrorCode;
}

// Families other than IPv4 are refused before any system call, so the error code is set by hand
// instead of from errno.
handle_t openDatagram(family_t family) {
    if (family != FAMILY_IPV4) {
        lastErrorCode = NET_ERR_AFNOSUPPORT;
        return NO_SOCKET;
    }
    const int s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    if (s < 0) {
        fail();
        return NO_SOCKET;
    }
    return s;
}

handle_t openStream() {
    const int s = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s < 0) {
        fail();
        return NO_SOCKET;
    }
    return s;
}

void closeSocket(handle_t socket) {
    ::close(fd(socket));
}

bool setNonBlocking(handle_t socket) {
    const int flags = ::fcntl(fd(socket), F_GETFL, 0);
    // The flag is added to the ones read, so the socket's other status flags survive; if the read
    // fails, its -1 is never used as a flag set.
    if (flags < 0 || ::fcntl(fd(socket), F_SETFL, flags | O_NONBLOCK) < 0) {
        fail();
        return false;
    }
    return true;
}

bool setBroadcast(handle_t socket) {
    const int on = 1;
    if (::setsockopt(fd(socket), SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) < 0) {
        fail();
        return false;
    }
    return true;
}

bool bindTo(handle_t socket, const endpoint_t& local) {
    const sockaddr_in address = toSockaddr(local);
    if (::bind(fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0) {
        fail();
        return false;
    }
    return true;
}

// Returns the datagram's size, where 0 is a valid empty datagram and -1 a failure, including
// "nothing waiting" on a non-blocking socket. Bytes beyond capacity are dropped by the system
// without an error. On failure, from is left untouched.
int receiveFrom(handle_t socket, std::uint8_t* buffer, int capacity, endpoint_t* from) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    const ssize_t received = ::recvfrom(fd(socket), buffer, static_cast<std::size_t>(capacity), 0,
                                        reinterpret_cast<sockaddr*>(&address), &length);
    if (received < 0) {
        fail();
        return -1;
    }
    *from = {};
    if (address.sin_family == AF_INET) {
        from->family = FAMILY_IPV4;
        std::memcpy(from->ip, &address.sin_addr, 4);
        from->port = ntohs(address.sin_port);
    }
    return static_cast<int>(received);
}

int sendTo(handle_t socket, const std::uint8_t* data, int length, const endpoint_t& to) {
    if (to.family != FAMILY_IPV4) {
        lastErrorCode = NET_ERR_AFNOSUPPORT;
        return -1;
    }
    const sockaddr_in address = toSockaddr(to);
    const ssize_t sent = ::sendto(fd(socket), data, static_cast<std::size_t>(length), 0,
                                  reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (sent < 0) {
        fail();
        return -1;
    }
    return static_cast<int>(sent);
}

// Port 0 is the failure result. After binding to port 0 this tells which port the system picked.
std::uint16_t boundPort(handle_t socket) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (::getsockname(fd(socket), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        fail();
        return 0;
    }
    return ntohs(address.sin_port);
}

handle_t listenStream(endpoint_t* local) {
    const handle_t socket = openStream();
    if (socket == NO_SOCKET) {
        return NO_SOCKET;
    }
    // Lets the port be bound again while old connections on it are still in TIME_WAIT.
    const int on = 1;
    ::setsockopt(fd(socket), SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    const sockaddr_in address = toSockaddr(*local);
    if (::bind(fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address)) < 0 ||
        ::listen(fd(socket), 4) < 0) {
        // The error is saved before the close, which may change errno.
        fail();
        ::close(fd(socket));
        return NO_SOCKET;
    }
    // With a requested port of 0, the caller learns the real port here.
    local->port = boundPort(socket);
    return socket;
}

handle_t acceptStream(handle_t listener, int timeoutMsec) {
    if (!waitFor(listener, POLLIN, timeoutMsec)) {
        return NO_SOCKET;
    }
    const int s = ::accept(fd(listener), nullptr, nullptr);
    if (s < 0) {
        fail();
        return NO_SOCKET;
    }
    return s;
}

bool connectStream(handle_t socket, const endpoint_t& remote, int timeoutMsec) {
    const sockaddr_in address = toSockaddr(remote);
    // The connect runs non-blocking so that timeoutMsec, not the system's much longer limit,
    // bounds the wait.
    const int flags = ::fcntl(fd(socket), F_GETFL, 0);
    ::fcntl(fd(socket), F_SETFL, flags | O_NONBLOCK);
    int result = ::connect(fd(socket), reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    if (result < 0 && errno != EINPROGRESS) {
        fail();
        return false;
    }
    if (result < 0) {
        if (!waitFor(socket, POLLOUT, timeoutMsec)) {
            return false;
        }
        // Writable means the attempt has ended, not that it succeeded; SO_ERROR holds the outcome,
        // 0 for connected.
        int error = 0;
        socklen_t length = sizeof(error);
        ::getsockopt(fd(socket), SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0) {
            lastErrorCode = translate(error);
            return false;
        }
    }
    ::fcntl(fd(socket), F_SETFL, flags);
    return true;
}

// Loops because send may take only part: of 1000 bytes with 600 accepted, the next round offers
// the other 400. A full send buffer on a non-blocking socket counts as failure, so connectStream
// restores the original flags before it reports success.
bool sendStream(handle_t socket, const std::uint8_t* data, int length) {
    while (length > 0) {
        // Without MSG_NOSIGNAL, a peer that has closed would raise SIGPIPE instead of giving an
        // error.
        const ssize_t sent = ::send(fd(socket), data, static_cast<std::size_t>(length), MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            fail();
            return false;
        }
        data += sent;
        length -= static_cast<int>(sent);
    }
    return true;
}

// Returns what one recv delivers, possibly less than capacity; 0 means the peer closed its side,
// -1 an error or timeout.
int receiveStream(handle_t socket, std::uint8_t* buffer, int capacity, int timeoutMsec) {
    if (!waitFor(socket, POLLIN, timeoutMsec)) {
        return -1;
    }
    for (;;) {
        const ssize_t received = ::recv(fd(socket), buffer, static_cast<std::size_t>(capacity), 0);
        if (received >= 0) {
            return static_cast<int>(received);
        }
        if (errno != EINTR) {
            fail();
            return -1;
        }
    }
}

resolve_t resolveHost(const char* name, std::uint8_t ip[4]) {
    addrinfo hints{};
    // Asking for every family separates a name that has only IPv6 addresses (NOT_IPV4) from one
    // that does not resolve (NOT_FOUND).
    hints.ai_family = AF_UNSPEC;
    addrinfo* answer = nullptr;
    const int result = ::getaddrinfo(name, nullptr, &hints, &answer);
    if (result != 0 || answer == nullptr) {
        lastErrorCode = result == EAI_AGAIN ? NET_ERR_TRY_AGAIN : NET_ERR_HOST_NOT_FOUND;
        return NOT_FOUND;
    }
    resolve_t found = NOT_IPV4;
    for (const addrinfo* entry = answer; entry != nullptr; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET) {
            std::memcpy(ip, &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
            found = RESOLVED;
            break;
        }
    }
    ::freeaddrinfo(answer);
    return found;
}

// The name is filled before the lookup, so it can be set even when the result is false.
bool localHost(hostinfo_t* info) {
    *info = {};
    if (::gethostname(info->name, sizeof(info->name) - 1) != 0) {
        fail();
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // Naming one socket type keeps the same address from being listed once per type.
    hints.ai_socktype = SOCK_DGRAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* answer = nullptr;
    if (::getaddrinfo(info->name, nullptr, &hints, &answer) != 0 || answer == nullptr) {
        lastErrorCode = NET_ERR_HOST_NOT_FOUND;
        return false;
    }
    if (answer->ai_canonname != nullptr) {
        // One byte less than the array is copied, so the zero in its last byte stays as
        // terminator.
        std::strncpy(info->name, answer->ai_canonname, sizeof(info->name) - 1);
    }
    info->ipv4 = true;
    for (const addrinfo* entry = answer; entry != nullptr && info->addressCount < MAX_HOST_ADDRESSES;
         entry = entry->ai_next) {
        std::memcpy(info->addresses[info->addressCount++],
                    &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr, 4);
    }
    ::freeaddrinfo(answer);
    return true;
}

// Fills at most capacity entries and returns their count; loopback addresses are included, and 0
// also stands for a failed query.
int interfaceAddresses(std::uint8_t (*out)[4], int capacity) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        fail();
        return 0;
    }
    int count = 0;
    for (const ifaddrs* entry = list; entry != nullptr && count < capacity; entry = entry->ifa_next) {
        // An interface without an address has a null ifa_addr.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET) {
            std::memcpy(out[count++], &reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr, 4);
        }
    }
    ::freeifaddrs(list);
    return count;
}

} // namespace netsock
