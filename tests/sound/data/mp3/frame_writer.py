#!/usr/bin/env python3
"""Writes MPEG audio streams that the public encoders never emit: Layer I in every mode, and Layer III with
mixed and short blocks, intensity stereo, every Huffman code table and both count-1 tables.

    frame_writer.py TABLES.txt OUTDIR

TABLES.txt is the text of the standard's code tables. The content is random but seeded, kept below the top
subband and the last scale-factor bands, and modest in level so that nothing clips.
"""
import os
import random
import sys


class Bits:
    def __init__(self):
        self.bits = []

    def put(self, value, n):
        for i in range(n - 1, -1, -1):
            self.bits.append((value >> i) & 1)

    def putbits(self, s):
        self.bits.extend(int(c) for c in s)

    def tobytes(self):
        out = bytearray()
        b = self.bits + [0] * (-len(self.bits) % 8)
        for i in range(0, len(b), 8):
            out.append(int("".join(map(str, b[i:i + 8])), 2))
        return bytes(out)


def header(b, layer, br, sr, mode, mode_ext, ver=1, prot=1, sync=0xFFF):
    b.put(sync, 12)  # 0xFFF, or 0xFFE for MPEG-2.5
    b.put(ver, 1)
    b.put({1: 3, 2: 2, 3: 1}[layer], 2)
    b.put(prot, 1)
    b.put(br, 4)
    b.put(sr, 2)
    b.put(0, 1)
    b.put(0, 1)
    b.put(mode, 2)
    b.put(mode_ext, 2)
    b.put(0, 4)


# ---------------------------------------------------------------- Layer I
def layer1_stream(rng, frames, mode, mode_ext, ver=1, sr=0, br=14, top=26):
    rate = [[22050, 24000, 16000], [44100, 48000, 32000]][ver][sr]
    kbps = [[0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256],
            [0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448]][ver][br]
    size = (kbps * 12000 // rate) * 4
    channels = 1 if mode == 3 else 2
    bound = {0: 32, 1: [4, 8, 12, 16][mode_ext], 2: 32, 3: 32}[mode]
    out = bytearray()
    for _ in range(frames):
        b = Bits()
        header(b, 1, br, sr, mode, mode_ext, ver)
        alloc = [[0] * 32 for _ in range(2)]
        for sb in range(32):
            for ch in range(channels if sb < bound else 1):
                a = rng.randrange(1, 15) if sb < top and rng.random() < 0.4 else 0
                alloc[ch][sb] = a
                b.put(a, 4)
            if sb >= bound:
                alloc[1][sb] = alloc[0][sb]
        scale = [[0] * 32 for _ in range(2)]
        for sb in range(32):
            for ch in range(channels):
                if alloc[ch][sb]:
                    scale[ch][sb] = rng.randrange(24, 44)
                    b.put(scale[ch][sb], 6)
        for _ in range(12):
            for sb in range(32):
                for ch in range(channels if sb < bound else 1):
                    a = alloc[ch][sb]
                    if a:
                        b.put(rng.randrange(0, (1 << (a + 1)) - 1), a + 1)
        data = b.tobytes()
        assert len(data) <= size, (len(data), size)
        out += data + bytes(size - len(data))
    return bytes(out)


# ---------------------------------------------------------------- Layer III
def parse_tables(path):
    pairs, quad, current, section = {}, None, None, None
    for line in open(path, encoding="utf-8"):
        line = line.rstrip("\n")
        if line.startswith("== "):
            section = line
            current = None
            continue
        if "pairs" in (section or ""):
            if line.startswith("table "):
                current = int(line.split()[1])
                pairs[current] = []
            elif current is not None and line and line[0] in "01":
                pairs[current].append(line.split())
        elif "quadruples" in (section or "") and line and line[0] in "01":
            quad = line.split()
    return pairs, quad


LINBITS = {16: 1, 17: 2, 18: 3, 19: 4, 20: 6, 21: 8, 22: 10, 23: 13,
           24: 4, 25: 5, 26: 6, 27: 7, 28: 8, 29: 9, 30: 11, 31: 13}
SIZE = {1: 2, 2: 3, 3: 3, 5: 4, 6: 4, 7: 6, 8: 6, 9: 6, 10: 8, 11: 8, 12: 8, 13: 16, 15: 16}
SLEN = [(0, 0), (0, 1), (0, 2), (0, 3), (3, 0), (1, 1), (1, 2), (1, 3),
        (2, 1), (2, 2), (2, 3), (3, 1), (3, 2), (3, 3), (4, 2), (4, 3)]
LONG44 = [0, 4, 8, 12, 16, 20, 24, 30, 36, 44, 52, 62, 74, 90, 110, 134, 162, 196, 238, 288, 342, 418, 576]
SHORT44 = [0, 4, 8, 12, 16, 22, 30, 40, 52, 66, 84, 106, 136, 192]


class Coder:
    def __init__(self, pairs, quad):
        self.pairs, self.quad = pairs, quad

    def code(self, table):
        return self.pairs[16 if 16 <= table < 24 else 24 if table >= 24 else table]

    def limit(self, table):
        """Largest magnitude this table can carry (escape tables held to small linbits values)."""
        if table >= 16:
            return 15 + min((1 << LINBITS[table]) - 1, 12)
        return SIZE[table] - 1

    def pair(self, b, table, x, y):
        if table in (0, 4, 14):
            assert x == 0 and y == 0
            return
        ax, ay = abs(x), abs(y)
        cx, cy = (min(ax, 15), min(ay, 15)) if table >= 16 else (ax, ay)
        b.putbits(self.code(table)[cx][cy])
        if table >= 16 and cx == 15:
            b.put(ax - 15, LINBITS[table])
        if ax:
            b.put(1 if x < 0 else 0, 1)
        if table >= 16 and cy == 15:
            b.put(ay - 15, LINBITS[table])
        if ay:
            b.put(1 if y < 0 else 0, 1)

    def quadruple(self, b, table, q):
        pattern = sum((1 if q[i] else 0) << (3 - i) for i in range(4))
        if table == 0:
            b.putbits(self.quad[pattern])
        else:
            b.put(pattern ^ 15, 4)
        for v in q:
            if v:
                b.put(1 if v < 0 else 0, 1)


def random_values(rng, coder, gr, extent):
    """Random spectral values in bitstream order for one granule and channel, fitting the side information."""
    values = [0] * 576
    big = gr["big_values"] * 2
    bounds = gr["regions"]
    for i in range(0, big, 2):
        table = gr["table_select"][0 if i < bounds[0] else 1 if i < bounds[1] else 2]
        lim = 0 if table in (0, 4, 14) else coder.limit(table)
        for j in (i, i + 1):
            if lim and rng.random() < 0.6:
                v = rng.randrange(0, lim + 1)
                values[j] = -v if rng.random() < 0.5 else v
    for i in range(big, min(extent, big + 4 * gr["quads"]), 1):
        if rng.random() < 0.4:
            values[i] = rng.choice((-1, 1))
    return values


def write_values(b, coder, gr, values):
    big = gr["big_values"] * 2
    bounds = gr["regions"]
    for i in range(0, big, 2):
        table = gr["table_select"][0 if i < bounds[0] else 1 if i < bounds[1] else 2]
        coder.pair(b, table, values[i], values[i + 1])
    end = big + 4 * gr["quads"]
    for i in range(big, end, 4):
        coder.quadruple(b, gr["count1table"], values[i:i + 4])


def layer3_stream(rng, coder, frames, mode, mode_ext, blocks, tables_cycle, high_positions=False, varied=False):
    """MPEG-1 Layer III at 44100 Hz, 320 kbit/s, main data within each frame (main_data_begin 0).
    high_positions: every intensity position is 7 or more (no intensity at all). varied: the intensity bound of
    short and mixed blocks differs from window to window, and may lie in a mixed block's long bands."""
    size = 320 * 144000 // 44100
    channels = 1 if mode == 3 else 2
    intensity = mode == 1 and mode_ext & 1
    out = bytearray()
    cycle = iter(tables_cycle * 1000)
    for f in range(frames):
        side = [[None] * channels for _ in range(2)]
        main = Bits()
        # Granule 1 may share scale factors only with a granule 0 that sent long ones.
        shares = f % 2 and blocks[(2 * f) % len(blocks)][0] != 2
        # (Not in an intensity channel: a shared group could carry plain scale factors above 7 as positions.)
        scfsi = [rng.randrange(16) if shares and not (intensity and ch == 1) else 0 for ch in range(channels)]
        granule_sf = [[None] * channels for _ in range(2)]
        for g in range(2):
            block_type, mixed = blocks[(2 * f + g) % len(blocks)]
            for ch in range(channels):
                gr = {"block_type": block_type, "mixed": mixed}
                gr["global_gain"] = rng.randrange(135, 160)
                gr["sfc"] = 15 if high_positions and intensity and ch == 1 else rng.randrange(16)
                gr["scalefac_scale"] = rng.randrange(2)
                gr["preflag"] = rng.randrange(2) if block_type != 2 else 0
                gr["count1table"] = rng.randrange(2)
                gr["subblock_gain"] = [rng.randrange(8) for _ in range(3)]
                if block_type == 0 and not mixed:
                    gr["window_switching"] = 0
                    gr["region0"], gr["region1"] = rng.randrange(16), rng.randrange(8)
                    ts = [next(cycle), next(cycle), next(cycle)]
                    r1 = LONG44[min(gr["region0"] + 1, 22)]
                    r2 = LONG44[min(gr["region0"] + gr["region1"] + 2, 22)]
                else:
                    gr["window_switching"] = 1
                    gr["region0"], gr["region1"] = 7, 13
                    ts = [next(cycle), next(cycle), 0]
                    r1, r2 = 36, 576
                gr["table_select"] = ts
                extent = 396
                big_pairs = rng.randrange(10, 160)
                gr["big_values"] = big_pairs
                gr["region_bounds"] = (r1, r2)
                gr["regions"] = (min(r1, 2 * big_pairs), min(r2, 2 * big_pairs))
                gr["quads"] = max(0, min(rng.randrange(0, 40), (extent - 2 * big_pairs) // 4))
                # Scale factors.
                slen1, slen2 = SLEN[gr["sfc"]]
                sf = {"l": [0] * 22, "s": [[0] * 13 for _ in range(3)]}

                def rnd(slen):
                    return rng.randrange(1 << slen) if slen else 0

                if block_type == 2:
                    if mixed:
                        for sb in range(8):
                            sf["l"][sb] = rnd(slen1)
                        short_ranges = [(3, 6, slen1), (6, 12, slen2)]
                    else:
                        short_ranges = [(0, 6, slen1), (6, 12, slen2)]
                    for lo, hi, sl in short_ranges:
                        for sb in range(lo, hi):
                            for w in range(3):
                                sf["s"][w][sb] = rnd(sl)
                else:
                    for sb in range(21):
                        sf["l"][sb] = rnd(slen1 if sb < 11 else slen2)
                values = random_values(rng, coder, gr, extent)
                if intensity and ch == 1:
                    if varied and block_type == 2:
                        values, sf = intensity_windows(rng, gr, values, sf, slen1, slen2)
                    else:
                        values, sf = intensity_channel(rng, gr, values, sf, slen1, slen2, high_positions)
                gr["sf"] = sf
                side[g][ch] = gr
                granule_sf[g][ch] = sf
                # Main data: scale factors then values.
                start = len(main.bits)
                gr["scfsi"] = scfsi[ch] if g == 1 and block_type != 2 else 0
                write_scalefactors(main, gr, sf, slen1, slen2, g, scfsi[ch], granule_sf[0][ch])
                write_values(main, coder, gr, values)
                gr["part2_3_length"] = len(main.bits) - start
        b = Bits()
        header(b, 3, 14, 0, mode, mode_ext)
        b.put(0, 9)
        b.put(0, 5 if channels == 1 else 3)
        for ch in range(channels):
            b.put(scfsi[ch], 4)
        for g in range(2):
            for ch in range(channels):
                gr = side[g][ch]
                b.put(gr["part2_3_length"], 12)
                b.put(gr["big_values"], 9)
                b.put(gr["global_gain"], 8)
                b.put(gr["sfc"], 4)
                b.put(gr["window_switching"], 1)
                if gr["window_switching"]:
                    b.put(gr["block_type"], 2)
                    b.put(gr["mixed"], 1)
                    b.put(gr["table_select"][0], 5)
                    b.put(gr["table_select"][1], 5)
                    for w in range(3):
                        b.put(gr["subblock_gain"][w], 3)
                else:
                    for t in range(3):
                        b.put(gr["table_select"][t], 5)
                    b.put(gr["region0"], 4)
                    b.put(gr["region1"], 3)
                b.put(gr["preflag"], 1)
                b.put(gr["scalefac_scale"], 1)
                b.put(gr["count1table"], 1)
        b.bits += main.bits
        data = b.tobytes()
        assert len(data) <= size, (len(data), size)
        out += data + bytes(size - len(data))
    return bytes(out)


def write_scalefactors(b, gr, sf, slen1, slen2, g, scfsi, sf0):
    if gr["block_type"] == 2:
        if gr["mixed"]:
            for sb in range(8):
                b.put(sf["l"][sb], slen1)
            ranges = [(3, 6, slen1), (6, 12, slen2)]
        else:
            ranges = [(0, 6, slen1), (6, 12, slen2)]
        for lo, hi, sl in ranges:
            for sb in range(lo, hi):
                for w in range(3):
                    b.put(sf["s"][w][sb], sl)
        return
    groups = [(0, 6, slen1), (6, 11, slen1), (11, 16, slen2), (16, 21, slen2)]
    for k, (lo, hi, sl) in enumerate(groups):
        if g == 1 and scfsi & (8 >> k):
            for sb in range(lo, hi):
                sf["l"][sb] = sf0["l"][sb]  # shared with granule 0: not sent
            continue
        for sb in range(lo, hi):
            b.put(sf["l"][sb], sl)


def intensity_windows(rng, gr, values, sf, slen1, slen2):
    """Channel 1 of a short or mixed block with an intensity bound of its own in each window (no content at all
    in some), or, in a mixed block, with content only in the long bands, so that intensity begins there."""
    first = 3 if gr["mixed"] else 0
    long_only = gr["mixed"] and rng.random() < 0.5
    for w in range(3):
        bound = first if long_only else rng.randrange(first, 9)
        width = SHORT44[bound] - SHORT44[bound - 1] if bound > first else 0
        for sb in range(max(bound, first), 13):
            lo, hi = SHORT44[sb], SHORT44[sb + 1]
            for i in range(3 * lo + w * (hi - lo), 3 * lo + (w + 1) * (hi - lo)):
                values[i] = 0
        if bound > first:
            # one nonzero line in the band below the bound, in this window's lines of it
            index = 3 * SHORT44[bound - 1] + w * width
            allow_value(gr, index)
            values[index] = 1
        for sb in range(bound, 12):
            sl = slen1 if sb < 6 else slen2
            sf["s"][w][sb] = rng.randrange(min(8, 1 << sl)) if sl else 0
    if long_only:
        bound = rng.randrange(1, 8)
        end_long_content(gr, values, bound, 36)
        for sb in range(bound, 8):
            sf["l"][sb] = rng.randrange(min(8, 1 << slen1)) if slen1 else 0
    return values, sf


def end_long_content(gr, values, bound, end):
    """Zeroes the lines from long band bound up to line end and keeps one nonzero line in the band below."""
    for i in range(LONG44[bound], end):
        values[i] = 0
    allow_value(gr, LONG44[bound - 1])
    values[LONG44[bound - 1]] = 1


def allow_value(gr, index):
    """Makes the side information able to carry a value of 1 at index."""
    if gr["big_values"] * 2 <= index:
        gr["big_values"] = index // 2 + 1
        gr["quads"] = 0
        r1, r2 = gr["region_bounds"]
        gr["regions"] = (min(r1, 2 * gr["big_values"]), min(r2, 2 * gr["big_values"]))
    region = 0 if index < gr["regions"][0] else 1 if index < gr["regions"][1] else 2
    if gr["table_select"][region] in (0, 4, 14):
        gr["table_select"][region] = 1


def intensity_channel(rng, gr, values, sf, slen1, slen2, high=False):
    """Zeroes channel 1 above an intensity bound, keeps a value in the band below it, and turns its scale
    factors above the bound into intensity positions 0..7 (7 where the field is wide enough)."""
    if gr["block_type"] == 2 and not gr["mixed"]:
        bound = rng.randrange(3, 9)
        for w in range(3):
            for i in range(SHORT44[bound] * 3, 576):
                values[i] = 0
            # one nonzero line in band bound-1 of every window: lines of window w are consecutive per band
            base = SHORT44[bound - 1] * 3
            width = SHORT44[bound] - SHORT44[bound - 1]
            allow_value(gr, base + w * width)
            values[base + w * width] = 1
        for w in range(3):
            for sb in range(bound, 12):
                sl = slen1 if sb < 6 else slen2
                sf["s"][w][sb] = rng.randrange(min(8, 1 << sl)) if sl else 0
        return values, sf
    if gr["block_type"] == 2:
        return values, sf  # mixed blocks: channel 1 keeps its content, no intensity bands
    bound = rng.randrange(6, 18)
    end_long_content(gr, values, bound, 576)
    for sb in range(bound, 21):
        sl = slen1 if sb < 11 else slen2
        if high:
            sf["l"][sb] = rng.randrange(7, 1 << sl)
        else:
            sf["l"][sb] = rng.randrange(min(8, 1 << sl)) if sl else 0
    return values, sf

LONG22 = [0, 6, 12, 18, 24, 30, 36, 44, 54, 66, 80, 96, 116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576]
SHORT22 = [0, 4, 8, 12, 18, 24, 32, 42, 56, 74, 100, 132, 174, 192]
SHORT16 = [0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192]
LSF_BANDS = [  # [block number][long, short][group]
    [[6, 5, 5, 5], [3, 3, 3, 3]], [[6, 5, 7, 3], [3, 3, 4, 2]], [[11, 10, 0, 0], [6, 6, 0, 0]],
    [[7, 7, 7, 0], [4, 4, 4, 0]], [[6, 6, 6, 3], [4, 3, 3, 2]], [[8, 8, 5, 0], [5, 4, 3, 0]],
]
# Mixed blocks, [block number][group]: 6 long bands, then the short bands of groups 1..3 from short band 3.
LSF_MIXED_BANDS = [[6, 3, 3, 3], [6, 3, 4, 2], [6, 3, 6, 0], [6, 5, 4, 0], [6, 4, 3, 2], [6, 6, 3, 0]]


def lsf_slens(k, intensity):
    """(block number, slen[4], preflag) of an LSF scalefac_compress."""
    if intensity:
        i = k >> 1
        if i < 180:
            return 3, [i // 36, (i % 36) // 6, i % 6, 0], 0
        if i < 244:
            j = i - 180
            return 4, [j // 16, (j // 4) % 4, j % 4, 0], 0
        return 5, [(i - 244) // 3, (i - 244) % 3, 0, 0], 0
    if k < 400:
        return 0, [(k >> 4) // 5, (k >> 4) % 5, (k & 15) >> 2, k & 3], 0
    if k < 500:
        d = k - 400
        return 1, [(d >> 2) // 5, (d >> 2) % 5, d & 3, 0], 0
    d = k - 500
    return 2, [d // 3, d % 3, 0, 0], 1


def layer3_lsf_stream(rng, coder, frames, mode, mode_ext, short, mpeg25=False, blocks=None):
    """MPEG-2 at 22050 Hz or MPEG-2.5 at 11025 Hz, 160 kbit/s, one granule a frame, main data
    within each frame; long or pure short blocks, or the (block type, mixed) of each frame in turn from blocks;
    intensity positions in channel 1 when mode_ext says so (where channel 1 has a mixed block, above its random
    content)."""
    size = 522 if not mpeg25 else 1044
    short_bounds = SHORT16 if mpeg25 else SHORT22
    channels = 1 if mode == 3 else 2
    intensity = mode == 1 and mode_ext & 1
    blocks = blocks or [(2, 0) if short else (0, 0)]
    tables = iter([t for t in range(32) if t not in (4, 14)] * 1000)
    out = bytearray()
    for f in range(frames):
        block_type, mixed = blocks[f % len(blocks)]
        short = block_type == 2
        main = Bits()
        side = []
        for ch in range(channels):
            is_channel = intensity and ch == 1
            gr = {"block_type": block_type, "mixed": mixed}
            gr["global_gain"] = rng.randrange(135, 160)
            # The intensity channel keeps to fields of three nonzero widths (block number 3), so that every band
            # above the bound has a position field: a zero-width field means "no intensity" here, and the
            # reference decoder reads it otherwise.
            while True:
                k = rng.randrange(512)
                block, slen, preflag = lsf_slens(k, is_channel)
                if max(slen) <= 4 and (not is_channel or (block == 3 and min(slen[:3]) > 0)):
                    break
            gr["sfc"] = k
            gr["scalefac_scale"] = rng.randrange(2)
            gr["count1table"] = rng.randrange(2)
            gr["subblock_gain"] = [rng.randrange(8) for _ in range(3)]
            if block_type != 0:
                # Region 1 starts at line 36 (long band 6, short band 3) in short and mixed blocks, and at long
                # band 8 in start and stop blocks.
                gr["region0"], gr["region1"] = (5, 15) if short else (7, 13)
                ts = [next(tables), next(tables), 0]
                r1, r2 = LONG22[gr["region0"] + 1], 576
            else:
                gr["region0"], gr["region1"] = rng.randrange(16), rng.randrange(8)
                ts = [next(tables), next(tables), next(tables)]
                r1 = LONG22[min(gr["region0"] + 1, 22)]
                r2 = LONG22[min(gr["region0"] + gr["region1"] + 2, 22)]
            gr["table_select"] = ts
            big_pairs = rng.randrange(10, 110)
            gr["big_values"] = big_pairs
            gr["region_bounds"] = (r1, r2)
            gr["regions"] = (min(r1, 2 * big_pairs), min(r2, 2 * big_pairs))
            gr["quads"] = max(0, min(rng.randrange(0, 40), (396 - 2 * big_pairs) // 4))
            values = random_values(rng, coder, gr, 396)
            # Scale factors as (values of one band, slen), in the order they are sent. A start or stop block with
            # the mixed flag has long scale factors like any other long block.
            if mixed and short:
                # Six long bands with slen1, then short bands from band 3; the standard's first group of block
                # number 2 holds both parts, so the short groups' widths shift one group on.
                counts = LSF_MIXED_BANDS[block]
                widths = [slen[0], slen[0], slen[1], 0] if block == 2 else slen
                band_slen = [(1, slen[0])] * 6
                for g in range(1, 4):
                    band_slen += [(3, widths[g])] * counts[g]
            else:
                counts = LSF_BANDS[block][1 if short else 0]
                band_slen = []
                for g in range(4):
                    band_slen += [(3 if short else 1, slen[g])] * counts[g]
            if is_channel and not mixed:
                if short:
                    bound = rng.randrange(3, 9)
                    for i in range(short_bounds[bound] * 3, 576):
                        values[i] = 0
                    base = short_bounds[bound - 1] * 3
                    width = short_bounds[bound] - short_bounds[bound - 1]
                    for w in range(3):
                        allow_value(gr, base + w * width)
                        values[base + w * width] = 1
                else:
                    bound = rng.randrange(6, 18)
                    for i in range(LONG22[bound], 576):
                        values[i] = 0
                    allow_value(gr, LONG22[bound - 1])
                    values[LONG22[bound - 1]] = 1
            start = len(main.bits)
            # In the intensity channel no position is the illegal one (2^slen - 1), which this decoder treats as
            # the standard says (no intensity) and the reference decoder does not; nor 7, which the reference
            # takes as "no intensity" in every field width.
            top = 1 if is_channel else 0
            for repeat, sl in band_slen:
                for _ in range(repeat):
                    value = rng.randrange((1 << sl) - top) if sl else 0
                    main.put(6 if is_channel and value == 7 else value, sl)
            write_values(main, coder, gr, values)
            gr["part2_3_length"] = len(main.bits) - start
            side.append(gr)
        b = Bits()
        header(b, 3, 14, 0, mode, mode_ext, ver=0, sync=0xFFE if mpeg25 else 0xFFF)
        b.put(0, 8)
        b.put(0, 1 if channels == 1 else 2)
        for gr in side:
            b.put(gr["part2_3_length"], 12)
            b.put(gr["big_values"], 9)
            b.put(gr["global_gain"], 8)
            b.put(gr["sfc"], 9)
            if gr["block_type"]:
                b.put(1, 1)
                b.put(gr["block_type"], 2)
                b.put(gr["mixed"], 1)
                b.put(gr["table_select"][0], 5)
                b.put(gr["table_select"][1], 5)
                for w in range(3):
                    b.put(gr["subblock_gain"][w], 3)
            else:
                b.put(0, 1)
                for t in range(3):
                    b.put(gr["table_select"][t], 5)
                b.put(gr["region0"], 4)
                b.put(gr["region1"], 3)
            b.put(gr["scalefac_scale"], 1)
            b.put(gr["count1table"], 1)
        b.bits += main.bits
        data = b.tobytes()
        assert len(data) <= size, (len(data), size)
        out += data + bytes(size - len(data))
    return bytes(out)


def every_code_stream(rng, coder):
    """MPEG-1 Layer III, single channel: every code of every pair table in turn (escape codes of tables 16 and
    24 with random linbits of the tables that share them), at most 150 pairs a granule."""
    size = 320 * 144000 // 44100
    work = []  # (table, [(x, y), ...]) chunks
    for table in (1, 2, 3, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16, 24):
        n = 16 if table >= 16 else SIZE[table]
        codes = [(x, y) for x in range(n) for y in range(n)]
        for i in range(0, len(codes), 150):
            chosen = table if table < 16 else rng.choice([t for t in LINBITS if (t < 24) == (table == 16)])
            work.append((chosen, codes[i:i + 150]))
    if len(work) % 2:
        work.append((1, [(0, 1)]))
    out = bytearray()
    for f in range(0, len(work), 2):
        main = Bits()
        side = []
        for table, codes in work[f:f + 2]:
            start = len(main.bits)
            for x, y in codes:
                if table >= 16:
                    x = x + rng.randrange(1 << min(LINBITS[table], 3)) if x == 15 else x
                    y = y + rng.randrange(1 << min(LINBITS[table], 3)) if y == 15 else y
                coder.pair(main, table, -x if x and rng.random() < 0.5 else x, -y if y and rng.random() < 0.5 else y)
            side.append((len(main.bits) - start, len(codes), table))
        b = Bits()
        header(b, 3, 14, 0, 3, 0)
        b.put(0, 9)
        b.put(0, 5)
        b.put(0, 4)
        for length, pairs, table in side:
            b.put(length, 12)
            b.put(pairs, 9)
            b.put(158, 8)  # loud enough that any wrong value shows, quiet enough not to clip
            b.put(0, 4)  # no scale factors
            b.put(0, 1)
            for _ in range(3):
                b.put(table, 5)
            b.put(15, 4)
            b.put(7, 3)
            b.put(0, 3)
        b.bits += main.bits
        data = b.tobytes()
        assert len(data) <= size, (len(data), size)
        out += data + bytes(size - len(data))
    return bytes(out)


def main():
    pairs, quad = parse_tables(sys.argv[1])
    outdir = sys.argv[2]
    coder = Coder(pairs, quad)
    rng = random.Random(2024)
    streams = {
        "w1_44k_stereo.mp3": layer1_stream(rng, 12, 0, 0),
        "w1_48k_joint.mp3": layer1_stream(rng, 12, 1, 1, sr=1),
        "w1_32k_dual.mp3": layer1_stream(rng, 12, 2, 0, sr=2),
        "w1_44k_mono.mp3": layer1_stream(rng, 12, 3, 0, br=10),
        "w1_22k_joint.mp3": layer1_stream(rng, 12, 1, 3, ver=0, br=14),
        # Content in the lowest six subbands only, for the half and quarter rate decodes.
        "w1_44k_low.mp3": layer1_stream(rng, 12, 1, 2, top=6),
    }
    every_table = [t for t in range(32) if t not in (4, 14)]
    long_only = [(0, 0)]
    switching = [(1, 0), (2, 0), (2, 0), (3, 0), (2, 1), (0, 0)]
    streams["w3_tables_stereo.mp3"] = layer3_stream(rng, coder, 12, 0, 0, long_only, every_table)
    streams["w3_tables_mono.mp3"] = layer3_stream(rng, coder, 12, 3, 0, long_only, list(reversed(every_table)))
    streams["w3_blocks_stereo.mp3"] = layer3_stream(rng, coder, 12, 0, 0, switching, every_table)
    streams["w3_mixed_mono.mp3"] = layer3_stream(rng, coder, 12, 3, 0, [(2, 1), (2, 1), (0, 0)], every_table)
    streams["w3_intensity.mp3"] = layer3_stream(rng, coder, 12, 1, 1, long_only, every_table)
    streams["w3_intensity_ms.mp3"] = layer3_stream(rng, coder, 12, 1, 3, long_only, every_table)
    streams["w3_intensity_short.mp3"] = layer3_stream(rng, coder, 12, 1, 1, [(2, 0)], every_table)
    streams["w3_ms_blocks.mp3"] = layer3_stream(rng, coder, 12, 1, 2, switching, every_table)
    streams["w3_lsf_tables.mp3"] = layer3_lsf_stream(rng, coder, 12, 0, 0, False)
    streams["w3_lsf_intensity.mp3"] = layer3_lsf_stream(rng, coder, 12, 1, 1, False)
    streams["w3_lsf_intensity_ms.mp3"] = layer3_lsf_stream(rng, coder, 12, 1, 3, False)
    streams["w3_lsf_short.mp3"] = layer3_lsf_stream(rng, coder, 12, 1, 2, True)
    streams["w3_lsf_intensity_short.mp3"] = layer3_lsf_stream(rng, coder, 12, 1, 1, True)
    streams["w3_mpeg25_stereo.mp3"] = layer3_lsf_stream(rng, coder, 12, 0, 0, False, mpeg25=True)
    streams["w3_every_code.mp3"] = every_code_stream(rng, coder)
    # Positions 7 to 15 only: decodes exactly as the same frames without intensity.
    streams["w3_intensity_none.mp3"] = layer3_stream(rng, coder, 8, 1, 1, long_only, every_table, True)
    # Added later, so that the streams above stay as they were: mixed blocks in MPEG-1 intensity frames, and in
    # LSF and MPEG-2.5 streams.
    mixed_switching = [(2, 1), (2, 0), (2, 1), (0, 0), (2, 1), (1, 0), (2, 0), (3, 0)]
    streams["w3_intensity_mixed.mp3"] = layer3_stream(rng, coder, 12, 1, 1, mixed_switching, every_table,
                                                      varied=True)
    streams["w3_intensity_ms_mixed.mp3"] = layer3_stream(rng, coder, 12, 1, 3, mixed_switching, every_table,
                                                         varied=True)
    streams["w3_lsf_mixed.mp3"] = layer3_lsf_stream(rng, coder, 16, 0, 0, False, blocks=mixed_switching)
    streams["w3_lsf_ms_mixed.mp3"] = layer3_lsf_stream(rng, coder, 16, 1, 2, False, blocks=mixed_switching)
    # Mixed blocks only: the independent decoders agree on these, not on MPEG-2.5 switching from a mixed block.
    streams["w3_mpeg25_mixed.mp3"] = layer3_lsf_stream(rng, coder, 16, 3, 0, False, mpeg25=True, blocks=[(2, 1)])
    # Block switching with the mixed flag on start, short and stop blocks alike, in the orders an encoder uses.
    # A pure short block after a mixed one is left out: some decoders drop the tail of the normal window there.
    mixed_all = [(0, 0), (1, 1), (2, 1), (2, 1), (3, 1), (1, 1), (2, 1), (3, 1), (0, 0), (1, 0), (2, 0), (3, 0)]
    streams["w3_mixed_types.mp3"] = layer3_stream(rng, coder, 12, 0, 0, mixed_all, every_table)
    streams["w3_mixed_types_ms.mp3"] = layer3_stream(rng, coder, 12, 1, 2, mixed_all, every_table)
    streams["w3_lsf_mixed_types.mp3"] = layer3_lsf_stream(rng, coder, 24, 0, 0, False, blocks=mixed_all)
    streams["w3_lsf_mixed_types_ms.mp3"] = layer3_lsf_stream(rng, coder, 24, 1, 2, False, blocks=mixed_all)
    for name, data in streams.items():
        with open(os.path.join(outdir, name), "wb") as f:
            f.write(data)


main()
