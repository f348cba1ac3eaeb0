/*
 * Checks the MD4 digest against published vectors, then that the way input is split makes no
 * difference, and finally the 32-bit checksums built on the digest. A context goes through start,
 * feed and finish in that order, with as many feeds as needed.
 */
#include "core/common/md4.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <string_view>

namespace {
// The span borrows the text, so the text must outlive the call that reads it; a temporary lasts
// until the end of its full expression.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string digestHex(std::string_view text) {
    md4ctx_t context = MD4_Start();
    MD4_Feed(&context, bytesOf(text).data(), text.size());
    std::uint8_t digest[16];
    MD4_Finish(digest, &context);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (const std::uint8_t byte : digest) {
        hex += kHex[byte >> 4];
        hex += kHex[byte & 15];
    }
    return hex;
}

// The test suite of RFC 1320, appendix A.5.
TEST(Md4, MatchesTheRfcVectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", "31d6cfe0d16ae931b73c59d7e0c089c0"},
        {"a", "bde52cb31de33e46245e05fbdbd6fb24"},
        {"abc", "a448017aaf21d8525fc10ae87aa6729d"},
        {"message digest", "d9130a8164549fe818874806e1c7014b"},
        {"abcdefghijklmnopqrstuvwxyz", "d79e1c308aa5bbcdeea8ed63df412da9"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "043f8582f241db351ce627e153e7f0e4"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "e33b4ddc9c38f2199c3e7b164fcc0536"},
    };
    for (const auto& [text, expected] : vectors) {
        EXPECT_EQ(digestHex(text), expected) << '"' << text << '"';
    }
}

TEST(Md4, FeedingInPiecesGivesTheSameDigest) {
    std::string message;
    for (int i = 0; i < 300; ++i) {
        // The cast keeps the low byte, and since 7 is odd the 300 steps run through all 256 byte
        // values.
        message += static_cast<char>(i * 7 + 3);
    }
    // Splits run from 0, an empty first piece, to 299, and fall on both sides of MD4's 64-byte
    // block edges.
    for (std::size_t split = 0; split <= message.size(); split += 13) {
        md4ctx_t context = MD4_Start();
        MD4_Feed(&context, bytesOf(message).data(), split);
        MD4_Feed(&context, bytesOf(message).data() + split, message.size() - split);
        std::uint8_t digest[16];
        MD4_Finish(digest, &context);
        md4ctx_t whole = MD4_Start();
        std::uint8_t expected[16];
        MD4_Feed(&whole, bytesOf(message).data(), message.size());
        MD4_Finish(expected, &whole);
        EXPECT_EQ(std::memcmp(digest, expected, 16), 0) << "split at " << split;
    }
}

TEST(Md4, FoldsTheDigestIntoOneSignedWord) {
    // The expected value is the XOR of the digest's four little-endian words: 7a0148a4, 52d821af,
    // e80ac15f and 9d72a67a give 5da10e2e. In the empty case the top bit is set, so the number is
    // negative.
    EXPECT_EQ(Com_DigestChecksum(bytesOf("abc")), 1570836014);
    EXPECT_EQ(Com_DigestChecksum(bytesOf("")), -956940105);
}

TEST(Md4, KeyedChecksumDigestsTheKeyBytesFirst) {
    const std::int32_t key = -123456789;
    const std::string data = "pack checksum words";
    std::string prefixed(4, '\0');
    for (int i = 0; i < 4; ++i) {
        // The key goes in lowest byte first whatever the host's byte order: -123456789 is
        // f8a432eb, fed as eb 32 a4 f8.
        prefixed[i] = static_cast<char>(static_cast<std::uint32_t>(key) >> (8 * i));
    }
    EXPECT_EQ(Com_DigestChecksumKeyed(bytesOf(data), key), Com_DigestChecksum(bytesOf(prefixed + data)));
    EXPECT_NE(Com_DigestChecksumKeyed(bytesOf(data), key), Com_DigestChecksumKeyed(bytesOf(data), key + 1));
}
} // namespace
