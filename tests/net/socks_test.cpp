/*
 * Tests the SOCKS 5 relay of the networking code, from the handshake to wrapped datagrams. A test
 * sets the relay's cvars and calls open, whose NET_Restart_f runs the whole handshake before it
 * returns; then Sys_SendPacket wraps datagrams for the relay and NET_GetPacket reads them back.
 * The other end is either a thread that plays a fixed script or a real dante process. Cvars and
 * the network state are process-wide, so the fixture resets them after each test. A script that
 * ends in silence needs closeRelay before its proxy is destroyed, because the destructor joins the
 * thread.
 */
#include "net_fixture.h"
#include "support/host_shell.h"
#include "support/temp_folder.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace {

using Bytes = std::vector<std::uint8_t>;
using nettest::Capture;
using nettest::Peer;

// One step of a scripted proxy: read a number of bytes, write bytes (in pieces), or stay silent.
struct Step {
    enum Kind { Read, Write, Silent } kind;
    Bytes bytes;   // Write: what to send
    int count = 0; // Read: how many bytes; Write: split after this many (0: at once)
};

Step readBytes(int n) {
    return {Step::Read, {}, n};
}
Step writeBytes(Bytes b, int splitAt = 0) {
    return {Step::Write, std::move(b), splitAt};
}
Step silent() {
    return {Step::Silent, {}, 0};
}

// A SOCKS 5 proxy on 127.0.0.1 that follows a script on one connection and records what it read.
struct ScriptedProxy {
    netsock::handle_t listener = netsock::NO_SOCKET;
    std::uint16_t port = 0;
    std::vector<Step> script;
    // Filled by the proxy's thread without a lock. Tests look at it after open has returned, when
    // the script has no reads left.
    Bytes received;
    std::thread thread;

    explicit ScriptedProxy(std::vector<Step> steps) : script(std::move(steps)) {
        netsock::endpoint_t local = nettest::loopbackEndpoint(0);
        listener = netsock::listenStream(&local);
        port = local.port;
        thread = std::thread([this] { run(); });
    }
    ~ScriptedProxy() {
        // The thread still uses the listener while it waits for a connection, so the join has to
        // come before the close.
        thread.join();
        netsock::closeSocket(listener);
    }
    void run() {
        const netsock::handle_t s = netsock::acceptStream(listener, 10000);
        if (s == netsock::NO_SOCKET) {
            return;
        }
        for (const Step& step : script) {
            if (step.kind == Step::Read) {
                std::uint8_t buffer[600];
                int got = 0;
                // A stream may hand over fewer bytes than asked for, so this reads on until the
                // step's count is met. The count must not exceed the 600-byte buffer. A timeout or
                // a closed connection ends this step only, and the script goes on with the next.
                while (got < step.count) {
                    const int n = netsock::receiveStream(s, buffer, step.count - got, 10000);
                    if (n <= 0) {
                        break;
                    }
                    received.insert(received.end(), buffer, buffer + n);
                    got += n;
                }
            } else if (step.kind == Step::Write) {
                // A split of 3 in a 10-byte reply sends 3 bytes, pauses and sends the other 7, so
                // the client has to join a reply that arrives in parts. The split must not be
                // larger than the reply.
                const int first = step.count > 0 ? step.count : static_cast<int>(step.bytes.size());
                netsock::sendStream(s, step.bytes.data(), first);
                if (first < static_cast<int>(step.bytes.size())) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(50));
                    netsock::sendStream(s, step.bytes.data() + first, static_cast<int>(step.bytes.size()) - first);
                }
            } else {
                // Say nothing until the client gives up and closes.
                std::uint8_t byte;
                netsock::receiveStream(s, &byte, 1, 15000);
            }
        }
        netsock::closeSocket(s);
    }
};

struct Relay : ::testing::Test {
    void SetUp() override {
        nettest::startNetworking(PORT_SERVER + 50);
        Cvar_Assign("net_socksServer", "127.0.0.1");
        Cvar_Assign("net_socksUsername", "");
        Cvar_Assign("net_socksPassword", "");
    }
    void TearDown() override {
        // The relay is turned off before the restart, which would otherwise start another
        // handshake with a proxy that is gone.
        Cvar_Assign("net_socksEnabled", "0");
        Cvar_Assign("net_socksUsername", "");
        Cvar_Assign("net_socksPassword", "");
        NET_Restart_f();
        EXPECT_FALSE(NET_State().relayActive); // stopping clears the relay
    }
    // Turns the relay on against a proxy port and returns what was printed.
    static std::string open(std::uint16_t proxyPort) {
        // NET_Restart_f reopens only when a setting differs from the last time, so the cvars are
        // set first, and a second call with the same port and credentials would do nothing unless
        // closeRelay came between.
        Cvar_Assign("net_socksPort", std::to_string(proxyPort).c_str());
        Cvar_Assign("net_socksEnabled", "1");
        Capture capture;
        NET_Restart_f();
        return capture.text();
    }
    // Read from the socket and not from the port asked for, since the port scan may have moved on
    // to a later one.
    static int ourPort() { return netsock::boundPort(NET_State().udp); }
    // Closes the control connection, which ends a proxy script that waits in silence.
    static void closeRelay() {
        Cvar_Assign("net_socksEnabled", "0");
        NET_Restart_f();
    }
};

Bytes associateRequest(int port) {
    return {5, 3, 0, 1, 0, 0, 0, 0, static_cast<std::uint8_t>(port >> 8), static_cast<std::uint8_t>(port)};
}

TEST_F(Relay, WithoutCredentialsAndRelayAtTheProxy) {
    Peer relay;
    // The relay peer is created first because the scripted reply carries its port. That reply is
    // split after 3 bytes.
    ScriptedProxy proxy({readBytes(3), writeBytes({5, 0}), readBytes(10),
                         writeBytes({5, 0, 0, 1, 0, 0, 0, 0, static_cast<std::uint8_t>(relay.port >> 8),
                                     static_cast<std::uint8_t>(relay.port)},
                                    3),
                         silent()});
    const std::string log = open(proxy.port);
    ASSERT_TRUE(NET_State().relayActive) << log;
    EXPECT_NE(log.find("Opening connection to SOCKS server.\n"), std::string::npos);

    // Datagrams go to the proxy's own address (the reply said 0.0.0.0), wrapped.
    Sys_SendPacket(5, "hello", nettest::loopbackAddress(0x270F));
    // The wrapper is 10 bytes: two reserved, fragment number 0, address type 1, the destination
    // address and its port with the high byte first, here 9999 as 0x27, 0x0F.
    EXPECT_EQ(relay.receive(), (Bytes{0, 0, 0, 1, 127, 0, 0, 1, 0x27, 0x0F, 'h', 'e', 'l', 'l', 'o'}));

    // From the relay: the header names the real sender; 10 bytes are an empty datagram, 9 are dropped.
    std::vector<std::uint8_t> buffer(MAX_MSGLEN);
    bitmsg_t msg;
    MSG_SetRawBuffer(&msg, buffer.data(), MAX_MSGLEN);
    peeraddr_t from;
    relay.send({0, 0, 0, 1, 1, 2, 3, 4, 0, 5, 'b', 'a', 'c', 'k'}, static_cast<std::uint16_t>(ourPort()));
    ASSERT_TRUE(nettest::waitForPacket(&from, &msg));
    EXPECT_STREQ(NET_AddressText(from), "1.2.3.4:5");
    // The header stays in the buffer and readCount skips it, so 14 bytes hold a payload of 4, and
    // curSize 10 below means an empty payload.
    EXPECT_EQ(msg.readCount, 10);
    EXPECT_EQ(msg.curSize, 14);
    relay.send({0, 0, 0, 1, 1, 2, 3, 4, 0, 5}, static_cast<std::uint16_t>(ourPort()));
    ASSERT_TRUE(nettest::waitForPacket(&from, &msg));
    EXPECT_EQ(msg.curSize, 10);
    relay.send({0, 0, 0, 1, 1, 2, 3, 4, 0}, static_cast<std::uint16_t>(ourPort()));
    // Long enough, but its third byte, the fragment number, is 1: pieces of a split datagram are
    // not accepted.
    relay.send({0, 0, 1, 1, 1, 2, 3, 4, 0, 6}, static_cast<std::uint16_t>(ourPort()));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(NET_GetPacket(&from, &msg));

    EXPECT_EQ(Bytes(proxy.received.begin(), proxy.received.begin() + 3), (Bytes{5, 1, 0}));
    EXPECT_EQ(Bytes(proxy.received.begin() + 3, proxy.received.begin() + 13), associateRequest(ourPort()));
    // Ends the script's silent step by closing the connection. Without it the proxy's destructor
    // would wait for that step's timeout, as TearDown runs only after the locals are gone.
    closeRelay();
}

TEST_F(Relay, UserNameAndPassword) {
    Cvar_Assign("net_socksUsername", "me");
    Cvar_Assign("net_socksPassword", "secret");
    ScriptedProxy proxy({readBytes(4), writeBytes({5, 2}), readBytes(3 + 2 + 6), writeBytes({1, 0}), readBytes(10),
                         writeBytes({5, 0, 0, 1, 127, 0, 0, 9, 0x12, 0x34}), silent()});
    const std::string log = open(proxy.port);
    ASSERT_TRUE(NET_State().relayActive) << log;
    EXPECT_EQ(NET_State().relay.ip[3], 9);
    EXPECT_EQ(NET_State().relay.port, 0x1234);
    // The password must not show up in the console output.
    EXPECT_EQ(log.find("secret"), std::string::npos);
    const Bytes expected{5, 2, 2, 0, 1, 2, 'm', 'e', 6, 's', 'e', 'c', 'r', 'e', 't'};
    EXPECT_EQ(Bytes(proxy.received.begin(), proxy.received.begin() + 15), expected);
    closeRelay();
}

TEST_F(Relay, FailuresEndInAMessage) {
    struct Case {
        const char* name;
        const char* user;
        std::vector<Step> script;
        const char* message;
    };
    // Each script stops where the client should give up. The authentication row reads 5 bytes, 3 +
    // 2 for "me" and an empty password. In the two rows with cut replies the script ends, so the
    // connection closes before the 10 bytes are complete.
    const Case cases[] = {
        {"method refused", "", {readBytes(3), writeBytes({5, 0xFF})}, "NET_OpenSocks: request denied\n"},
        {"wrong version", "", {readBytes(3), writeBytes({4, 0})}, "NET_OpenSocks: bad response\n"},
        {"authentication",
         "me",
         {readBytes(4), writeBytes({5, 2}), readBytes(5), writeBytes({1, 1})},
         "NET_OpenSocks: authentication failed\n"},
        {"denied",
         "",
         {readBytes(3), writeBytes({5, 0}), readBytes(10), writeBytes({5, 2, 0, 1, 0, 0, 0, 0, 0, 0})},
         "NET_OpenSocks: request denied: 2\n"},
        {"domain relay",
         "",
         {readBytes(3), writeBytes({5, 0}), readBytes(10), writeBytes({5, 0, 0, 3, 0, 0, 0, 0, 0, 0})},
         "NET_OpenSocks: relay address is not IPV4: 3\n"},
        {"short reply",
         "",
         {readBytes(3), writeBytes({5, 0}), readBytes(10), writeBytes({5, 0, 0, 1, 7})},
         "NET_OpenSocks: bad response\n"},
        {"two-byte reply",
         "",
         {readBytes(3), writeBytes({5, 0}), readBytes(10), writeBytes({5, 0})},
         "NET_OpenSocks: bad response\n"},
        {"silent", "", {readBytes(3), silent()}, "NET_OpenSocks: recv: WSAETIMEDOUT\n"},
    };
    for (const Case& c : cases) {
        Cvar_Assign("net_socksUsername", c.user);
        std::string log;
        {
            ScriptedProxy proxy(c.script);
            log = open(proxy.port);
            EXPECT_FALSE(NET_State().relayActive) << c.name;
            EXPECT_NE(log.find(c.message), std::string::npos) << c.name << ": " << log;
            // Turning the relay off here lets a silent script finish before the proxy is joined at
            // the end of the block, and makes the next open a change of settings that runs a new
            // handshake.
            closeRelay();
        }
        // Datagrams go directly while the relay is off.
        Peer peer;
        Sys_SendPacket(2, "ok", nettest::loopbackAddress(peer.port));
        EXPECT_EQ(peer.receive(), (Bytes{'o', 'k'})) << c.name;
    }
}

TEST_F(Relay, OverlongCredentialsAreRefused) {
    // The login carries each length in one byte, so 256 characters cannot be expressed. No proxy
    // listens for this test.
    const std::string longName(256, 'u');
    Cvar_Assign("net_socksUsername", longName.c_str());
    const std::string log = open(1);
    EXPECT_FALSE(NET_State().relayActive);
    EXPECT_NE(log.find("take at most 255 characters"), std::string::npos) << log;
}

// Debian's dante-server on loopback. Its "username" method checks the system's account and shadow files, so
// with credentials it runs inside a user and mount namespace of the test's own, where a temporary pair of them
// is bind-mounted over the system's: the relay finds the test's account and no process outside the test's tree
// sees it. The namespace maps only root, so the relay's unprivileged user is root there too.
struct Dante {
    TempFolder folder;
    int port = 0;
    int pid = 0;
    std::string failure; // why the relay is not running; empty when it is

    // Without a user name the relay asks for no authentication.
    explicit Dante(const std::string& user = "", const std::string& password = "") {
        if (!testsupport::HOST_SHELL || std::system("test -x /usr/sbin/danted") != 0) {
            failure = "dante-server is not installed (scripts/setup installs it)";
            return;
        }
        // Only the account files need a namespace; a chroot, for one, refuses user namespaces.
        const bool inNamespace = !user.empty();
        // Tries the namespace with a harmless command first, so that a system that forbids it gets
        // its own message and not a failed start of the relay.
        if (inNamespace && std::system("unshare --user --map-root-user --mount true > /dev/null 2>&1") != 0) {
            failure = "this system refuses a private user and mount namespace "
                      "(unshare --user --map-root-user --mount), which the relay runs in";
            return;
        }
        const std::string& dir = folder.path();
        std::string mounts;
        if (!user.empty()) {
            // The password reaches openssl through a file, so a space such as the one in "open
            // sesame" needs no shell quoting.
            folder.write("password", password + "\n");
            if (std::system(
                    ("openssl passwd -6 -salt vuruvotest -in " + dir + "/password > " + dir + "/hash").c_str()) != 0) {
                failure = "openssl could not hash the test password (scripts/setup installs openssl)";
                return;
            }
            std::string hash;
            // Reading a line drops the newline, which would otherwise break the shadow entry in
            // two.
            std::getline(std::ifstream(dir + "/hash"), hash);
            folder.write("passwd",
                         "root:x:0:0:root:/root:/bin/sh\n" + user + ":x:1000:1000::/nonexistent:/bin/false\n");
            folder.write("shadow", "root:*:19000:0:99999:7:::\n" + user + ":" + hash + ":19000:0:99999:7:::\n");
            folder.write("group", "root:x:0:\n");
            folder.write("nsswitch.conf", "passwd: files\ngroup: files\nshadow: files\n");
            for (const char* file : {"passwd", "shadow", "group", "nsswitch.conf"}) {
                // Each mount ends in "&&", so the relay starts only if all four succeeded. The
                // text goes inside single quotes for sh -c, so the folder's path must not contain
                // one.
                mounts += std::string("mount --bind ") + dir + "/" + file + " /etc/" + file + " && ";
            }
        }
        // A free port: bind, read it, let it go.
        netsock::endpoint_t probe = nettest::loopbackEndpoint(0);
        const netsock::handle_t s = netsock::listenStream(&probe);
        port = probe.port;
        netsock::closeSocket(s);
        std::ostringstream conf;
        conf << "logoutput: " << dir << "/danted.log\n"
             << "internal: 127.0.0.1 port = " << port << "\n"
             << "external: 127.0.0.1\n"
             << "clientmethod: none\nsocksmethod: " << (user.empty() ? "none" : "username") << "\n"
             << "user.privileged: root\nuser.unprivileged: " << (inNamespace ? "root" : "nobody") << "\n"
             << "client pass { from: 127.0.0.0/8 to: 0.0.0.0/0 }\n"
             << "socks pass { from: 127.0.0.0/8 to: 127.0.0.0/8 command: udpassociate udpreply }\n";
        folder.write("danted.conf", conf.str());
        // With -D the relay detaches, so the command returns while it keeps running, and -p has it
        // write the process id that the loop below waits for.
        const std::string relay = "/usr/sbin/danted -D -f " + dir + "/danted.conf -p " + dir + "/danted.pid";
        const std::string command =
            (inNamespace ? "unshare --user --map-root-user --mount sh -c '" + mounts + "exec " + relay + "'" : relay) +
            " > " + dir + "/start.log 2>&1";
        if (std::system(command.c_str()) != 0) {
            failure = "the relay did not start: " + read("start.log") + read("danted.log");
            return;
        }
        // Polls for up to 200 x 10 ms = 2 s. While the file is absent or empty the read fails and
        // pid stays 0. The namespace does not cover process ids, so the number is valid out here
        // too.
        for (int i = 0; i < 200 && pid <= 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream(dir + "/danted.pid") >> pid;
        }
        if (pid <= 0) {
            failure = "the relay wrote no process id: " + read("danted.log");
        }
    }
    ~Dante() {
        // The check matters: "kill 0" would signal the caller's own process group. This runs
        // before the folder member, which holds the relay's files, is destroyed.
        if (pid > 0) {
            std::system(("kill " + std::to_string(pid)).c_str());
        }
    }
    std::string read(const char* file) const {
        // A file that is not there reads as an empty string, so the failure messages can append
        // logs that were never written.
        std::ifstream in(folder.path() + "/" + file);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
};

// A datagram to a peer goes out through the relay, and the peer's answer comes back through it.
void expectDatagramsBothWays() {
    Peer peer;
    Sys_SendPacket(6, "\xFF\xFF\xFF\xFFhi", nettest::loopbackAddress(peer.port));
    // This receives the address the relay sends from, not ours. Only its port is needed for the
    // answer, because the relay's external side is also 127.0.0.1.
    netsock::endpoint_t relayedFrom;
    EXPECT_EQ(peer.receive(&relayedFrom), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 'h', 'i'}));

    // The answer goes back through the proxy and arrives from the peer's address.
    peer.send({'b', 'a', 'c', 'k'}, relayedFrom.port);
    std::vector<std::uint8_t> buffer(MAX_MSGLEN);
    bitmsg_t msg;
    MSG_SetRawBuffer(&msg, buffer.data(), MAX_MSGLEN);
    peeraddr_t from;
    ASSERT_TRUE(nettest::waitForPacket(&from, &msg));
    EXPECT_TRUE(NET_CompareAdr(from, nettest::loopbackAddress(peer.port))) << NET_AddressText(from);
    // The relay put its 10-byte header in front of the answer, so the payload starts at byte 10.
    EXPECT_EQ(msg.readCount, 10);
    EXPECT_EQ(Bytes(buffer.begin() + 10, buffer.begin() + msg.curSize), (Bytes{'b', 'a', 'c', 'k'}));
}

TEST_F(Relay, DatagramsPassThroughARealProxy) {
    Dante dante;
    ASSERT_TRUE(dante.failure.empty()) << dante.failure;
    const std::string log = open(static_cast<std::uint16_t>(dante.port));
    ASSERT_TRUE(NET_State().relayActive) << log;
    expectDatagramsBothWays();
}

TEST_F(Relay, ARealProxyWithAPasswordAdmitsOnlyTheRightOne) {
    const std::string user = "vvrelaytest";
    Dante dante(user, "open sesame");
    ASSERT_TRUE(dante.failure.empty()) << dante.failure;
    // The account exists for the relay alone.
    EXPECT_NE(std::system(("getent passwd " + user + " > /dev/null").c_str()), 0);

    struct Refusal {
        const char* user;
        const char* password;
        const char* message;
    };
    const Refusal refusals[] = {
        {"vvrelaytest", "open sesame!", "NET_OpenSocks: authentication failed\n"},
        {"vvrelaytes", "open sesame", "NET_OpenSocks: authentication failed\n"},
        {"", "", "NET_OpenSocks: request denied\n"}, // offers no authentication, which this relay refuses
    };
    // One relay serves all the attempts. No closeRelay is needed between them, because each row
    // changes a credential and the restart then tries again.
    for (const Refusal& r : refusals) {
        Cvar_Assign("net_socksUsername", r.user);
        Cvar_Assign("net_socksPassword", r.password);
        const std::string log = open(static_cast<std::uint16_t>(dante.port));
        EXPECT_FALSE(NET_State().relayActive) << r.user << "/" << r.password;
        EXPECT_NE(log.find(r.message), std::string::npos) << r.user << "/" << r.password << ": " << log;
    }

    // The same process that refused three logins must still admit the right one, so a refusal
    // leaves it usable.
    Cvar_Assign("net_socksUsername", user.c_str());
    Cvar_Assign("net_socksPassword", "open sesame");
    const std::string log = open(static_cast<std::uint16_t>(dante.port));
    ASSERT_TRUE(NET_State().relayActive) << log;
    expectDatagramsBothWays();
}

} // namespace
