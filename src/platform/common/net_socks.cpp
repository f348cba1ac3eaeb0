// The SOCKS 5 relay: method selection, user name and password, and the UDP association, on a control
// connection that lives as long as the relay.
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "platform/common/net_state.h"
#include "platform/net_sys.h"

#include <cstring>

namespace {

// Sets up a UDP relay through a proxy by talking to it over TCP, one request and one reply at a
// time. NET_OpenSocks checks the credentials, connects, and then runs negotiateMethod,
// authenticate when the proxy picks that method, and associate, in the order the protocol demands.
// A step that fails prints its own message and throws SocksFailure, which NET_OpenSocks catches
// and turns into a plain return. The results go into the shared network state: the control socket,
// the relay's endpoint and the flag that makes the packet code use them.
constexpr std::uint8_t SOCKS_VERSION = 5;
constexpr std::uint8_t AUTH_VERSION = 1;
constexpr std::uint8_t METHOD_NONE = 0;
constexpr std::uint8_t METHOD_PASSWORD = 2;
constexpr std::uint8_t COMMAND_UDP_ASSOCIATE = 3;
constexpr std::uint8_t ADDRESS_IPV4 = 1;
constexpr int MAX_CREDENTIAL = 255; // one length byte each

// A failed step has printed its message.
struct SocksFailure {};

// Reads exactly `length` bytes within the time limit; a reply that ends early is a bad response.
void receiveExactly(netsock::handle_t socket, std::uint8_t* buffer, int length) {
    // TCP may hand over a reply in pieces, so the loop goes on until the count is full. The time
    // limit restarts with each receive: a reply that comes in two pieces can take up to twice
    // SOCKS_TIMEOUT_MSEC.
    int gathered = 0;
    while (gathered < length) {
        const int received = netsock::receiveStream(socket, buffer + gathered, length - gathered, SOCKS_TIMEOUT_MSEC);
        if (received < 0) {
            Com_Print("NET_OpenSocks: recv: %s\n", NET_WinsockErrorName());
            throw SocksFailure{};
        }
        if (received == 0) {
            Com_Print("NET_OpenSocks: bad response\n");
            throw SocksFailure{};
        }
        gathered += received;
    }
}

void send(netsock::handle_t socket, const std::uint8_t* data, int length) {
    if (!netsock::sendStream(socket, data, length)) {
        Com_Print("NET_OpenSocks: send: %s\n", NET_WinsockErrorName());
        throw SocksFailure{};
    }
}

// Offers no authentication, and user name and password when either is set; returns the chosen method.
int negotiateMethod(netsock::handle_t socket, bool credentials) {
    // The second byte counts the method bytes that follow, so it must change together with the
    // list.
    const std::uint8_t withPassword[] = {SOCKS_VERSION, 2, METHOD_PASSWORD, METHOD_NONE};
    const std::uint8_t without[] = {SOCKS_VERSION, 1, METHOD_NONE};
    if (credentials) {
        send(socket, withPassword, sizeof(withPassword));
    } else {
        send(socket, without, sizeof(without));
    }
    std::uint8_t reply[2];
    receiveExactly(socket, reply, 2);
    if (reply[0] != SOCKS_VERSION) {
        Com_Print("NET_OpenSocks: bad response\n");
        throw SocksFailure{};
    }
    // A proxy that accepts none of the offered methods answers 0xFF, which ends here as a denial.
    if (reply[1] != METHOD_NONE && reply[1] != METHOD_PASSWORD) {
        Com_Print("NET_OpenSocks: request denied\n");
        throw SocksFailure{};
    }
    return reply[1];
}

void authenticate(netsock::handle_t socket, const char* user, const char* password) {
    const int userLength = static_cast<int>(std::strlen(user));
    const int passwordLength = static_cast<int>(std::strlen(password));
    // Room for the version, two length bytes and two strings of 255 bytes, 513 in all. Nothing
    // here checks the lengths; NET_OpenSocks has to refuse longer strings before it calls.
    std::uint8_t request[3 + 2 * MAX_CREDENTIAL];
    int length = 0;
    request[length++] = AUTH_VERSION;
    request[length++] = static_cast<std::uint8_t>(userLength);
    std::memcpy(request + length, user, static_cast<std::size_t>(userLength));
    length += userLength;
    request[length++] = static_cast<std::uint8_t>(passwordLength);
    std::memcpy(request + length, password, static_cast<std::size_t>(passwordLength));
    length += passwordLength;
    send(socket, request, length);
    std::memset(request, 0, sizeof(request)); // the password stays nowhere longer than needed

    std::uint8_t reply[2];
    receiveExactly(socket, reply, 2);
    // This exchange carries its own version number, 1, not the 5 of the other messages.
    if (reply[0] != AUTH_VERSION) {
        Com_Print("NET_OpenSocks: bad response\n");
        throw SocksFailure{};
    }
    if (reply[1] != 0) {
        Com_Print("NET_OpenSocks: authentication failed\n");
        throw SocksFailure{};
    }
}

// Asks for the association of our UDP port; returns the relay's endpoint as the proxy gives it.
netsock::endpoint_t associate(netsock::handle_t socket, int port) {
    // The four zero bytes leave our address unspecified; only the port is given, high byte first.
    // Port 27960 (0x6D38) goes out as 0x6D, 0x38.
    const std::uint8_t request[] = {SOCKS_VERSION,
                                    COMMAND_UDP_ASSOCIATE,
                                    0,
                                    ADDRESS_IPV4,
                                    0,
                                    0,
                                    0,
                                    0,
                                    static_cast<std::uint8_t>(port >> 8),
                                    static_cast<std::uint8_t>(port)};
    send(socket, request, sizeof(request));
    std::uint8_t reply[10];
    // The reply is read in stages because its length depends on its content. Waiting for all 10
    // bytes at once could end in a timeout instead of the proxy's error code, should a refusal be
    // shorter.
    receiveExactly(socket, reply, 2);
    if (reply[0] != SOCKS_VERSION) {
        Com_Print("NET_OpenSocks: bad response\n");
        throw SocksFailure{};
    }
    if (reply[1] != 0) {
        Com_Print("NET_OpenSocks: request denied: %i\n", reply[1]);
        throw SocksFailure{};
    }
    receiveExactly(socket, reply + 2, 2);
    // Only an IPv4 reply has 4 address bytes and 2 port bytes after this one; another type would
    // make the next read stop at the wrong place.
    if (reply[3] != ADDRESS_IPV4) {
        Com_Print("NET_OpenSocks: relay address is not IPV4: %i\n", reply[3]);
        throw SocksFailure{};
    }
    receiveExactly(socket, reply + 4, 6);
    netsock::endpoint_t relay{};
    relay.family = netsock::FAMILY_IPV4;
    std::memcpy(relay.ip, reply + 4, 4);
    // The port arrives high byte first and is kept in host order: 0x1F, 0x90 gives 8080.
    relay.port = static_cast<std::uint16_t>(reply[8] << 8 | reply[9]);
    return relay;
}

} // namespace

void NET_OpenSocks(int port) {
    netState_t& net = NET_State();
    // Cleared before anything can fail, so that each early return leaves packets going out
    // directly, without the relay header.
    net.relayActive = false;
    Com_Print("Opening connection to SOCKS server.\n");

    const char* user = Cvar_TextOf("net_socksUsername");
    const char* password = Cvar_TextOf("net_socksPassword");
    // Checked before a socket is opened: authenticate writes each length into one byte and copies
    // both strings into a fixed buffer. Exactly 255 characters still fit.
    if (std::strlen(user) > MAX_CREDENTIAL || std::strlen(password) > MAX_CREDENTIAL) {
        Com_Print("WARNING: NET_OpenSocks: user name and password take at most %i characters each\n", MAX_CREDENTIAL);
        return;
    }
    net.socksControl = netsock::openStream();
    if (net.socksControl == netsock::NO_SOCKET) {
        Com_Print("WARNING: NET_OpenSocks: socket: %s\n", NET_WinsockErrorName());
        return;
    }
    netsock::endpoint_t proxy{};
    proxy.family = netsock::FAMILY_IPV4;
    const netsock::resolve_t resolved = netsock::resolveHost(Cvar_TextOf("net_socksServer"), proxy.ip);
    if (resolved == netsock::NOT_FOUND) {
        Com_Print("WARNING: NET_OpenSocks: gethostbyname: %s\n", NET_WinsockErrorName());
        return;
    }
    if (resolved == netsock::NOT_IPV4) {
        Com_Print("WARNING: NET_OpenSocks: gethostbyname: address type was not AF_INET\n");
        return;
    }
    proxy.port = static_cast<std::uint16_t>(Cvar_IntegerOf("net_socksPort"));
    if (!netsock::connectStream(net.socksControl, proxy, SOCKS_TIMEOUT_MSEC)) {
        Com_Print("NET_OpenSocks: connect: %s\n", NET_WinsockErrorName());
        return;
    }
    try {
        // One of the two is enough; the other then goes out with length 0.
        const bool credentials = user[0] != '\0' || password[0] != '\0';
        if (negotiateMethod(net.socksControl, credentials) == METHOD_PASSWORD) {
            authenticate(net.socksControl, user, password);
        }
        // When associate throws, the assignment doesn't happen and net.relay keeps its earlier
        // value, which the cleared flag keeps out of use.
        net.relay = associate(net.socksControl, port);
    } catch (const SocksFailure&) {
        return;
    }
    // A proxy that answers with no address means "send to me".
    static constexpr std::uint8_t unspecified[4] = {0, 0, 0, 0};
    // Only the address is replaced; the port stays the one from the reply. NET_GetPacket compares
    // each sender with this endpoint, so an address of zeros would never match the relay's
    // datagrams.
    if (std::memcmp(net.relay.ip, unspecified, 4) == 0) {
        std::memcpy(net.relay.ip, proxy.ip, 4);
    }
    // Set last, because from here on Sys_SendPacket wraps ADR_IP packets and sends them to
    // net.relay, which must be complete by then.
    net.relayActive = true;
}
