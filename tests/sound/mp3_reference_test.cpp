// Whole streams from public encoders against a public reference decoder, and the output variants against each
// other. The decoder's output has inverted polarity, so it must equal the reference negated, within 2 LSB.
#include "mp3_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace mp3test;

namespace {

struct fixture_t {
    std::string stream;
    std::string reference;
    int reduction;
    int conversion;
    int leastSnr; // dB: tones from encoders are loud, the frame writer's noise is quiet
};

std::vector<fixture_t> Fixtures() {
    std::vector<fixture_t> list;
    std::istringstream manifest(std::string([] {
        const auto bytes = ReadFile(DataPath("fixtures.txt"));
        return std::string(bytes.begin(), bytes.end());
    }()));
    fixture_t f;
    while (manifest >> f.stream >> f.reference >> f.reduction >> f.conversion >> f.leastSnr) {
        list.push_back(f);
    }
    return list;
}

} // namespace

TEST(Mp3Reference, EveryFixtureMatchesTheNegatedReference) {
    const auto fixtures = Fixtures();
    ASSERT_GE(fixtures.size(), 50u) << "fixtures.txt missing or short";
    for (const fixture_t& f : fixtures) {
        SCOPED_TRACE(f.reference);
        const auto image = ReadFile(DataPath(f.stream));
        const auto reference = AsSamples(ReadFile(DataPath(f.reference)));
        ASSERT_FALSE(image.empty());
        ASSERT_FALSE(reference.empty());
        const auto ours = AsSamples(DecodeAll(image, f.reduction, f.conversion));

        // The reference skips an encoder's leading information frame, which decodes here as a silent frame.
        mp3decinfo_t info{};
        MP3Dec_GetInfo(info);
        ASSERT_GE(ours.size(), reference.size());
        const std::size_t lead = ours.size() - reference.size();
        EXPECT_TRUE(lead == 0 || lead == static_cast<std::size_t>(info.valuesPerFrame)) << "lead " << lead;

        int worst = 0;
        double signal = 0.0;
        double noise = 0.0;
        for (std::size_t i = 0; i < reference.size(); ++i) {
            const int difference = ours[lead + i] + reference[i];
            worst = std::max(worst, std::abs(difference));
            signal += static_cast<double>(reference[i]) * reference[i];
            noise += static_cast<double>(difference) * difference;
        }
        EXPECT_LE(worst, 2);
        EXPECT_GT(signal, 100.0 * static_cast<double>(reference.size())) << "the reference is nearly silent";
        const double snr = 10.0 * std::log10(signal / std::max(noise, 1.0));
        EXPECT_GT(snr, f.leastSnr);
        RecordProperty(f.reference + "_snr_db", static_cast<int>(snr));
    }
}

// 8-bit output is the 16-bit output shifted down and offset, sample for sample.
TEST(Mp3Reference, EightBitOutputIsTheSixteenBitOutputShifted) {
    for (const char* name : {"l3_44k_joint", "l3_22k_joint", "l2_44k_stereo", "l3_44k_half"}) {
        SCOPED_TRACE(name);
        const auto image = ReadFile(DataPath(std::string(name) + ".mp3"));
        const int reduction = std::string(name).find("half") != std::string::npos ? 1 : 0;
        const auto wide = AsSamples(DecodeAll(image, reduction, 0));
        const auto narrow = DecodeAll(image, reduction, 8);
        ASSERT_EQ(wide.size(), narrow.size());
        ASSERT_FALSE(wide.empty());
        for (std::size_t i = 0; i < wide.size(); ++i) {
            ASSERT_EQ(narrow[i], static_cast<std::uint8_t>((wide[i] >> 8) + 128)) << i;
        }
    }
}

// Mixing to one channel gives the average of the two channels (the reference does not mix Layer II), also where
// the mixed flag sends the two channels through transforms of their own.
TEST(Mp3Reference, MixIsTheAverageOfTheChannels) {
    for (const char* name : {"l2_44k_stereo", "l2_22k_stereo", "l3_44k_stereo", "l3_44k_joint", "l3_16k_stereo",
                             "w3_mixed_types_ms", "w3_lsf_mixed_types"}) {
        SCOPED_TRACE(name);
        const auto image = ReadFile(DataPath(std::string(name) + ".mp3"));
        const auto stereo = AsSamples(DecodeAll(image, 0, 0));
        const auto mixed = AsSamples(DecodeAll(image, 0, 1));
        ASSERT_EQ(stereo.size(), 2 * mixed.size());
        for (std::size_t i = 0; i < mixed.size(); ++i) {
            const double average = (stereo[2 * i] + stereo[2 * i + 1]) / 2.0;
            ASSERT_LE(std::abs(mixed[i] - average), 1.5) << i;
        }
    }
}

// Free-format Layer II (which the reference decoder misreads) equals the same audio in a fixed-rate stream
// closely: both are the encoder's reconstruction of one source.
TEST(Mp3Reference, FreeFormatLayerTwoDecodesLikeFixedRate) {
    const auto image = ReadFile(DataPath("l2_free.mp2"));
    ASSERT_FALSE(image.empty());
    const auto ours = AsSamples(DecodeAll(image, 0, 0));
    const auto fixed = AsSamples(DecodeAll(ReadFile(DataPath("l2_44k_stereo.mp3")), 0, 0));
    ASSERT_EQ(ours.size(), fixed.size());
    double signal = 0.0;
    double noise = 0.0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        signal += static_cast<double>(fixed[i]) * fixed[i];
        noise += static_cast<double>(ours[i] - fixed[i]) * (ours[i] - fixed[i]);
    }
    EXPECT_GT(10.0 * std::log10(signal / std::max(noise, 1.0)), 25.0);
}
