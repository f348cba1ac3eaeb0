/*
 * Checks the static Huffman tree and its table coders against known values and a plain tree walk,
 * then the adaptive coder that packs a raw message in place. The static tests read the shared
 * codec and code bits at a cursor the caller owns. The adaptive tests shrink and expand the same
 * buffer, so the packed form replaces the bytes and expanding has to bring them back.
 */
#include "core/net/bitmsg.h"
#include "core/net/huffman.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

// The code of a symbol in the static tree, root first, as text of 0 and 1.
std::string codeText(int symbol) {
    const huffcode_t code = MSG_HuffmanCodes()[symbol];
    std::string text;
    // Bit 0 of the code is the first step from the root. The code "01" is thus stored as the value
    // 2 with length 2.
    for (int i = 0; i < code.length; ++i) {
        text += (code.bits >> i) & 1 ? '1' : '0';
    }
    return text;
}

// Values from a separate model of the seeded tree.
TEST(StaticTree, MatchesTheModel) {
    const hufftree_t& tree = MSG_HuffmanCodec().compressor;
    // 257 leaves, the 256 bytes and the escape symbol, need 256 inner nodes to join them: 513 in
    // all.
    EXPECT_EQ(tree.nodesUsed, 513);
    EXPECT_EQ(std::memcmp(&MSG_HuffmanCodec().compressor, &MSG_HuffmanCodec().decompressor, sizeof(hufftree_t)), 0);

    EXPECT_EQ(codeText(0), "01");
    EXPECT_EQ(codeText(1), "11011");
    EXPECT_EQ(codeText(32), "111011");
    EXPECT_EQ(codeText(65), "0000101");
    EXPECT_EQ(codeText(255), "001001");
    EXPECT_EQ(codeText(HUFF_NYT), "00000000100");
}

TEST(StaticTree, IsCloseToAnOptimalPrefixCode) {
    // The adaptive tree's block rules leave it a little above a plain Huffman construction over the same
    // weights (NYT weighs nothing): 6,641,148 against 6,640,408 bits.
    std::vector<std::int64_t> weights;
    const huffcodec_t& codec = MSG_HuffmanCodec();
    std::int64_t weighted = 0;
    int longest = 0;
    for (int s = 0; s < 256; ++s) {
        const hufftree_t& tree = codec.compressor;
        const std::int32_t w = tree.nodes[tree.loc[s]].weight;
        weights.push_back(w);
        // Weight times code length, summed over the bytes, is the size in bits of the data that
        // the weights describe.
        weighted += static_cast<std::int64_t>(w) * MSG_HuffmanCodes()[s].length;
        longest = std::max<int>(longest, MSG_HuffmanCodes()[s].length);
    }
    EXPECT_EQ(weighted, 6641148);
    EXPECT_EQ(longest, 11);

    std::vector<std::int64_t> heap(weights);
    std::int64_t optimal = 0;
    // With greater as the order the heap gives the smallest weight first. pop_heap only moves it
    // to the back, so it has to be read and removed there.
    auto cmp = std::greater<>();
    std::make_heap(heap.begin(), heap.end(), cmp);
    while (heap.size() > 1) {
        std::pop_heap(heap.begin(), heap.end(), cmp);
        const std::int64_t a = heap.back();
        heap.pop_back();
        std::pop_heap(heap.begin(), heap.end(), cmp);
        const std::int64_t b = heap.back();
        heap.pop_back();
        // Each merge puts its leaves one level deeper, so the sum of the merged weights equals the
        // sum of weight times depth. Weights 1, 2 and 4 merge to 3 and 7, total 10, the same as
        // 1*2 + 2*2 + 4*1.
        optimal += a + b;
        heap.push_back(a + b);
        std::push_heap(heap.begin(), heap.end(), cmp);
    }
    EXPECT_GE(weighted, optimal);
    EXPECT_LE(weighted - optimal, optimal / 1000);
}

TEST(StaticTree, TableCodingAgreesWithTheTreeWalk) {
    const huffcodec_t& codec = MSG_HuffmanCodec();
    std::mt19937 random(7);
    std::vector<std::uint8_t> bytes(4000);
    for (auto& b : bytes) {
        b = static_cast<std::uint8_t>(random() % 7 == 0 ? random() : random() % 40);
    }
    // The longest code has 11 bits, so two bytes per symbol are enough. The 0xAA filling shows
    // whether the table coder clears old bits instead of merging into them.
    std::vector<std::uint8_t> walked(bytes.size() * 2 + 8), table(bytes.size() * 2 + 8, 0xAA);
    int walkCursor = 3, tableCursor = 3;
    walked[0] = table[0] = 0x05; // bits below the cursor survive
    for (std::uint8_t b : bytes) {
        Huff_EncodeAt(&codec.compressor, b, walked.data(), &walkCursor);
    }
    Huff_StaticEncode(bytes.data(), static_cast<int>(bytes.size()), table.data(), &tableCursor);
    ASSERT_EQ(walkCursor, tableCursor);
    // Rounding up takes in the last, partly used byte, so its bits above the cursor must be zero
    // in both buffers.
    EXPECT_EQ(std::memcmp(walked.data(), table.data(), static_cast<std::size_t>((walkCursor + 7) / 8)), 0);

    int walkRead = 3, tableRead = 3;
    for (std::uint8_t b : bytes) {
        ASSERT_EQ(Huff_DecodeAt(&codec.decompressor, codec.decompressor.root, walked.data(), &walkRead), b);
        ASSERT_EQ(Huff_StaticDecode(table.data(), static_cast<int>(table.size()), &tableRead), b);
    }
    EXPECT_EQ(walkRead, tableRead);

    std::vector<std::uint8_t> block(bytes.size());
    int blockRead = 3;
    ASSERT_EQ(Huff_StaticDecodeBlock(table.data(), static_cast<int>(table.size()), &blockRead, block.data(),
                                     static_cast<int>(block.size())),
              static_cast<int>(bytes.size()));
    EXPECT_EQ(block, bytes);
    EXPECT_EQ(blockRead, tableRead);

    // The block decoder stops before an escape code (never written, so the stream is damaged there).
    std::uint8_t escape[4] = {0x00, 0x01, 0x00, 0x00};
    // Read from the lowest bit up, the bytes 0x00 and 0x01 give 00000000100, the escape code. The
    // cursor has to stay in front of it.
    int at = 0;
    EXPECT_EQ(Huff_StaticDecodeBlock(escape, 4, &at, block.data(), 3), 0);
    EXPECT_EQ(at, 0);
}

// Holds plain bytes in a raw message, as the adaptive coder works on whole bytes. capacity must be
// at least the number of bytes, since the copy does not check it.
struct ShrinkFixture {
    std::vector<std::uint8_t> buffer;
    bitmsg_t msg{};
    explicit ShrinkFixture(const std::vector<std::uint8_t>& bytes, int capacity = 4096) : buffer(capacity) {
        MSG_SetRawBuffer(&msg, buffer.data(), capacity);
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
        msg.curSize = static_cast<int>(bytes.size());
    }
    std::vector<std::uint8_t> contents() const { return {buffer.begin(), buffer.begin() + msg.curSize}; }
};

TEST(AdaptiveCoder, FirstByteIsAnEscapeAndItsBits) {
    ShrinkFixture f({0x41});
    ASSERT_TRUE(Huff_Shrink(&f.msg, 0));
    // The count comes first, high byte first: 0x00 0x01. The tree is only the escape leaf at this
    // point, so the escape takes no bits, and 0x41 follows from its highest bit down, which fills
    // the byte from the bottom as 0x82. The cursor is then 24, and 24 / 8 + 1 gives the fourth
    // byte.
    EXPECT_EQ(f.contents(), (std::vector<std::uint8_t>{0x00, 0x01, 0x82, 0x00}));
    Huff_Expand(&f.msg, 0);
    EXPECT_EQ(f.contents(), (std::vector<std::uint8_t>{0x41}));
}

TEST(AdaptiveCoder, RoundTripsAtAnOffset) {
    std::mt19937 random(11);
    for (int length : {1, 2, 9, 300, 3000}) {
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(length) + 12);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(random() % (length < 100 ? 256 : 20));
        }
        ShrinkFixture f(bytes, 8192);
        // The first 12 bytes stay as they are, and both calls need the same offset.
        ASSERT_TRUE(Huff_Shrink(&f.msg, 12));
        if (length >= 300) {
            EXPECT_LT(f.msg.curSize, static_cast<int>(bytes.size()));
        }
        Huff_Expand(&f.msg, 12);
        EXPECT_EQ(f.contents(), bytes) << length;
    }
}

TEST(AdaptiveCoder, RepeatedByteCostsOnlyItsPath) {
    ShrinkFixture one({'a'}), two({'a', 'a'});
    Huff_Shrink(&one.msg, 0);
    Huff_Shrink(&two.msg, 0);
    // The second 'a' is a one-bit path (the tree is NYT and 'a' under one root), no escape.
    EXPECT_EQ(one.msg.curSize, 4);
    // 16 count bits, 8 raw bits and 1 path bit make 25, and 25 / 8 + 1 is still 4. The path bit is
    // the lowest bit of the fourth byte.
    EXPECT_EQ(two.msg.curSize, 4);
    EXPECT_EQ(two.buffer[3] & 1, 1);
}

TEST(AdaptiveCoder, ExpandIsBoundedByCapacityAndInput) {
    // A declared count of 65535 in a 64-byte message is cut to the capacity; the input ends at once, so
    // what follows is zero.
    ShrinkFixture f({0xFF, 0xFF, 0x00}, 64);
    Huff_Expand(&f.msg, 0);
    EXPECT_EQ(f.msg.curSize, 64);

    // The count says 5, but the input holds just one coded byte, so the other four read as zero.
    ShrinkFixture g({0x00, 0x05, 0x82}, 64);
    Huff_Expand(&g.msg, 0);
    ASSERT_EQ(g.msg.curSize, 5);
    EXPECT_EQ(g.buffer[0], 0x41);
    EXPECT_EQ(g.buffer[4], 0);
}

TEST(AdaptiveCoder, ShrinkRefusesWhatDoesNotFit) {
    std::vector<std::uint8_t> bytes(100);
    for (int i = 0; i < 100; ++i) {
        // 37 is odd, so the 100 values are distinct and each needs its eight raw bits. With the
        // two count bytes that is at least 102 bytes, more than the capacity of 101.
        bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i * 37);
    }
    ShrinkFixture f(bytes, 101);
    EXPECT_FALSE(Huff_Shrink(&f.msg, 0));
    // A refusal has to leave the message as it was, so the caller still holds the plain bytes.
    EXPECT_EQ(f.contents(), bytes);
}

} // namespace
