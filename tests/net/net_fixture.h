// Shared pieces of the socket tests: console capture, a UDP peer and waiting for a datagram.
#pragma once

#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "platform/common/net_socket.h"
#include "platform/common/net_state.h"
#include "platform/net_sys.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace nettest {

// Console output of the code under test.
struct Capture {
    Capture() { testing::internal::CaptureStdout(); }
    std::string text() { return testing::internal::GetCapturedStdout(); }
};

inline netsock::endpoint_t loopbackEndpoint(std::uint16_t port) {
    netsock::endpoint_t e{};
    e.family = netsock::FAMILY_IPV4;
    e.ip[0] = 127;
    e.ip[3] = 1;
    e.port = port;
    return e;
}

inline peeraddr_t loopbackAddress(int port) {
    peeraddr_t a{};
    a.type = ADR_IP;
    a.ip[0] = 127;
    a.ip[3] = 1;
    a.port = NET_PortField(port);
    return a;
}

// A UDP socket of the test's own on 127.0.0.1.
struct Peer {
    netsock::handle_t socket = netsock::NO_SOCKET;
    std::uint16_t port = 0;
    explicit Peer(std::uint16_t wanted = 0) {
        socket = netsock::openDatagram(netsock::FAMILY_IPV4);
        if (socket == netsock::NO_SOCKET || !netsock::bindTo(socket, loopbackEndpoint(wanted))) {
            return;
        }
        netsock::setNonBlocking(socket);
        port = netsock::boundPort(socket);
    }
    ~Peer() {
        if (socket != netsock::NO_SOCKET) {
            netsock::closeSocket(socket);
        }
    }
    bool bound() const { return port != 0; }
    void send(const std::vector<std::uint8_t>& bytes, std::uint16_t to) {
        netsock::sendTo(socket, bytes.data(), static_cast<int>(bytes.size()), loopbackEndpoint(to));
    }
    // The next datagram within a second, or an empty vector.
    std::vector<std::uint8_t> receive(netsock::endpoint_t* from = nullptr) {
        std::vector<std::uint8_t> buffer(70000);
        netsock::endpoint_t sender{};
        for (int i = 0; i < 1000; ++i) {
            const int n = netsock::receiveFrom(socket, buffer.data(), static_cast<int>(buffer.size()), &sender);
            if (n >= 0) {
                buffer.resize(static_cast<std::size_t>(n));
                if (from != nullptr) {
                    *from = sender;
                }
                return buffer;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return {};
    }
};

// Waits up to a second for NET_GetPacket to deliver.
inline bool waitForPacket(peeraddr_t* from, bitmsg_t* msg) {
    for (int i = 0; i < 1000; ++i) {
        if (NET_GetPacket(from, msg)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Networking on 127.0.0.1 from `port`, with the relay off.
inline void startNetworking(int port) {
    static bool started = false;
    Cvar_Get("net_ip", "localhost", CVAR_APPLY_ON_RESTART);
    Cvar_Assign("net_ip", "127.0.0.1");
    Cvar_Assign("net_port", std::to_string(port).c_str());
    Cvar_Assign("net_socksEnabled", "0");
    Cvar_Assign("net_noudp", "0");
    Cvar_Assign("net_noipx", "1");
    if (!started) {
        started = true;
        NET_StartWinsock();
    } else {
        NET_Restart_f();
    }
}

} // namespace nettest
