/*
 * Exercises the sequenced channel end to end over the loopback queues. A message goes in through
 * transmit and comes out as raw packets, which the test may replay, withhold, reorder or edit
 * before a Receiver hands them to the other channel. The two channels of the fixture share the
 * process-wide loopback queues and the net_jxport setting, so the channel code is started and both
 * queues are emptied before the channels are prepared. Payloads are rebuilt from a length and a
 * seed rather than kept.
 */
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/netchan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using Packet = std::vector<std::uint8_t>;

peeraddr_t loopback() {
    peeraddr_t a{};
    a.type = ADR_LOOPBACK;
    return a;
}

std::vector<Packet> drain(netside_t side) {
    std::vector<Packet> packets;
    std::vector<std::uint8_t> buffer(MAX_MSGLEN);
    bitmsg_t msg;
    MSG_SetRawBuffer(&msg, buffer.data(), MAX_MSGLEN);
    peeraddr_t from;
    while (NET_TakeLoopbackPacket(side, &from, &msg)) {
        packets.emplace_back(buffer.begin(), buffer.begin() + msg.curSize);
    }
    return packets;
}

// Sends a whole message, fragments included, and returns the packets that left.
std::vector<Packet> transmit(seqchannel_t* channel, const std::vector<std::uint8_t>& message) {
    const netside_t receiver = channel->side == SIDE_CLIENT ? SIDE_SERVER : SIDE_CLIENT;
    std::vector<Packet> packets;
    Netchan_Transmit(channel, static_cast<int>(message.size()), message.data());
    for (auto& p : drain(receiver)) {
        packets.push_back(std::move(p));
    }
    // A long message leaves pieces pending behind unsentFragments. Draining after each one means
    // the loopback queue never has to hold a whole message, which for 49148 bytes would be 38
    // pieces.
    while (channel->unsentFragments) {
        Netchan_SendFragment(channel);
        for (auto& p : drain(receiver)) {
            packets.push_back(std::move(p));
        }
    }
    return packets;
}

// One buffer serves every packet a test feeds in. The channel also puts a reassembled message into
// it, so the capacity must cover a whole message and not just a packet, and the buffer must not be
// resized once msg points at it.
struct Receiver {
    std::vector<std::uint8_t> buffer;
    bitmsg_t msg{};
    explicit Receiver(int capacity = MAX_MSGLEN) : buffer(static_cast<std::size_t>(capacity)) {
        MSG_SetRawBuffer(&msg, buffer.data(), capacity);
    }
    // 1 and the message's payload when the channel delivers it.
    int accept(seqchannel_t* channel, const Packet& packet, std::vector<std::uint8_t>* payload = nullptr) {
        std::memcpy(buffer.data(), packet.data(), packet.size());
        msg.curSize = static_cast<int>(packet.size());
        const int ok = Netchan_AcceptPacket(channel, &msg);
        if (ok && payload != nullptr) {
            payload->assign(buffer.begin() + msg.readCount, buffer.begin() + msg.curSize);
        }
        return ok;
    }
};

// The C++ standard fixes the output of mt19937, so the same length and seed give the same bytes on
// every run.
std::vector<std::uint8_t> pattern(int length, int seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length));
    std::mt19937 random(static_cast<unsigned>(seed));
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random());
    }
    return bytes;
}

struct Channels : ::testing::Test {
    std::unique_ptr<seqchannel_t> client = std::make_unique<seqchannel_t>();
    std::unique_ptr<seqchannel_t> server = std::make_unique<seqchannel_t>();
    void SetUp() override {
        // Startup has to come first: it puts the low 16 bits of its argument into net_jxport
        // (0x12345 becomes 0x2345), which both channels then take. The drains discard what an
        // earlier test left queued.
        Netchan_Startup(0x12345);
        drain(SIDE_CLIENT);
        drain(SIDE_SERVER);
        Netchan_Prepare(SIDE_CLIENT, client.get(), loopback(), Cvar_IntegerOf("net_jxport"));
        Netchan_Prepare(SIDE_SERVER, server.get(), loopback(), Cvar_IntegerOf("net_jxport"));
    }
};

TEST_F(Channels, HeadersAndFragmentSizes) {
    EXPECT_EQ(Cvar_IntegerOf("net_jxport"), 0x2345);
    // 1299 bytes is the longest message that still travels as one packet. A client adds the two
    // jxport bytes after the sequence, which a server does not.
    const auto one = transmit(client.get(), pattern(1299, 1));
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(one[0].size(), 4u + 2u + 1299u);
    EXPECT_EQ(one[0][0], 1); // sequence 1, little-endian
    EXPECT_EQ(one[0][4] | one[0][5] << 8, 0x2345);

    struct Case {
        int length;
        std::vector<int> pieces;
    };
    // A piece shorter than 1300 bytes ends a message, so an exact multiple needs an empty last
    // piece: 2600 goes as 1300, 1300 and 0, while 2601 ends with a piece of 1 byte.
    const Case cases[] = {{1300, {1300, 0}}, {2600, {1300, 1300, 0}}, {2601, {1300, 1300, 1}}};
    int sequence = 1;
    for (const Case& c : cases) {
        const auto packets = transmit(server.get(), pattern(c.length, c.length));
        ASSERT_EQ(packets.size(), c.pieces.size());
        for (std::size_t i = 0; i < packets.size(); ++i) {
            // A server packet: sequence with the fragment bit, no jxport, start, length.
            const Packet& p = packets[i];
            EXPECT_EQ(p[0] | p[1] << 8 | p[2] << 16 | (p[3] & 0x7F) << 24, sequence);
            EXPECT_EQ(p[3] & 0x80, 0x80);
            EXPECT_EQ(p[6] | p[7] << 8, c.pieces[i]);
            EXPECT_EQ(p.size(), 8u + static_cast<std::size_t>(c.pieces[i]));
        }
        // The sequence rises once per message, not per piece: three messages use 1 to 3 and leave
        // 4 as the next.
        ++sequence;
    }
    EXPECT_EQ(server->outgoingSequence, 4);
    EXPECT_THROW(Netchan_Transmit(server.get(), MAX_MSGLEN + 1, nullptr), ErrorUnwind);
}

TEST_F(Channels, RefusesStaleShortAndLostPieces) {
    Receiver r;
    const auto first = transmit(client.get(), pattern(10, 1));
    EXPECT_EQ(r.accept(server.get(), first[0]), 1);
    EXPECT_EQ(r.msg.readCount, 6);
    EXPECT_EQ(r.accept(server.get(), first[0]), 0); // duplicate

    // These use up sequences 2 to 4 and are thrown away. Packet 5 then follows packet 1, and
    // dropped is the gap: 5 - (1 + 1) = 3.
    for (int i = 0; i < 3; ++i) {
        transmit(client.get(), pattern(10, 2));
    }
    const auto late = transmit(client.get(), pattern(10, 3));
    EXPECT_EQ(r.accept(server.get(), late[0]), 1);
    EXPECT_EQ(server->dropped, 3);

    // Sequence 9 is ahead of 5, the last one taken, so none of these fails for being stale. They
    // must not move the channel either, or message 7 below would be refused as old.
    EXPECT_EQ(r.accept(server.get(), Packet{9, 0, 0}), 0);                // short header
    EXPECT_EQ(r.accept(server.get(), Packet{9, 0, 0, 0, 1}), 0);          // no room for the jxport
    EXPECT_EQ(r.accept(server.get(), Packet{9, 0, 0, 0x80, 0, 0, 0}), 0); // fragment without its fields

    // A lost first piece: the rest is refused and the message never arrives; the next one starts afresh.
    const auto pieces = transmit(client.get(), pattern(3000, 4));
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(r.accept(server.get(), pieces[1]), 0);
    EXPECT_EQ(r.accept(server.get(), pieces[2]), 0);
    std::vector<std::uint8_t> payload;
    const auto next = transmit(client.get(), pattern(20, 5));
    EXPECT_EQ(r.accept(server.get(), next[0], &payload), 1);
    EXPECT_EQ(payload, pattern(20, 5));

    // A piece that claims more bytes than the packet holds.
    Packet lying = transmit(client.get(), pattern(1500, 6))[0];
    lying[10] = 0xFF;
    lying[11] = 0x05;
    EXPECT_EQ(r.accept(server.get(), lying), 0);
}

// An owner that checks the message itself takes its sequence only once it is satisfied: a packet it turned
// down, however far ahead its sequence, leaves the channel as it was, and a whole fragmented one too.
TEST_F(Channels, CheckedPacketsTakeTheirSequenceOnlyWhenTold) {
    Receiver r;
    const auto check = [&](const Packet& packet, std::int32_t* sequence) {
        std::memcpy(r.buffer.data(), packet.data(), packet.size());
        r.msg.curSize = static_cast<int>(packet.size());
        return Netchan_CheckPacket(server.get(), &r.msg, sequence);
    };
    std::int32_t sequence = 0;
    // The highest sequence possible with the fragment bit clear, then jxport 0x2345 and no
    // payload. Were it taken at once, later packets would all count as old.
    const Packet forged{0xFF, 0xFF, 0xFF, 0x7F, 0x45, 0x23};
    ASSERT_EQ(check(forged, &sequence), 1);
    EXPECT_EQ(sequence, 0x7FFFFFFF);
    EXPECT_EQ(server->incomingSequence, 0);

    const auto first = transmit(client.get(), pattern(10, 1));
    const auto second = transmit(client.get(), pattern(10, 2));
    ASSERT_EQ(check(second[0], &sequence), 1);
    // Taking 2 when the last was 0 counts packet 1 as dropped, 2 - (0 + 1) = 1, and makes the
    // check of packet 1 below fail.
    Netchan_TakeSequence(server.get(), sequence);
    EXPECT_EQ(server->incomingSequence, 2);
    EXPECT_EQ(server->dropped, 1);
    EXPECT_EQ(check(first[0], &sequence), 0); // older than the sequence taken

    const auto pieces = transmit(client.get(), pattern(2000, 3));
    ASSERT_EQ(pieces.size(), 2u);
    // The 2000 bytes split into 1300 and 700. The first piece is only gathered; the second
    // completes the message and reports sequence 3, but incomingSequence stays at 2 because nobody
    // takes it. Accepting message 4 then moves it straight to 4.
    EXPECT_EQ(check(pieces[0], &sequence), 0);
    ASSERT_EQ(check(pieces[1], &sequence), 1);
    EXPECT_EQ(sequence, 3);
    EXPECT_EQ(server->incomingSequence, 2);
    EXPECT_EQ(r.accept(server.get(), transmit(client.get(), pattern(10, 4))[0]), 1);
    EXPECT_EQ(server->incomingSequence, 4);
}

TEST_F(Channels, TracesWhenAsked) {
    Cvar_Assign("showpackets", "1");
    testing::internal::CaptureStdout();
    Receiver r;
    const auto packets = transmit(client.get(), pattern(5, 1));
    r.accept(server.get(), packets[0]);
    r.accept(server.get(), packets[0]);
    NET_SendConnectionlessText(SIDE_SERVER, loopback(), "print");
    const std::string trace = testing::internal::GetCapturedStdout();
    Cvar_Assign("showpackets", "0");
    drain(SIDE_CLIENT);
    EXPECT_NE(trace.find("client send   11 : s=1 ack=0\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("server recv   11 : s=1\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("loopback:Out of order packet 1 at 1\n"), std::string::npos) << trace;
    EXPECT_NE(trace.find("send packet    9\n"), std::string::npos) << trace;
}

TEST_F(Channels, LargestMessageIsRefusedOnArrival) {
    Receiver r;
    // The sender takes a message of MAX_MSGLEN bytes, yet the receiver does not deliver it, so the
    // usable maximum is smaller. The lossy link test gets 49148 bytes through.
    const auto packets = transmit(server.get(), pattern(MAX_MSGLEN, 9));
    int delivered = 0;
    for (const Packet& p : packets) {
        delivered += r.accept(client.get(), p);
    }
    EXPECT_EQ(delivered, 0);
}

// A seeded link that loses, reorders and duplicates packets.
struct LossyLink {
    std::mt19937 random;
    std::vector<Packet> inFlight;
    explicit LossyLink(unsigned seed) : random(seed) {}
    void carry(std::vector<Packet> packets) {
        for (auto& p : packets) {
            // One roll decides: 0 to 2 loses the packet, 3 to 9 queues it twice and 10 to 99
            // queues it once.
            const unsigned roll = random() % 100;
            if (roll < 3) {
                continue; // lost
            }
            if (roll < 10) {
                inFlight.push_back(p); // duplicated
            }
            inFlight.push_back(std::move(p));
        }
    }
    std::vector<Packet> deliver() {
        // Neighbours trade places now and then.
        for (std::size_t i = 1; i < inFlight.size(); ++i) {
            // The walk goes upwards, so a packet swapped once can be swapped again and slip back
            // several places.
            if (random() % 100 < 3) {
                std::swap(inFlight[i - 1], inFlight[i]);
            }
        }
        return std::exchange(inFlight, {});
    }
};

TEST_F(Channels, LossyLinkDeliversExactlyOnceInOrder) {
    for (const int size : {10, 1299, 1300, 2600, 2601, 49148}) {
        LossyLink link(static_cast<unsigned>(size));
        Receiver r;
        std::vector<int> delivered;
        int sent = 0;
        for (int round = 0; round < 60; ++round) {
            const int id = sent++;
            auto message = pattern(size, id);
            // The first byte carries the message number, from which the receiving side rebuilds
            // the expected bytes. It would repeat after 256 rounds.
            message[0] = static_cast<std::uint8_t>(id);
            link.carry(transmit(server.get(), message));
            for (const Packet& p : link.deliver()) {
                std::vector<std::uint8_t> payload;
                if (r.accept(client.get(), p, &payload)) {
                    ASSERT_EQ(payload.size(), static_cast<std::size_t>(size));
                    const int got = payload[0];
                    auto expected = pattern(size, got);
                    expected[0] = static_cast<std::uint8_t>(got);
                    ASSERT_EQ(payload, expected) << size;
                    delivered.push_back(got);
                }
            }
        }
        ASSERT_FALSE(delivered.empty()) << size;
        for (std::size_t i = 1; i < delivered.size(); ++i) {
            EXPECT_LT(delivered[i - 1], delivered[i]) << size; // once and in order
        }
        // Losing one piece loses the message. At 3% loss all 38 pieces of the longest one survive
        // about 31% of the time (0.97 to the 38th), before reordering costs more, hence the lower
        // bar for split messages.
        EXPECT_GT(delivered.size(), size < 1300 ? 40u : 5u) << size;
    }
}

} // namespace
