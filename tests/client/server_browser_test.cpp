// The server lists: the master's reply, local answers, ping times and the cache file.
#include "client_fixture.h"

#include "client/client_main.h"
#include "client/server_browser.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

using clienttest::ClientTest;

namespace {

peeraddr_t Address(std::uint8_t last, std::uint16_t port) {
    peeraddr_t address{};
    address.type = ADR_IP;
    address.ip[0] = 127;
    address.ip[3] = last;
    address.port = NET_PortField(port);
    return address;
}

class BrowserTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        Cvar_Get("cl_maxPing", "800", 0);
        Cvar_Get("cl_serverStatusResendTime", "750", 0);
        browser = {};
        master = Address(9, PORT_MASTER);
        browser.masterAddress = master;
        browser.numGlobalServers = -1;
    }
    // A connectionless reply as it arrives, the marker included.
    void reply(const peeraddr_t& from, const std::string& payload) {
        static std::uint8_t data[MAX_MSGLEN];
        const std::string packet = "\xff\xff\xff\xff" + payload;
        std::memcpy(data, packet.data(), packet.size());
        bitmsg_t msg;
        MSG_SetBuffer(&msg, data, sizeof(data));
        msg.curSize = static_cast<int>(packet.size());
        CL_HandleOutOfBand(from, &msg);
    }
    static std::string Entries(int count, int firstHost, bool terminate = true) {
        std::string text;
        for (int i = 0; i < count; ++i) {
            const int host = firstHost + i;
            text += '\\';
            text += std::string{char(10), char(host >> 16), char(host >> 8), char(host), char(0x4e), char(0x84)};
        }
        return terminate ? text + "\\EOT" : text;
    }

    peeraddr_t master{};
};

TEST_F(BrowserTest, TheMastersReplyFillsTheListThenTheOverflow) {
    reply(master, "getserversResponse" + Entries(300, 0));
    EXPECT_EQ(browser.numGlobalServers, 256); // one reply carries 256 at most
    EXPECT_EQ(browser.globalServers[0].ping, -1);
    EXPECT_EQ(browser.globalServers[255].adr.ip[3], 255);
    EXPECT_EQ(NET_PortOf(browser.globalServers[1].adr), 20100);

    reply(Address(10, PORT_MASTER), "getserversResponse" + Entries(10, 5000)); // not the master that was asked
    EXPECT_EQ(browser.numGlobalServers, 256);

    // An entry without its '\' after the six bytes ends the reply without being taken.
    std::string cut = Entries(2, 1000, false) + "\\" + std::string("\x0a\x00\x00\x01\x4e\x84", 6) + "X";
    reply(master, "getserversResponse" + cut);
    EXPECT_EQ(browser.numGlobalServers, 258);

    for (int batch = 0; batch < 8; ++batch) {
        reply(master, "getserversResponse" + Entries(256, 10000 + batch * 256));
    }
    EXPECT_EQ(browser.numGlobalServers, MAX_GLOBAL_SERVERS);
    EXPECT_EQ(browser.numGlobalServerAddresses, 258 + 8 * 256 - MAX_GLOBAL_SERVERS);
    for (int batch = 0; batch < 10; ++batch) {
        reply(master, "getserversResponse" + Entries(256, 20000 + batch * 256));
    }
    EXPECT_EQ(browser.numGlobalServerAddresses, MAX_GLOBAL_SERVERS);

    browser.masterNum = 1; // the second master keeps no overflow
    browser.numGlobalServers = -1;
    reply(master, "getserversResponse" + Entries(3, 1));
    EXPECT_EQ(browser.numGlobalServers, 3);
    EXPECT_EQ(browser.numGlobalServerAddresses, 0);
}

TEST_F(BrowserTest, LocalAnswersArePingsOrNewEntriesOnce) {
    const peeraddr_t server = Address(2, 20100);
    const std::string info = "infoResponse\n\\protocol\\2004\\hostname\\Here\\sv_maxclients\\8\\clients\\3";
    reply(server, info);
    reply(server, info);
    EXPECT_EQ(browser.numLocalServers, 1);
    reply(Address(3, 20100), "infoResponse\n\\protocol\\2003\\hostname\\Old");
    EXPECT_EQ(browser.numLocalServers, 1);

    // A ping answered within its first millisecond counts 1, not "no answer".
    browser.localServers[0].visible = 1;
    cls.realTime = 5000;
    EXPECT_EQ(CL_UpdateVisiblePings(0), 1);
    EXPECT_EQ(CL_GetPingQueueCount(), 1);
    reply(server, info);
    char text[1024];
    std::int32_t time = -1;
    CL_GetPing(0, text, sizeof(text), &time);
    EXPECT_EQ(time, 1);
    EXPECT_STREQ(text, "127.0.0.2:20100");
    CL_GetPingInfo(0, text, sizeof(text));
    EXPECT_NE(std::string(text).find("\\nettype\\1"), std::string::npos);
    EXPECT_STREQ(browser.localServers[0].hostName, "Here");
    EXPECT_EQ(browser.localServers[0].clients, 3);
    EXPECT_EQ(browser.localServers[0].ping, 1);

    // Without an answer the wait shows once max(cl_maxPing, 100) ms have passed.
    Cvar_Assign("cl_maxPing", "20");
    CL_ClearPing(0);
    browser.localServers[0].ping = -1;
    CL_UpdateVisiblePings(0);
    cls.realTime += 99;
    CL_GetPing(0, text, sizeof(text), &time);
    EXPECT_EQ(time, 0);
    cls.realTime += 2;
    CL_GetPing(0, text, sizeof(text), &time);
    EXPECT_EQ(time, 101);
    EXPECT_EQ(CL_UpdateVisiblePings(7), 0);
}

TEST_F(BrowserTest, TheCacheKeepsBothListsAndRefusesDamagedFiles) {
    browser.numGlobalServers = 17;
    browser.numFavoriteServers = 3;
    std::strcpy(browser.globalServers[16].hostName, "last");
    std::strcpy(browser.favoriteServers[2].mapName, "fav");
    CL_SaveServerCache();
    const std::filesystem::path file = environment.gameFolder().parent_path() / "servercache.dat";
    EXPECT_EQ(std::filesystem::file_size(file), 400396u);
    browser = {};
    CL_LoadServerCache();
    EXPECT_EQ(browser.numGlobalServers, 17);
    EXPECT_EQ(browser.numFavoriteServers, 3);
    EXPECT_STREQ(browser.globalServers[16].hostName, "last");
    EXPECT_STREQ(browser.favoriteServers[2].mapName, "fav");

    const auto damage = [&](std::streamoff at, const std::string& bytes) {
        CL_SaveServerCache();
        std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
        out.seekp(at);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        CL_LoadServerCache();
        return browser.numGlobalServers == 0 && browser.numFavoriteServers == 0;
    };
    EXPECT_TRUE(damage(8, std::string("\x01\x02\x03\x04", 4))) << "wrong size word";
    browser.numGlobalServers = 17;
    browser.numFavoriteServers = 3;
    EXPECT_TRUE(damage(0, std::string("\x01\x10\x00\x00", 4))) << "a count beyond the list";
    browser.numGlobalServers = 17;
    browser.numFavoriteServers = 3;
    EXPECT_TRUE(damage(12 + 20, std::string(32, 'x'))) << "a host name without its end";
    browser.numGlobalServers = 17;
    browser.numFavoriteServers = 3;
    EXPECT_TRUE(damage(12, std::string("\x63\x00\x00\x00", 4))) << "an unknown address type";
}

} // namespace
