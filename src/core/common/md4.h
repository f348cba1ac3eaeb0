// The MD4 message digest and the 32-bit checksums folded from it. Both ends of a connection compute these
// numbers on their own (map checksums, pack checksums, pure proofs), so the folding is part of the protocol.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// MD4 state for one digest; lives on the caller's stack.
struct md4ctx_t {
    std::uint32_t state[4]; // A, B, C, D
    std::uint32_t count[2]; // message length in bits, low word first
    std::uint8_t block[64]; // bytes not yet compressed
};

// A context holding the initial state of the digest.
md4ctx_t MD4_Start();
// Adds bytes to the message.
void MD4_Feed(md4ctx_t* context, const std::uint8_t* bytes, std::size_t length);
// Pads the message, writes the 16-byte digest and clears the context.
void MD4_Finish(std::uint8_t digest[16], md4ctx_t* context);
// Compresses one 64-byte block into the state.
void MD4_Block(md4ctx_t* context, const std::uint8_t block[64]);

// The digest of the bytes, folded to 32 bits: the four little-endian words XORed together.
std::int32_t Com_DigestChecksum(std::span<const std::uint8_t> data);
// The same over the 4 little-endian bytes of the key followed by the data.
std::int32_t Com_DigestChecksumKeyed(std::span<const std::uint8_t> data, std::int32_t key);
