// Adaptive Huffman coding: the static tree that codes every whole byte of a bit-mode message, and the
// whole-buffer coder of connectionless data packets. The bit streams of both are part of the wire format.
#pragma once

#include <cstdint>

struct bitmsg_t;

inline constexpr int HUFF_NYT = 256;      // the escape leaf: a symbol not seen yet follows as 8 raw bits
inline constexpr int HUFF_INTERNAL = 257; // symbol of an internal node
inline constexpr int HUFF_MAX_NODES = 768;
inline constexpr int HUFF_WORK_AREA = 65536; // bytes that Huff_Shrink may produce

// A tree node. Links are indices into the tree's node pool, -1 for none, so a tree can be copied freely.
struct huffnode_t {
    std::int16_t left, right, parent;
    std::int16_t next, prev; // neighbours in the weight-ordered list; `next` leads towards the root
    std::int16_t head;       // leader slot of the node's block
    std::int32_t weight;
    std::int32_t symbol; // 0..255 a byte, 256 NYT, 257 internal
};

struct hufftree_t {
    std::int32_t nodesUsed;
    std::int32_t slotsUsed;
    std::int16_t root;
    std::int16_t listHead; // always the NYT leaf
    std::int16_t loc[257]; // leaf of each symbol, -1 while unseen
    std::int16_t freeSlot; // most recently freed leader slot, -1 when none
    huffnode_t nodes[HUFF_MAX_NODES];
    std::int16_t slots[HUFF_MAX_NODES]; // leader of each block; a free slot links to the next free one
};

struct huffcodec_t {
    hufftree_t compressor;
    hufftree_t decompressor;
};

// Resets a tree to its single NYT leaf.
void Huff_InitTree(hufftree_t* tree);
// Resets both trees of a codec.
void Huff_InitCodec(huffcodec_t* codec);
// Counts one occurrence of byte `symbol` (0..255), adding its leaf when it is new.
void Huff_AddWeight(hufftree_t* tree, int symbol);

// One raw bit at `*cursor` (bit (cursor mod 8) of byte cursor / 8, least significant first); advances it.
// Writing at a multiple of 8 clears the byte first.
int Huff_ReadBit(const std::uint8_t* in, int* cursor);
void Huff_WriteBit(int bit, std::uint8_t* out, int* cursor);
// Adaptive-stream coding of one symbol at `*cursor`: its leaf's path, or for a byte not yet in the tree the
// NYT leaf's path and the byte's 8 bits, most significant first. The tree does not change here.
void Huff_EncodeSymbol(const hufftree_t* tree, int symbol, std::uint8_t* out, int* cursor);
// Bits that Huff_EncodeSymbol would write for `symbol`.
int Huff_SymbolCost(const hufftree_t* tree, int symbol);
// Walks from the root by the bits at `*cursor` to a leaf and returns its symbol (256 for NYT); bits past
// `inBytes` bytes read as 0 and no byte there is touched. A missing child ends the walk with symbol 0.
int Huff_DecodeSymbol(const hufftree_t* tree, const std::uint8_t* in, int inBytes, int* cursor);
// Writes the path of `symbol`'s leaf at `*cursor` and advances it; the tree does not change. A symbol
// without a leaf writes nothing.
void Huff_EncodeAt(const hufftree_t* tree, int symbol, std::uint8_t* out, int* cursor);
// Walks from `root` by the bits at `*cursor`; a missing child gives symbol 0 and leaves the cursor as it was.
int Huff_DecodeAt(const hufftree_t* tree, int root, const std::uint8_t* in, int* cursor);

// Codes the bytes of `msg` from `offset` to its end in place: a 2-byte big-endian count, then adaptive bits.
// Returns false, leaving the message unchanged, when the coded form would not fit the message or 64 KB.
bool Huff_Shrink(bitmsg_t* msg, int offset);
// Restores what Huff_Shrink coded, in place. Never reads past `curSize` nor writes past `maxSize`; a
// declared count above the capacity is cut to it and bytes after an early end of the input are zero.
void Huff_Expand(bitmsg_t* msg, int offset);

// Builds the message codec from the built-in byte weights; later calls do nothing.
void MSG_SeedHuffman();
// The static message tree (seeded on first use); both of its trees are identical.
const huffcodec_t& MSG_HuffmanCodec();

// The static tree's code of one byte value, least significant bit first (the order it goes on the wire).
struct huffcode_t {
    std::uint16_t bits;
    std::uint8_t length; // 1..11
};
// The code table of the static tree; indices 0..255 the bytes, 256 NYT.
const huffcode_t* MSG_HuffmanCodes();
// Writes `count` bytes coded by the static tree at bit `*cursor` of `out`, which must have room for
// (cursor + 11 * count) / 8 + 1 bytes; advances the cursor. Table-driven.
void Huff_StaticEncode(const std::uint8_t* bytes, int count, std::uint8_t* out, int* cursor);
// Decodes one byte by the static tree at `*cursor`, reading no byte at or beyond `inBytes`; bits past the
// input count as 0. Returns the symbol (256 for NYT) and advances the cursor.
int Huff_StaticDecode(const std::uint8_t* in, int inBytes, int* cursor);
// Decodes up to `count` bytes into `out` the same way; stops before an escape code. Returns the bytes decoded.
int Huff_StaticDecodeBlock(const std::uint8_t* in, int inBytes, int* cursor, std::uint8_t* out, int count);
