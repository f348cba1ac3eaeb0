// Answers the relay set-up with hostile bytes from a proxy on 127.0.0.1.
#include "core/console/cvar.h"
#include "platform/common/net_socket.h"
#include "platform/common/net_state.h"

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The listener opens on the first input and serves all later ones, so the port set then stays
// valid. Each input gets one connection, answered from a second thread while this one runs the
// relay set-up.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static netsock::handle_t listener = netsock::NO_SOCKET;
    static netsock::endpoint_t proxy{};
    if (listener == netsock::NO_SOCKET) {
        netsock::startup();
        proxy.family = netsock::FAMILY_IPV4;
        proxy.ip[0] = 127;
        proxy.ip[3] = 1;
        listener = netsock::listenStream(&proxy);
        Cvar_Assign("net_socksServer", "127.0.0.1");
        Cvar_Assign("net_socksPort", std::to_string(proxy.port).c_str());
    }
    // The first byte chooses credentials; the rest is everything the proxy says, then it hangs up.
    Cvar_Assign("net_socksUsername", size > 0 && (data[0] & 1) ? "user" : "");
    const std::vector<std::uint8_t> reply(data + (size > 0 ? 1 : 0), data + size);
    // Accepting needs its own thread, since NET_OpenSocks runs on this one and talks to the peer.
    // The thread holds the reply by reference, so it must be joined before the reply goes out of
    // scope.
    std::thread peer([&reply] {
        const netsock::handle_t s = netsock::acceptStream(listener, 2000);
        if (s != netsock::NO_SOCKET) {
            netsock::sendStream(s, reply.data(), static_cast<int>(reply.size()));
            netsock::closeSocket(s);
        }
    });
    NET_OpenSocks(20100);
    peer.join();
    netState_t& net = NET_State();
    // A control socket still open after set-up is closed and its field reset, so that handles
    // don't pile up over many inputs.
    if (net.socksControl != netsock::NO_SOCKET) {
        netsock::closeSocket(net.socksControl);
        net.socksControl = netsock::NO_SOCKET;
    }
    net.relayActive = false;
    return 0;
}
