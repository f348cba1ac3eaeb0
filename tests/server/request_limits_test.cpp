// What senders who may forge their address can do to the server's door: the keyed hash of the request
// buckets, challenges that outlast a flood, the share of slots one address may hold, the remote console of
// an operator whose address is forged, and the bound on the lines peers make the server print.
#include "server_fixture.h"

#include "core/net/huffman.h"

#include <set>

namespace {
// The chain an IPv4 address fell into when the buckets' hash had no secret.
int unkeyedChain(const std::uint8_t (&ip)[4]) {
    int h = 0;
    for (int i = 0; i < 4; ++i) {
        h += ip[i] * (119 + i);
    }
    return (h ^ (h >> 10) ^ (h >> 20)) & 1023;
}

peeraddr_t ipAddress(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d, int port = 27000) {
    peeraddr_t address{};
    address.type = ADR_IP;
    address.ip[0] = a;
    address.ip[1] = b;
    address.ip[2] = c;
    address.ip[3] = d;
    address.port = NET_PortField(port);
    return address;
}

// A connect as a client sends it: everything after byte 12 Huffman-coded.
void sendConnect(const peeraddr_t& from, int jxport, std::int32_t challenge) {
    const std::string text = "\xff\xff\xff\xff"
                             "connect \"\\name\\p" +
                             std::to_string(jxport) + "\\protocol\\2004\\jxport\\" + std::to_string(jxport) +
                             "\\challenge\\" + std::to_string(challenge) + "\"";
    static std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    msg.curSize = static_cast<int>(text.size() + 1);
    ASSERT_TRUE(Huff_Shrink(&msg, 12));
    testsupport::deliverToServer(from, buffer, static_cast<std::size_t>(msg.curSize));
}

// Asks for a challenge and reads the number from the server's table (the answer goes to no socket).
std::int32_t challengeOf(const peeraddr_t& from) {
    SVC_IssueChallenge(from);
    for (const challengeSlot_t& slot : svs.challenges) {
        if (NET_CompareAdr(slot.address, from) != 0 && slot.connected == 0) {
            return slot.challenge;
        }
    }
    return 0;
}

int slotsOf(const peeraddr_t& address) {
    int count = 0;
    for (int i = 0; i < svs.clientCount; ++i) {
        count += svs.clients[i].state >= CS_CONNECTED &&
                 NET_CompareBaseAdr(svs.clients[i].netchan.remoteAddress, address) != 0;
    }
    return count;
}

// The lines printed while it lives.
class PrintedLines {
public:
    PrintedLines() { Com_StartCapture(buffer, sizeof(buffer), &PrintedLines::flush); }
    ~PrintedLines() { Com_StopCapture(); }
    static std::vector<std::string>& lines() {
        static std::vector<std::string> all;
        return all;
    }

private:
    static void flush(const char* text) {
        if (*text != '\0') {
            lines().emplace_back(text);
        }
    }
    char buffer[4096];
};
} // namespace

TEST(KeyedHash, MatchesTheReferenceVectors) {
    // The published SipHash-2-4 vectors: key 00..0f, messages 00..(n-1).
    const serverSecret_t key{0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};
    std::uint8_t message[15];
    for (int i = 0; i < 15; ++i) {
        message[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_EQ(SV_KeyedHash(key, std::span<const std::uint8_t>(message, 0)), 0x726fdb47dd0e0e31ull);
    EXPECT_EQ(SV_KeyedHash(key, std::span<const std::uint8_t>(message, 8)), 0x93f5f5799a932462ull);
    EXPECT_EQ(SV_KeyedHash(key, std::span<const std::uint8_t>(message, 15)), 0xa129ca6149be45e5ull);
}

TEST_F(ServerTest, AddressesThatSharedAChainAreSpreadOverAll) {
    startMap();
    // 2000 addresses of 127/8 that all fell into one chain of the unkeyed hash.
    std::set<int> chains;
    int found = 0;
    for (int b = 0; b < 256 && found < 2000; ++b) {
        for (int c = 0; c < 256 && found < 2000; ++c) {
            for (int d = 1; d < 256 && found < 2000; ++d) {
                const std::uint8_t ip[4] = {127, static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
                                            static_cast<std::uint8_t>(d)};
                if (unkeyedChain(ip) == 77) {
                    chains.insert(SV_AddressHash(ipAddress(127, ip[1], ip[2], ip[3])));
                    ++found;
                }
            }
        }
    }
    ASSERT_EQ(found, 2000);
    // Thrown at random into 1024 chains, 2000 addresses fill about 870 of them.
    EXPECT_GT(chains.size(), 800u);
    EXPECT_EQ(SV_AddressHash(ipAddress(127, 0, 0, 1, 1)), SV_AddressHash(ipAddress(127, 0, 0, 1, 2)));
}

TEST_F(ServerTest, ChallengeOutlastsAFloodOfOthers) {
    startMap();
    const peeraddr_t player = ipAddress(127, 0, 0, 20, 4000);
    const std::int32_t challenge = challengeOf(player);
    // Forged senders until the player's record has gone to one of them.
    const auto holds = [](const peeraddr_t& address) {
        return std::any_of(std::begin(svs.challenges), std::end(svs.challenges),
                           [&](const challengeSlot_t& slot) { return NET_CompareAdr(slot.address, address) != 0; });
    };
    for (int i = 0; i < 65536 && holds(player); ++i) {
        SVC_IssueChallenge(ipAddress(127, 1, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 5000));
    }
    ASSERT_FALSE(holds(player));

    // Neither a guess nor the number from another port gets in; the player's own connect does.
    sendConnect(player, 1, challenge + 1);
    sendConnect(ipAddress(127, 0, 0, 20, 4001), 2, challenge);
    EXPECT_EQ(slotsOf(player), 0);
    sendConnect(player, 3, challenge);
    EXPECT_EQ(slotsOf(player), 1);

    // Once its record is gone, a number still proves its address while a player waits for a slot (several
    // minutes), and lapses within ten and a half.
    const peeraddr_t waiting = ipAddress(127, 0, 0, 22, 4000);
    const std::int32_t kept = challengeOf(waiting);
    const peeraddr_t late = ipAddress(127, 0, 0, 21, 4000);
    const std::int32_t old = challengeOf(late);
    for (int i = 0; i < 65536 && (holds(late) || holds(waiting)); ++i) {
        SVC_IssueChallenge(ipAddress(127, 2, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i), 5000));
    }
    ASSERT_FALSE(holds(late) || holds(waiting));
    svs.time += 9 * 60000;
    sendConnect(waiting, 5, kept);
    EXPECT_EQ(slotsOf(waiting), 1);
    svs.time += 91000;
    sendConnect(late, 4, old);
    EXPECT_EQ(slotsOf(late), 0);
}

TEST_F(ServerTest, OneAddressHoldsHalfTheSlotsWhateverItSends) {
    startMap();
    ASSERT_EQ(svs.clientCount, 8);
    const peeraddr_t crowd = ipAddress(127, 0, 0, 30);
    for (int i = 0; i < 8; ++i) {
        const peeraddr_t from = ipAddress(127, 0, 0, 30, 3000 + i);
        sendConnect(from, 100 + i, challengeOf(from));
        // Each slot speaks once on its channel, as a player's program would, and is no longer silent.
        for (int s = 0; s < svs.clientCount; ++s) {
            svs.clients[s].gamestateMessageNum = svs.clients[s].state >= CS_CONNECTED ? 1 : -1;
        }
    }
    EXPECT_EQ(slotsOf(crowd), 4);
    const peeraddr_t other = ipAddress(127, 0, 0, 31);
    sendConnect(other, 200, challengeOf(other));
    EXPECT_EQ(slotsOf(other), 1);
    // A slot of the crowd connecting again takes its own slot, not a new one.
    svs.time += 10000;
    const peeraddr_t again = ipAddress(127, 0, 0, 30, 3000);
    sendConnect(again, 100, challengeOf(again));
    EXPECT_EQ(slotsOf(crowd), 4);
}

TEST_F(ServerTest, ASlotThatStopsBeforeTheGameIsFreedWithinAMinute) {
    startMap();
    LoopbackClient client;
    ASSERT_TRUE(client.connect("loader"));
    client.send({});
    ASSERT_EQ(svs.clients[0].state, CS_PRIMED);
    for (int second = 0; second < 55; ++second) {
        SV_AdvanceFrame(1000);
    }
    EXPECT_EQ(svs.clients[0].state, CS_PRIMED) << "freed while it may still be loading its map";
    for (int second = 0; second < 10; ++second) {
        SV_AdvanceFrame(1000);
    }
    EXPECT_EQ(svs.clients[0].state, CS_FREE);
}

TEST_F(ServerTest, ForgedRequestsUnderTheOperatorsAddressLeaveItsRconOpen) {
    startMap();
    Cvar_Assign("rconPassword", "secret");
    Cvar_Get("rcon_probe", "0", 0);
    const peeraddr_t operatorAddress = ipAddress(127, 0, 0, 40, 6000);
    for (int i = 0; i < 50; ++i) {
        sendText(ipAddress(127, 0, 0, 40, 7000 + i), "rcon wrong set rcon_probe 1");
        sendText(ipAddress(127, 0, 0, 40, 7000 + i), "getstatus");
    }
    EXPECT_TRUE(SV_AddressLimit(operatorAddress, 10, 1000)) << "the address's bucket should be used up";
    sendText(operatorAddress, "rcon secret set rcon_probe 2");
    EXPECT_EQ(Cvar_IntegerOf("rcon_probe"), 2);
}

TEST_F(ServerTest, PeerLinesAreBoundedPerSenderPerKindAndInAll) {
    startMap();
    SV_ResetPeerLines();
    const auto printed = [](const std::vector<std::string>& lines, const std::string& word) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& l) { return l.find(word) != std::string::npos; });
    };
    PrintedLines::lines().clear();
    {
        const PrintedLines capture;
        for (int i = 0; i < 100; ++i) {
            SV_PeerPrint(ipAddress(127, 0, 0, 50, 1000 + i), PEERLINE_MESSAGE, "one sender %s\n",
                         std::string(500, 'x').c_str());
        }
        // The same sender's lines of another kind have an allowance of their own.
        for (int i = 0; i < 100; ++i) {
            SV_PeerPrint(ipAddress(127, 0, 0, 50, 1000 + i), PEERLINE_CHANNEL, "other kind\n");
        }
        // Many senders: each has its own allowance, but the kind's is shared.
        for (int i = 0; i < 100; ++i) {
            SV_PeerPrint(ipAddress(127, 3, 0, static_cast<std::uint8_t>(i + 1)), PEERLINE_MESSAGE, "many senders\n");
        }
        for (int k = PEERLINE_TRACE; k < PEERLINE_KINDS; ++k) {
            for (int i = 0; i < 100; ++i) {
                SV_PeerPrint(ipAddress(127, 4, static_cast<std::uint8_t>(k), static_cast<std::uint8_t>(i + 1)),
                             static_cast<peerLine_t>(k), "kind %d\n", k);
            }
        }
        for (int i = 0; i < 30; ++i) {
            SV_PeerPrint(loopback(), PEERLINE_MESSAGE, "local player\n");
        }
    }
    const std::vector<std::string>& lines = PrintedLines::lines();
    EXPECT_EQ(printed(lines, "one sender"), 8);
    EXPECT_EQ(printed(lines, "other kind"), 8);
    EXPECT_EQ(printed(lines, "many senders"), 12); // what the message kind had left
    EXPECT_EQ(printed(lines, "kind "), 22);        // the rest of the allowance of all
    EXPECT_EQ(printed(lines, "local player"), 30);
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 200u);
        EXPECT_EQ(line.back(), '\n');
    }
    // The first line after refused ones says how many went: before the other kind, before the many senders,
    // before the first two kinds and before the local player.
    EXPECT_EQ(printed(lines, "held back"), 5);
}
