/*
 * Codes bytes with Huffman trees in two ways. The adaptive way starts from an empty tree for each
 * buffer and grows it after every byte, so both ends must add the same symbols in the same order.
 * The static way grows one tree from fixed weights once, then flattens it into a code table and an
 * 11-bit lookup table that need no tree walk. Both rely on a node list ordered by weight, in which
 * nodes of equal weight form a block with a shared leader slot. MSG_SeedHuffman must have run
 * before any static coding.
 */
#include "core/net/huffman.h"

#include "core/net/bitmsg.h"

#include <bit>
#include <cstring>
#include <utility>

namespace {

// Index 0 is a real node, the NYT leaf, so an absent link needs a value of its own.
constexpr std::int16_t NONE = -1;

// The built-in byte weights of the message tree; they sum to 1,053,340.
constexpr std::int32_t messageWeights[256] = {
    250315, 41193, 6292, 7106,  3730, 3750, 6110, 23283, 33317, 6950, 7838, 9714, 9257, 17259, 3949,  1778,
    8288,   1604,  1590, 1663,  1100, 1213, 1238, 1134,  1749,  1059, 1246, 1149, 1273, 4486,  2805,  3472,
    21819,  1159,  1670, 1066,  1043, 1012, 1053, 1070,  1726,  888,  1180, 850,  960,  780,   1752,  3296,
    10630,  4514,  5881, 2685,  4650, 3837, 2093, 1867,  2584,  1949, 1972, 940,  1134, 1788,  1670,  1206,
    5719,   6128,  7222, 6654,  3710, 3795, 1492, 1524,  2215,  1140, 1355, 971,  2180, 1248,  1328,  1195,
    1770,   1078,  1264, 1266,  1168, 965,  1155, 1186,  1347,  1228, 1529, 1600, 2617, 2048,  2546,  3275,
    2410,   3585,  2504, 2800,  2675, 6146, 3663, 2840,  14253, 3164, 2221, 1687, 3208, 2739,  3512,  4796,
    4091,   3515,  5288, 4016,  7937, 6031, 5360, 3924,  4892,  3743, 4566, 4807, 5852, 6400,  6225,  8291,
    23243,  7838,  7073, 8935,  5437, 4483, 3641, 5256,  5312,  5328, 5370, 3492, 2458, 1694,  1821,  2121,
    1916,   1149,  1516, 1367,  1236, 1029, 1258, 1104,  1245,  1006, 1149, 1025, 1241, 952,   1287,  997,
    1713,   1009,  1187, 879,   1099, 929,  1078, 951,   1656,  930,  1153, 1030, 1262, 1062,  1214,  1060,
    1621,   930,   1106, 912,   1034, 892,  1158, 990,   1175,  850,  1121, 903,  1087, 920,   1144,  1056,
    3462,   2240,  4397, 12136, 7758, 1345, 1307, 3278,  1950,  886,  1023, 1112, 1077, 1042,  1061,  1071,
    1484,   1001,  1096, 915,   1052, 995,  1070, 876,   1111,  851,  1059, 805,  1112, 923,   1103,  817,
    1899,   1872,  976,  841,   1127, 956,  1159, 950,   7791,  954,  1289, 933,  1127, 3207,  1020,  927,
    1355,   768,   1040, 745,   952,  805,  1073, 740,   1013,  805,  1008, 796,  996,  1057,  11457, 13504,
};

// ---- Leader slots ----

std::int16_t takeSlot(hufftree_t* tree) {
    // Free slots are chained through the slot array itself: a released slot holds the index of the
    // next free one. After releasing 3 and then 5, the next two calls return 5 and 3.
    if (tree->freeSlot != NONE) {
        const std::int16_t slot = tree->freeSlot;
        tree->freeSlot = tree->slots[slot];
        return slot;
    }
    return static_cast<std::int16_t>(tree->slotsUsed++);
}

void releaseSlot(hufftree_t* tree, std::int16_t slot) {
    tree->slots[slot] = tree->freeSlot;
    tree->freeSlot = slot;
}

// A node's head is a slot number, not a node. One write to the slot therefore changes the leader
// for the whole block without visiting its members.
std::int16_t leaderOf(const hufftree_t* tree, std::int16_t node) {
    return tree->slots[tree->nodes[node].head];
}

// ---- Tree and list exchanges ----

// Each node takes the other's place under the other's former parent. The sides are read before anything
// is written, so that siblings really trade places.
void swapInTree(hufftree_t* tree, std::int16_t a, std::int16_t b) {
    // Only the links to the parents change, so each node takes its subtree along. Neither node may
    // be an ancestor of the other, or the tree would get a loop.
    huffnode_t* nodes = tree->nodes;
    const std::int16_t parentA = nodes[a].parent;
    const std::int16_t parentB = nodes[b].parent;
    const bool aIsLeft = parentA != NONE && nodes[parentA].left == a;
    const bool bIsLeft = parentB != NONE && nodes[parentB].left == b;
    if (parentA == NONE) {
        tree->root = b;
    } else if (aIsLeft) {
        nodes[parentA].left = b;
    } else {
        nodes[parentA].right = b;
    }
    if (parentB == NONE) {
        tree->root = a;
    } else if (bIsLeft) {
        nodes[parentB].left = a;
    } else {
        nodes[parentB].right = a;
    }
    nodes[a].parent = parentB;
    nodes[b].parent = parentA;
}

void swapInList(hufftree_t* tree, std::int16_t a, std::int16_t b) {
    huffnode_t* nodes = tree->nodes;
    // In the list p a b q this exchange leaves a.prev as a and b.next as b. The loop below turns
    // them into b and a, which gives p b a q.
    std::swap(nodes[a].next, nodes[b].next);
    std::swap(nodes[a].prev, nodes[b].prev);
    // Neighbours in the list point at each other after the exchange; turn those self-links around.
    for (const auto& [self, other] : {std::pair{a, b}, std::pair{b, a}}) {
        if (nodes[self].next == self) {
            nodes[self].next = other;
        }
        if (nodes[self].prev == self) {
            nodes[self].prev = other;
        }
    }
    // The outer neighbours are relinked last, when the two nodes' own links are right.
    for (const std::int16_t n : {a, b}) {
        if (nodes[n].next != NONE) {
            nodes[nodes[n].next].prev = n;
        }
        if (nodes[n].prev != NONE) {
            nodes[nodes[n].prev].next = n;
        }
    }
}

// ---- Weight updates ----

bool sameWeight(const hufftree_t* tree, std::int16_t n, std::int32_t weight) {
    // The NONE test lets callers pass a link from either end of the list.
    return n != NONE && tree->nodes[n].weight == weight;
}

// Adds one to a node and to each node above it, which keeps a parent's weight the sum of its
// children's. The list runs from light to heavy, and a block's leader is its last node.
void increment(hufftree_t* tree, std::int16_t x) {
    huffnode_t* nodes = tree->nodes;
    // Move x to the top of its block, so that growing keeps the list ordered by weight.
    if (sameWeight(tree, nodes[x].next, nodes[x].weight)) {
        const std::int16_t leader = leaderOf(tree, x);
        // A parent can weigh as much as x when x's sibling is the weightless NYT leaf. A tree
        // exchange would then hang the parent below itself, so the two trade only their list
        // places.
        if (leader != nodes[x].parent) {
            swapInTree(tree, x, leader);
        }
        swapInList(tree, x, leader);
    }
    // Leave the block.
    if (sameWeight(tree, nodes[x].prev, nodes[x].weight)) {
        // After the exchange x is the last of its block, so the node before it becomes leader.
        tree->slots[nodes[x].head] = nodes[x].prev;
    } else {
        // No other node has this weight, so the slot is free for a new block.
        releaseSlot(tree, nodes[x].head);
    }
    ++nodes[x].weight;
    // Join the block of the next heavier weight, or start one.
    if (sameWeight(tree, nodes[x].next, nodes[x].weight)) {
        // x enters the heavier block at its light end, so that block keeps its leader.
        nodes[x].head = nodes[nodes[x].next].head;
    } else {
        nodes[x].head = takeSlot(tree);
        tree->slots[nodes[x].head] = x;
    }
    if (nodes[x].parent != NONE) {
        const std::int16_t parent = nodes[x].parent;
        // The parent is read after the exchanges above, so the weight climbs along x's new path.
        increment(tree, parent);
        // If x had moved past its own parent, the parent now stands directly before it with the
        // same weight. They trade places again so that the parent comes later, and it takes over
        // the leadership if x had it.
        if (nodes[x].prev == parent) {
            swapInList(tree, x, parent);
            if (tree->slots[nodes[x].head] == x) {
                tree->slots[nodes[x].head] = parent;
            }
        }
    }
}

std::int16_t takeNode(hufftree_t* tree) {
    // Nodes are taken in order and not given back. The NYT leaf takes one and each new symbol two,
    // which makes 513 for all 256 byte values.
    return static_cast<std::int16_t>(tree->nodesUsed++);
}

// Inserts `n` directly after the list head.
void insertAfterHead(hufftree_t* tree, std::int16_t n) {
    // The list head is the NYT leaf with weight 0, so a node of weight 1 belongs directly behind
    // it.
    huffnode_t* nodes = tree->nodes;
    const std::int16_t first = nodes[tree->listHead].next;
    nodes[n].next = first;
    nodes[n].prev = tree->listHead;
    if (first != NONE) {
        nodes[first].prev = n;
    }
    nodes[tree->listHead].next = n;
}

// ---- Paths ----

// The bits of the path from the root down to `node`, root first, in `path`; returns its length.
int pathOf(const hufftree_t* tree, std::int16_t node, std::uint8_t* path) {
    int length = 0;
    for (std::int16_t child = node, parent = tree->nodes[node].parent; parent != NONE;
         child = parent, parent = tree->nodes[parent].parent) {
        // Bits are gathered from the node upwards and turned round below. A node without a parent
        // has an empty path, so in a fresh tree the NYT code takes no bits.
        path[length++] = tree->nodes[parent].right == child ? 1 : 0;
    }
    for (int i = 0; i < length / 2; ++i) {
        std::swap(path[i], path[length - 1 - i]);
    }
    return length;
}

// ---- The adaptive whole-buffer coder ----

// One bit at the cursor, 0 past the end of the input.
int boundedBit(const std::uint8_t* in, int inBytes, int* cursor) {
    const int index = *cursor >> 3;
    const int bit = index < inBytes ? (in[index] >> (*cursor & 7)) & 1 : 0;
    // The cursor moves even past the end; Huff_Expand needs that to notice that its input has run
    // out.
    ++*cursor;
    return bit;
}

struct WorkAreas {
    hufftree_t tree;
    // Coding goes through this buffer because the message's bytes are both the input and the place
    // of the result.
    std::uint8_t buffer[HUFF_WORK_AREA];
};
WorkAreas work;

// ---- The static message codec ----

struct StaticCodec {
    bool seeded;
    huffcodec_t codec;
    huffcode_t codes[257];
    // Decoding looks up the next 11 input bits (least significant first); longest code is 11 bits.
    static constexpr int lookupBits = 11;
    // A length of at most 11 fits the low four bits, which leaves the upper twelve for the symbol.
    std::uint16_t lookup[1 << lookupBits]; // symbol << 4 | length
};
StaticCodec message;

void buildStaticTables() {
    const hufftree_t& tree = message.codec.compressor;
    std::uint8_t path[HUFF_MAX_NODES];
    for (int symbol = 0; symbol <= HUFF_NYT; ++symbol) {
        const int length = pathOf(&tree, tree.loc[symbol], path);
        std::uint16_t bits = 0;
        for (int i = 0; i < length; ++i) {
            // The step nearest the root goes to bit 0, because streams are read from the least
            // significant bit up.
            bits = static_cast<std::uint16_t>(bits | (path[i] << i));
        }
        message.codes[symbol] = {bits, static_cast<std::uint8_t>(length)};
        // Every index whose low bits equal the code gets this entry. A 9-bit code 5 fills 5, 517,
        // 1029 and 1541, so the bits behind a code do not matter to the lookup.
        for (int fill = bits; fill < (1 << StaticCodec::lookupBits); fill += 1 << length) {
            message.lookup[fill] = static_cast<std::uint16_t>(symbol << 4 | length);
        }
    }
}

} // namespace

void Huff_InitTree(hufftree_t* tree) {
    std::memset(tree, 0, sizeof(*tree));
    // The zeros from memset would name node 0, so unseen symbols must be marked NONE.
    for (std::int16_t& leaf : tree->loc) {
        leaf = NONE;
    }
    tree->freeSlot = NONE;
    huffnode_t& nyt = tree->nodes[0];
    nyt = {NONE, NONE, NONE, NONE, NONE, NONE, 0, HUFF_NYT};
    tree->nodesUsed = 1;
    tree->root = 0;
    tree->listHead = 0;
    tree->loc[HUFF_NYT] = 0;
    // The NYT leaf is alone in its block of weight 0.
    nyt.head = takeSlot(tree);
    tree->slots[nyt.head] = 0;
}

void Huff_InitCodec(huffcodec_t* codec) {
    Huff_InitTree(&codec->compressor);
    Huff_InitTree(&codec->decompressor);
}

// Counts one more occurrence of a symbol. An unseen symbol splits the NYT leaf: a new internal
// node takes its place with the NYT leaf on the left and the symbol's leaf on the right.
void Huff_AddWeight(hufftree_t* tree, int symbol) {
    if (tree->loc[symbol] != NONE) {
        increment(tree, tree->loc[symbol]);
        return;
    }
    huffnode_t* nodes = tree->nodes;
    const std::int16_t leaf = takeNode(tree);
    const std::int16_t internal = takeNode(tree);

    nodes[internal].symbol = HUFF_INTERNAL;
    nodes[internal].weight = 1;
    // Inserted before the leaf, so the leaf lands in front of it and the parent comes later in the
    // list than its child.
    insertAfterHead(tree, internal);
    if (sameWeight(tree, nodes[internal].next, 1)) {
        nodes[internal].head = nodes[nodes[internal].next].head;
    } else {
        nodes[internal].head = takeSlot(tree);
        tree->slots[nodes[internal].head] = internal;
    }

    nodes[leaf].symbol = symbol;
    nodes[leaf].weight = 1;
    nodes[leaf].left = nodes[leaf].right = NONE;
    insertAfterHead(tree, leaf);
    nodes[leaf].head = nodes[internal].head;

    // The new internal node takes the NYT leaf's place and holds it and the new leaf.
    const std::int16_t nyt = tree->loc[HUFF_NYT];
    const std::int16_t parent = nodes[nyt].parent;
    if (parent == NONE) {
        tree->root = internal;
    } else if (nodes[parent].left == nyt) {
        nodes[parent].left = internal;
    } else {
        nodes[parent].right = internal;
    }
    nodes[internal].left = nyt;
    nodes[internal].right = leaf;
    nodes[internal].parent = parent;
    nodes[nyt].parent = internal;
    nodes[leaf].parent = internal;
    tree->loc[symbol] = leaf;

    // The internal node already has weight 1 for the new leaf, so counting starts at its parent.
    if (parent != NONE) {
        increment(tree, parent);
    }
}

// Checks no bounds: the caller must keep the cursor inside `in`.
int Huff_ReadBit(const std::uint8_t* in, int* cursor) {
    const int bit = (in[*cursor >> 3] >> (*cursor & 7)) & 1;
    ++*cursor;
    return bit;
}

void Huff_WriteBit(int bit, std::uint8_t* out, int* cursor) {
    // Each byte is cleared as its first bit arrives, so the buffer needs no clearing. A cursor
    // that starts inside a byte adds to the bits already there.
    if ((*cursor & 7) == 0) {
        out[*cursor >> 3] = 0;
    }
    out[*cursor >> 3] = static_cast<std::uint8_t>(out[*cursor >> 3] | ((bit & 1) << (*cursor & 7)));
    ++*cursor;
}

// Writes nothing for a symbol the tree has not seen.
void Huff_EncodeAt(const hufftree_t* tree, int symbol, std::uint8_t* out, int* cursor) {
    if (tree->loc[symbol] == NONE) {
        return;
    }
    std::uint8_t path[HUFF_MAX_NODES];
    const int length = pathOf(tree, tree->loc[symbol], path);
    for (int i = 0; i < length; ++i) {
        Huff_WriteBit(path[i], out, cursor);
    }
}

int Huff_DecodeAt(const hufftree_t* tree, int root, const std::uint8_t* in, int* cursor) {
    // Walks on a copy, so a path that ends in a missing child returns 0 and leaves the caller's
    // cursor in place.
    int walk = *cursor;
    std::int16_t node = static_cast<std::int16_t>(root);
    while (node != NONE && tree->nodes[node].symbol == HUFF_INTERNAL) {
        node = Huff_ReadBit(in, &walk) ? tree->nodes[node].right : tree->nodes[node].left;
    }
    if (node == NONE) {
        return 0;
    }
    *cursor = walk;
    return tree->nodes[node].symbol;
}

void Huff_EncodeSymbol(const hufftree_t* tree, int symbol, std::uint8_t* out, int* cursor) {
    std::uint8_t path[HUFF_MAX_NODES];
    const bool seen = tree->loc[symbol] != NONE;
    const int length = pathOf(tree, seen ? tree->loc[symbol] : tree->loc[HUFF_NYT], path);
    for (int i = 0; i < length; ++i) {
        Huff_WriteBit(path[i], out, cursor);
    }
    if (!seen) {
        // An unseen symbol follows the NYT code as eight plain bits, highest first, the order in
        // which Huff_Expand collects them.
        for (int i = 7; i >= 0; --i) {
            Huff_WriteBit((symbol >> i) & 1, out, cursor);
        }
    }
}

int Huff_SymbolCost(const hufftree_t* tree, int symbol) {
    const bool seen = tree->loc[symbol] != NONE;
    // Must match the bits Huff_EncodeSymbol writes, since Huff_Shrink relies on it for room. In a
    // fresh tree any byte costs 8.
    int length = seen ? 0 : 8;
    for (std::int16_t n = seen ? tree->loc[symbol] : tree->loc[HUFF_NYT]; tree->nodes[n].parent != NONE;
         n = tree->nodes[n].parent) {
        ++length;
    }
    return length;
}

int Huff_DecodeSymbol(const hufftree_t* tree, const std::uint8_t* in, int inBytes, int* cursor) {
    std::int16_t node = tree->root;
    while (node != NONE && tree->nodes[node].symbol == HUFF_INTERNAL) {
        node = boundedBit(in, inBytes, cursor) ? tree->nodes[node].right : tree->nodes[node].left;
    }
    return node == NONE ? 0 : tree->nodes[node].symbol;
}

// Replaces the bytes from `offset` on with a 16-bit count, their codes and an ending byte. The
// result is built in the work area, so a false return leaves the message as it was.
bool Huff_Shrink(bitmsg_t* msg, int offset) {
    const int count = msg->curSize - offset;
    if (count < 1) {
        return true;
    }
    // The count field is 16 bits; the coded form must fit the message and the work area, with the spare
    // byte that ends every coded form.
    if (count > 0xFFFF) {
        return false;
    }
    const int roomBytes = msg->maxSize - offset < HUFF_WORK_AREA ? msg->maxSize - offset : HUFF_WORK_AREA;
    const int limitBits = (roomBytes - 1) * 8; // the spare last byte must fit too
    if (limitBits < 16) {
        return false;
    }
    // The count goes high byte first: 300 becomes 1 and 44.
    work.buffer[0] = static_cast<std::uint8_t>(count >> 8);
    work.buffer[1] = static_cast<std::uint8_t>(count & 0xFF);
    int cursor = 16;
    Huff_InitTree(&work.tree);
    const std::uint8_t* input = msg->data + offset;
    for (int i = 0; i < count; ++i) {
        if (cursor + Huff_SymbolCost(&work.tree, input[i]) > limitBits) {
            return false;
        }
        Huff_EncodeSymbol(&work.tree, input[i], work.buffer, &cursor);
        // Added only after coding, because the receiver can add a byte only once it has decoded
        // it.
        Huff_AddWeight(&work.tree, input[i]);
    }
    // A cursor of 27 gives 4 bytes, the last one partly used; a cursor of 24 also gives 4, the
    // last one spare.
    const int coded = (cursor + 8) / 8;
    if ((cursor & 7) == 0) {
        work.buffer[cursor >> 3] = 0; // the spare last byte carries no code
    }
    std::memcpy(msg->data + offset, work.buffer, static_cast<std::size_t>(coded));
    msg->curSize = offset + coded;
    return true;
}

// Reverses Huff_Shrink in place, growing its tree by the same steps. The declared size is cut to
// the room in the message.
void Huff_Expand(bitmsg_t* msg, int offset) {
    const int count = msg->curSize - offset;
    if (count < 1 || offset < 0 || msg->curSize > msg->maxSize) {
        return;
    }
    const std::uint8_t* input = msg->data + offset;
    int declared = count >= 2 ? input[0] << 8 | input[1] : input[0] << 8;
    if (declared > msg->maxSize - offset) {
        declared = msg->maxSize - offset;
    }
    int cursor = 16;
    Huff_InitTree(&work.tree);
    // Cleared first, so bytes not reached before the input runs out come out as 0; curSize still
    // counts them.
    std::memset(work.buffer, 0, static_cast<std::size_t>(declared));
    for (int i = 0; i < declared; ++i) {
        if (cursor / 8 > count) {
            break;
        }
        int symbol = Huff_DecodeSymbol(&work.tree, input, count, &cursor);
        if (symbol == HUFF_NYT) {
            symbol = 0;
            for (int bit = 0; bit < 8; ++bit) {
                symbol = symbol << 1 | boundedBit(input, count, &cursor);
            }
        }
        work.buffer[i] = static_cast<std::uint8_t>(symbol);
        Huff_AddWeight(&work.tree, symbol);
    }
    std::memcpy(msg->data + offset, work.buffer, static_cast<std::size_t>(declared));
    msg->curSize = offset + declared;
}

void MSG_SeedHuffman() {
    if (message.seeded) {
        return;
    }
    Huff_InitCodec(&message.codec);
    for (int symbol = 0; symbol < 256; ++symbol) {
        // Weights are added one at a time through the normal growth. The order shapes the tree, so
        // changing it could change the codes, and both ends need the same ones.
        for (std::int32_t n = 0; n < messageWeights[symbol]; ++n) {
            Huff_AddWeight(&message.codec.compressor, symbol);
            Huff_AddWeight(&message.codec.decompressor, symbol);
        }
    }
    buildStaticTables();
    message.seeded = true;
}

const huffcodec_t& MSG_HuffmanCodec() {
    MSG_SeedHuffman();
    return message.codec;
}

const huffcode_t* MSG_HuffmanCodes() {
    MSG_SeedHuffman();
    return message.codes;
}

// Reads the code table without seeding it and checks no room in `out`, so the caller must see to
// both.
void Huff_StaticEncode(const std::uint8_t* bytes, int count, std::uint8_t* out, int* cursor) {
    // Gather codes in a 64-bit accumulator and store whole bytes; the partial byte at the start keeps its
    // bits below the cursor, as bit-by-bit writing would.
    int position = *cursor;
    std::uint8_t* byte = out + (position >> 3);
    const int used = position & 7;
    // At cursor 13 the low 5 bits of byte 1 are kept and the first code starts above them.
    std::uint64_t accumulator = used ? *byte & ((1u << used) - 1u) : 0;
    int pending = used;
    for (int i = 0; i < count; ++i) {
        const huffcode_t code = message.codes[bytes[i]];
        accumulator |= static_cast<std::uint64_t>(code.bits) << pending;
        pending += code.length;
        position += code.length;
        while (pending >= 8) {
            *byte++ = static_cast<std::uint8_t>(accumulator);
            accumulator >>= 8;
            pending -= 8;
        }
    }
    // The last partial byte is stored with zeros above the cursor; on a byte boundary nothing more
    // is written.
    if (pending > 0) {
        *byte = static_cast<std::uint8_t>(accumulator);
    }
    *cursor = position;
}

namespace {

// The next 32 input bits from the byte that holds the cursor; bytes past the input count as 0.
std::uint32_t window32(const std::uint8_t* in, int inBytes, int index) {
    std::uint32_t window = 0;
    if (index + 4 <= inBytes) {
        std::memcpy(&window, in + index, 4);
        if constexpr (std::endian::native == std::endian::big) {
            window = __builtin_bswap32(window);
        }
        return window;
    }
    // Near the end only bytes that exist are read, and the rest of the window stays 0.
    for (int i = 0; i < 4 && index + i < inBytes; ++i) {
        window |= static_cast<std::uint32_t>(in[index + i]) << (8 * i);
    }
    return window;
}

constexpr std::uint32_t LOOKUP_MASK = (1u << StaticCodec::lookupBits) - 1;

} // namespace

int Huff_StaticDecode(const std::uint8_t* in, int inBytes, int* cursor) {
    const int position = *cursor;
    // A shift of up to 7 leaves at least 25 bits, more than the 11 the lookup needs.
    const std::uint32_t window = window32(in, inBytes, position >> 3) >> (position & 7);
    const std::uint16_t entry = message.lookup[window & LOOKUP_MASK];
    *cursor = position + (entry & 15);
    return entry >> 4;
}

// Returns how many bytes it decoded. That is less than `count` only when the NYT code turns up,
// and the cursor then stands in front of that code.
int Huff_StaticDecodeBlock(const std::uint8_t* in, int inBytes, int* cursor, std::uint8_t* out, int count) {
    int position = *cursor;
    for (int i = 0; i < count; ++i) {
        // One 32-bit window holds two whole codes after any shift of up to 7 bits.
        const std::uint32_t window = window32(in, inBytes, position >> 3) >> (position & 7);
        const std::uint16_t first = message.lookup[window & LOOKUP_MASK];
        if ((first >> 4) == HUFF_NYT) {
            *cursor = position;
            return i;
        }
        out[i] = static_cast<std::uint8_t>(first >> 4);
        position += first & 15;
        // This steps i for the first code and the loop header for the second; an odd count ends
        // here.
        if (++i == count) {
            break;
        }
        const std::uint16_t second = message.lookup[(window >> (first & 15)) & LOOKUP_MASK];
        if ((second >> 4) == HUFF_NYT) {
            *cursor = position;
            return i;
        }
        out[i] = static_cast<std::uint8_t>(second >> 4);
        position += second & 15;
    }
    *cursor = position;
    return count;
}
