// Opening and closing the sockets as the net_* settings say.
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "platform/common/net_state.h"
#include "platform/net_sys.h"
#include "platform/sys.h"

#include <cstring>
#include <initializer_list>
#include <iterator>

namespace {

// The settings, in the order they are fetched. Every one of them reopens the sockets when it changes.
struct setting_t {
    const char* name;
    const char* value;
    std::int32_t flags;
};
constexpr setting_t settings[] = {
    {"net_noudp", "0", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART},
    {"net_noipx", "1", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART},
    {"net_forcenonlocal", "0", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART},
    {"net_socksEnabled", "0", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART},
    {"net_socksServer", "", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART},
    {"net_socksPort", "1080", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART},
    {"net_socksUsername", "", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART},
    // Never archived, so that the password stays out of the configuration file.
    {"net_socksPassword", "", CVAR_APPLY_ON_RESTART},
    {"net_ip", "localhost", CVAR_APPLY_ON_RESTART},
    {"net_port", "20100", CVAR_APPLY_ON_RESTART},
};
constexpr int SETTING_COUNT = static_cast<int>(std::size(settings));
enum settingIndex_t {
    NOUDP,
    NOIPX,
    FORCENONLOCAL,
    SOCKS_ENABLED,
    SOCKS_SERVER,
    SOCKS_PORT,
    SOCKS_USER,
    SOCKS_PASS,
    IP,
    PORT
};

constexpr int PORT_SCAN = 10;

struct SettingsState {
    configVar_t* vars[SETTING_COUNT];
};
SettingsState current;

netState_t state;

// Fetches every setting again; true when one changed since the last fetch.
bool NET_FetchSettings() {
    bool modified = false;
    for (int i = 0; i < SETTING_COUNT; ++i) {
        if (current.vars[i] != nullptr && current.vars[i]->modified) {
            modified = true;
        }
        current.vars[i] = Cvar_Get(settings[i].name, settings[i].value, settings[i].flags);
    }
    return modified;
}

// Called once the sockets match the settings; the port just bound is one of those changes.
void clearModified() {
    for (configVar_t* var : current.vars) {
        var->modified = 0;
    }
}

bool isLocalhost(const char* text) {
    static constexpr char word[] = "localhost";
    for (int i = 0;; ++i) {
        const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
        if (a != word[i]) {
            return false;
        }
        if (a == '\0') {
            return true;
        }
    }
}

// The interface address to bind; false when the text names none.
bool interfaceAddress(const char* text, netsock::endpoint_t* local) {
    *local = {};
    local->family = netsock::FAMILY_IPV4;
    if (text == nullptr || text[0] == '\0' || isLocalhost(text)) {
        return true;
    }
    return NET_StringToSockaddr(text, local) && local->family == netsock::FAMILY_IPV4;
}

} // namespace

netState_t& NET_State() {
    return state;
}

// A non-blocking broadcast-capable UDP socket bound to the interface and port (-1: any port).
netsock::handle_t UDP_OpenSocket(const char* interfaceText, int port) {
    if (interfaceText != nullptr && interfaceText[0] != '\0') {
        Com_Print("Opening IP socket: %s:%i\n", interfaceText, port);
    } else {
        Com_Print("Opening IP socket: localhost:%i\n", port);
    }
    netsock::endpoint_t local;
    if (!interfaceAddress(interfaceText, &local)) {
        Com_Print("WARNING: UDP_OpenSocket: %s does not resolve\n", interfaceText);
        return netsock::NO_SOCKET;
    }
    const netsock::handle_t socket = netsock::openDatagram(netsock::FAMILY_IPV4);
    if (socket == netsock::NO_SOCKET) {
        if (netsock::lastError() != netsock::NET_ERR_AFNOSUPPORT) {
            Com_Print("WARNING: UDP_OpenSocket: socket: %s\n", NET_WinsockErrorName());
        }
        return netsock::NO_SOCKET;
    }
    local.port = static_cast<std::uint16_t>(port == -1 ? 0 : port);
    bool ok = true;
    if (!netsock::setNonBlocking(socket)) {
        Com_Print("WARNING: UDP_OpenSocket: ioctl FIONBIO: %s\n", NET_WinsockErrorName());
        ok = false;
    } else if (!netsock::setBroadcast(socket)) {
        Com_Print("WARNING: UDP_OpenSocket: setsockopt SO_BROADCAST: %s\n", NET_WinsockErrorName());
        ok = false;
    } else if (!netsock::bindTo(socket, local)) {
        Com_Print("WARNING: UDP_OpenSocket: bind: %s\n", NET_WinsockErrorName());
        ok = false;
    }
    if (!ok) {
        netsock::closeSocket(socket);
        return netsock::NO_SOCKET;
    }
    return socket;
}

// The same for IPX, bound to network 0, node 0 and the port (-1: any).
netsock::handle_t IPX_Socket(int port) {
    const netsock::handle_t socket = netsock::openDatagram(netsock::FAMILY_IPX);
    if (socket == netsock::NO_SOCKET) {
        if (netsock::lastError() != netsock::NET_ERR_AFNOSUPPORT) {
            Com_Print("WARNING: IPX_Socket: socket: %s\n", NET_WinsockErrorName());
        }
        return netsock::NO_SOCKET;
    }
    netsock::endpoint_t local{};
    local.family = netsock::FAMILY_IPX;
    local.port = static_cast<std::uint16_t>(port == -1 ? 0 : port);
    bool ok = true;
    if (!netsock::setNonBlocking(socket)) {
        Com_Print("WARNING: IPX_Socket: ioctl FIONBIO: %s\n", NET_WinsockErrorName());
        ok = false;
    } else if (!netsock::setBroadcast(socket)) {
        Com_Print("WARNING: IPX_Socket: setsockopt SO_BROADCAST: %s\n", NET_WinsockErrorName());
        ok = false;
    } else if (!netsock::bindTo(socket, local)) {
        Com_Print("WARNING: IPX_Socket: bind: %s\n", NET_WinsockErrorName());
        ok = false;
    }
    if (!ok) {
        netsock::closeSocket(socket);
        return netsock::NO_SOCKET;
    }
    return socket;
}

namespace {

void NET_StartIPv4() {
    const char* interfaceText = current.vars[IP]->value;
    const int basePort = current.vars[PORT]->integer;
    netsock::endpoint_t local;
    if (!interfaceAddress(interfaceText, &local)) {
        // Binding every interface in its place would expose the program where the user did not ask.
        Com_Print("WARNING: net_ip %s does not resolve; no IP socket\n", interfaceText);
        return;
    }
    for (int i = 0; i < PORT_SCAN && state.udp == netsock::NO_SOCKET; ++i) {
        state.udp = UDP_OpenSocket(interfaceText, basePort + i);
        if (state.udp != netsock::NO_SOCKET) {
            Cvar_AssignNumber("net_port", static_cast<float>(basePort + i));
        }
    }
    if (state.udp == netsock::NO_SOCKET) {
        Com_Print("WARNING: Couldn't allocate IP port\n");
        return;
    }
    if (current.vars[SOCKS_ENABLED]->integer != 0) {
        NET_OpenSocks(current.vars[PORT]->integer);
    }
    NET_CollectLocalAddresses();
}

void stopSockets() {
    for (netsock::handle_t* socket : {&state.udp, &state.socksControl, &state.ipx}) {
        if (*socket != netsock::NO_SOCKET) {
            netsock::closeSocket(*socket);
            *socket = netsock::NO_SOCKET;
        }
    }
    // The association dies with the control connection.
    state.relayActive = false;
}

void startSockets() {
    if (current.vars[NOUDP]->integer == 0) {
        NET_StartIPv4();
    }
    if (current.vars[NOIPX]->integer == 0) {
        state.ipx = IPX_Socket(current.vars[PORT]->integer);
    }
}

} // namespace

void NET_ApplySettings(int enable) {
    if (!state.started) {
        return;
    }
    const bool modified = NET_FetchSettings();
    if (current.vars[NOUDP]->integer != 0 && current.vars[NOIPX]->integer != 0) {
        enable = 0;
    }
    if (enable == state.enabled) {
        if (!modified || enable == 0) {
            clearModified();
            return;
        }
        stopSockets();
        startSockets();
    } else {
        if (enable) {
            startSockets();
        } else {
            stopSockets();
        }
        state.enabled = enable;
    }
    clearModified();
}

void NET_Restart_f() {
    // Asking for networking, not for the current state: after net_noudp and net_noipx turned it off, a
    // restart with either cleared must be able to turn it on again.
    NET_ApplySettings(1);
}

void NET_StartWinsock() {
    const int result = netsock::startup();
    if (result != 0) {
        Com_Print("WARNING: Winsock initialization failed, returned %d\n", result);
        return;
    }
    state.started = true;
    Com_Print("Winsock Initialized\n");
    NET_FetchSettings();
    NET_ApplySettings(1);
}

void NET_Shutdown() {
    if (!state.started) {
        return;
    }
    NET_ApplySettings(0);
    stopSockets();
    state.enabled = 0;
    netsock::cleanup();
    state.started = false;
}
