/*
 * Checks how network addresses are parsed, printed and compared, and how packets travel through
 * the in-process loopback queues. What one side sends lands in the other side's queue, so the
 * tests send as one side and drain the opposite one. The queues outlive a single test, so each
 * test has to take out what it put in. The last test follows connectionless messages from plain
 * text to compressed data and expands one again as a receiver would.
 */
#include "core/net/bitmsg.h"
#include "core/net/huffman.h"
#include "core/net/netaddr.h"
#include "platform/net_sys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

peeraddr_t loopback() {
    peeraddr_t a{};
    a.type = ADR_LOOPBACK;
    return a;
}

// Drains a side's loopback queue into byte vectors.
std::vector<std::vector<std::uint8_t>> drain(netside_t side) {
    std::vector<std::vector<std::uint8_t>> packets;
    std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    // One buffer serves every packet, so each is copied out by its curSize before the next take
    // overwrites it.
    MSG_SetRawBuffer(&msg, buffer, sizeof(buffer));
    peeraddr_t from;
    while (NET_TakeLoopbackPacket(side, &from, &msg)) {
        EXPECT_EQ(from.type, ADR_LOOPBACK);
        packets.emplace_back(buffer, buffer + msg.curSize);
    }
    return packets;
}

TEST(Address, ParsingAndText) {
    peeraddr_t a;
    ASSERT_EQ(NET_ParseAddress("localhost", &a), 1);
    EXPECT_EQ(a.type, ADR_LOOPBACK);
    EXPECT_STREQ(NET_AddressText(a), "loopback");

    struct Case {
        const char* text;
        int ok;
        const char* printed;
    };
    // Leaving out the port gives 20100, while a colon with nothing after it gives 0. Ports print
    // as signed 16-bit numbers: 40000 - 65536 = -25536, and that text parses back to the same
    // port. The address is reused from row to row, so a failed parse must overwrite the previous
    // result for BAD to be printed.
    const Case cases[] = {
        {"1.2.3.4", 1, "1.2.3.4:20100"},
        {"1.2.3.4:", 1, "1.2.3.4:0"},
        {"1.2.3.4:20101", 1, "1.2.3.4:20101"},
        {"127.0.0.1:40000", 1, "127.0.0.1:-25536"},
        {"127.0.0.1:-25536", 1, "127.0.0.1:-25536"},
        {"255.255.255.255", 0, "BAD"},
        {"1.2.3", 0, "BAD"},
        {"1.2.3.400", 0, "BAD"},
        {"1.2.3.4x", 0, "BAD"},
        {"00000001.0a0b0c0d0e0f:5", 1, "00000001.0a0b0c0d0e0f:5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NET_ParseAddress(c.text, &a), c.ok) << c.text;
        EXPECT_STREQ(NET_AddressText(a), c.printed) << c.text;
    }
    ASSERT_EQ(NET_ParseAddress("127.0.0.1:40000", &a), 1);
    EXPECT_EQ(NET_PortOf(a), 40000);
    // 40000 is 0x9C40, stored high byte first whatever the host's byte order; NET_PortOf turns it
    // back into a positive host value.
    const std::uint8_t networkOrder[2] = {0x9C, 0x40};
    EXPECT_EQ(std::memcmp(&a.port, networkOrder, 2), 0);
}

TEST(Address, IPXTexts) {
    peeraddr_t a;
    ASSERT_EQ(Sys_ResolveAddress("00000001.0a0b0c0d0e0f", &a), 1);
    EXPECT_EQ(a.type, ADR_IPX);
    // The eight digits before the dot fill the first four bytes, the twelve after it the remaining
    // six.
    const std::uint8_t expected[10] = {0, 0, 0, 1, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F};
    EXPECT_EQ(std::memcmp(a.ipx, expected, 10), 0);
    // The same shape without hexadecimal digits is a host name; a 21-character name does not resolve here.
    EXPECT_EQ(Sys_ResolveAddress("nohostxx.invalid-name", &a), 0);
}

TEST(Address, Comparison) {
    peeraddr_t a{}, b{};
    a.type = b.type = ADR_LOOPBACK;
    // Loopback addresses match by type alone, so a differing ip byte must not matter.
    a.ip[0] = 9;
    EXPECT_EQ(NET_CompareAdr(a, b), 1);
    NET_ParseAddress("10.0.0.1:1", &a);
    NET_ParseAddress("10.0.0.1:2", &b);
    EXPECT_EQ(NET_CompareBaseAdr(a, b), 1);
    EXPECT_EQ(NET_CompareAdr(a, b), 0);
    // Only the type changes here; the ip bytes are still equal, so the mismatch comes from the
    // type.
    b.type = ADR_IPX;
    EXPECT_EQ(NET_CompareBaseAdr(a, b), 0);
    a.type = b.type = ADR_BOT;
    EXPECT_EQ(NET_CompareAdr(a, b), 0);
}

TEST(Loopback, KeepsTheLastSixteen) {
    // Empties whatever an earlier test left queued, which would otherwise mix with the packets
    // counted below.
    drain(SIDE_SERVER);
    for (int i = 1; i <= 20; ++i) {
        const std::uint8_t byte = static_cast<std::uint8_t>(i);
        NET_SendRawPacket(SIDE_CLIENT, 1, &byte, loopback());
    }
    const auto packets = drain(SIDE_SERVER);
    // Of the 20 packets the oldest four are overwritten, so bytes 5 to 20 remain, in sending
    // order.
    ASSERT_EQ(packets.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(packets[static_cast<std::size_t>(i)][0], 5 + i);
    }
    EXPECT_TRUE(drain(SIDE_CLIENT).empty());
}

TEST(Loopback, DropsPacketsOverASlot) {
    // One byte over the limit drops the whole packet instead of cutting it short; exactly
    // MAX_PACKETLEN still fits.
    std::vector<std::uint8_t> big(MAX_PACKETLEN + 1, 7);
    NET_SendRawPacket(SIDE_SERVER, static_cast<int>(big.size()), big.data(), loopback());
    NET_SendRawPacket(SIDE_SERVER, MAX_PACKETLEN, big.data(), loopback());
    const auto packets = drain(SIDE_CLIENT);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), static_cast<std::size_t>(MAX_PACKETLEN));
}

TEST(Connectionless, TextAndData) {
    NET_SendConnectionlessText(SIDE_SERVER, loopback(), "%s %i", "challenge", 12);
    auto packets = drain(SIDE_CLIENT);
    ASSERT_EQ(packets.size(), 1u);
    // Four 0xFF marker bytes come before the 12 characters of the text, and no terminating zero is
    // sent.
    EXPECT_EQ(packets[0].size(), 4u + 12u);
    EXPECT_EQ(std::string(packets[0].begin() + 4, packets[0].end()), "challenge 12");
    EXPECT_EQ(packets[0][0], 0xFF);

    // Marker and eight characters make 12 bytes, the offset where compression starts, so this
    // message travels unchanged.
    const char eight[] = "connect ";
    NET_SendConnectionlessData(SIDE_CLIENT, loopback(), eight, 8);
    packets = drain(SIDE_SERVER);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_EQ(packets[0].size(), 12u);
    EXPECT_EQ(std::memcmp(packets[0].data() + 4, eight, 8), 0);

    const char nine[] = "connect x";
    NET_SendConnectionlessData(SIDE_CLIENT, loopback(), nine, 9);
    packets = drain(SIDE_SERVER);
    ASSERT_EQ(packets.size(), 1u);
    // The ninth character is the only one past byte 12. The compressed part opens with its
    // uncompressed length in two bytes, high byte first: 0, 1.
    EXPECT_EQ(packets[0][12], 0);
    EXPECT_EQ(packets[0][13], 1);

    // The receiver restores the data from byte 12.
    const std::string info = "connect \"\\name\\player\\rate\\25000\\protocol\\2004\\challenge\\-12345\"";
    NET_SendConnectionlessData(SIDE_CLIENT, loopback(), info.data(), static_cast<int>(info.size()));
    packets = drain(SIDE_SERVER);
    ASSERT_EQ(packets.size(), 1u);
    EXPECT_LT(packets[0].size(), info.size() + 4);
    // Expansion happens in place and makes the message longer than the received packet, so the
    // buffer needs room for a full message.
    std::vector<std::uint8_t> buffer(MAX_MSGLEN);
    std::memcpy(buffer.data(), packets[0].data(), packets[0].size());
    bitmsg_t msg;
    MSG_SetRawBuffer(&msg, buffer.data(), MAX_MSGLEN);
    // Huff_Expand needs the received length in curSize and replaces it with the restored length,
    // which bounds the comparison below.
    msg.curSize = static_cast<int>(packets[0].size());
    Huff_Expand(&msg, 12);
    EXPECT_EQ(std::string(buffer.begin() + 4, buffer.begin() + msg.curSize), info);
}

} // namespace
