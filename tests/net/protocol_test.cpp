// What both ends of the protocol compute alike: the rolling XOR of the channel bodies, against a second
// implementation written from its description, and the key of the user commands.
#include "core/net/protocol.h"

#include "core/strings/strings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The key rolls on from byte to byte, while the shift depends on the absolute position p and not
// on the distance from start. With start 4, key 0x5a and "say hello", byte 4 is even and uses 0x5a
// ^ 's' = 0x29; byte 5 is odd and uses 0x29 ^ ('a' << 1) = 0xEB.
std::vector<std::uint8_t> reference(std::vector<std::uint8_t> data, int start, std::uint8_t key, std::string text) {
    std::size_t i = 0;
    for (std::size_t p = static_cast<std::size_t>(start); p < data.size(); ++p) {
        if (i >= text.size()) {
            i = 0;
        }
        const std::uint8_t c = text.empty() ? 0 : (text[i] == '%' ? '.' : static_cast<std::uint8_t>(text[i]));
        key = static_cast<std::uint8_t>(key ^ (c << (p & 1)));
        data[p] ^= key;
        ++i;
    }
    return data;
}
} // namespace

TEST(ProtocolScrambling, MatchesTheReferenceAndUndoesItself) {
    struct row_t {
        int start;
        std::uint8_t key;
        std::string text;
        int length;
    };
    // The length counts from byte 0, not from start: the third-byte key row with start 4 and
    // length 7 changes bytes 4 to 6 only, and the row with start 12 and length 12 changes nothing.
    // In the last row the text repeats 100 times.
    const row_t rows[] = {{4, 0x5a, "say hello", 40},
                          {12, 0x00, "", 20},
                          {4, 0xff, "%", 7},
                          {12, 0x13, "cp 1 2 @ 3", 12},
                          {0, 0x80, "abc", 300}};
    for (const row_t& row : rows) {
        std::vector<std::uint8_t> data(static_cast<std::size_t>(row.length));
        for (std::size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<std::uint8_t>(i * 37 + 11);
        }
        std::vector<std::uint8_t> mine = data;
        NET_RollingXor(mine.data(), row.start, row.length, row.key, row.text.c_str());
        EXPECT_EQ(mine, reference(data, row.start, row.key, row.text)) << row.text;
        // The key stream depends on the key, the text and the position but never on the data, so a
        // second pass cancels the first.
        NET_RollingXor(mine.data(), row.start, row.length, row.key, row.text.c_str());
        EXPECT_EQ(mine, data);
    }
}

TEST(ProtocolScrambling, PercentAndDotGiveOneStream) {
    std::vector<std::uint8_t> a(64, 0);
    std::vector<std::uint8_t> b(64, 0);
    NET_RollingXor(a.data(), 4, 64, 7, "100% sure");
    NET_RollingXor(b.data(), 4, 64, 7, "100. sure");
    EXPECT_EQ(a, b);
}

TEST(ProtocolScrambling, RollingXorByHand) {
    std::uint8_t data[3] = {};
    NET_RollingXor(data, 0, 3, 0x10, "ab");
    // k = 0x10 ^ 'a' = 0x71; k ^= 'b' << 1 = 0xB5; the text repeats: k ^= 'a' = 0xD4.
    EXPECT_EQ(data[0], 0x71);
    EXPECT_EQ(data[1], 0xB5);
    EXPECT_EQ(data[2], 0xD4);

    std::uint8_t plain[6] = {1, 2, 3, 4, 5, 6};
    NET_RollingXor(plain, 0, 6, 0x33, "");
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(plain[i], (i + 1) ^ 0x33) << "an empty key XORs the key byte alone";
    }

    // An odd start shifts the very first character: 7 ^ ('s' << 1) = 0xE1. The buffers are zero,
    // so they end up holding the bare key stream.
    std::uint8_t a[32] = {};
    std::uint8_t b[32] = {};
    NET_RollingXor(a, 5, 32, 7, "say 50%");
    NET_RollingXor(b, 5, 32, 7, "say 50.");
    EXPECT_EQ(std::vector<std::uint8_t>(a, a + 32), std::vector<std::uint8_t>(b, b + 32));
    NET_RollingXor(a, 5, 32, 7, "say 50%");
    EXPECT_EQ(std::vector<std::uint8_t>(a, a + 32), std::vector<std::uint8_t>(32, 0));
}

TEST(ProtocolScrambling, UserCommandKeyReadsThirtyTwoCharactersWithPercentAsDot) {
    // These 43 characters exceed the limit of 32, so the text past it must not count.
    const char* longText = "cs 1 \\sv_hostname\\a server with a long name";
    EXPECT_EQ(NET_UserCommandKey(0x1234, 77, longText), 0x1234 ^ 77 ^ Com_NameHash(longText, 32));
    EXPECT_EQ(NET_UserCommandKey(5, 6, "say 50%"), 5 ^ 6 ^ Com_NameHash("say 50.", 32));
    EXPECT_EQ(NET_UserCommandKey(5, 6, ""), 5 ^ 6 ^ Com_NameHash("", 32));
}
