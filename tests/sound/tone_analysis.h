// Measuring what was played: a 16-bit stereo WAV file read back, and the strength of one frequency in a span
// of samples by the Goertzel recurrence (an analytic filter independent of the sound system's own code).
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace tonetest {

struct StereoPcm {
    int rate = 0;
    std::vector<float> left;
    std::vector<float> right;
};

// The "fmt " and "data" chunks of a 16-bit PCM WAV file; a data length left unfinished (0 or too long)
// reads to the end of the file.
inline StereoPcm ReadWav16(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    StereoPcm pcm;
    auto u32 = [&](std::size_t at) {
        return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
    };
    auto s16 = [&](std::size_t at) { return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8); };
    int channels = 0;
    for (std::size_t at = 12; at + 8 <= bytes.size();) {
        const std::uint32_t length = u32(at + 4);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0) {
            channels = s16(at + 10);
            pcm.rate = static_cast<int>(u32(at + 12));
        } else if (std::memcmp(&bytes[at], "data", 4) == 0 && channels > 0) {
            std::size_t end = at + 8 + length;
            if (length == 0 || end > bytes.size()) {
                end = bytes.size();
            }
            for (std::size_t p = at + 8; p + 2 * channels <= end; p += 2 * channels) {
                pcm.left.push_back(s16(p) / 32768.0f);
                pcm.right.push_back(s16(p + 2 * (channels - 1)) / 32768.0f);
            }
            break;
        }
        at += 8 + length + (length & 1);
    }
    return pcm;
}

// Root-mean-square amplitude of the frequency in samples [from, from + count).
inline double ToneLevel(const std::vector<float>& samples, std::size_t from, std::size_t count, double hz, int rate) {
    const double w = 2 * std::numbers::pi * hz / rate;
    const double coefficient = 2 * std::cos(w);
    double s1 = 0;
    double s2 = 0;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i) {
        const double s0 = samples[i] + coefficient * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    return std::sqrt(std::max(power, 0.0)) * std::sqrt(2.0) / static_cast<double>(count);
}

// Plain root-mean-square level.
inline double Rms(const std::vector<float>& samples, std::size_t from, std::size_t count) {
    double sum = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < from + count && i < samples.size(); ++i, ++n) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return n > 0 ? std::sqrt(sum / static_cast<double>(n)) : 0;
}

inline std::vector<std::int16_t> Sine(double hz, int rate, int frames, double amplitude) {
    std::vector<std::int16_t> out(static_cast<std::size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        out[i] =
            static_cast<std::int16_t>(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * i / rate)));
    }
    return out;
}

} // namespace tonetest
