// Layer III frames: set-up of a record, the MPEG-1 and LSF frame routines, side information, the main-data bit
// reservoir and the granule driver that runs the later steps in their fixed order.
#include "sound/mp3/layer3.h"
#include "sound/mp3/mp3_tables_data.h"

#include <algorithm>
#include <cstring>

// Working storage shared by every step of a frame: header fields, side information, scale factors,
// the bit reader and the decoded values. There is one instance, and the frame routines work on
// mp3CurrentState as well, so two streams cannot be decoded at the same time.
l3work_t l3Work;

namespace {

constexpr int kReservoirCompactAt = 6692; // held bytes past which old main data moves to the front
constexpr int kSyncMpeg = 0xFFF;
constexpr int kSyncMpeg25 = 0xFFE;

// Scale-factor band boundaries: 23 long then 14 short, [MPEG-2, MPEG-1, MPEG-2.5][sample-rate index].
struct l3bandrow_t {
    const std::int16_t* longBounds;
    const std::int16_t* shortBounds;
};

constexpr std::int16_t kBandsLong8000[23] = {0,   12,  24,  36,  48,  60,  72,  88,  108, 132, 160, 192,
                                             232, 280, 336, 400, 476, 566, 568, 570, 572, 574, 576};
constexpr std::int16_t kBandsShort8000[14] = {0, 8, 16, 24, 36, 52, 72, 96, 124, 160, 162, 164, 166, 192};
constexpr std::int16_t kBandsLong16000[23] = {0,   6,   12,  18,  24,  30,  36,  44,  54,  66,  80, 96,
                                              116, 140, 168, 200, 238, 284, 336, 396, 464, 522, 576};
constexpr std::int16_t kBandsShort16000[14] = {0, 4, 8, 12, 18, 26, 36, 48, 62, 80, 104, 134, 174, 192};

// MPEG-2.5 frames carry ver_bit 0 just as MPEG-2 frames do, so ver_bit alone cannot reach the
// third row; MP3Dec_LayerIIIInit picks it from the header's sync instead.
constexpr l3bandrow_t kBandRows[3][3] = {
    {{mp3tables::kBandsLong22050, mp3tables::kBandsShort22050},
     {mp3tables::kBandsLong24000, mp3tables::kBandsShort24000},
     {kBandsLong16000, kBandsShort16000}},
    {{mp3tables::kBandsLong44100, mp3tables::kBandsShort44100},
     {mp3tables::kBandsLong48000, mp3tables::kBandsShort48000},
     {mp3tables::kBandsLong32000, mp3tables::kBandsShort32000}},
    {{kBandsLong16000, kBandsShort16000}, {kBandsLong16000, kBandsShort16000}, {kBandsLong8000, kBandsShort8000}},
};

// The Layer III bitrate in kbit/s for a frame's ver_bit and index.
int Bitrate(int verBit, int index) {
    return mp3Bitrates[2][verBit][index];
}

void ReadGranuleCommon(l3bitreader_t& r, l3granule_t& gr, const mp3layer3_t& l3) {
    gr.part2_3_length = static_cast<int>(MP3Dec_L3GetBits(r, 12));
    gr.big_values = static_cast<int>(MP3Dec_L3GetBits(r, 9));
    // A gain step is a quarter of a power of two. Taking off 2 scales by 1/sqrt(2), which mid/side
    // needs, and a gainAdjust of -4 halves each channel before the two are mixed. midSide must
    // already be set, so ReadHeader runs first.
    gr.global_gain = static_cast<int>(MP3Dec_L3GetBits(r, 8)) + l3.gainAdjust - (l3.midSide ? 2 : 0);
}

// The header fields after the sync, as every Layer III frame carries them. Returns false for a reserved rate.
bool ReadHeader(l3bitreader_t& r, mp3decstate_t& state) {
    mp3layer3_t& l3 = state.l3;
    state.l3VerBit = static_cast<int>(MP3Dec_L3GetBits(r, 1));
    MP3Dec_L3GetBits(r, 2); // layer
    const int protection = static_cast<int>(MP3Dec_L3GetBits(r, 1));
    const int bitrateIndex = static_cast<int>(MP3Dec_L3GetBits(r, 4));
    state.l3SrIndex = static_cast<int>(MP3Dec_L3GetBits(r, 2));
    state.paddingBytes = static_cast<int>(MP3Dec_L3GetBits(r, 1));
    MP3Dec_L3GetBits(r, 1); // private
    l3Work.mode = static_cast<int>(MP3Dec_L3GetBits(r, 2));
    const int modeExt = static_cast<int>(MP3Dec_L3GetBits(r, 2));
    // The extension bits count only in joint stereo (mode 1). A value of 2 then means mid/side
    // alone, 1 intensity alone and 3 both.
    l3Work.jsExtension = l3Work.mode == 1 ? modeExt : 0;
    l3.midSide = (l3Work.jsExtension >> 1) & 1;
    l3.intensity = l3Work.jsExtension & 1;
    l3.sideInfoOffset = 0;
    // A set bit means that no CRC follows. Either way the reader must end up on the first
    // side-information bit: 4 header bits remain, plus 16 of CRC when there is one.
    if (protection) {
        MP3Dec_L3GetBits(r, 4);
    } else {
        MP3Dec_L3GetBits(r, 20); // the CRC word is skipped unchecked
        l3.sideInfoOffset = 2;
    }
    // Refused before the rate is used as a divisor. The callers still parse side information with
    // the channel count from before, and the frame routines then drop the result.
    if (state.l3SrIndex == 3) {
        return false;
    }
    // Index 0 is free format and names no bitrate, so frameBytes keeps the value it already has.
    if (bitrateIndex != 0) {
        const int r50 = mp3RateDiv50[state.l3VerBit][state.l3SrIndex];
        // Bytes are 144 * bitrate / rate for MPEG-1 and 72 for LSF; with kbit/s over rate/50 the
        // factors become 2880 and 1440. MPEG-2.5 runs at half the rate in the table, which doubles
        // 1440. For 128 kbit/s at 44100 Hz: 128 * 2880 / 882 = 417.
        const int perFrame = state.l3VerBit == 1 || l3.mpeg25 ? 2880 : 1440;
        state.frameBytes = Bitrate(state.l3VerBit, bitrateIndex) * perFrame / r50;
    }
    l3.channels = l3Work.mode == 3 ? 1 : 2;
    return true;
}

// Appends this frame's main data and checks its length; the shared middle of both frame routines. Returns false
// when the frame is refused.
bool TakeMainData(const std::uint8_t* in, int sideBytes, int total, mp3decstate_t& state, bool& silent) {
    mp3layer3_t& l3 = state.l3;
    // The whole frame must lie in the input, so a frame cut off at the end is refused rather than
    // read in part.
    if (total <= 0 || total > mp3InputEnd - in) {
        return false;
    }
    // sideBytes already includes the four header bytes. A 417-byte stereo MPEG-1 frame without a
    // CRC leaves 417 - 36 = 381 bytes of main data.
    const int length = total - l3.sideInfoOffset - sideBytes;
    const int keep = l3Work.main_data_begin;
    // Compaction keeps only the bytes this frame refers back to. main_data_begin has at most 9
    // bits, so it is at most 511 and such a full reservoir always holds that many.
    const bool compact = l3.reservoirFill > kReservoirCompactAt;
    const int start = compact ? 0 : l3.reservoirFill - keep;
    int fill = compact ? keep : l3.reservoirFill;
    // Tested before anything in the reservoir changes, so a refused frame leaves its contents and
    // fill as they were.
    if (length < 0 || length > MP3_RESERVOIR_BYTES - fill) {
        return false;
    }
    if (mp3CountOnly) {
        return true; // sizes only: the reservoir keeps what it held
    }
    if (compact) {
        std::memmove(l3.reservoir, l3.reservoir + l3.reservoirFill - keep, keep);
    }
    l3.reservoirStart = start;
    std::memcpy(l3.reservoir + fill, in + l3.sideInfoOffset + sideBytes, length);
    l3.reservoirFill = fill + length;
    // A negative start means the frame refers to bytes that were never received, as after starting
    // mid-stream: 100 held and 400 wanted gives -300. The data is still appended, so that later
    // frames can find theirs.
    silent = start < 0;
    return true;
}

void FillSilence(const mp3decstate_t& state, std::uint8_t* out) {
    std::memset(out, state.l3.silenceByte, state.outputBytes);
}

} // namespace

int MP3Dec_L3SideInfoMpeg1(l3bitreader_t& r, mp3decstate_t& state, bool& valid) {
    mp3layer3_t& l3 = state.l3;
    valid = ReadHeader(r, state);
    l3Work.main_data_begin = static_cast<int>(MP3Dec_L3GetBits(r, 9));
    // Private bits, skipped. Their number pads the side information to whole bytes: 9 + 5 + 4 + 2
    // * 59 = 136 bits, or 17 bytes, for mono.
    MP3Dec_L3GetBits(r, l3.channels == 1 ? 5 : 3);
    for (int c = 0; c < l3.channels; ++c) {
        l3Work.scfsi[c] = static_cast<int>(MP3Dec_L3GetBits(r, 4));
    }
    for (int g = 0; g < 2; ++g) {
        for (int c = 0; c < l3.channels; ++c) {
            l3granule_t& gr = l3Work.side[g][c];
            ReadGranuleCommon(r, gr, l3);
            gr.scalefac_compress = static_cast<int>(MP3Dec_L3GetBits(r, 4));
            gr.window_switching = static_cast<int>(MP3Dec_L3GetBits(r, 1));
            // Both branches read 22 bits, so the fields after them stay in place whichever is
            // taken.
            if (gr.window_switching) {
                gr.block_type = static_cast<int>(MP3Dec_L3GetBits(r, 2));
                gr.mixed_block = static_cast<int>(MP3Dec_L3GetBits(r, 1));
                gr.table_select[0] = static_cast<int>(MP3Dec_L3GetBits(r, 5));
                gr.table_select[1] = static_cast<int>(MP3Dec_L3GetBits(r, 5));
                gr.table_select[2] = 0;
                for (int w = 0; w < 3; ++w) {
                    gr.subblock_gain[w] = static_cast<int>(MP3Dec_L3GetBits(r, 3));
                }
                // No region counts are sent for switched windows. With 7 and 13 the second region
                // ends at boundary 7 + 13 + 2 = 22, the last one, so the third region is empty and
                // its table is never needed.
                gr.region0_count = 7;
                gr.region1_count = 13;
            } else {
                gr.block_type = 0;
                gr.mixed_block = 0;
                for (int t = 0; t < 3; ++t) {
                    gr.table_select[t] = static_cast<int>(MP3Dec_L3GetBits(r, 5));
                    gr.subblock_gain[t] = 0;
                }
                gr.region0_count = static_cast<int>(MP3Dec_L3GetBits(r, 4));
                gr.region1_count = static_cast<int>(MP3Dec_L3GetBits(r, 3));
            }
            gr.preflag = static_cast<int>(MP3Dec_L3GetBits(r, 1));
            gr.scalefac_scale = static_cast<int>(MP3Dec_L3GetBits(r, 1));
            gr.count1table_select = static_cast<int>(MP3Dec_L3GetBits(r, 1));
        }
    }
    // Header and side information together, 4 + 17 or 4 + 32 bytes; the optional CRC is counted in
    // sideInfoOffset.
    return l3.channels == 1 ? 21 : 36;
}

int MP3Dec_L3SideInfoLsf(l3bitreader_t& r, mp3decstate_t& state, int slot, bool& valid) {
    mp3layer3_t& l3 = state.l3;
    valid = ReadHeader(r, state);
    l3Work.main_data_begin = static_cast<int>(MP3Dec_L3GetBits(r, 8));
    MP3Dec_L3GetBits(r, l3.channels == 1 ? 1 : 2);
    // LSF frames send no scfsi, since there is no earlier granule in the frame whose scale factors
    // could be shared.
    l3Work.scfsi[0] = l3Work.scfsi[1] = 0;
    for (int c = 0; c < l3.channels; ++c) {
        l3granule_t& gr = l3Work.side[slot][c];
        ReadGranuleCommon(r, gr, l3);
        gr.scalefac_compress = static_cast<int>(MP3Dec_L3GetBits(r, 9));
        gr.window_switching = static_cast<int>(MP3Dec_L3GetBits(r, 1));
        if (gr.window_switching) {
            gr.block_type = static_cast<int>(MP3Dec_L3GetBits(r, 2));
            gr.mixed_block = static_cast<int>(MP3Dec_L3GetBits(r, 1));
            gr.table_select[0] = static_cast<int>(MP3Dec_L3GetBits(r, 5));
            gr.table_select[1] = static_cast<int>(MP3Dec_L3GetBits(r, 5));
            gr.table_select[2] = 0;
            for (int w = 0; w < 3; ++w) {
                gr.subblock_gain[w] = static_cast<int>(MP3Dec_L3GetBits(r, 3));
            }
            // Region 1 of a short or mixed block starts after long band 5 (line 36 at every LSF rate but 8000 Hz).
            gr.region0_count = gr.block_type == 2 ? 5 : 7;
            // Both pairs add up to 20, so region 1 runs to boundary 22 and region 2 is empty, as
            // in the MPEG-1 routine.
            gr.region1_count = gr.block_type == 2 ? 15 : 13;
        } else {
            gr.block_type = 0;
            gr.mixed_block = 0;
            for (int t = 0; t < 3; ++t) {
                gr.table_select[t] = static_cast<int>(MP3Dec_L3GetBits(r, 5));
                gr.subblock_gain[t] = 0;
            }
            gr.region0_count = static_cast<int>(MP3Dec_L3GetBits(r, 4));
            gr.region1_count = static_cast<int>(MP3Dec_L3GetBits(r, 3));
        }
        // Not transmitted in LSF side information; cleared because the record is reused from frame
        // to frame.
        gr.preflag = 0;
        gr.scalefac_scale = static_cast<int>(MP3Dec_L3GetBits(r, 1));
        gr.count1table_select = static_cast<int>(MP3Dec_L3GetBits(r, 1));
    }
    // Header and side information, 4 + 9 or 4 + 17 bytes: mono takes 8 + 1 + 63 = 72 bits.
    return l3.channels == 1 ? 13 : 21;
}

namespace {

// Huffman-decodes one channel's spectrum into l3Work.values[c]; returns its line count.
int DecodeChannelValues(mp3decstate_t& state, int slot, int c, int granuleIndex) {
    mp3layer3_t& l3 = state.l3;
    l3bitreader_t& r = l3Work.bits;
    l3granule_t& gr = l3Work.side[slot][c];
    // Main data starts at any bit, so the reader is set to the byte and the odd bits are dropped:
    // bit 1003 is byte 125 with 3 bits to skip.
    MP3Dec_L3Reset(r, l3.reservoir, l3.reservoirFill, l3.mainDataBit / 8);
    MP3Dec_L3GetBits(r, l3.mainDataBit % 8);
    r.startBit = l3.mainDataBit;
    // Advanced by the declared length, not by what decoding consumes, so the next channel or
    // granule starts in the right place even if this one reads too little or too much.
    l3.mainDataBit += gr.part2_3_length;
    // Four bytes past the end of the channel's data, rounded up: an end at bit 1703 gives (1703 +
    // 39) / 8 = 217, against 213 for the end itself.
    r.marker = (l3.mainDataBit + 39) / 8;

    l3scalefac_t& sf = l3Work.scalefac[slot][c];
    if (state.l3VerBit == 1) {
        // Built apart because in slot 0 the last argument is this very record; in the second
        // granule it is the first granule's factors, which scfsi may say to reuse.
        l3scalefac_t fresh{};
        MP3Dec_L3ScaleFactorsMpeg1(fresh, gr, l3Work.scfsi[c], granuleIndex, l3Work.scalefac[0][c]);
        sf = fresh;
    } else {
        sf = l3scalefac_t{};
        MP3Dec_L3ScaleFactorsLsf(sf, gr, c == 1 && l3.intensity, l3Work.isInfo);
    }

    std::int32_t* values = l3Work.values[c];
    // big_values counts pairs and its 9 bits allow 1022 lines, so the count is cut to the lines
    // this stream decodes.
    const int n = std::min(2 * gr.big_values, l3.lineLimit);
    // Long boundary b (1..22) is the end of band b - 1; region counts can name boundaries up to 24, so they clamp
    // to the last one (576).
    auto longBoundary = [&](int b) { return l3.bandEnds[0][std::min(b, 22) - 1]; };
    // Capping both boundaries at n keeps them in order, so no region gets a negative length when
    // the big values end early.
    const int region1 = std::min(longBoundary(gr.region0_count + 1), n);
    const int region2 = std::min(longBoundary(gr.region0_count + gr.region1_count + 2), n);
    MP3Dec_L3HuffmanPairs(values, region1, gr.table_select[0]);
    MP3Dec_L3HuffmanPairs(values + region1, region2 - region1, gr.table_select[1]);
    MP3Dec_L3HuffmanPairs(values + region2, n - region2, gr.table_select[2]);
    // part2_3_length covers scale factors as well as Huffman codes, so what remains for the
    // quadruples is known only after the pairs are read.
    const int bitsLeft = gr.part2_3_length - MP3Dec_L3BitsRead(r);
    const int quads = MP3Dec_L3HuffmanQuads(values + n, l3.lineLimit - n, bitsLeft, gr.count1table_select);
    const int count = n + quads;
    const int limit = gr.block_type == 2 ? l3.shortLineLimit : l3.longLineLimit;
    // Reading past the marker silences the whole channel. Otherwise the lines from the count or
    // the block type's limit upwards are cleared, which also removes values left by the previous
    // granule.
    const int zeroFrom = MP3Dec_L3PastMarker(r) ? 0 : std::min(count, limit);
    std::fill(values + zeroFrom, values + 576, 0);
    return count;
}

} // namespace

void MP3Dec_L3DecodeGranule(mp3decstate_t& state, std::uint8_t* out, int slot, int granuleIndex) {
    mp3layer3_t& l3 = state.l3;
    const int channels = l3.channels;
    int counts[2] = {0, 0};
    // Entropy decoding is finished for both channels first, as their data follow one another in
    // the reservoir and joint stereo needs both spectra.
    for (int c = 0; c < channels; ++c) {
        counts[c] = DecodeChannelValues(state, slot, c, granuleIndex);
    }
    for (int c = 0; c < channels; ++c) {
        MP3Dec_L3Requantise(l3Work.values[c], l3.spectra[c][slot], counts[c], l3Work.scalefac[slot][c],
                            l3Work.side[slot][c], l3Work.bandInfo[c], l3.mixedLongBands, l3);
    }
    if (channels == 2) {
        float* left = l3.spectra[0][slot];
        float* right = l3.spectra[1][slot];
        if (l3.midSide) {
            int range = std::max(counts[0], counts[1]);
            if (l3.intensity) {
                const l3bandinfo_t& info = l3Work.bandInfo[1];
                const int last = info.lastNonzero;
                // With intensity stereo on, mid/side stops at the end of the right channel's last
                // nonzero band, and not at all reached when that channel is empty; the bands above
                // are left to the intensity step.
                range = last < 0 ? 0 : l3.bandEnds[info.type][std::min(last, info.type ? 12 : 21)];
            }
            MP3Dec_L3MidSide(left, right, range);
        }
        if (l3.intensity) {
            if (state.l3VerBit == 1) {
                MP3Dec_L3IntensityMpeg1(left, right, l3Work.scalefac[slot][1], l3Work.bandInfo[0], l3Work.bandInfo[1],
                                        counts[0], l3.midSide, l3);
            } else {
                MP3Dec_L3IntensityLsf(left, right, l3Work.scalefac[slot][1], l3Work.bandInfo[0], l3Work.bandInfo[1],
                                      l3Work.isInfo, counts[0], l3.midSide, l3);
            }
        }
        if (l3Work.jsExtension != 0) {
            // Stereo processing can put energy from either channel into both, so with 120 and 400
            // lines both now count 400.
            counts[0] = counts[1] = std::max(counts[0], counts[1]);
        }
    }
    for (int c = 0; c < channels; ++c) {
        const l3granule_t& gr = l3Work.side[slot][c];
        // Alias reduction applies to long subbands only: a pure short block has none, and a mixed
        // block gets just its lowest boundary.
        if (gr.block_type == 2 && !gr.mixed_block) {
            continue;
        }
        // The butterflies reach 8 lines to each side of a boundary, so one is worked on only if
        // the spectrum comes that close. 11 lines give (11 + 7) / 18 = 1 boundary, after which the
        // count grows to 26.
        const int boundaries = gr.block_type == 2 ? 1 : std::min((counts[c] + 7) / 18, 31);
        MP3Dec_L3Antialias(l3.spectra[c][slot], boundaries);
        counts[c] = std::max(counts[c], 18 * boundaries + 8);
    }
    // Set before the channel routine, which takes its ranges from these counts and then overwrites
    // them with the extent of the overlap that the next granule adds.
    l3.lineCounts[slot][0] = counts[0];
    l3.lineCounts[slot][1] = channels == 2 ? counts[1] : 0;
    l3.channelRoutine(state, out, slot);
}

mp3decresult_t MP3Dec_L3FrameMpeg1(const std::uint8_t* in, std::uint8_t* out) {
    mp3decstate_t& state = *mp3CurrentState;
    l3bitreader_t r;
    MP3Dec_L3Reset(r, in, static_cast<int>(mp3InputEnd - in), 0);
    if (MP3Dec_L3GetBits(r, 12) != kSyncMpeg) {
        return {0, 0};
    }
    state.l3.mpeg25 = 0;
    bool valid = false;
    const int sideBytes = MP3Dec_L3SideInfoMpeg1(r, state, valid);
    const int total = state.frameBytes + state.paddingBytes;
    bool silent = false;
    // The order matters: main data is taken only once the header has been accepted, so a false
    // sync cannot put bytes into the reservoir.
    if (!valid || state.l3VerBit != 1 || !TakeMainData(in, sideBytes, total, state, silent)) {
        return {0, 0};
    }
    if (mp3CountOnly) {
        return {total, state.outputBytes};
    }
    if (silent) {
        FillSilence(state, out);
    } else {
        // Set once per frame; the second granule goes on from where the first one's declared
        // lengths end.
        state.l3.mainDataBit = state.l3.reservoirStart * 8;
        MP3Dec_L3DecodeGranule(state, out, 0, 0);
        MP3Dec_L3DecodeGranule(state, out + state.l3.secondGranuleOffset, 1, 1);
    }
    return {total, state.outputBytes};
}

mp3decresult_t MP3Dec_L3FrameLsf(const std::uint8_t* in, std::uint8_t* out) {
    mp3decstate_t& state = *mp3CurrentState;
    l3bitreader_t r;
    MP3Dec_L3Reset(r, in, static_cast<int>(mp3InputEnd - in), 0);
    const std::uint32_t sync = MP3Dec_L3GetBits(r, 12);
    state.l3.mpeg25 = 0;
    // Must be known before the side information is read, because the frame length computed there
    // depends on it.
    if (sync == kSyncMpeg25) {
        state.l3.mpeg25 = 1;
    } else if (sync != kSyncMpeg) {
        return {0, 0};
    }
    bool valid = false;
    const int slot = state.l3.l3LsfGranule;
    const int sideBytes = MP3Dec_L3SideInfoLsf(r, state, slot, valid);
    const int total = state.frameBytes + state.paddingBytes;
    bool silent = false;
    if (!valid || state.l3VerBit != 0 || !TakeMainData(in, sideBytes, total, state, silent)) {
        return {0, 0};
    }
    if (mp3CountOnly) {
        return {total, state.outputBytes};
    }
    if (silent) {
        FillSilence(state, out);
    } else {
        state.l3.mainDataBit = state.l3.reservoirStart * 8;
        MP3Dec_L3DecodeGranule(state, out, slot, 0);
    }
    // The hybrid reads the previous overlap from the other slot, so successive LSF frames
    // alternate. Refused and count-only frames return earlier and leave the slot alone.
    state.l3.l3LsfGranule ^= 1;
    return {total, state.outputBytes};
}

mp3decresult_t MP3Dec_LayerIIIFrame(const std::uint8_t* in, std::uint8_t* out) {
    return mp3CurrentState->l3.frameRoutine(in, out);
}

int MP3Dec_LayerIIIInit(const mp3header_t& header, int frameBytes, const mp3initparams_t& params) {
    if (header.sr_index == 3) {
        return 0; // the reserved rate has no band tables
    }
    mp3decstate_t& state = *mp3CurrentState;
    mp3layer3_t& l3 = state.l3;
    // Also empties the reservoir and the overlap, so it has to come before any field of l3 is set.
    std::memset(&l3, 0, sizeof l3);
    const bool lsf = header.ver_bit == 0;
    const bool mpeg25 = header.sync == 2;
    l3.mixedLongBands = lsf ? 6 : 8;
    state.frameBytes = frameBytes;
    state.l3SrIndex = header.sr_index;
    state.l3VerBit = header.ver_bit;

    const int rate = mp3RateDiv50[header.ver_bit][header.sr_index] * 50 / (mpeg25 ? 2 : 1);
    state.subbandLimit = MP3Dec_SubbandLimit(params.frequencyLimit, rate, params.reduction);

    const l3bandrow_t& row = kBandRows[mpeg25 ? 2 : header.ver_bit][header.sr_index];
    // LSF streams stop one band short: with the 16000 Hz tables both limits are 522 (long bound
    // 522, short 3 * 174), whereas MPEG-1 uses all 576 lines.
    l3.longLineLimit = row.longBounds[lsf ? 21 : 22];
    l3.shortLineLimit = 3 * row.shortBounds[lsf ? 12 : 13];
    l3.lineLimit = std::min(l3.longLineLimit + 8, 18 * state.subbandLimit);
    l3.longLineLimit = std::min(l3.longLineLimit, l3.lineLimit);
    l3.shortLineLimit = std::min(l3.shortLineLimit, l3.lineLimit);
    l3.hybridSubbands = (l3.lineLimit + 17) / 18;

    const bool twoChannels = header.mode != 3;
    l3.channels = twoChannels ? 2 : 1;
    // Mono ignores the requested channel code. For two channels it indexes kRoutines, so it must
    // be 0 to 3, and every code but 0 yields one output channel.
    const int channelCode = twoChannels ? params.channelCode : 0;
    l3.gainAdjust = channelCode == 1 ? -4 : 0;
    // An LSF frame holds one granule instead of two. Full-rate MPEG-1 stereo in 16 bits gives 1152
    // * 2 = 2304 values and 4608 bytes, with the second granule at byte 2304.
    const int samples = (1152 >> params.reduction) / (lsf ? 2 : 1);
    const int outputChannels = channelCode != 0 || !twoChannels ? 1 : 2;
    state.outputValues = samples * outputChannels;
    state.outputBytes = state.outputValues * (params.eightBit ? 1 : 2);
    state.synthGranule = MP3Dec_SelectL3Synth(params.eightBit, params.reduction, outputChannels);
    static constexpr mp3ChannelRoutine_t kRoutines[4] = {&MP3Dec_L3XformStereo, &MP3Dec_L3XformMix, &MP3Dec_L3XformMono,
                                                         &MP3Dec_L3XformRight};
    l3.channelRoutine = twoChannels ? kRoutines[channelCode] : &MP3Dec_L3XformMono;
    // Eight-bit samples are unsigned, so their zero level is 128.
    l3.silenceByte = params.eightBit ? 128 : 0;
    MP3Dec_SetInfo(outputChannels, rate, params.reduction, params.eightBit, frameBytes);
    l3.secondGranuleOffset = state.outputBytes / 2;

    for (int b = 0; b < 22; ++b) {
        l3.bandWidths[0][b] = row.longBounds[b + 1] - row.longBounds[b];
        l3.bandEnds[0][b] = row.longBounds[b + 1];
    }
    for (int b = 0; b < 13; ++b) {
        l3.bandWidths[1][b] = row.shortBounds[b + 1] - row.shortBounds[b];
        // Widths stay per window while ends are line numbers over all three: short bounds 4 and 8
        // give width 4 and end 24.
        l3.bandEnds[1][b] = 3 * row.shortBounds[b + 1];
    }

    MP3Dec_L3BuildTables();
    MP3Dec_SynthInit(state);
    // Chosen once per stream. A later frame of the other version fails the ver_bit test in its
    // routine instead of switching over.
    l3.frameRoutine = lsf ? &MP3Dec_L3FrameLsf : &MP3Dec_L3FrameMpeg1;
    state.mp3LayerDecode = &MP3Dec_LayerIIIFrame;
    return 1;
}
