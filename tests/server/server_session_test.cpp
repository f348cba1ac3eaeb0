// A whole session over the loopback queues: queries, the remote console, joining, moving and snapshots.
#include "server_fixture.h"

#include "core/common/hooks.h"

#include <algorithm>

namespace {
// rfind with position 0 can match at the very start and nowhere else, so a prefix found later in a
// text does not count, and an empty list gives false.
bool anyStartsWith(const std::vector<std::string>& texts, const std::string& prefix) {
    return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) { return t.rfind(prefix, 0) == 0; });
}

// The bar after each text makes an empty reply visible and shows where one reply ends when a
// failure prints them.
std::string joined(const std::vector<std::string>& texts) {
    std::string all;
    for (const std::string& t : texts) {
        all += t + "|";
    }
    return all;
}

inputcmd_t walk(std::int32_t time, int forward, int yawDegrees = 0, int up = 0) {
    inputcmd_t cmd{};
    cmd.serverTime = time;
    cmd.forwardmove = static_cast<std::int8_t>(forward);
    cmd.upmove = static_cast<std::int8_t>(up);
    // Degrees become units of 65536 to the full turn: 90 gives 90 * 65536 / 360 = 16384.
    // Multiplying first matters, since 90 / 360 in integers is 0.
    cmd.angles[1] = yawDegrees * 65536 / 360;
    return cmd;
}
} // namespace

TEST_F(ServerTest, QueriesAnswerWithTheServersInfo) {
    startMap();
    // The value holds a backslash, a semicolon and a quote. Each is expected back as one dot, so
    // the name keeps its length.
    Cvar_Assign("sv_hostname", "test\\host;\"x");
    SV_AdvanceFrame(100);
    sendText(loopback(), "getinfo xyz");
    sendText(loopback(), "getstatus abc");
    const std::vector<std::string> texts = takeTexts();
    // This has to be an ASSERT, because the checks below index both replies.
    ASSERT_EQ(texts.size(), 2u) << joined(texts);
    EXPECT_NE(texts[0].find("infoResponse\n"), std::string::npos);
    EXPECT_NE(texts[0].find("\\challenge\\xyz"), std::string::npos);
    EXPECT_NE(texts[0].find("\\mapname\\vuruvo_arena"), std::string::npos);
    EXPECT_NE(texts[0].find("\\protocol\\2004"), std::string::npos);
    // The host name was cleaned of separators before anyone saw it.
    EXPECT_NE(texts[0].find("\\hostname\\test.host..x"), std::string::npos) << texts[0];
    EXPECT_EQ(texts[1].rfind("statusResponse\n", 0), 0u);
    EXPECT_NE(texts[1].find("\\challenge\\abc"), std::string::npos);

    // A challenge argument over 128 characters gets no answer.
    sendText(loopback(), "getinfo " + std::string(129, 'c'));
    // The two earlier replies were already taken, so anything found here would answer the
    // 129-character challenge.
    EXPECT_TRUE(takeTexts().empty());
}

TEST_F(ServerTest, AddressBucketAnswersTenThenDrops) {
    startMap();
    // Eleven queries arrive with no server frame between them, one more than the bucket lets
    // through.
    for (int i = 0; i < 11; ++i) {
        sendText(loopback(), "getstatus");
    }
    EXPECT_EQ(takeTexts().size(), 10u);
    // Two ports of one address share a bucket; another address has its own.
    const peeraddr_t first = remote(9, 27000);
    const peeraddr_t second = remote(9, 27001);
    const peeraddr_t other = remote(10, 27000);
    // True means the packet is refused. Five rounds over two ports make ten uses of one bucket, so
    // the next call is refused whichever port it comes from.
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(SV_AddressLimit(first, 10, 1000));
        EXPECT_FALSE(SV_AddressLimit(second, 10, 1000));
    }
    EXPECT_TRUE(SV_AddressLimit(second, 10, 1000));
    EXPECT_FALSE(SV_AddressLimit(other, 10, 1000));
}

TEST_F(ServerTest, RemoteConsoleNeedsItsPassword) {
    startMap();
    sendText(loopback(), "rcon secret status");
    EXPECT_TRUE(anyStartsWith(takeTexts(), "print\nNo rconpassword set.\n"));

    Cvar_Assign("rconPassword", "secret");
    sendText(loopback(), "rcon wrong status");
    std::vector<std::string> texts = takeTexts();
    EXPECT_TRUE(anyStartsWith(texts, "print\nBad rconpassword.\n")) << joined(texts);
    // The wrong password must also keep the command from running, and a status reply would start
    // with the map line.
    EXPECT_FALSE(anyStartsWith(texts, "print\nmap:"));

    // The two spaces before the command are deliberate: the extra one must not become part of the
    // command.
    sendText(loopback(), "rcon secret  status");
    texts = takeTexts();
    EXPECT_TRUE(anyStartsWith(texts, "print\nmap: vuruvo_arena\n")) << joined(texts);
    for (const std::string& t : texts) {
        EXPECT_EQ(t.find("secret"), std::string::npos) << "the password went back out";
    }
}

TEST_F(ServerTest, JunkDatagramsAreAnsweredOrIgnored) {
    startMap();
    // The entries run from no bytes at all, through one to four 0xff bytes with nothing after
    // them, to eight bytes without that prefix and a connect whose argument is not text.
    const std::vector<std::vector<std::uint8_t>> junk = {
        {},
        {0xff},
        {0xff, 0xff, 0xff},
        {0xff, 0xff, 0xff, 0xff},
        {1, 2, 3, 4, 5, 6, 7, 8},
        {0xff, 0xff, 0xff, 0xff, 'c', 'o', 'n', 'n', 'e', 'c', 't', ' ', 0xff, 0xff, 0x13},
    };
    const peeraddr_t from = remote(11);
    for (const auto& bytes : junk) {
        // For the empty entry data() may be null, so the size of 0 is what describes it.
        testsupport::deliverToServer(from, bytes.data(), bytes.size());
    }
    // Channel traffic from no client is told to go away; nothing else answers.
    for (const std::string& t : takeTexts()) {
        EXPECT_TRUE(t == "disconnect" || t.rfind("print\n", 0) == 0) << t;
    }
    EXPECT_EQ(sv.state, SRV_GAME);
}

TEST_F(ServerTest, ChallengeIsKeptUntilAConnectUsesIt) {
    startMap();
    // Issues a challenge directly, then reads it back from the first slot whose address matches.
    // The port has to count in that match, or the last check of the three would find the first
    // slot again.
    const auto challengeOf = [](const peeraddr_t& from) {
        SVC_IssueChallenge(from);
        for (const challengeSlot_t& slot : svs.challenges) {
            if (NET_CompareAdr(slot.address, from) != 0) {
                return slot.challenge;
            }
        }
        return -1;
    };
    const std::int32_t first = challengeOf(remote(20, 1000));
    // Asking again before any connect must return the number already held, not a fresh one.
    EXPECT_EQ(challengeOf(remote(20, 1000)), first);
    EXPECT_NE(challengeOf(remote(20, 1001)), first);

    // The userinfo carries no challenge, yet the reply is about the version: 2003 against the
    // server's 2004.
    sendText(loopback(), "connect \"\\name\\x\\protocol\\2003\"");
    EXPECT_TRUE(anyStartsWith(takeTexts(), "print\nServer uses protocol version 2004.\n"));
}

TEST_F(ServerTest, ClientJoinsWalksIntoTheWallAndStops) {
    startMap();
    LoopbackClient client;
    ASSERT_TRUE(client.connect("walker")) << joined(client.texts);
    ASSERT_EQ(svs.clients[0].state, CS_CONNECTED);

    // A message without moves is enough to draw the game state, and the slot goes from
    // CS_CONNECTED to CS_PRIMED.
    client.send({});
    ASSERT_FALSE(client.messages.empty());
    // This reference is read only before the next send, because adding messages to the list could
    // move its elements.
    const serverMessage_t& gamestate = client.messages.back();
    ASSERT_TRUE(gamestate.gamestate);
    EXPECT_EQ(gamestate.clientNum, 0);
    EXPECT_EQ(gamestate.checksumFeed, sv.checksumFeed);
    EXPECT_EQ(client.serverId, sv.serverId);
    EXPECT_EQ(svs.clients[0].state, CS_PRIMED);

    // Fall to the floor, then walk along +x into the dividing wall, whose face is at x = -16; the player's
    // box reaches 15 units ahead of its origin.
    std::int32_t time = sv.time;
    // Sixty steps of 50 ms make three seconds: ten steps standing still for the fall, then fifty
    // at 127, the largest forward value a signed byte holds.
    for (int step = 0; step < 60; ++step) {
        time += 50;
        client.send({walk(time, step < 10 ? 0 : 127)});
        svs.time += 50;
        SV_AdvanceFrame(50);
        client.receive();
    }
    ASSERT_EQ(svs.clients[0].state, CS_ACTIVE);
    const plstate_t* ps = SV_PlayerStateOfClient(0);
    ASSERT_NE(ps, nullptr);
    // The wall face at -16 less the 15 units of the box gives -31.
    EXPECT_NEAR(ps->origin[0], -31.0f, 0.2f);
    // The tight tolerance on y shows that pushing against the wall causes no sideways slide.
    EXPECT_NEAR(ps->origin[1], -256.0f, 0.01f);
    EXPECT_NEAR(ps->origin[2], 24.0f, 0.2f);

    // The last snapshot carries the same state.
    const auto snapshot = std::find_if(client.messages.rbegin(), client.messages.rend(),
                                       [](const serverMessage_t& m) { return m.snapshot; });
    // The search runs backwards, so it finds the newest snapshot. The end check must come before
    // the iterator is dereferenced.
    ASSERT_NE(snapshot, client.messages.rend());
    EXPECT_NEAR(snapshot->ps.origin[0], ps->origin[0], 1.0f);
    EXPECT_NEAR(snapshot->ps.origin[2], ps->origin[2], 0.2f);
}

TEST_F(ServerTest, ChatReachesEveryClientWithPercentIntact) {
    startMap();
    LoopbackClient client;
    ASSERT_TRUE(client.connect("talker"));
    client.send({});
    std::int32_t time = sv.time;
    // The gamestate leaves the client primed, and these moves are what make it active.
    for (int step = 0; step < 3; ++step) {
        time += 50;
        client.send({walk(time, 0)});
        SV_AdvanceFrame(50);
        client.receive();
    }
    ASSERT_EQ(svs.clients[0].state, CS_ACTIVE);
    // The command waits in the client until its next message, so the send below is what delivers
    // it.
    client.command("say 100% sure");
    time += 50;
    client.send({walk(time, 0)});
    SV_AdvanceFrame(1000);
    client.receive();
    // The moves after the command decode, so the command key of both ends agrees.
    time += 50;
    client.send({walk(time, 0)});
    // With differing keys the move would decode to some other time, so equality here proves that
    // both ends agree.
    EXPECT_EQ(svs.clients[0].lastUsercmd.serverTime, time);
    bool heard = false;
    for (int i = 1; i <= client.serverCommandSequence; ++i) {
        // Command n sits in slot n & 127, so number 128 is in slot 0. The percent sign is expected
        // to arrive as a dot.
        heard = heard || client.serverCommands[i & 127].find("talker: 100. sure") != std::string::npos;
    }
    EXPECT_TRUE(heard);
}

TEST_F(ServerTest, LostClientCommandsDropTheClient) {
    startMap();
    LoopbackClient client;
    ASSERT_TRUE(client.connect("gappy"));
    client.send({});
    client.commandSequence = 3; // commands 1 and 2 never sent
    // With 2 acknowledged, the client takes the first two commands as delivered and sends number 3
    // alone, which the server sees as a gap.
    client.commandAcknowledge = 2;
    client.ring[3] = "say skipped";
    client.send({});
    // The dropped slot becomes a zombie; it is not free at once.
    EXPECT_EQ(svs.clients[0].state, CS_ZOMBIE);
}

TEST_F(ServerTest, HugeCommandAcknowledgementIsRefused) {
    startMap();
    LoopbackClient client;
    ASSERT_TRUE(client.connect("liar"));
    client.send({});
    // This is the largest signed 32-bit number, so counting on from it would overflow.
    client.serverCommandSequence = 0x7fffffff;
    client.send({});
    // The lie is replaced by the last queued number, and sending to the client still ends.
    EXPECT_LE(svs.clients[0].reliableAcknowledge, svs.clients[0].reliableSequence);
    SV_AdvanceFrame(1000);
    EXPECT_NE(svs.clients[0].state, CS_FREE);
}

TEST_F(ServerTest, MapRestartKeepsTheClientConnected) {
    startMap();
    LoopbackClient client;
    ASSERT_TRUE(client.connect("stayer"));
    client.send({});
    const std::int32_t before = svs.snapFlagServerBit;
    ++commonFrameTime; // a later frame than the load's
    // No frame runs before the checks, so a restart with argument 0 has to finish inside the
    // command.
    Cmd_RunLine("map_restart 0");
    EXPECT_NE(svs.snapFlagServerBit, before);
    EXPECT_EQ(sv.state, SRV_GAME);
    // A client still priming keeps its state; it enters with its first move.
    EXPECT_EQ(svs.clients[0].state, CS_PRIMED);
}

// The identifier tells game states apart, so loads and restarts within one millisecond still get new ones.
TEST_F(ServerTest, MapIdentifiersDifferWithinOneMillisecond) {
    coreHooks.timeMsec = [] { return std::int32_t{5000}; };
    startMap();
    const std::int32_t first = sv.serverId;
    // The first identifier is the clock reading itself, so a second load at the same reading would
    // collide if it were simply taken again.
    EXPECT_EQ(first, 5000);
    startMap();
    const std::int32_t second = sv.serverId;
    EXPECT_NE(second, first);
    ++commonFrameTime;
    Cmd_RunLine("map_restart 0");
    EXPECT_NE(sv.serverId, second);
    // Comparing with the first load as well rules out an identifier that merely alternates between
    // two values.
    EXPECT_NE(sv.serverId, first);
    EXPECT_EQ(sv.restartedServerId, second) << "the game state before the restart stays acceptable";
    EXPECT_EQ(Cvar_IntegerOf("sv_serverid"), sv.serverId);
}

TEST_F(ServerTest, MapRestartRunsOnceAFrame) {
    startMap();
    const std::int32_t loaded = sv.serverId;
    Cmd_RunLine("map_restart 0");
    EXPECT_EQ(sv.serverId, loaded) << "the map was loaded in this frame";
    // The rule depends on commonFrameTime: one step allows exactly one more restart, and the next
    // attempt at the same value changes nothing.
    ++commonFrameTime;
    Cmd_RunLine("map_restart 0");
    const std::int32_t restarted = sv.serverId;
    EXPECT_NE(restarted, loaded);
    Cmd_RunLine("map_restart 0");
    EXPECT_EQ(sv.serverId, restarted) << "the map was restarted in this frame";
}

namespace {
// Joins a loopback client and walks it into the world.
void joinActive(ServerTest&, LoopbackClient& client, const std::string& name) {
    // ASSERT macros return from the function they stand in, so this helper has to return void.
    ASSERT_TRUE(client.connect(name));
    client.send({});
    std::int32_t time = sv.time;
    for (int step = 0; step < 3; ++step) {
        time += 50;
        client.send({walk(time, 0)});
    }
    // The check looks at slot 0, so the helper suits a test whose client is the first to join.
    ASSERT_EQ(svs.clients[0].state, CS_ACTIVE);
}

// Copies the commands numbered after + 1 up to the newest. The ring keeps the last
// MAX_RELIABLE_COMMANDS, so no more than that may have been queued since, or older ones are
// already overwritten.
std::vector<std::string> queuedSince(const svClient_t& client, std::int32_t after) {
    std::vector<std::string> texts;
    for (std::int32_t i = after + 1; i <= client.reliableSequence; ++i) {
        texts.emplace_back(client.reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
    }
    return texts;
}
} // namespace

TEST_F(ServerTest, LongConfigstringsTravelInPieces) {
    startMap();
    LoopbackClient client;
    joinActive(*this, client, "reader");
    struct row_t {
        int length;
        std::vector<std::string> heads;
    };
    // 999 characters still fit one command and 1000 do not. The first piece is headed bcs0, the
    // last bcs2 and any between them bcs1.
    const row_t rows[] = {{999, {"cs 7 "}}, {1000, {"bcs0 7 ", "bcs2 7 "}}, {2500, {"bcs0 7 ", "bcs1 7 ", "bcs2 7 "}}};
    char fill = 'a';
    for (const row_t& row : rows) {
        const std::int32_t before = svs.clients[0].reliableSequence;
        // Each row uses its own letter, so text left over from the row before would show in the
        // rebuilt string.
        const std::string text(static_cast<std::size_t>(row.length), fill++);
        SV_SetConfigstring(7, text.c_str());
        const std::vector<std::string> queued = queuedSince(svs.clients[0], before);
        ASSERT_EQ(queued.size(), row.heads.size()) << row.length;
        std::string rebuilt;
        for (std::size_t i = 0; i < queued.size(); ++i) {
            EXPECT_EQ(queued[i].rfind(row.heads[i], 0), 0u) << queued[i].substr(0, 12);
            const std::size_t open = queued[i].find('"');
            // Takes what lies between the first and last quote. For bcs0 7 "bbb" the quotes are at
            // 7 and 11, so 11 - 7 - 1 = 3 characters are kept.
            rebuilt += queued[i].substr(open + 1, queued[i].rfind('"') - open - 1);
        }
        EXPECT_EQ(rebuilt, text);
        // The same text again sends nothing.
        SV_SetConfigstring(7, text.c_str());
        EXPECT_EQ(queuedSince(svs.clients[0], before).size(), row.heads.size());
    }
}

TEST_F(ServerTest, ServerCommandOverflowDropsAtTheHundredTwentyNinth) {
    startMap();
    LoopbackClient client;
    joinActive(*this, client, "slow");
    svClient_t& slot = svs.clients[0];
    // Marking everything as acknowledged empties the queue, so the count below starts from zero
    // and exactly MAX_RELIABLE_COMMANDS fit.
    slot.reliableAcknowledge = slot.reliableSequence;
    for (int i = 0; i < MAX_RELIABLE_COMMANDS; ++i) {
        SV_QueueServerCommand(&slot, "print \"x\"");
    }
    EXPECT_EQ(slot.state, CS_ACTIVE);
    SV_QueueServerCommand(&slot, "print \"one too many\"");
    EXPECT_EQ(slot.state, CS_ZOMBIE);
}

TEST_F(ServerTest, UserinfoKeepsTheServersAddressAndLimits) {
    startMap();
    LoopbackClient client;
    joinActive(*this, client, "forger");
    // The forged address comes under two spellings of the key, and handicap and snaps are both
    // beyond what the server accepts.
    client.command("userinfo \"\\name\\forger\\IP\\1.2.3.4\\ip\\5.6.7.8\\rate\\500\\handicap\\12345\\snaps\\100\"");
    client.send({walk(sv.time + 1000, 0)});
    const svClient_t& slot = svs.clients[0];
    EXPECT_STREQ(Info_ValueForKey(slot.userinfo, "ip"), "localhost");
    // A lookup returns a single value, so the whole string is searched for the address under the
    // other spelling.
    EXPECT_EQ(std::string(slot.userinfo).find("1.2.3.4"), std::string::npos);
    EXPECT_STREQ(Info_ValueForKey(slot.userinfo, "handicap"), "100");
    // The 100 snapshots asked for are held to 20 a second, which is 50 ms between them.
    EXPECT_EQ(slot.snapshotMsec, 1000 / 20);
}

TEST(RateDelayTest, MessagesWaitForTheirBytes) {
    testsupport::CoreEnvironment core;
    Cvar_Get("timescale", "1", 0);
    // No server is started in this test, so the cvar is registered here by hand.
    svVars.maxRate = Cvar_Get("sv_maxRate", "0", 0);
    svClient_t* client = new svClient_t{};
    client->rate = 5000;
    // 48 bytes of overhead are added before dividing: 1048 * 1000 / 5000 is 209.6, cut to 209.
    EXPECT_EQ(SV_RateDelay(client, 1000), 209);
    // The size is capped at 1500 before the overhead is added, so 4000 bytes wait 309 ms.
    EXPECT_EQ(SV_RateDelay(client, 4000), (1500 + 48) * 1000 / 5000);
    Cvar_Assign("sv_maxRate", "500");
    // The limit of 500 is raised to 1000, so (952 + 48) * 1000 / 1000 gives a full second. The
    // raised value is also written back to the cvar.
    EXPECT_EQ(SV_RateDelay(client, 952), 1000);
    EXPECT_EQ(Cvar_IntegerOf("sv_maxRate"), 1000);
    client->rate = 0;
    Cvar_Assign("sv_maxRate", "0");
    EXPECT_GT(SV_RateDelay(client, 100), 0) << "a zero rate must not divide by zero";
    delete client;
}
