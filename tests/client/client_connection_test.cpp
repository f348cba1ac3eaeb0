// The handshake, its resends, the packets the client reacts to and the time-out, driven packet by packet.
#include "client_fixture.h"

#include "client/client_active.h"
#include "client/client_main.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/huffman.h"
#include "core/net/netaddr.h"
#include "core/strings/strings.h"

#include <cstring>
#include <optional>
#include <string>

using clienttest::ClientTest;

namespace {

// Gives 127.0.0.last; the two middle bytes stay zero from the initialiser. Tests vary `last` for
// another host and `port` for another port on the same host.
peeraddr_t IpAddress(std::uint8_t last, int port) {
    peeraddr_t address{};
    address.type = ADR_IP;
    address.ip[0] = 127;
    address.ip[3] = last;
    address.port = NET_PortField(port);
    return address;
}

peeraddr_t Loopback() {
    peeraddr_t address{};
    address.type = ADR_LOOPBACK;
    return address;
}

// Plays the server's side by hand: receive() feeds the client one packet, and takeServerPacket()
// fetches what the client sent over the loopback. No test waits for real time; they set
// cls.realTime themselves.
class ConnectionTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        // The base fixture clears cls and clConn but not cl, whose timeoutCount would carry over
        // from one test to the next.
        cl = {};
        Cvar_Assign("cl_running", "1");
        Cvar_Get("cl_timeout", "200", 0);
        Cvar_Assign("cl_timeout", "200");
        Cvar_Assign("cl_paused", "0");
        Cvar_Assign("sv_paused", "0");
        // Empties the loopback queue, so that packets a test finds or counts are its own.
        while (takeServerPacket().has_value()) {
        }
    }

    // Hands the client a connectionless packet and gives what it printed.
    std::string receive(const peeraddr_t& from, const std::string& text) {
        // Four 0xff bytes are what makes a packet connectionless; receiveRaw() is there for
        // packets that must lack them.
        std::string payload = "\xff\xff\xff\xff" + text;
        return receiveRaw(from, payload);
    }
    std::string receiveRaw(const peeraddr_t& from, const std::string& payload) {
        clienttest::printed.clear();
        char buffer[1024];
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
        static std::uint8_t packet[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, packet, MAX_MSGLEN);
        // The payload has to fit in MAX_MSGLEN bytes, since the copy takes its length from the
        // string.
        std::memcpy(packet, payload.data(), payload.size());
        msg.curSize = static_cast<std::int32_t>(payload.size());
        CL_HandlePacketEvent(from, &msg);
        return clienttest::printed;
    }

    // The first line of the next packet waiting for the server, its connect body expanded.
    std::optional<std::string> takeServerPacket() {
        static std::uint8_t data[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, data, sizeof(data));
        peeraddr_t from{};
        if (NET_TakeLoopbackPacket(SIDE_SERVER, &from, &msg) == 0) {
            return std::nullopt;
        }
        MSG_StartRawRead(&msg);
        if (MSG_GetLong(&msg) != CONNECTIONLESS_MARK) {
            // Packets of an open channel are not decoded; a fixed text is enough for a test that
            // only counts them.
            return std::string("(sequenced)");
        }
        // The mark takes 4 bytes and the word "connect" 7, hence at least 11. The word itself is
        // readable, but what follows from byte 12 is compressed and has to be expanded before the
        // line is read.
        if (msg.curSize >= 11 && std::memcmp(msg.data + 4, "connect", 7) == 0) {
            Huff_Expand(&msg, 12);
        }
        return std::string(MSG_GetLine(&msg));
    }
};

TEST_F(ConnectionTest, TheHandshakeAcceptsOnlyTheRepliesItWaitsFor) {
    const peeraddr_t proxy = IpAddress(2, 20100);
    cls.state = CP_REQUESTING_CHALLENGE;
    clConn.serverAddress = IpAddress(1, 20100);

    // No challenge has been answered yet, so a connect reply is refused even before its sender
    // matters.
    EXPECT_EQ(receive(proxy, "connectResponse"), "connectResponse packet while not connecting.  Ignored.\n");
    receive(proxy, "challengeResponse 1234");
    EXPECT_EQ(cls.state, CP_SENDING_CONNECT) << "without a challenge held any sender may answer";
    EXPECT_EQ(clConn.challenge, 1234);
    EXPECT_EQ(NET_CompareAdr(clConn.serverAddress, proxy), 1);
    EXPECT_EQ(clConn.connectTime, CONNECT_NOW);

    EXPECT_EQ(receive(proxy, "challengeResponse 99"), "Unwanted challenge response received.  Ignored.\n");
    // Only the state is put back; challenge 1234 is kept, and that is what makes the next reply
    // from another host fail.
    cls.state = CP_REQUESTING_CHALLENGE;
    receive(IpAddress(3, 20100), "challengeResponse 77");
    EXPECT_EQ(clConn.challenge, 1234) << "a held challenge refuses other senders";
    EXPECT_EQ(cls.state, CP_REQUESTING_CHALLENGE);
    cls.state = CP_SENDING_CONNECT;

    EXPECT_EQ(receive(IpAddress(9, 20100), "connectResponse"), "connectResponse from a different address.  Ignored.\n");
    // The host matches and only the port differs, and the upper-case spelling shows that the
    // packet's command is compared without regard to case.
    EXPECT_EQ(receive(IpAddress(2, 20200), "CONNECTRESPONSE"), "");
    EXPECT_EQ(cls.state, CP_CONNECTED) << "the port may differ: address translation";
    // The channel takes the port the reply came from, 20200, not the 20100 stored during the
    // challenge.
    EXPECT_EQ(NET_PortOf(clConn.netchan.remoteAddress), 20200);
    EXPECT_EQ(clConn.lastPacketSentTime, -9999);
    // The state is checked before the address here: the client is already connected, so the reply
    // counts as a duplicate.
    EXPECT_EQ(receive(proxy, "connectResponse"), "Dup connect received.  Ignored.\n");
}

TEST_F(ConnectionTest, ConnectingToTheLocalServerSkipsTheChallengeAndResendsEveryThreeSeconds) {
    CL_RegisterConnectCommand();
    Cvar_Assign("name", "Tamrik");
    // The flag puts the variable into the user info, and that is how the name gets into the
    // connect packet checked below.
    Cvar_Get("name", "Tamrik", CVAR_IN_USERINFO);
    EXPECT_EQ(console("connect"), "usage: connect [server]\n");
    console("connect localhost");
    EXPECT_EQ(cls.state, CP_SENDING_CONNECT);
    EXPECT_STREQ(cls.serverName, "localhost");

    cls.realTime = 100;
    CL_CheckForResend();
    const std::optional<std::string> first = takeServerPacket();
    ASSERT_TRUE(first.has_value());
    Cmd_SplitLine(first->c_str());
    ASSERT_STREQ(Cmd_ArgAt(0), "connect");
    const std::string info = Cmd_ArgAt(1);
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "protocol"), "2004");
    // No challenge was ever requested from the local server, so the packet carries zero.
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "challenge"), "0");
    EXPECT_STREQ(Info_ValueForKey(info.c_str(), "name"), "Tamrik");

    // The first packet went out at 100. At 3099 only 2999 ms have passed and nothing is sent; at
    // 3100 the full 3000 have, and the second goes out.
    cls.realTime = 3099;
    CL_CheckForResend();
    EXPECT_FALSE(takeServerPacket().has_value());
    cls.realTime = 3100;
    CL_CheckForResend();
    EXPECT_TRUE(takeServerPacket().has_value());
    EXPECT_EQ(clConn.connectPacketCount, 2);

    // The broadcast address is refused, and the attempt still ends the connection that was being
    // set up.
    EXPECT_EQ(console("connect 255.255.255.255"), "Bad server address\n");
    EXPECT_EQ(cls.state, CP_DISCONNECTED);
}

TEST_F(ConnectionTest, TheSixthLateFrameTimesOutButAPausedLocalGameNever) {
    cls.state = CP_CONNECTED;
    Cvar_Assign("cl_timeout", "1");
    clConn.lastPacketTime = 0;
    // The last packet came at 0 and the limit is 1 second: 1000 ms is just on it, and 1001 is the
    // first late time.
    cls.realTime = 1000;
    CL_CheckTimeout();
    EXPECT_EQ(cl.timeoutCount, 0) << "exactly cl_timeout seconds is not late";

    cls.realTime = 1001;
    receive(IpAddress(8, 20100), "stray"); // a stray datagram does not keep the connection alive
    // TIMEOUT_FRAMES late frames are only counted; the call after the loop is the one that raises
    // the error.
    for (int frame = 1; frame <= TIMEOUT_FRAMES; ++frame) {
        CL_CheckTimeout();
    }
    EXPECT_THROW(CL_CheckTimeout(), ErrorUnwind);

    cl.timeoutCount = 0;
    // Both pause variables are set while the clock still stands at the late time 1001, so only the
    // pause can keep the count at zero.
    Cvar_Assign("cl_paused", "1");
    Cvar_Assign("sv_paused", "1");
    for (int frame = 0; frame < 10; ++frame) {
        CL_CheckTimeout();
    }
    EXPECT_EQ(cl.timeoutCount, 0);
}

TEST_F(ConnectionTest, ADisconnectCountsOnlyAfterTheServerFellSilent) {
    cls.state = CP_CONNECTED;
    // With the server on the loopback, the packets the client sends on leaving can be read back by
    // takeServerPacket().
    clConn.netchan.remoteAddress = Loopback();
    clConn.serverAddress = Loopback();

    cls.realTime = 1000;
    // Two bytes are too short even for the four-byte mark, so the packet is reported with its
    // sender and goes no further.
    EXPECT_EQ(receiveRaw(Loopback(), "ab"), "loopback: Runt packet\n");
    cls.realTime = 2000;
    // This sender is not the server, so its disconnect is ignored whatever the time.
    receive(IpAddress(5, 20100), "disconnect");
    receive(Loopback(), "disconnect");
    EXPECT_EQ(cls.state, CP_CONNECTED) << "the server spoke a moment ago";

    // Four seconds after the server's last packet the same disconnect is accepted.
    cls.realTime = 6000;
    EXPECT_EQ(receive(Loopback(), "disconnect"), "Server disconnected for unknown reason\n");
    EXPECT_EQ(cls.state, CP_DISCONNECTED);
    int packets = 0;
    while (takeServerPacket().has_value()) {
        ++packets;
    }
    EXPECT_EQ(packets, 3) << "the disconnect command goes out three times";
}

TEST_F(ConnectionTest, PrintTextIsTakenOnlyFromTheServer) {
    clConn.serverAddress = IpAddress(1, 20100);
    receive(IpAddress(4, 20100), "print\nnot from the server\n");
    EXPECT_STREQ(clConn.serverMessage, "");
    // The first line only names the packet's kind; what follows it is both printed and kept in
    // serverMessage.
    EXPECT_EQ(receive(IpAddress(1, 20100), "print\nServer is full.\n"), "Server is full.\n");
    EXPECT_STREQ(clConn.serverMessage, "Server is full.\n");
}

} // namespace

namespace {

TEST_F(ConnectionTest, RconNeedsAPasswordAndATarget) {
    CL_RegisterConnectCommand();
    Cvar_Get("rconPassword", "", 0);
    Cvar_Get("rconAddress", "", 0);
    Cvar_Assign("rconPassword", "");
    // The password is checked before the target, so this message comes although the address is
    // empty too.
    EXPECT_EQ(console("rcon status"), "You must set 'rconpassword' before\nissuing an rcon command.\n");
    Cvar_Assign("rconPassword", "pw");
    Cvar_Assign("rconAddress", "");
    EXPECT_EQ(console("rcon status"),
              "You must either be connected,\nor set the 'rconAddress' cvar\nto issue rcon commands\n");
    Cvar_Assign("rconAddress", "localhost");
    console("rcon map  arena");
    // The rest of the line is sent as typed, double space included, with the password put in
    // front. The client is not connected, so rconAddress alone decides where the packet goes.
    EXPECT_EQ(takeServerPacket(), std::optional<std::string>("rcon pw map  arena"));
}

} // namespace
