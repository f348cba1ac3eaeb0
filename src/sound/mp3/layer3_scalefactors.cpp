// Layer III scale factors: the MPEG-1 syntax with scale-factor sharing between granules, and the LSF syntax
// whose field widths come from scalefac_compress (and carry the intensity positions of channel 1).
#include "sound/mp3/layer3.h"

namespace {

// (slen1, slen2) by MPEG-1 scalefac_compress.
constexpr int kSlenMpeg1[16][2] = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {3, 0}, {1, 1}, {1, 2}, {1, 3},
                                   {2, 1}, {2, 2}, {2, 3}, {3, 1}, {3, 2}, {3, 3}, {4, 2}, {4, 3}};

// LSF band counts per group, [block number][long, short, mixed][group]; short and mixed counts are in bands
// (three windows each), and the mixed row's group 0 is the 6 long bands.
constexpr int kLsfBandCounts[6][3][4] = {
    {{6, 5, 5, 5}, {3, 3, 3, 3}, {6, 3, 3, 3}},   {{6, 5, 7, 3}, {3, 3, 4, 2}, {6, 3, 4, 2}},
    {{11, 10, 0, 0}, {6, 6, 0, 0}, {6, 3, 6, 0}}, {{7, 7, 7, 0}, {4, 4, 4, 0}, {6, 5, 4, 0}},
    {{6, 6, 6, 3}, {4, 3, 3, 2}, {6, 4, 3, 2}},   {{8, 8, 5, 0}, {5, 4, 3, 0}, {6, 6, 3, 0}},
};

int Read(int slen) {
    return static_cast<int>(MP3Dec_L3GetBits(l3Work.bits, slen));
}

void ReadLong(l3scalefac_t& sf, int first, int last, int slen) {
    for (int b = first; b <= last; ++b) {
        sf.l[b] = Read(slen);
    }
}

void ReadShort(l3scalefac_t& sf, int first, int last, int slen) {
    for (int b = first; b <= last; ++b) {
        for (int w = 0; w < 3; ++w) {
            sf.s[w][b] = Read(slen);
        }
    }
}

} // namespace

void MP3Dec_L3ScaleFactorsMpeg1(l3scalefac_t& sf, const l3granule_t& gr, int scfsi, int granule,
                                const l3scalefac_t& granule0) {
    const int slen1 = kSlenMpeg1[gr.scalefac_compress & 15][0];
    const int slen2 = kSlenMpeg1[gr.scalefac_compress & 15][1];
    if (gr.block_type == 2) {
        if (gr.mixed_block) {
            ReadLong(sf, 0, 7, slen1);
            ReadShort(sf, 3, 5, slen1);
        } else {
            ReadShort(sf, 0, 5, slen1);
        }
        ReadShort(sf, 6, 11, slen2);
        return;
    }
    if (granule == 0) {
        ReadLong(sf, 0, 10, slen1);
        ReadLong(sf, 11, 20, slen2);
        return;
    }
    // Granule 1 may share each of four band groups with granule 0 (bit 3 names the first group).
    constexpr int kGroups[4][2] = {{0, 5}, {6, 10}, {11, 15}, {16, 20}};
    for (int g = 0; g < 4; ++g) {
        const int slen = g < 2 ? slen1 : slen2;
        if (scfsi & (8 >> g)) {
            for (int b = kGroups[g][0]; b <= kGroups[g][1]; ++b) {
                sf.l[b] = granule0.l[b];
            }
        } else {
            ReadLong(sf, kGroups[g][0], kGroups[g][1], slen);
        }
    }
}

void MP3Dec_L3ScaleFactorsLsf(l3scalefac_t& sf, l3granule_t& gr, int intensityChannel, l3isinfo_t& is) {
    const int k = gr.scalefac_compress;
    int slen[4] = {0, 0, 0, 0};
    int block = 0;
    int scale = 0;
    gr.preflag = 0;
    if (intensityChannel) {
        const int i = k / 2;
        scale = k % 2;
        if (i < 180) {
            block = 3;
            slen[0] = i / 36;
            slen[1] = (i % 36) / 6;
            slen[2] = i % 6;
        } else if (i < 244) {
            block = 4;
            const int j = i - 180;
            slen[0] = j / 16;
            slen[1] = (j / 4) % 4;
            slen[2] = j % 4;
        } else {
            block = 5;
            slen[0] = (i - 244) / 3;
            slen[1] = (i - 244) % 3;
        }
    } else if (k < 400) {
        slen[0] = (k / 16) / 5;
        slen[1] = (k / 16) % 5;
        slen[2] = (k / 4) % 4;
        slen[3] = k % 4;
    } else if (k < 500) {
        block = 1;
        const int d = k - 400;
        slen[0] = (d / 4) / 5;
        slen[1] = (d / 4) % 5;
        slen[2] = d % 4;
    } else {
        block = 2;
        gr.preflag = 1;
        slen[0] = (k - 500) / 3;
        slen[1] = (k - 500) % 3;
        if (gr.block_type == 2 && gr.mixed_block) {
            // The standard's first group here is 6 long and 3 short bands; the split row reads both with slen1.
            slen[2] = slen[1];
            slen[1] = slen[0];
        }
    }
    const int column = gr.block_type != 2 ? 0 : (gr.mixed_block ? 2 : 1);
    const int* counts = kLsfBandCounts[block][column];
    if (intensityChannel) {
        for (int g = 0; g < 3; ++g) {
            is.bands[g] = counts[g];
            is.slen[g] = slen[g];
        }
        is.scale = scale;
    }
    if (column == 0) {
        int band = 0;
        for (int g = 0; g < 4; ++g) {
            ReadLong(sf, band, band + counts[g] - 1, slen[g]);
            band += counts[g];
        }
        return;
    }
    int band = 0;
    int g = 0;
    if (column == 2) {
        ReadLong(sf, 0, 5, slen[0]);
        band = 3;
        g = 1;
    }
    for (; g < 4; ++g) {
        ReadShort(sf, band, band + counts[g] - 1, slen[g]);
        band += counts[g];
    }
}
