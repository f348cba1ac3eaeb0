// Server messages built as a server writes them and read back: their errors, commands, game state, system
// info and snapshots.
#include "client_fixture.h"
#include "module_probe.h"

#include "client/cgame.h"
#include "core/memory/zone.h"

#include "client/client_active.h"
#include "client/client_parse.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"
#include "core/strings/strings.h"

#include <cstring>
#include <functional>
#include <string>
#include <vector>

using clienttest::ClientTest;

namespace {

// Each test writes a message with the same functions a server uses and passes it to
// CL_ParseServerMessage(). Errors come out as ErrorUnwind, and accepted data is checked in cl and
// clConn.
class ParseTest : public ClientTest {
protected:
    void SetUp() override {
        ClientTest::SetUp();
        cl = {};
        // The text at offset 0 is the empty one that unset configstrings give, so an empty game
        // state already has one character in use.
        cl.gameState.dataCount = 1;
        // A complete game state starts the client game.
        Hunk_StartupClear();
        VM_Startup();
        moduletest::WriteModule(environment.gameFolder(), "vuruvo_cgame", moduletest::AnswerModuleText(0));
    }
    void TearDown() override {
        // The client game is stopped before the virtual machines are released and the hunk is
        // reset, since it runs on both.
        CL_StopCGameModule();
        VM_ReleaseAll();
        Hunk_Reset();
        ClientTest::TearDown();
    }

    // A message: the acknowledgement, what `body` writes, and the end byte unless `end` is false.
    void parse(const std::function<void(bitmsg_t*)>& body, bool end = true) {
        static std::uint8_t data[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, data, sizeof(data));
        // Acknowledging exactly the current sequence is in range, so this header changes nothing a
        // test looks at. The test of bad acknowledgements builds its message by hand for that
        // reason.
        MSG_PutLong(&msg, clConn.reliableSequence);
        body(&msg);
        if (end) {
            MSG_PutByte(&msg, svc_end);
        }
        MSG_StartRawRead(&msg);
        CL_ParseServerMessage(&msg);
    }
    std::string parsePrinting(const std::function<void(bitmsg_t*)>& body) {
        clienttest::printed.clear();
        char buffer[2048];
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { clienttest::printed += text; });
        parse(body);
        return clienttest::printed;
    }
};

void Command(bitmsg_t* msg, std::int32_t number, const char* text) {
    MSG_PutByte(msg, svc_serverCommand);
    MSG_PutLong(msg, number);
    MSG_WriteString(msg, text);
}

// A game state holding the given configstrings and baselines.
void Gamestate(bitmsg_t* msg, const std::vector<std::pair<int, std::string>>& strings,
               const std::vector<entstate_t>& baselines = {}, int randomMapSize = 0) {
    // The order of the writes below is the order the parser reads them in; a value added or left
    // out shifts everything after it.
    MSG_PutByte(msg, svc_gamestate);
    MSG_PutLong(msg, 0);
    for (const auto& [index, text] : strings) {
        MSG_PutByte(msg, svc_configstring);
        MSG_PutShort(msg, index);
        MSG_PutLargeString(msg, text.c_str());
    }
    const entstate_t zero{};
    for (const entstate_t& baseline : baselines) {
        MSG_PutByte(msg, svc_baseline);
        // Baselines are written as differences from an all-zero entity, so the reader has to start
        // from zero as well to get the same fields back.
        MSG_WriteDeltaEntity(msg, &zero, &baseline, true);
    }
    // This end byte closes only the list of strings and baselines. The one that closes the message
    // is added by parse().
    MSG_PutByte(msg, svc_end);
    MSG_PutLong(msg, 3);    // client number
    MSG_PutLong(msg, 1234); // checksum feed
    // Zero means no random map; any test that is not about that case has to leave it so, because
    // 16 makes the message fail.
    MSG_PutShort(msg, randomMapSize);
    MSG_PutLong(msg, 0);
}

entstate_t Entity(int number, int eType) {
    entstate_t entity{};
    entity.number = number;
    entity.eType = eType;
    return entity;
}

// Each entry breaks one rule of the format, and its name is shown if the parser lets it through.
TEST_F(ParseTest, MalformedMessagesAreDrops) {
    const std::vector<std::pair<const char*, std::function<void(bitmsg_t*)>>> cases = {
        {"a configstring outside a game state", [](bitmsg_t* m) { MSG_PutByte(m, svc_configstring); }},
        {"an unknown operation", [](bitmsg_t* m) { MSG_PutByte(m, 42); }},
        {"a configstring index past the table", [](bitmsg_t* m) { Gamestate(m, {{MAX_CONFIGSTRINGS, "x"}}); }},
        {"a random map", [](bitmsg_t* m) { Gamestate(m, {}, {}, 16); }},
        {"an area mask longer than 32 bytes",
         [](bitmsg_t* m) {
             MSG_PutByte(m, svc_snapshot);
             MSG_PutLong(m, 100);
             MSG_PutByte(m, 0);
             MSG_PutByte(m, 0);
             // This byte is the length of the area mask, where Snapshot() below writes 1. 33 is
             // one more than the 32 allowed.
             MSG_PutByte(m, 33);
         }},
    };
    for (const auto& [what, body] : cases) {
        EXPECT_THROW(parse(body), ErrorUnwind) << what;
    }
    EXPECT_THROW(parse([](bitmsg_t* m) { Command(m, 1, "whole"); }, false), ErrorUnwind)
        << "a message without its end byte is read past its end";
}

TEST_F(ParseTest, ServerCommandsSkipCopiesAndAcknowledgementsStayInTheRing) {
    // Numbers at or below the newest one received are skipped, so the second 5 and the 4 are not
    // stored. 9 is taken although 6 to 8 never came.
    parse([](bitmsg_t* m) {
        Command(m, 5, "cp hello");
        Command(m, 5, "copy");
        Command(m, 4, "older");
        Command(m, 9, "jump");
    });
    EXPECT_EQ(clConn.serverCommandSequence, 9);
    EXPECT_STREQ(clConn.serverCommands[5], "cp hello");
    EXPECT_STREQ(clConn.serverCommands[9], "jump");
    EXPECT_STREQ(clConn.serverCommands[6], "") << "the gap stays empty";

    // One value lies far behind the ring and the other far ahead of what was sent. Both are
    // replaced by the current sequence, 300, which leaves no command waiting.
    for (const std::int32_t ack : {-1000000, 1000000}) {
        clConn.reliableSequence = 300;
        static std::uint8_t data[64];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, data, sizeof(data));
        MSG_PutLong(&msg, ack);
        MSG_PutByte(&msg, svc_end);
        MSG_StartRawRead(&msg);
        CL_ParseServerMessage(&msg);
        EXPECT_EQ(clConn.reliableAcknowledge, 300) << ack;
    }
}

TEST_F(ParseTest, TheGamestateBlockHoldsExactlySixteenThousandCharacters) {
    // Offset 0 is the empty text; 1 + 7999 + 1 + 7998 + 1 = 16000.
    const std::string a(7999, 'a');
    const std::string b(7998, 'b');
    // Both strings and their terminators fill the block to the last character, and the baseline
    // after them is still read, as it is kept outside the block.
    parse([&](bitmsg_t* m) { Gamestate(m, {{10, a}, {11, b}}, {Entity(7, 2)}); });
    EXPECT_EQ(cl.gameState.dataCount, MAX_GAMESTATE_CHARS);
    EXPECT_EQ(std::string(CL_ConfigString(11)), b);
    EXPECT_EQ(std::string(CL_ConfigString(12)), "");
    EXPECT_EQ(cl.entityBaselines[7].eType, 2);
    EXPECT_EQ(clConn.clientNum, 3);
    EXPECT_EQ(clConn.checksumFeed, 1234);
    // One more character makes 16001, and the whole message is dropped instead of the string being
    // cut.
    EXPECT_THROW(parse([&](bitmsg_t* m) { Gamestate(m, {{10, a}, {11, b + "b"}}); }), ErrorUnwind);
}

TEST_F(ParseTest, TheSystemInfoSetsOnlyWhatAServerMaySet) {
    // The system info flag is what lets a server change an existing variable. r_private is created
    // without it and must keep its 7.
    Cvar_Get("sv_pure", "0", CVAR_IN_SYSTEMINFO);
    Cvar_Get("r_private", "7", 0);
    // "base." and "./base" are "base" to Windows; "aux" is a device.
    for (const char* folder : {"../up", "..", "a/b", "c:x", "x..y", "base.", "./base", "base ", "aux"}) {
        // The bad folder sits between two good pairs, so the checks after the loop also show that
        // refusing fs_game does not stop the rest from being read.
        const std::string info = std::string("\\sv_serverid\\42\\fs_game\\") + folder + "\\sv_pure\\1";
        const std::string printed = parsePrinting([&](bitmsg_t* m) { Gamestate(m, {{1, info}}); });
        EXPECT_NE(printed.find("Server sent invalid fs_game value"), std::string::npos) << folder;
        EXPECT_STREQ(Cvar_TextOf("fs_game"), "") << folder;
    }
    EXPECT_EQ(cl.serverId, 42);
    EXPECT_EQ(Cvar_IntegerOf("sv_pure"), 1);

    const std::string printed =
        parsePrinting([](bitmsg_t* m) { Gamestate(m, {{1, "\\r_private\\0\\sv_newthing\\5"}}); });
    EXPECT_NE(printed.find("server is not allowed to set r_private=0"), std::string::npos);
    EXPECT_EQ(Cvar_IntegerOf("r_private"), 7);
    // A name the client does not have is created with the server's value, and as read-only.
    EXPECT_EQ(Cvar_IntegerOf("sv_newthing"), 5);
    EXPECT_NE(Cvar_QueryFlags("sv_newthing") & CVAR_ROM, 0);
}

TEST_F(ParseTest, ServerFillingTheVariableTableIsADrop) {
    int created = 0;
    try {
        for (int round = 0; round < 20; ++round) {
            // The round and the index make each name new, so each one takes a fresh place in the
            // table. A chunk has about 1200 characters, well under the 16000 of the game state,
            // which leaves the table as the thing that fills.
            std::string chunk = "\\sv_serverid\\1";
            for (int i = 0; i < 120; ++i) {
                chunk += "\\f" + std::to_string(round) + "_" + std::to_string(i) + "\\1";
            }
            parse([&](bitmsg_t* m) { Gamestate(m, {{1, chunk}}); });
            created += 120;
        }
        FAIL() << "the table never filled";
    } catch (const ErrorUnwind&) {
        // Only finished rounds are counted, so this shows that at least the first 120 variables
        // were accepted before the error.
        EXPECT_GT(created, 0);
    }
}

// Writes a snapshot message: header, player state, then the entity list `entities` writes.
void Snapshot(bitmsg_t* msg, int deltaBack, const std::function<void(bitmsg_t*)>& entities) {
    MSG_PutByte(msg, svc_snapshot);
    MSG_PutLong(msg, 5000);
    // Says how many messages back the base snapshot lies; 0 means the snapshot stands alone.
    MSG_PutByte(msg, deltaBack);
    MSG_PutByte(msg, 0);
    MSG_PutByte(msg, 1);
    MSG_PutByte(msg, 0xff);
    plstate_t ps{};
    MSG_WritePlayerStateDelta(msg, nullptr, &ps);
    entities(msg);
    // The entity list has no count. This number in place of an entity's ends it, so it must follow
    // whatever `entities` wrote.
    MSG_WriteBits(msg, ENTITYNUM_NONE, ENTITY_NUMBER_BITS);
}

std::vector<int> SnapshotEntities(const clientSnapshot_t& snapshot) {
    std::vector<int> numbers;
    for (int i = 0; i < snapshot.numEntities; ++i) {
        // parseEntitiesNum keeps growing over all snapshots, and the mask turns it into a place in
        // the shared ring. That works because the ring's size is a power of two.
        numbers.push_back(cl.parseEntities[(snapshot.parseEntitiesNum + i) & (MAX_PARSE_ENTITIES - 1)].number);
    }
    return numbers;
}

TEST_F(ParseTest, DeltaSnapshotsRemoveKeepAndAddEntities) {
    cls.state = CP_AWAITING_SNAPSHOT;
    const entstate_t e3 = Entity(3, 1);
    const entstate_t e5 = Entity(5, 1);
    const entstate_t e9 = Entity(9, 4);
    // The parser takes a snapshot's number from here, not from the message. The next one is 11
    // with a step of 1, so its base is this snapshot 10.
    clConn.serverMessageSequence = 10;
    parse([&](bitmsg_t* m) {
        Snapshot(m, 0, [&](bitmsg_t* w) {
            const entstate_t zero{};
            for (const entstate_t* e : {&e3, &e5, &e9}) {
                MSG_WriteDeltaEntity(w, &zero, e, true);
            }
        });
    });
    ASSERT_TRUE(cl.snap.valid);
    EXPECT_EQ(cl.snap.areamask[0], 0xff);
    EXPECT_EQ(SnapshotEntities(cl.snap), (std::vector<int>{3, 5, 9}));
    // The first valid snapshot is what moves the client from waiting into the game.
    EXPECT_EQ(cls.state, CP_IN_GAME);

    clConn.serverMessageSequence = 11;
    parse([&](bitmsg_t* m) {
        Snapshot(m, 1, [&](bitmsg_t* w) {
            // Entities have to be written in rising number order, here 3, 5, 7, since the parser
            // merges them with the old list as it goes.
            MSG_WriteDeltaEntity(w, &e3, nullptr, true); // removed
            entstate_t moved = e5;
            moved.eType = 8;
            MSG_WriteDeltaEntity(w, &e5, &moved, true);
            const entstate_t zero{};
            const entstate_t e7 = Entity(7, 2);
            MSG_WriteDeltaEntity(w, &zero, &e7, true);
        });
    });
    ASSERT_TRUE(cl.snap.valid);
    EXPECT_EQ(cl.snap.messageNum, 11);
    EXPECT_EQ(SnapshotEntities(cl.snap), (std::vector<int>{5, 7, 9})) << "9 is carried over after the list";
    // Entity 5 comes first now that 3 is gone, and it has the changed type and not the 1 of its
    // base.
    EXPECT_EQ(cl.parseEntities[(cl.snap.parseEntitiesNum) & (MAX_PARSE_ENTITIES - 1)].eType, 8);

    // The base would be message 43, which never arrived. Its slot is in use, but the number stored
    // there is 11, so the parser can tell that it is the wrong snapshot.
    clConn.serverMessageSequence = 50;
    const std::string printed =
        parsePrinting([](bitmsg_t* m) { Snapshot(m, 7, [](bitmsg_t*) {}); }); // slot 43 & 31 holds 11
    EXPECT_EQ(printed, "Delta frame too old.\n");
    EXPECT_EQ(cl.snap.messageNum, 11) << "a snapshot without its base is not shown";
}

} // namespace
