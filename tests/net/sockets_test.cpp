#include "net_fixture.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstring>

namespace {

using nettest::Capture;
using nettest::Peer;

TEST(Sockets, PortScanRestartAndDisabling) {
    // Whoever holds 20100 (this test, or another program), the scan goes on to the next free port.
    Peer holder(PORT_SERVER);
    Capture capture;
    nettest::startNetworking(PORT_SERVER);
    const std::string log = capture.text();
    netState_t& net = NET_State();
    ASSERT_NE(net.udp, netsock::NO_SOCKET) << log;
    const int bound = netsock::boundPort(net.udp);
    EXPECT_GT(bound, PORT_SERVER);
    EXPECT_LT(bound, PORT_SERVER + 10);
    EXPECT_EQ(Cvar_IntegerOf("net_port"), bound);
    EXPECT_NE(log.find("Opening IP socket: 127.0.0.1:20100\n"), std::string::npos) << log;

    // Unchanged settings: the same socket stays.
    const netsock::handle_t before = net.udp;
    NET_Restart_f();
    EXPECT_EQ(net.udp, before);
    EXPECT_EQ(netsock::boundPort(net.udp), bound);

    // Any change reopens.
    Cvar_Assign("net_forcenonlocal", "1");
    Capture reopen;
    NET_Restart_f();
    EXPECT_NE(reopen.text().find("Opening IP socket"), std::string::npos);
    ASSERT_NE(net.udp, netsock::NO_SOCKET);
    Cvar_Assign("net_forcenonlocal", "0");

    // No UDP and no IPX turn networking off whatever is asked; clearing one turns it back on.
    Cvar_Assign("net_noudp", "1");
    NET_ApplySettings(1);
    EXPECT_EQ(net.udp, netsock::NO_SOCKET);
    EXPECT_EQ(net.enabled, 0);
    Cvar_Assign("net_noudp", "0");
    NET_Restart_f();
    EXPECT_NE(net.udp, netsock::NO_SOCKET);
    EXPECT_EQ(net.enabled, 1);
}

TEST(Sockets, UnresolvableInterfaceBindsNothing) {
    nettest::startNetworking(PORT_SERVER + 20);
    Cvar_Assign("net_ip", "no-such-host.invalid");
    Capture capture;
    NET_Restart_f();
    const std::string log = capture.text();
    EXPECT_EQ(NET_State().udp, netsock::NO_SOCKET);
    EXPECT_NE(log.find("WARNING: net_ip no-such-host.invalid does not resolve"), std::string::npos) << log;
    // Sending without a socket does nothing.
    Sys_SendPacket(4, "abcd", nettest::loopbackAddress(9));
}

TEST(Sockets, DatagramsBothWays) {
    nettest::startNetworking(PORT_SERVER + 30);
    const int ours = netsock::boundPort(NET_State().udp);
    Peer peer;
    ASSERT_TRUE(peer.bound());

    Sys_SendPacket(5, "hello", nettest::loopbackAddress(peer.port));
    EXPECT_EQ(peer.receive(), (std::vector<std::uint8_t>{'h', 'e', 'l', 'l', 'o'}));

    peer.send({1, 2, 3}, static_cast<std::uint16_t>(ours));
    std::vector<std::uint8_t> buffer(16);
    bitmsg_t msg;
    MSG_SetRawBuffer(&msg, buffer.data(), 16);
    peeraddr_t from;
    ASSERT_TRUE(nettest::waitForPacket(&from, &msg));
    EXPECT_EQ(msg.curSize, 3);
    EXPECT_EQ(msg.readCount, 0);
    EXPECT_TRUE(NET_CompareAdr(from, nettest::loopbackAddress(peer.port)));

    // The event ring reads datagrams through the same path.
    peer.send({4, 5}, static_cast<std::uint16_t>(ours));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(sysPacketSource.getPacket, &NET_GetPacket);
    peeraddr_t again;
    ASSERT_TRUE(nettest::waitForPacket(&again, &msg));
    EXPECT_EQ(msg.curSize, 2);
    EXPECT_TRUE(NET_CompareAdr(again, from));

    // A datagram that fills the whole buffer may have been cut: dropped with a message.
    peer.send(std::vector<std::uint8_t>(40, 9), static_cast<std::uint16_t>(ours));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    Capture capture;
    EXPECT_FALSE(NET_GetPacket(&from, &msg));
    EXPECT_NE(capture.text().find("Oversize packet from 127.0.0.1:"), std::string::npos);

    peeraddr_t bad{};
    bad.type = ADR_LOOPBACK;
    EXPECT_DEATH(Sys_SendPacket(1, "x", bad), "Sys_SendPacket: bad address type");
}

TEST(Sockets, IPXFailsQuietlyWithoutAStack) {
    nettest::startNetworking(PORT_SERVER + 40);
    Cvar_Assign("net_noipx", "0");
    Capture capture;
    NET_Restart_f();
    const std::string log = capture.text();
    EXPECT_EQ(NET_State().ipx, netsock::NO_SOCKET);
    EXPECT_EQ(log.find("IPX_Socket"), std::string::npos) << log;
    peeraddr_t ipx{};
    ipx.type = ADR_IPX;
    Sys_SendPacket(1, "x", ipx); // no socket: nothing happens
    Cvar_Assign("net_noipx", "1");
    NET_Restart_f();
}

TEST(Sockets, LocalNetworkRules) {
    netState_t& net = NET_State();
    const int keptCount = net.localAddressCount;
    net.localAddressCount = 1;
    const std::uint8_t local[4] = {172, 17, 0, 5};
    std::memcpy(net.localAddresses[0], local, 4);
    struct Case {
        const char* text;
        int onLan;
    };
    const Case cases[] = {
        {"127.0.0.1", 1},  {"127.0.0.2", 0},  {"192.168.7.7", 1}, {"10.100.2.3", 1}, {"10.1.2.3", 0},
        {"172.16.9.9", 1}, {"172.17.0.1", 1}, {"172.17.1.1", 0},  {"8.8.8.8", 0},
    };
    for (const Case& c : cases) {
        peeraddr_t a;
        ASSERT_TRUE(NET_ParseAddress(c.text, &a));
        EXPECT_EQ(Sys_AddressOnLAN(a), c.onLan) << c.text;
    }
    const std::uint8_t ten[4] = {10, 9, 9, 9};
    std::memcpy(net.localAddresses[0], ten, 4);
    peeraddr_t a;
    NET_ParseAddress("10.1.2.3", &a);
    EXPECT_EQ(Sys_AddressOnLAN(a), 1);
    Cvar_Assign("net_forcenonlocal", "1");
    EXPECT_EQ(Sys_AddressOnLAN(a), 0);
    Cvar_Assign("net_forcenonlocal", "0");
    net.localAddressCount = keptCount;
}

// What comes back of a broadcast that this program sent: its own port on a loopback, unspecified or local
// address; another port or host is someone else.
TEST(Sockets, OwnAddressIsTheBoundPortOnThisHost) {
    netState_t& net = NET_State();
    const int keptCount = net.localAddressCount;
    const int keptInterfaces = net.interfaceAddressCount;
    net.localAddressCount = 1;
    const std::uint8_t local[4] = {172, 17, 0, 5};
    std::memcpy(net.localAddresses[0], local, 4);
    // An interface that the host's name does not resolve to, as on a host whose name maps to loopback only.
    net.interfaceAddressCount = 1;
    const std::uint8_t interface[4] = {192, 0, 2, 2};
    std::memcpy(net.interfaceAddresses[0], interface, 4);
    Cvar_Get("net_port", "20100", 0);
    Cvar_Assign("net_port", "20105");
    struct Case {
        const char* text;
        int own;
    };
    const Case cases[] = {
        {"127.0.0.1:20105", 1}, {"0.0.0.0:20105", 1},    {"172.17.0.5:20105", 1}, {"192.0.2.2:20105", 1},
        {"127.0.0.1:20100", 0}, {"172.17.0.6:20105", 0}, {"8.8.8.8:20105", 0},    {"192.0.2.2:20100", 0},
    };
    for (const Case& c : cases) {
        peeraddr_t a;
        ASSERT_TRUE(NET_ParseAddress(c.text, &a));
        EXPECT_EQ(Sys_IsOwnAddress(a), c.own) << c.text;
    }
    peeraddr_t loopback{};
    loopback.type = ADR_LOOPBACK;
    EXPECT_EQ(Sys_IsOwnAddress(loopback), 0); // the listen server's own client speaks over loopback
    Cvar_Assign("net_port", "20100");
    net.localAddressCount = keptCount;
    net.interfaceAddressCount = keptInterfaces;
}

// The interface list is the system's, not the host name's: loopback is always among it.
TEST(Sockets, InterfaceAddressesHoldTheLoopback) {
    std::uint8_t addresses[MAX_LOCAL_ADDRESSES][4];
    const int count = netsock::interfaceAddresses(addresses, MAX_LOCAL_ADDRESSES);
    const std::uint8_t loopback[4] = {127, 0, 0, 1};
    EXPECT_TRUE(std::any_of(addresses, addresses + count,
                            [&](const std::uint8_t(&a)[4]) { return std::memcmp(a, loopback, 4) == 0; }))
        << count << " interface addresses";
}

TEST(Sockets, ErrorNames) {
    netsock::openDatagram(netsock::FAMILY_IPX);
    EXPECT_STREQ(NET_WinsockErrorName(), "WSAEAFNOSUPPORT");
}

} // namespace
