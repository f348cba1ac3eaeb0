// The Layer III hybrid filterbank against the standard's own formulation, in double precision: the inverse MDCT
// of each subband by its defining sum, windowed by the block type, overlapped with the previous granule.
#include "sound/mp3/layer3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

const double kPi = 4.0 * std::atan(1.0);

// The window of the standard for block type 0, 1 or 3 (the long part of a mixed block takes type 0).
double LongWindow(int type, int i) {
    const double normal = std::sin(kPi / 36.0 * (i + 0.5));
    if (type == 1) {
        return i < 18 ? normal : i < 24 ? 1.0 : i < 30 ? std::sin(kPi / 12.0 * (i - 18 + 0.5)) : 0.0;
    }
    if (type == 3) {
        return i < 6 ? 0.0 : i < 12 ? std::sin(kPi / 12.0 * (i - 6 + 0.5)) : i < 18 ? 1.0 : normal;
    }
    return normal;
}

// The 36 values of one subband: a windowed 36-point IMDCT, or three windowed 12-point ones at 6, 12 and 18.
std::vector<double> Frame(const float* lines, bool isShort, int type) {
    std::vector<double> frame(36, 0.0);
    if (!isShort) {
        for (int i = 0; i < 36; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 18; ++k) {
                sum += lines[k] * std::cos(kPi / 72.0 * (2 * i + 19) * (2 * k + 1));
            }
            frame[i] = sum * LongWindow(type == 2 ? 0 : type, i);
        }
        return frame;
    }
    for (int w = 0; w < 3; ++w) {
        for (int i = 0; i < 12; ++i) {
            double sum = 0.0;
            for (int k = 0; k < 6; ++k) {
                sum += lines[3 * k + w] * std::cos(kPi / 24.0 * (2 * i + 7) * (2 * k + 1));
            }
            frame[6 + 6 * w + i] += sum * std::sin(kPi / 12.0 * (i + 0.5));
        }
    }
    return frame;
}

struct hybridcase_t {
    int blockType;
    int normalLines; // a mixed block's long part
    int longLines;
    int totalLines;
    int previousCount;
    int hybridSubbands;
};

} // namespace

// Long blocks of every type, short and mixed blocks (with the long part ending inside a group of four
// subbands), mixed start and stop blocks (the normal window below the boundary, their own above), overlap-only
// subbands above the transformed ones, and the cleared ones above those.
TEST(Mp3Hybrid, MatchesTheDirectTransformAndOverlap) {
    MP3Dec_L3BuildTables();
    const hybridcase_t cases[] = {
        {0, 0, 558, 558, 558, 31},  {1, 0, 200, 200, 0, 31},  {3, 0, 100, 100, 300, 31}, {2, 0, 0, 400, 558, 31},
        {2, 36, 36, 300, 90, 30},   {2, 54, 54, 250, 0, 30},  {0, 0, 530, 530, 540, 30}, {0, 0, 0, 0, 180, 31},
        {1, 36, 300, 300, 200, 31}, {3, 36, 500, 500, 0, 31}, {1, 72, 90, 90, 0, 30},    {3, 36, 20, 20, 0, 31},
    };
    std::uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int>(seed >> 16) % 2001 - 1000);
    };
    for (const hybridcase_t& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.blockType << " long " << c.longLines << " total "
                                        << c.totalLines << " previous " << c.previousCount);
        float spectrum[576] = {};
        float previous[576] = {};
        for (int i = 0; i < c.totalLines; ++i) {
            spectrum[i] = next();
        }
        for (int i = 0; i < c.previousCount; ++i) {
            previous[i] = next();
        }
        const std::vector<float> lines(spectrum, spectrum + 576);
        float y[18][32] = {};
        const int written = MP3Dec_L3Hybrid(spectrum, previous, y, c.blockType, c.normalLines, c.longLines,
                                            c.totalLines, c.previousCount, c.hybridSubbands);

        const int normalSubbands = (c.normalLines + 17) / 18;
        const int longSubbands = (c.longLines + 17) / 18;
        const int subbands = std::max(longSubbands, (c.totalLines + 17) / 18);
        const int previousSubbands = (c.previousCount + 17) / 18;
        EXPECT_EQ(written, 18 * std::max(subbands, previousSubbands));
        for (int sb = 0; sb < 32; ++sb) {
            std::vector<double> frame(36, 0.0);
            if (sb < subbands) {
                frame = Frame(&lines[18 * sb], c.blockType == 2 && sb >= longSubbands,
                              sb < normalSubbands ? 0 : c.blockType);
            }
            for (int i = 0; i < 18; ++i) {
                const double carried = sb < previousSubbands ? previous[18 * sb + i] : 0.0;
                EXPECT_NEAR(y[i][sb], frame[i] + carried, 0.05) << "subband " << sb << " slot " << i;
                // The new overlap replaces the consumed lines of the transformed subbands only.
                const double overlap = sb < subbands ? frame[18 + i] : lines[18 * sb + i];
                EXPECT_NEAR(spectrum[18 * sb + i], overlap, 0.05) << "subband " << sb << " overlap " << i;
            }
        }
    }
}

// The second channel of a mix adds its transform into the samples and into the first channel's new overlap.
TEST(Mp3Hybrid, SumAddsIntoSamplesAndOverlap) {
    MP3Dec_L3BuildTables();
    float spectrum[576] = {};
    for (int i = 0; i < 300; ++i) {
        spectrum[i] = static_cast<float>((i * 37) % 101 - 50);
    }
    const std::vector<float> lines(spectrum, spectrum + 576);
    float overlap[576];
    float y[18][32];
    for (int i = 0; i < 576; ++i) {
        overlap[i] = static_cast<float>(i % 7);
        y[i / 32][i % 32] = static_cast<float>(i % 5);
    }
    EXPECT_EQ(MP3Dec_L3HybridSum(spectrum, overlap, y, 2, 36, 36, 300), 18 * 17);
    for (int sb = 0; sb < 32; ++sb) {
        std::vector<double> frame(36, 0.0);
        if (sb < 17) {
            frame = Frame(&lines[18 * sb], sb >= 2, 2);
        }
        for (int i = 0; i < 18; ++i) {
            EXPECT_NEAR(y[i][sb], (32 * i + sb) % 5 + frame[i], 0.05) << sb << " " << i;
            EXPECT_NEAR(overlap[18 * sb + i], (18 * sb + i) % 7 + frame[18 + i], 0.05) << sb << " " << i;
        }
    }
}
