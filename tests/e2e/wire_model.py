#!/usr/bin/env python3
"""A second implementation of the wire format, kept apart from the engine's code.

It models the adaptive Huffman tree, bit-mode message fields, the entity, player-state and input-command
deltas and the Huffman-coded connectionless packet, and writes test vectors that the engine must reproduce
byte for byte:

    tests/e2e/wire_model.py > tests/e2e/data/wire_vectors.txt

Records are lists of 32-bit words (unsigned); the input command is its 24 bytes.
"""

import random
import struct
import sys

# ---------------------------------------------------------------------------------------------- Huffman

NYT = 256
INTERNAL = 257

WEIGHTS = [
    250315, 41193, 6292, 7106, 3730, 3750, 6110, 23283, 33317, 6950, 7838, 9714, 9257, 17259, 3949, 1778,
    8288, 1604, 1590, 1663, 1100, 1213, 1238, 1134, 1749, 1059, 1246, 1149, 1273, 4486, 2805, 3472,
    21819, 1159, 1670, 1066, 1043, 1012, 1053, 1070, 1726, 888, 1180, 850, 960, 780, 1752, 3296,
    10630, 4514, 5881, 2685, 4650, 3837, 2093, 1867, 2584, 1949, 1972, 940, 1134, 1788, 1670, 1206,
    5719, 6128, 7222, 6654, 3710, 3795, 1492, 1524, 2215, 1140, 1355, 971, 2180, 1248, 1328, 1195,
    1770, 1078, 1264, 1266, 1168, 965, 1155, 1186, 1347, 1228, 1529, 1600, 2617, 2048, 2546, 3275,
    2410, 3585, 2504, 2800, 2675, 6146, 3663, 2840, 14253, 3164, 2221, 1687, 3208, 2739, 3512, 4796,
    4091, 3515, 5288, 4016, 7937, 6031, 5360, 3924, 4892, 3743, 4566, 4807, 5852, 6400, 6225, 8291,
    23243, 7838, 7073, 8935, 5437, 4483, 3641, 5256, 5312, 5328, 5370, 3492, 2458, 1694, 1821, 2121,
    1916, 1149, 1516, 1367, 1236, 1029, 1258, 1104, 1245, 1006, 1149, 1025, 1241, 952, 1287, 997,
    1713, 1009, 1187, 879, 1099, 929, 1078, 951, 1656, 930, 1153, 1030, 1262, 1062, 1214, 1060,
    1621, 930, 1106, 912, 1034, 892, 1158, 990, 1175, 850, 1121, 903, 1087, 920, 1144, 1056,
    3462, 2240, 4397, 12136, 7758, 1345, 1307, 3278, 1950, 886, 1023, 1112, 1077, 1042, 1061, 1071,
    1484, 1001, 1096, 915, 1052, 995, 1070, 876, 1111, 851, 1059, 805, 1112, 923, 1103, 817,
    1899, 1872, 976, 841, 1127, 956, 1159, 950, 7791, 954, 1289, 933, 1127, 3207, 1020, 927,
    1355, 768, 1040, 745, 952, 805, 1073, 740, 1013, 805, 1008, 796, 996, 1057, 11457, 13504,
]


class Block:
    """A run of equal-weight list neighbours; `leader` is its member furthest towards the root."""

    __slots__ = ("leader",)

    def __init__(self, leader):
        self.leader = leader


class Node:
    __slots__ = ("left", "right", "parent", "next", "prev", "block", "weight", "symbol")

    def __init__(self, symbol, weight):
        self.left = self.right = self.parent = self.next = self.prev = None
        self.block = None
        self.weight = weight
        self.symbol = symbol


class Tree:
    def __init__(self):
        nyt = Node(NYT, 0)
        nyt.block = Block(nyt)
        self.root = nyt
        self.head = nyt
        self.leaf = {NYT: nyt}
        self.count = 1

    def _replace_child(self, parent, old, new):
        if parent is None:
            self.root = new
        elif parent.left is old:
            parent.left = new
        else:
            parent.right = new

    def _tree_exchange(self, a, b):
        pa, pb = a.parent, b.parent
        a_left = pa is not None and pa.left is a
        b_left = pb is not None and pb.left is b
        if pa is None:
            self.root = b
        elif a_left:
            pa.left = b
        else:
            pa.right = b
        if pb is None:
            self.root = a
        elif b_left:
            pb.left = a
        else:
            pb.right = a
        a.parent, b.parent = pb, pa

    @staticmethod
    def _list_exchange(a, b):
        a.next, b.next = b.next, a.next
        a.prev, b.prev = b.prev, a.prev
        if a.next is a:
            a.next = b
        if b.next is b:
            b.next = a
        if a.prev is a:
            a.prev = b
        if b.prev is b:
            b.prev = a
        for n in (a, b):
            if n.next is not None:
                n.next.prev = n
            if n.prev is not None:
                n.prev.next = n

    def _increment(self, x):
        while x is not None:
            if x.next is not None and x.next.weight == x.weight:
                q = x.block.leader
                if q is not x.parent:
                    self._tree_exchange(x, q)
                self._list_exchange(x, q)
            if x.prev is not None and x.prev.weight == x.weight:
                x.block.leader = x.prev
            # else: the block empties; its leader slot is simply dropped
            x.weight += 1
            if x.next is not None and x.next.weight == x.weight:
                x.block = x.next.block
            else:
                x.block = Block(x)
            parent = x.parent
            if parent is None:
                return
            # The parent is incremented before x's last list fix-up, so recurse rather than loop.
            self._increment(parent)
            if x.prev is parent:
                self._list_exchange(x, parent)
                if x.block.leader is x:
                    x.block.leader = parent
            return

    def add(self, symbol):
        leaf = self.leaf.get(symbol)
        if leaf is not None:
            self._increment(leaf)
            return
        internal = Node(INTERNAL, 1)
        first = self.head.next
        internal.next = first
        internal.prev = self.head
        if first is not None:
            first.prev = internal
        self.head.next = internal
        if first is not None and first.weight == 1:
            internal.block = first.block
        else:
            internal.block = Block(internal)
        leaf = Node(symbol, 1)
        leaf.next = internal
        leaf.prev = self.head
        internal.prev = leaf
        self.head.next = leaf
        leaf.block = internal.block
        nyt = self.leaf[NYT]
        parent = nyt.parent
        self._replace_child(parent, nyt, internal)
        internal.left, internal.right = nyt, leaf
        internal.parent = parent
        nyt.parent = internal
        leaf.parent = internal
        self.leaf[symbol] = leaf
        self.count += 2
        if parent is not None:
            self._increment(parent)

    def path(self, symbol):
        bits = []
        node = self.leaf[symbol]
        while node.parent is not None:
            bits.append(1 if node.parent.right is node else 0)
            node = node.parent
        return bits[::-1]

    def decode(self, read_bit):
        node = self.root
        while node.symbol == INTERNAL:
            node = node.right if read_bit() else node.left
        return node.symbol


def seeded_codes():
    tree = Tree()
    for symbol, weight in enumerate(WEIGHTS):
        for _ in range(weight):
            tree.add(symbol)
    return tree, {s: tree.path(s) for s in range(257)}


# ------------------------------------------------------------------------------------------ bit streams


class BitWriter:
    """Bit-mode message writing: raw low bits first, then each whole byte as its static code."""

    def __init__(self, codes):
        self.codes = codes
        self.bits = []

    def raw(self, bit):
        self.bits.append(bit & 1)

    def field(self, value, width):
        width = abs(width)
        value &= (1 << width) - 1 if width < 32 else 0xFFFFFFFF
        for i in range(width % 8):
            self.raw(value >> i)
        value >>= width % 8
        for _ in range(width // 8):
            self.bits.extend(self.codes[value & 0xFF])
            value >>= 8

    def data(self):
        # The size is always (bit cursor / 8) + 1: the last byte is a spare when the cursor is on a boundary.
        out = bytearray(len(self.bits) // 8 + 1)
        for i, bit in enumerate(self.bits):
            out[i // 8] |= bit << (i % 8)
        return bytes(out)


def shrink(payload):
    """The adaptive whole-buffer coder: a 2-byte big-endian count, then each byte's path (NYT and 8 bits
    most significant first when new), counting it afterwards."""
    tree = Tree()
    bits = []
    for byte in payload:
        if byte in tree.leaf:
            bits.extend(tree.path(byte))
        else:
            bits.extend(tree.path(NYT))
            bits.extend((byte >> i) & 1 for i in range(7, -1, -1))
        tree.add(byte)
    out = bytearray([len(payload) >> 8, len(payload) & 0xFF])
    out.extend(bytearray((len(bits) + 8) // 8))
    for i, bit in enumerate(bits):
        out[2 + i // 8] |= bit << (i % 8)
    return bytes(out)


def connectionless_data(data):
    packet = b"\xff\xff\xff\xff" + data
    if len(packet) <= 12:
        return packet
    return packet[:12] + shrink(packet[12:])


# ---------------------------------------------------------------------------------------------- deltas

# (word index in the record, coding: 0 float, n unsigned, -n signed); the order of transmission.
ENTITY_FIELDS = [
    (4, 32), (6, 0), (7, 0), (9, 0), (10, 0), (8, 0), (16, 0), (11, 0), (15, 0), (45, 10), (33, 0), (1, 8),
    (51, 12), (52, 13), (46, 0), (50, 12), (37, 10), (3, 8), (2, 32), (35, 10), (49, 8), (42, 8), (30, 0),
    (5, 32), (12, 8), (23, 0), (24, 0), (25, 0), (44, 24), (48, 8), (40, 8), (36, 10), (38, 8), (47, 8),
    (39, 6), (28, 0), (26, 0), (27, 0), (41, 8), (29, 0), (21, 32), (13, 32), (14, 32), (17, 0), (18, 0),
    (19, 0), (20, 0), (22, 32), (31, 0), (32, 0), (34, 0), (43, 16), (53, 6),
]
PLAYER_FIELDS = [
    (0, 32), (6, 0), (7, 0), (2, 8), (9, 0), (10, 0), (46, 0), (45, 0), (12, -16), (16, -16), (13, 3),
    (14, -16), (15, -16), (17, 16), (18, -8), (8, 0), (11, 0), (5, -16), (30, 16), (27, 12), (28, 4),
    (31, 10), (32, 10), (33, 10), (34, 10), (25, 12), (3, 32), (4, 16), (24, 10), (44, 4), (29, 32),
    (39, 10), (19, 16), (20, 16), (22, 16), (40, 8), (48, -8), (49, 8), (50, 8), (51, 8), (52, 8),
    (201, 32), (202, 16), (203, 18), (199, 8), (1, 8), (21, 16), (23, 16), (26, 13), (35, 32), (36, 32),
    (37, 32), (38, 32), (42, 8), (43, 5), (47, 0), (200, 16), (211, 32), (212, 6), (213, 6), (214, 16),
    (215, 13), (216, 32),
]
# (first word, elements, value bits)
PLAYER_ARRAYS = [(55, 16, 32), (71, 16, 16), (87, 16, 16), (103, 32, 8), (135, 32, 8), (167, 32, 4)]


def as_float(word):
    return struct.unpack("<f", struct.pack("<I", word))[0]


def float_bits(w, word):
    value = as_float(word)
    if value == value and -4096.0 <= value < 4096.0 and float(int(value)) == value:
        w.field(0, 1)
        w.field(int(value) + 4096, 13)
    else:
        w.field(1, 1)
        w.field(word, 32)


def entity_delta(w, frm, to, force):
    number = to[0]
    lc = 0
    for i, (index, _) in enumerate(ENTITY_FIELDS):
        if frm[index] != to[index]:
            lc = i + 1
    if lc == 0:
        if force:
            w.field(number, 10)
            w.field(0, 1)
            w.field(0, 1)
        return
    w.field(number, 10)
    w.field(0, 1)
    w.field(1, 1)
    w.field(lc, 8)
    for index, bits in ENTITY_FIELDS[:lc]:
        if frm[index] == to[index]:
            w.field(0, 1)
            continue
        w.field(1, 1)
        if bits == 0:
            if as_float(to[index]) == 0.0:
                w.field(0, 1)
            else:
                w.field(1, 1)
                float_bits(w, to[index])
        elif to[index] == 0:
            w.field(0, 1)
        else:
            w.field(1, 1)
            w.field(to[index], bits)


def player_delta(w, frm, to):
    lc = 0
    for i, (index, _) in enumerate(PLAYER_FIELDS):
        if frm[index] != to[index]:
            lc = i + 1
    w.field(lc, 8)
    for index, bits in PLAYER_FIELDS[:lc]:
        if frm[index] == to[index]:
            w.field(0, 1)
            continue
        w.field(1, 1)
        if bits == 0:
            float_bits(w, to[index])
        else:
            w.field(to[index], bits)
    masks = []
    for first, count, _ in PLAYER_ARRAYS:
        masks.append(sum(1 << i for i in range(count) if frm[first + i] != to[first + i]))
    if not any(masks):
        w.field(0, 1)
        return
    w.field(1, 1)
    for (first, count, value_bits), mask in zip(PLAYER_ARRAYS, masks):
        if not mask:
            w.field(0, 1)
            continue
        w.field(1, 1)
        w.field(mask, count)
        for i in range(count):
            if mask >> i & 1:
                w.field(to[first + i], value_bits)


CMD_LAYOUT = "<iiiiiBbbb"  # serverTime, angles[3], buttons, weapon, forwardmove, rightmove, upmove
CMD_ORDER = [(1, 16), (2, 16), (3, 16), (6, 8), (7, 8), (8, 8), (4, 16), (5, 8)]


def cmd_delta(w, key, frm, to):
    a = struct.unpack(CMD_LAYOUT, frm)
    b = struct.unpack(CMD_LAYOUT, to)
    step = (b[0] - a[0]) & 0xFFFFFFFF
    # A backward step cannot travel as 8 bits.
    if step < 256:
        w.field(1, 1)
        w.field(step, 8)
    else:
        w.field(0, 1)
        w.field(b[0], 32)
    if all(a[i] == b[i] for i, _ in CMD_ORDER):
        w.field(0, 1)
        return
    w.field(1, 1)
    k = (key ^ b[0]) & 0xFFFFFFFF
    for i, width in CMD_ORDER:
        if a[i] == b[i]:
            w.field(0, 1)
        else:
            w.field(1, 1)
            w.field((b[i] ^ k) & ((1 << width) - 1), width)


# --------------------------------------------------------------------------------------------- vectors


def random_float_word(rng):
    choice = rng.randrange(4)
    if choice == 0:
        return struct.unpack("<I", struct.pack("<f", float(rng.randrange(-5000, 5000))))[0]
    if choice == 1:
        return struct.unpack("<I", struct.pack("<f", rng.uniform(-9000, 9000)))[0]
    if choice == 2:
        return 0x80000000  # negative zero
    return rng.getrandbits(32)


def mutate(rng, words, fields, count):
    out = list(words)
    for _ in range(count):
        index, bits = fields[rng.randrange(len(fields))]
        out[index] = random_float_word(rng) if bits == 0 else rng.getrandbits(32) & ((1 << abs(bits)) - 1)
    return out


def hexed(data):
    return data.hex() if data else "-"


def words_hex(words):
    return hexed(struct.pack("<%dI" % len(words), *words))


def main():
    rng = random.Random(2004)
    _, codes = seeded_codes()
    out = sys.stdout
    out.write("# Written by tests/e2e/wire_model.py; do not edit.\n")
    for symbol in range(257):
        out.write("code %d %s\n" % (symbol, "".join(map(str, codes[symbol]))))

    connect = (b'connect "\\name\\Padaw\\rate\\25000\\snaps\\40\\model\\kyle/default\\protocol\\2004'
               b'\\jxport\\41923\\challenge\\-1869581\\handicap\\100"')
    for data in (connect, b"connect ", b"connect x", bytes(range(256)) * 2):
        out.write("connectionless %s %s\n" % (hexed(data), hexed(connectionless_data(data))))

    for round_ in range(60):
        base = [0] * 54
        base[0] = rng.randrange(1024)
        base = mutate(rng, base, ENTITY_FIELDS, rng.randrange(0, 8))
        target = mutate(rng, base, ENTITY_FIELDS, rng.randrange(0, 6))
        target[0] = base[0]
        force = round_ % 3 == 0
        w = BitWriter(codes)
        entity_delta(w, base, target, force)
        out.write("entity %s %s %d %d %s\n" % (words_hex(base), words_hex(target), force, len(w.bits),
                                               hexed(w.data()) if w.bits else "-"))

    array_fields = [(first + i, bits) for first, count, bits in PLAYER_ARRAYS for i in range(count)]
    for _ in range(60):
        base = mutate(rng, [0] * 217, PLAYER_FIELDS + array_fields, rng.randrange(0, 10))
        target = mutate(rng, base, PLAYER_FIELDS, rng.randrange(0, 6))
        target = mutate(rng, target, array_fields, rng.randrange(0, 4))
        target[54] = rng.getrandbits(32)  # never transmitted
        w = BitWriter(codes)
        player_delta(w, base, target)
        out.write("player %s %s %d %s\n" % (words_hex(base), words_hex(target), len(w.bits), hexed(w.data())))

    for _ in range(60):
        def cmd(time):
            return struct.pack(CMD_LAYOUT, time, rng.randrange(-40000, 70000), rng.randrange(65536),
                               rng.randrange(65536), rng.randrange(1 << 20), rng.randrange(256),
                               rng.randrange(-128, 128), rng.randrange(-128, 128), rng.randrange(-128, 128))
        t = rng.randrange(1 << 30)
        a = cmd(t)
        b = cmd(t + rng.choice([0, 1, 16, 255, 256, 300, -5, -300]))
        if rng.randrange(3) == 0:
            b = a
        key = rng.getrandbits(32)
        w = BitWriter(codes)
        cmd_delta(w, key, a, b)
        out.write("cmd %d %s %s %d %s\n" % (key, hexed(a), hexed(b), len(w.bits), hexed(w.data())))


if __name__ == "__main__":
    main()
