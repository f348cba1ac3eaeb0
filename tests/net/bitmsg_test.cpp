#include "core/common/common.h"
#include "core/net/bitmsg.h"
#include "core/net/huffman.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Message {
    std::vector<std::uint8_t> buffer;
    bitmsg_t msg{};
    explicit Message(int size = 1400, bool raw = false) : buffer(static_cast<std::size_t>(size)) {
        if (raw) {
            MSG_SetRawBuffer(&msg, buffer.data(), size);
        } else {
            MSG_SetBuffer(&msg, buffer.data(), size);
        }
    }
    void rewind() {
        msg.readCount = 0;
        msg.bit = 0;
    }
};

TEST(BitMessage, FieldsRoundTripInBitMode) {
    struct Field {
        std::int32_t value;
        int bits;
        std::int32_t expected;
    };
    const Field fields[] = {
        {1, 1, 1},       {5, 3, 5},
        {-1, 32, -1},    {0x12345678, 32, 0x12345678},
        {-8, -8, -8},    {0xFFFF, -16, -1},
        {300, 8, 44},    {0x7FFF, 16, 0x7FFF},
        {-3, -5, -3},    {1 << 20, 21, 1 << 20},
        {0x55, 7, 0x55}, {-2, 31, 0x7FFFFFFE},
    };
    Message m;
    for (const Field& f : fields) {
        MSG_WriteBits(&m.msg, f.value, f.bits);
    }
    EXPECT_FALSE(m.msg.overflowed);
    EXPECT_EQ(m.msg.curSize, m.msg.bit / 8 + 1);
    m.rewind();
    for (const Field& f : fields) {
        EXPECT_EQ(MSG_GetBits(&m.msg, f.bits), f.expected) << f.value << "/" << f.bits;
    }
    EXPECT_EQ(m.msg.readCount, m.msg.curSize);
    EXPECT_FALSE(MSG_ReadPastEnd(&m.msg));
    EXPECT_EQ(MSG_GetByte(&m.msg), -1);
}

// The wire form of every field width against a writer built from the bit primitive and the tree walk: the
// raw low bits one by one, then each whole byte's path through the static tree. Fields start at every bit
// offset, and the bytes after the cursor must not leak into the message.
TEST(BitMessage, BitModeWritesAreRawBitsThenTreeCodes) {
    const hufftree_t& tree = MSG_HuffmanCodec().compressor;
    std::mt19937 random(11);
    Message m(4096);
    std::vector<std::uint8_t> expected(4096);
    std::fill(m.buffer.begin(), m.buffer.end(), 0xA5);
    int cursor = 0;
    for (int n = 0; n < 2000; ++n) {
        const int bits = static_cast<int>(random() % 32) + 1;
        const std::uint32_t value = random() % 3 == 0 ? random() % 4 : static_cast<std::uint32_t>(random());
        MSG_WriteBits(&m.msg, static_cast<std::int32_t>(value), bits);
        const std::uint32_t kept = bits < 32 ? value & ((1u << bits) - 1u) : value;
        for (int i = 0; i < (bits & 7); ++i) {
            Huff_WriteBit(static_cast<int>((kept >> i) & 1u), expected.data(), &cursor);
        }
        for (int i = 0; i < bits / 8; ++i) {
            Huff_EncodeAt(&tree, static_cast<int>((kept >> ((bits & 7) + 8 * i)) & 0xFFu), expected.data(), &cursor);
        }
        ASSERT_EQ(m.msg.bit, cursor) << "field " << n;
    }
    ASSERT_FALSE(m.msg.overflowed);
    // Above the cursor the last byte and the spare byte hold zero bits, whatever the buffer held before.
    const int size = cursor / 8 + 1;
    EXPECT_EQ(m.msg.curSize, size);
    EXPECT_EQ(std::vector<std::uint8_t>(m.buffer.begin(), m.buffer.begin() + size),
              std::vector<std::uint8_t>(expected.begin(), expected.begin() + size));
}

TEST(BitMessage, SizeIsAlwaysCursorOverEightPlusOne) {
    Message m;
    MSG_WriteBits(&m.msg, 1, 1);
    EXPECT_EQ(m.msg.bit, 1);
    EXPECT_EQ(m.msg.curSize, 1);
    MSG_WriteBits(&m.msg, 0, 7);
    MSG_WriteBits(&m.msg, 0, 8); // the byte 0 codes as "01": two bits
    EXPECT_EQ(m.msg.bit, 10);
    EXPECT_EQ(m.msg.curSize, 2);
    MSG_WriteBits(&m.msg, 0, 6);
    EXPECT_EQ(m.msg.bit, 16);
    EXPECT_EQ(m.msg.curSize, 3);
    EXPECT_EQ(m.buffer[2], 0); // the spare byte is zero
}

TEST(BitMessage, OverflowChecksTheRealLength) {
    // Three free bytes take no more writes.
    Message small(8);
    for (int i = 0; i < 32; ++i) {
        MSG_WriteBits(&small.msg, 1, 1);
    }
    EXPECT_FALSE(small.msg.overflowed);
    EXPECT_EQ(small.msg.curSize, 5);
    MSG_WriteBits(&small.msg, 1, 1);
    EXPECT_TRUE(small.msg.overflowed);
    EXPECT_EQ(small.msg.bit, 32);

    // A 32-bit field of rare bytes codes to 44 bits: with 4 free bytes it must be refused, not overrun.
    std::vector<std::uint8_t> guarded(6 + 16, 0xEE);
    bitmsg_t msg{};
    MSG_SetBuffer(&msg, guarded.data(), 6);
    MSG_WriteBits(&msg, 0, 8);
    MSG_WriteBits(&msg, 0, 6);
    ASSERT_EQ(msg.curSize, 2);
    MSG_WriteBits(&msg, static_cast<std::int32_t>(0xF1F1F1F1u), 32); // 0xF1 has an 11-bit code
    EXPECT_TRUE(msg.overflowed);
    for (std::size_t i = 6; i < guarded.size(); ++i) {
        EXPECT_EQ(guarded[i], 0xEE);
    }
    MSG_Empty(&msg);
    EXPECT_FALSE(msg.overflowed);
    EXPECT_EQ(msg.curSize, 0);
}

TEST(BitMessage, BadWidthsAreDropErrors) {
    Message m;
    for (int bits : {0, 33, -32}) {
        EXPECT_THROW(MSG_WriteBits(&m.msg, 1, bits), ErrorUnwind) << bits;
    }
    Message raw(64, true);
    EXPECT_THROW(MSG_WriteBits(&raw.msg, 1, 12), ErrorUnwind);
    EXPECT_THROW(MSG_GetBits(&raw.msg, 3), ErrorUnwind);
}

TEST(BitMessage, ByteModeIsLittleEndian) {
    Message m(64, true);
    MSG_PutByte(&m.msg, 0x81);
    MSG_PutShort(&m.msg, -2);
    MSG_PutLong(&m.msg, 0x01020304);
    EXPECT_EQ(m.msg.curSize, 7);
    EXPECT_EQ(std::vector<std::uint8_t>(m.buffer.begin(), m.buffer.begin() + 7),
              (std::vector<std::uint8_t>{0x81, 0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01}));
    MSG_StartRawRead(&m.msg);
    EXPECT_EQ(MSG_GetByte(&m.msg), 0x81);
    EXPECT_EQ(MSG_GetShort(&m.msg), -2);
    EXPECT_EQ(MSG_GetLong(&m.msg), 0x01020304);
    EXPECT_EQ(m.msg.bit, 56);
    EXPECT_EQ(MSG_GetShort(&m.msg), -1);
    EXPECT_TRUE(MSG_ReadPastEnd(&m.msg));
}

TEST(BitMessage, ReadsPastTheEndNeverLeaveTheInput) {
    // A hostile length: curSize claims more than the 4 bytes that the reader may look at.
    std::vector<std::uint8_t> bytes{0xFF, 0xFF, 0xFF, 0xFF};
    bitmsg_t msg{};
    MSG_SetBuffer(&msg, bytes.data(), 4);
    msg.curSize = 4;
    for (int i = 0; i < 100; ++i) {
        MSG_GetBits(&msg, 32);
    }
    EXPECT_TRUE(MSG_ReadPastEnd(&msg));
    std::uint8_t block[4];
    MSG_GetBlock(&msg, block, 4);
    EXPECT_EQ(block[0], 255);
}

TEST(BitMessage, EscapeCodeEndsTheMessage) {
    // The static tree's escape leaf (00000000100) is never written; reading it ends the message.
    std::uint8_t bytes[4] = {0x00, 0x01, 0x00, 0x00};
    bitmsg_t msg{};
    MSG_SetBuffer(&msg, bytes, 4);
    msg.curSize = 4;
    EXPECT_EQ(MSG_GetByte(&msg), -1);
    EXPECT_TRUE(MSG_ReadPastEnd(&msg));
}

TEST(BitMessage, Strings) {
    Message m(20000);
    MSG_WriteString(&m.msg, "a%b");
    MSG_WriteString(&m.msg, nullptr);
    const std::string longest(1023, 'x'), tooLong(1024, 'y');
    MSG_WriteString(&m.msg, longest.c_str());
    MSG_WriteString(&m.msg, tooLong.c_str());
    MSG_WriteString(&m.msg, "one\ntwo");
    const std::string large(8191, 'z');
    MSG_PutLargeString(&m.msg, large.c_str());
    m.rewind();
    EXPECT_STREQ(MSG_GetString(&m.msg), "a.b");
    EXPECT_STREQ(MSG_GetString(&m.msg), "");
    EXPECT_EQ(MSG_GetString(&m.msg), longest);
    EXPECT_STREQ(MSG_GetString(&m.msg), "");
    EXPECT_STREQ(MSG_GetLine(&m.msg), "one");
    EXPECT_STREQ(MSG_GetLine(&m.msg), "two");
    EXPECT_EQ(MSG_GetLargeString(&m.msg), large);
    EXPECT_STREQ(MSG_GetString(&m.msg), "");
}

TEST(BitMessage, OverlongReceivedTextsAreCut) {
    // 1030 characters in byte mode: MSG_GetString keeps 1023, drops the 1024th and leaves the rest.
    Message m(2000, true);
    for (int i = 0; i < 1030; ++i) {
        MSG_PutByte(&m.msg, 'a' + i % 26);
    }
    MSG_PutByte(&m.msg, 0);
    MSG_StartRawRead(&m.msg);
    EXPECT_EQ(std::strlen(MSG_GetString(&m.msg)), 1023u);
    EXPECT_EQ(m.msg.readCount, 1024);
    MSG_StartRawRead(&m.msg);
    EXPECT_EQ(std::strlen(MSG_GetLine(&m.msg)), 1023u);
    EXPECT_EQ(m.msg.readCount, 1023);
}

} // namespace
