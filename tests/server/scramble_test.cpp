// The rolling XOR of the channel bodies, against a second implementation written from its description.
#include "server/sv_local.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
// The running key depends only on the starting key, the text and the byte positions, never on the
// data, so a second pass with the same arguments restores the input.
std::vector<std::uint8_t> reference(std::vector<std::uint8_t> data, int start, std::uint8_t key, std::string text) {
    std::size_t i = 0;
    for (std::size_t p = static_cast<std::size_t>(start); p < data.size(); ++p) {
        if (i >= text.size()) {
            i = 0;
        }
        // Empty text contributes 0, so the key stays constant.
        const std::uint8_t c = text.empty() ? 0 : (text[i] == '%' ? '.' : static_cast<std::uint8_t>(text[i]));
        // Parity comes from the position in the whole buffer, not from i. With key 0x5a, start 4
        // and "say hello", byte 4 gets 0x5a ^ 0x73 = 0x29, and byte 5 gets 0x29 ^ (0x61 << 1) =
        // 0xeb.
        key = static_cast<std::uint8_t>(key ^ (c << (p & 1)));
        data[p] ^= key;
        ++i;
    }
    return data;
}
} // namespace

TEST(ScrambleTest, MatchesTheReferenceAndUndoesItself) {
    struct row_t {
        int start;
        std::uint8_t key;
        std::string text;
        int length;
    };
    // The length counts from the buffer's beginning: start 4 with length 7 changes three bytes.
    // Texts shorter than that span wrap around.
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
        SV_RollingXor(mine.data(), row.start, row.length, row.key, row.text.c_str());
        EXPECT_EQ(mine, reference(data, row.start, row.key, row.text)) << row.text;
        SV_RollingXor(mine.data(), row.start, row.length, row.key, row.text.c_str());
        EXPECT_EQ(mine, data);
    }
}

TEST(ScrambleTest, PercentAndDotGiveOneStream) {
    // Over zeroed buffers the output is the key stream itself.
    std::vector<std::uint8_t> a(64, 0);
    std::vector<std::uint8_t> b(64, 0);
    SV_RollingXor(a.data(), 4, 64, 7, "100% sure");
    SV_RollingXor(b.data(), 4, 64, 7, "100. sure");
    EXPECT_EQ(a, b);
    EXPECT_EQ(SV_CommandHash("say 50%"), SV_CommandHash("say 50."));
}
