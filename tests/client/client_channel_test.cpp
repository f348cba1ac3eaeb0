/*
 * Runs the client's packet writer and checks the result by decoding it the way the server does.
 * CL_WritePacket puts a message on the loopback queue; ServerEnd takes it off, passes it through
 * its own channel, unscrambles it and sorts it into reliable commands and moves. Both ends read
 * the global clConn, because the keys come from its challenge, checksum feed and stored server
 * commands, so a message must be decoded before these change. The pacing test sends nothing, and
 * the test of long commands reads its messages straight from the channel's unsent buffer.
 */
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_channel.h"
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"
#include "core/net/huffman.h"
#include "core/net/netchan.h"
#include "support/core_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The server's end: reads the client packets off the loopback queue the way the server does.
struct ServerEnd {
    seqchannel_t channel{};
    // Decoding appends to the vectors, so each message needs a fresh Packet. A moveOp of 0 means
    // that no moves were carried, and ended is set only when the end operation was read within the
    // message.
    struct Packet {
        std::int32_t serverId, messageAck, commandAck;
        std::vector<std::int32_t> numbers;
        std::vector<std::string> reliable;
        std::int32_t moveOp = 0;
        std::vector<inputcmd_t> cmds;
        bool ended = false;
    };

    bool next(Packet* out) {
        std::uint8_t data[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, data, sizeof(data));
        peeraddr_t from{};
        if (NET_TakeLoopbackPacket(SIDE_SERVER, &from, &msg) == 0) {
            return false;
        }
        MSG_StartRawRead(&msg);
        // A packet the channel does not hand on as a complete message is skipped and the next one
        // tried. The recursion ends when the queue is empty.
        if (Netchan_AcceptPacket(&channel, &msg) == 0) {
            return next(out);
        }
        decode(&msg, out);
        return true;
    }

    // A long message that went to a peer the test does not reach is still whole in the channel, ahead of the
    // channel header that the server's reassembly puts back.
    void lastLongMessage(Packet* out) {
        static std::uint8_t data[MAX_MSGLEN];
        ASSERT_LE(clConn.netchan.unsentLength + 4, MAX_MSGLEN) << "the server's reassembly refuses it";
        // The first four bytes stand for the channel's sequence number. Nothing reads them, as
        // reading starts behind them at byte 4, bit 32.
        std::memcpy(data + 4, clConn.netchan.unsentBuffer, static_cast<std::size_t>(clConn.netchan.unsentLength));
        bitmsg_t msg;
        MSG_SetBuffer(&msg, data, sizeof(data));
        msg.curSize = clConn.netchan.unsentLength + 4;
        msg.readCount = 4;
        msg.bit = 32;
        msg.byteMode = 1;
        decode(&msg, out);
    }

    // Unscrambles from the read position + 12 with the server's own records, then reads the operations.
    static void decode(bitmsg_t* msgIn, Packet* out) {
        bitmsg_t& msg = *msgIn;
        // The three leading numbers are needed to form the key before the rest can be unscrambled.
        // The position is therefore saved, put back, and the numbers are read a second time
        // afterwards.
        const std::int32_t readCount = msg.readCount;
        const std::int32_t bit = msg.bit;
        MSG_UseBitMode(&msg);
        out->serverId = MSG_GetLong(&msg);
        out->messageAck = MSG_GetLong(&msg);
        out->commandAck = MSG_GetLong(&msg);
        msg.readCount = readCount;
        msg.bit = bit;
        msg.byteMode = 1;
        // Only the low byte of the three values remains. With the fixture's 0x5a, 999 and 40 it is
        // 0x95.
        const std::uint8_t keyByte = static_cast<std::uint8_t>(clConn.challenge ^ out->serverId ^ out->messageAck);
        NET_RollingXor(msg.data, readCount + 12, msg.curSize, keyByte,
                       clConn.serverCommands[out->commandAck & (MAX_RELIABLE_COMMANDS - 1)]);
        MSG_UseBitMode(&msg);
        // These repeated reads only move past the header, to where the operations begin.
        MSG_GetLong(&msg);
        MSG_GetLong(&msg);
        MSG_GetLong(&msg);
        for (;;) {
            const int op = MSG_GetByte(&msg);
            if (op == CLOP_COMMAND) {
                out->numbers.push_back(MSG_GetLong(&msg));
                out->reliable.emplace_back(MSG_GetString(&msg));
            } else if (op == CLOP_MOVE || op == CLOP_MOVE_NODELTA) {
                out->moveOp = op;
                const int count = MSG_GetByte(&msg);
                // The server hashes its own copy of the command, in which a '%' stands where the client's has '.'.
                std::string keyText = clConn.serverCommands[out->commandAck & (MAX_RELIABLE_COMMANDS - 1)];
                std::replace(keyText.begin(), keyText.end(), '%', '.');
                // Every part must equal what the client used, or the commands decode to wrong
                // values.
                const std::int32_t key = clConn.checksumFeed ^ out->messageAck ^ Com_NameHash(keyText.c_str(), 32);
                // The first command is a delta against an all-zero one and each later one against
                // the command before it, so they must be decoded in order.
                inputcmd_t previous{};
                for (int i = 0; i < count; ++i) {
                    inputcmd_t cmd{};
                    MSG_GetInputCmdDelta(&msg, key, &previous, &cmd);
                    out->cmds.push_back(cmd);
                    previous = cmd;
                }
            } else {
                out->ended = op == CLOP_END && !MSG_ReadPastEnd(&msg);
                return;
            }
        }
    }
};

class ClientChannel : public ::testing::Test {
protected:
    void SetUp() override {
        // These are globals, so whatever an earlier test left in them is cleared first.
        cls = {};
        cl = {};
        clConn = {};
        cls.state = CP_IN_GAME;
        cls.realTime = 10000;
        peeraddr_t loopback{};
        loopback.type = ADR_LOOPBACK;
        Netchan_Prepare(SIDE_CLIENT, &clConn.netchan, loopback, 77);
        Netchan_Prepare(SIDE_SERVER, &server.channel, loopback, 77);
        clConn.challenge = 0x5a;
        clConn.checksumFeed = 0x1234567;
        clConn.serverMessageSequence = 40;
        clConn.serverCommandSequence = 3;
        // The doubled percent sign leaves a single one in the stored text, which makes the
        // decoder's replacement of '%' matter. Slot 3 belongs to the sequence number set above.
        std::snprintf(clConn.serverCommands[3], MAX_RELIABLE_COMMAND_TEXT, "cs 5 \"100%% ok\"");
        cl.serverId = 999;
        ServerEnd::Packet drain;
        // Empties the loopback queue, so that a test reads only the packets it sent itself.
        while (server.next(&drain)) {
        }
    }

    // The move and the buttons follow from the time, so a decoded command can be checked by
    // itself: 2000 & 127 gives a forwardmove of 80.
    void addCommand(std::int32_t serverTime) {
        ++cl.cmdNumber;
        inputcmd_t& cmd = cl.cmds[cl.cmdNumber & (CMD_BACKUP - 1)];
        cmd = {};
        cmd.serverTime = serverTime;
        cmd.forwardmove = static_cast<std::int8_t>(serverTime & 127);
        cmd.buttons = serverTime & 0xff;
    }

    testsupport::CoreEnvironment environment;
    ServerEnd server;
};

TEST_F(ClientChannel, PacketsCarryReliableCommandsAndDuplicatedMoves) {
    Cvar_Get("cl_packetdup", "1", CVAR_ARCHIVE);
    // With one duplicate, each packet repeats the moves of the one before. The lost packet's 2020
    // therefore arrives with 2030 in the next.
    Cvar_AssignCore("cl_packetdup", "1", true);
    CL_AddReliableCommand("say hello");
    std::vector<std::int32_t> received;
    for (int packet = 0; packet < 6; ++packet) {
        addCommand(2000 + packet * 10);
        cls.realTime += 50;
        CL_WritePacket();
        ServerEnd::Packet p;
        ASSERT_TRUE(server.next(&p));
        if (packet == 2) {
            continue; // lost on the way
        }
        EXPECT_TRUE(p.ended);
        EXPECT_EQ(p.serverId, 999);
        EXPECT_EQ(p.messageAck, 40);
        EXPECT_EQ(p.commandAck, 3);
        // Nothing acknowledges the command, so it is sent again in every packet.
        EXPECT_EQ(p.reliable, std::vector<std::string>{"say hello"});
        EXPECT_EQ(p.moveOp, CLOP_MOVE_NODELTA);
        for (const inputcmd_t& cmd : p.cmds) {
            EXPECT_EQ(cmd.forwardmove, cmd.serverTime & 127);
            // Repeated moves arrive twice, so only times newer than the last are kept.
            if (received.empty() || cmd.serverTime > received.back()) {
                received.push_back(cmd.serverTime);
            }
        }
    }
    EXPECT_EQ(received, (std::vector<std::int32_t>{2000, 2010, 2020, 2030, 2040, 2050}));
    // The sequence number has already moved on after sending, hence the step back by one.
    EXPECT_EQ(cl.outPackets[(clConn.netchan.outgoingSequence - 1) & 31].packetServerTime, 2050);
}

TEST_F(ClientChannel, SendingLeavesTheArchivedSettingsUnchanged) {
    Cvar_Get("cl_packetdup", "1", CVAR_ARCHIVE);
    Cvar_Get("cl_maxpackets", "63", CVAR_ARCHIVE);
    // Creating the variables may itself have raised the flag, so it is cleared to leave only the
    // effect of sending.
    cvar_changedFlags &= ~CVAR_ARCHIVE;
    for (int packet = 0; packet < 3; ++packet) {
        addCommand(2000 + packet * 10);
        cls.realTime += 50;
        CL_WritePacket();
        ServerEnd::Packet p;
        ASSERT_TRUE(server.next(&p));
    }
    // Else the frame would write the configuration file again after every packet.
    EXPECT_EQ(cvar_changedFlags & CVAR_ARCHIVE, 0);
}

TEST_F(ClientChannel, AStallSendsTheLastThirtyTwoAndNoCommandsSendsNoMoves) {
    // A valid snapshot with the same number as the last server message lets the client send
    // CLOP_MOVE instead of CLOP_MOVE_NODELTA.
    cl.snap.valid = true;
    cl.snap.messageNum = 40;
    for (int i = 0; i < 40; ++i) {
        addCommand(3000 + i);
    }
    std::string printed;
    // The callback is a lambda without captures and reaches the local string through this static
    // pointer.
    static std::string* sink;
    sink = &printed;
    {
        char buffer[512];
        PrintCaptureScope capture(buffer, sizeof(buffer), [](const char* text) { *sink += text; });
        CL_WritePacket();
    }
    EXPECT_EQ(printed, "MAX_PACKET_USERCMDS\n");
    ServerEnd::Packet p;
    ASSERT_TRUE(server.next(&p));
    ASSERT_EQ(p.cmds.size(), 32u);
    // Forty commands run from 3000 to 3039. The packet takes the last 32, so the first eight are
    // dropped.
    EXPECT_EQ(p.cmds.front().serverTime, 3008);
    EXPECT_EQ(p.cmds.back().serverTime, 3039);
    EXPECT_EQ(p.moveOp, CLOP_MOVE);

    Cvar_AssignCore("cl_packetdup", "0", true);
    CL_WritePacket();
    ServerEnd::Packet empty;
    ASSERT_TRUE(server.next(&empty));
    EXPECT_TRUE(empty.ended);
    EXPECT_EQ(empty.moveOp, 0);
    EXPECT_TRUE(empty.cmds.empty());
}

TEST_F(ClientChannel, PacingFollowsPhaseDownloadsAndMaxPackets) {
    // A distant address (documentation range): only the pacing is asked, nothing is sent.
    clConn.netchan.remoteAddress.type = ADR_IP;
    clConn.netchan.remoteAddress.ip[0] = 203;
    clConn.netchan.remoteAddress.ip[1] = 0;
    clConn.netchan.remoteAddress.ip[2] = 113;
    clConn.netchan.remoteAddress.ip[3] = 1;
    Cvar_Get("cl_maxpackets", "63", CVAR_ARCHIVE);
    struct Case {
        const char* maxPackets;
        const char* readBack;
    };
    for (const Case& c : {Case{"200", "100"}, Case{"5", "15"}}) {
        Cvar_AssignCore("cl_maxpackets", c.maxPackets, true);
        // The answer does not matter here. The call is made because it brings the setting back
        // into the range 15 to 100.
        CL_ReadyToSendPacket();
        EXPECT_STREQ(Cvar_TextOf("cl_maxpackets"), c.readBack);
    }

    cls.state = CP_CONNECTED;
    clConn.lastPacketSentTime = cls.realTime - 999;
    EXPECT_FALSE(CL_ReadyToSendPacket());
    clConn.lastPacketSentTime = cls.realTime - 1000;
    // The previous packet's time is moved back too, so that the spacing set by cl_maxpackets does
    // not hold this one up.
    cl.outPackets[(clConn.netchan.outgoingSequence - 1) & 31].packetRealTime = cls.realTime - 1000;
    EXPECT_TRUE(CL_ReadyToSendPacket());

    cls.downloading = true;
    clConn.lastPacketSentTime = cls.realTime - 49;
    EXPECT_FALSE(CL_ReadyToSendPacket());
    clConn.lastPacketSentTime = cls.realTime - 50;
    EXPECT_TRUE(CL_ReadyToSendPacket());

    cls.downloading = false;
    cls.state = CP_CINEMATIC;
    // The times are those that just allowed a packet during the download, so the refusal comes
    // from the state alone.
    EXPECT_FALSE(CL_ReadyToSendPacket());
}

// The server reads every packet whole or not at all: many long commands that are not acknowledged yet must
// neither cut a packet nor crowd out its moves; those that do not fit follow in later packets. The texts are
// a plain one and one of the byte whose code is the longest, so that the commands take the most room.
TEST_F(ClientChannel, LongReliableCommandsWaitForLaterPacketsAndMovesAlwaysGo) {
    Cvar_AssignCore("cl_packetdup", "0", true);
    const huffcode_t* codes = MSG_HuffmanCodes();
    // The search skips 0, which would end the string, and '%', which does not reach the server
    // unchanged.
    int longest = 1;
    for (int symbol = 1; symbol < 256; ++symbol) {
        if (symbol != '%' && codes[symbol].length > codes[longest].length) {
            longest = symbol;
        }
    }
    struct Case {
        std::string text;
        int count;
    };
    for (const Case& c :
         {Case{std::string(900, 'x'), 100},
          Case{std::string(MAX_RELIABLE_COMMAND_TEXT - 1, static_cast<char>(longest)), MAX_RELIABLE_COMMANDS}}) {
        SCOPED_TRACE(c.count);
        // Marks all commands of the previous case as received, so that this case may fill the
        // whole ring of MAX_RELIABLE_COMMANDS.
        clConn.reliableAcknowledge = clConn.reliableSequence;
        const std::int32_t first = clConn.reliableSequence + 1;
        for (int i = 0; i < c.count; ++i) {
            CL_AddReliableCommand(c.text.c_str());
        }
        clConn.netchan.remoteAddress.type = ADR_BOT; // the long message stays in the channel, sent nowhere
        std::int32_t delivered = first - 1;
        int packets = 0;
        // The limit of 16 packets makes a client that stops making progress fail the final
        // comparison instead of looping for ever.
        while (delivered < clConn.reliableSequence && packets < 16) {
            addCommand(5000 + packets);
            CL_WritePacket();
            ++packets;
            ServerEnd::Packet p;
            server.lastLongMessage(&p);
            ASSERT_TRUE(p.ended) << "packet " << packets;
            ASSERT_EQ(p.cmds.size(), 1u) << "packet " << packets;
            // The counter has already been raised, so the command added for this packet has the
            // time 5000 + packets - 1.
            EXPECT_EQ(p.cmds.back().serverTime, 5000 + packets - 1);
            ASSERT_FALSE(p.numbers.empty()) << "a packet carries at least the first unacknowledged command";
            EXPECT_EQ(p.numbers.front(), clConn.reliableAcknowledge + 1);
            for (std::size_t i = 0; i < p.numbers.size(); ++i) {
                // The numbers must run on without a gap, since only the last one is taken as the
                // acknowledgement.
                EXPECT_EQ(p.numbers[i], p.numbers.front() + static_cast<std::int32_t>(i));
                EXPECT_EQ(p.reliable[i], c.text);
            }
            delivered = p.numbers.back();
            clConn.reliableAcknowledge = delivered; // as the server's next message would say
        }
        EXPECT_EQ(delivered, clConn.reliableSequence);
        EXPECT_GT(packets, 1) << "the case must not fit in one packet, or it shows nothing";
    }
}

} // namespace
