// What a datagram in a player's name must pass before it takes effect, and the game state that waits for
// the resend interval instead of being forgotten.
#include "server_fixture.h"

#include <cstring>
#include <vector>

namespace {

// Everything but the time is constant, so two successive steps differ in serverTime alone.
inputcmd_t step(std::int32_t time) {
    inputcmd_t cmd{};
    cmd.serverTime = time;
    cmd.forwardmove = 100;
    cmd.angles[1] = 4000;
    return cmd;
}

// A bit-mode message from the two acknowledgements' writer on: server id 77, message 5, command 3.
struct messageBuilder_t {
    // The writer works on this array inside the same object, so a builder has to stay where it was
    // made: a copy's msg would still refer to the first one's bytes.
    std::uint8_t data[MAX_MSGLEN] = {};
    bitmsg_t msg{};
    messageBuilder_t() {
        MSG_SetBuffer(&msg, data, sizeof(data));
        MSG_PutLong(&msg, 77);
        MSG_PutLong(&msg, 5);
        MSG_PutLong(&msg, 3);
    }
    // The number is fixed at 4, so a message with two commands repeats it. Such a message is still
    // expected to pass, which means the check judges the layout and not the numbering.
    void command(const char* text) {
        MSG_PutByte(&msg, CLOP_COMMAND);
        MSG_PutLong(&msg, 4);
        MSG_WriteString(&msg, text);
    }
    // The count goes out as given and exactly that many commands follow, so 0 leaves just the
    // operation and a zero count. With 3, the times are 1000, 1010 and 1020.
    void move(int count) {
        MSG_PutByte(&msg, CLOP_MOVE_NODELTA);
        MSG_PutByte(&msg, count);
        inputcmd_t previous{};
        for (int i = 0; i < count; ++i) {
            // The first command is a delta from a zeroed one and the rest from their predecessor.
            // A reader must decode them in this order to find where the message ends.
            const inputcmd_t next = step(1000 + 10 * i);
            MSG_WriteInputCmdDelta(&msg, 0x1234, &previous, &next);
            previous = next;
        }
    }
    // The message as the server reads it: from the start, with `cut` bytes fewer.
    clientMessageFault_t check(int cut = 0) {
        // The copy has its own size and read position but shares the bytes, so trimming and
        // rewinding it leaves the builder's own writer untouched.
        bitmsg_t received = msg;
        received.curSize -= cut;
        received.readCount = 0;
        received.bit = 0;
        return SV_CheckClientMessage(received);
    }
};

TEST(ClientMessageCheck, WholeMessagesPassAndEveryFaultIsNamed) {
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture and get the builder
        // as their argument.
        void (*build)(messageBuilder_t& m);
        int cut;
        clientMessageFault_t fault;
    };
    const Case cases[] = {
        {"end alone", [](messageBuilder_t& m) { MSG_PutByte(&m.msg, CLOP_END); }, 0, CMF_NONE},
        {"commands, then the end",
         [](messageBuilder_t& m) {
             m.command("say one");
             m.command("userinfo \"\\name\\x\"");
             MSG_PutByte(&m.msg, CLOP_END);
         },
         0, CMF_NONE},
        {"a move that ends the message", [](messageBuilder_t& m) { m.move(32); }, 0, CMF_NONE},
        {"a move, then the end",
         [](messageBuilder_t& m) {
             m.move(2);
             MSG_PutByte(&m.msg, CLOP_END);
         },
         0, CMF_NONE},
        {"acknowledgements alone", [](messageBuilder_t&) {}, 0, CMF_SHORT},
        {"a command cut short",
         [](messageBuilder_t& m) { m.command("say a line that the datagram does not hold whole"); }, 10, CMF_SHORT},
        {"a move cut short", [](messageBuilder_t& m) { m.move(8); }, 6, CMF_SHORT},
        {"an unknown operation", [](messageBuilder_t& m) { MSG_PutByte(&m.msg, 9); }, 0, CMF_BAD_OPERATION},
        {"a move of none", [](messageBuilder_t& m) { m.move(0); }, 0, CMF_NO_USERCMDS},
        {"a move of 33",
         [](messageBuilder_t& m) {
             // No commands follow the count. The expected fault is the count and not a short
             // message, so 33 must be refused before any command is read.
             MSG_PutByte(&m.msg, CLOP_MOVE);
             MSG_PutByte(&m.msg, 33);
         },
         0, CMF_MANY_USERCMDS},
        {"bytes after the end",
         [](messageBuilder_t& m) {
             MSG_PutByte(&m.msg, CLOP_END);
             MSG_PutLong(&m.msg, 0x55555555);
         },
         0, CMF_TRAILING_BYTES},
        {"a byte after a move",
         [](messageBuilder_t& m) {
             // A move ends the message unless the end operation follows. The extra byte is a valid
             // operation, yet it counts as trailing and not as a command cut short.
             m.move(1);
             MSG_PutByte(&m.msg, CLOP_COMMAND);
         },
         0, CMF_TRAILING_BYTES},
    };
    for (const Case& c : cases) {
        // A fresh builder per case, so nothing written for one case reaches the next.
        messageBuilder_t m;
        c.build(m);
        EXPECT_EQ(m.check(c.cut), c.fault) << c.name;
    }
}

// A datagram on the player's channel from the loopback side, as raw bytes after the channel header.
void inject(std::uint32_t sequence, const std::vector<std::uint8_t>& body) {
    // The header is four bytes of sequence, lowest first, then two of port: 0x7ffffffe goes out as
    // fe ff ff 7f.
    std::vector<std::uint8_t> packet(6);
    for (int i = 0; i < 4; ++i) {
        packet[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(sequence >> (8 * i));
    }
    const int jxport = Cvar_IntegerOf("net_jxport");
    packet[4] = static_cast<std::uint8_t>(jxport);
    packet[5] = static_cast<std::uint8_t>(jxport >> 8);
    packet.insert(packet.end(), body.begin(), body.end());
    const peeraddr_t from = ServerTest::loopback();
    testsupport::deliverToServer(from, packet.data(), packet.size());
}

TEST_F(ServerTest, DatagramsThatProveNothingTakeNoSequenceAndRunNoCommand) {
    startMap();
    LoopbackClient client;
    ASSERT_TRUE(client.connect("victim"));
    client.send({});
    std::int32_t time = sv.time;
    for (int i = 0; i < 3; ++i) {
        // The command's time moves in step with the 50 ms frames, so the player keeps sending
        // newer commands than the last one run.
        time += 50;
        client.send({step(time)});
        SV_AdvanceFrame(50);
        client.receive();
    }
    svClient_t& victim = svs.clients[0];
    ASSERT_EQ(victim.state, CS_ACTIVE);
    SV_SendServerText(&victim, "print \"one for the victim\"");
    // The print goes out with the next frame, and the victim's next message acknowledges it.
    SV_AdvanceFrame(50);
    client.receive();
    time += 50;
    client.send({step(time)});
    // The state to compare against, taken once the print has been acknowledged and before anything
    // is injected.
    const std::int32_t sequence = victim.netchan.incomingSequence;
    const std::int32_t commands = victim.lastClientCommand;
    const std::int32_t messageAcknowledged = victim.messageAcknowledge;
    const std::int32_t reliableAcknowledged = victim.reliableAcknowledge;
    // With nothing acknowledged yet, the zero acknowledgements injected below could not be seen to
    // turn the counter back.
    ASSERT_GT(reliableAcknowledged, 0);

    // A bare header; acknowledgements in the clear that would take the victim back to the start (so that its
    // commands went again until its ring overflowed); a command under a key made without the challenge.
    inject(0x7fffffff, {});
    std::uint8_t clearData[64];
    bitmsg_t clear;
    MSG_SetBuffer(&clear, clearData, sizeof(clearData));
    MSG_PutLong(&clear, client.serverId);
    // Both acknowledgements are zero, and the body skips NET_RollingXor, so it arrives unkeyed.
    MSG_PutLong(&clear, 0);
    MSG_PutLong(&clear, 0);
    MSG_PutByte(&clear, CLOP_END);
    inject(0x7ffffffe, std::vector<std::uint8_t>(clearData, clearData + clear.curSize));
    EXPECT_EQ(victim.messageAcknowledge, messageAcknowledged);
    EXPECT_EQ(victim.reliableAcknowledge, reliableAcknowledged);
    for (int guess = 0; guess < 256; ++guess) {
        // The one value that would give the right key is left out. The other 255 differ from it in
        // the low byte, and the XOR below keeps them different.
        if (static_cast<std::uint8_t>(guess) == static_cast<std::uint8_t>(victim.challenge)) {
            continue;
        }
        std::uint8_t data[MAX_MSGLEN];
        bitmsg_t msg;
        MSG_SetBuffer(&msg, data, sizeof(data));
        MSG_PutLong(&msg, client.serverId);
        MSG_PutLong(&msg, client.channel.incomingSequence);
        MSG_PutLong(&msg, client.serverCommandSequence);
        MSG_PutByte(&msg, CLOP_COMMAND);
        // This is the next number in line, so a message that decoded properly would have its
        // disconnect run and the checks after the loop would fail.
        MSG_PutLong(&msg, victim.lastClientCommand + 1);
        MSG_WriteString(&msg, "disconnect");
        MSG_PutByte(&msg, CLOP_END);
        const auto keyByte = static_cast<std::uint8_t>(guess ^ client.serverId ^ client.channel.incomingSequence);
        // Keying starts at byte 12, after the three longs, which stay readable. The text mixed in
        // comes from a ring of 128 server commands, so sequence 130 would pick slot 2.
        NET_RollingXor(data, 12, msg.curSize, keyByte,
                       client.serverCommands[client.serverCommandSequence & 127].c_str());
        // The sequence rises with each guess, from 0x7ffff000 up, so none of these repeats or
        // falls behind another of them.
        inject(0x7ffff000u + static_cast<std::uint32_t>(guess), std::vector<std::uint8_t>(data, data + msg.curSize));
    }
    EXPECT_EQ(victim.state, CS_ACTIVE);
    EXPECT_EQ(victim.netchan.incomingSequence, sequence);
    EXPECT_EQ(victim.lastClientCommand, commands);

    // The player's own next move still runs.
    time += 50;
    client.send({step(time)});
    // Had an injected sequence near 0x7fffffff been taken, this message's much smaller number
    // would count as old and the move would be lost.
    EXPECT_EQ(victim.lastUsercmd.serverTime, time);
    EXPECT_GT(victim.netchan.incomingSequence, sequence);
}

TEST_F(ServerTest, ADonedlWithinTheResendIntervalGetsTheGameStateWhenItPasses) {
    startMap();
    LoopbackClient client;
    ASSERT_TRUE(client.connect("quick"));
    client.send({});
    // Counts over all messages received so far, so the expected totals grow from 1 to 2 and do not
    // start again after a receive.
    const auto gamestates = [&client] {
        return std::count_if(client.messages.begin(), client.messages.end(),
                             [](const serverMessage_t& m) { return m.gamestate; });
    };
    ASSERT_EQ(gamestates(), 1);
    client.command("download base/none.pk3");
    client.command("donedl");
    client.send({});
    SV_AdvanceFrame(50);
    client.receive();
    EXPECT_EQ(gamestates(), 1); // the first game state went less than a second ago
    // Up to 25 rounds of 50 ms make 1250 ms, enough to pass the one-second interval. The loop ends
    // at the second game state, or gives up and lets the check below fail.
    for (int frame = 0; frame < 25 && gamestates() == 1; ++frame) {
        svs.time += 50;
        SV_AdvanceFrame(50);
        client.receive();
    }
    // Exactly two: one from connecting, and one for the donedl that had to wait.
    EXPECT_EQ(gamestates(), 2);
    // It is sent once, not again each frame.
    for (int frame = 0; frame < 25; ++frame) {
        // Another 1250 ms without an early exit, so a request left pending would have time to
        // produce a third game state.
        svs.time += 50;
        SV_AdvanceFrame(50);
        client.receive();
    }
    EXPECT_EQ(gamestates(), 2);
}

} // namespace
