// Writes the sample client game's sounds under the given game folder, as 16-bit PCM WAV files at 22050 Hz: the
// silent "sound/null.wav" that the sound system registers first, a short tone and a looping hum (mono), and a
// music phrase (stereo, the form background music is made for).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr int RATE = 22050;

void PutWord(std::vector<std::uint8_t>& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Notes of the given frequencies, each seconds long, at the given loudness (0..1), in every one of the
// channels (1 or 2); a frequency of 0 is silence.
bool WriteWav(const std::filesystem::path& path, const std::vector<double>& notes, double seconds, double loudness,
              int channels) {
    std::vector<std::int16_t> samples;
    const auto perNote = static_cast<std::size_t>(seconds * RATE);
    for (const double frequency : notes) {
        for (std::size_t i = 0; i < perNote; ++i) {
            const double t = static_cast<double>(i) / RATE;
            const double fade = std::min(1.0, std::min(t, seconds - t) * 50.0);
            const auto sample =
                static_cast<std::int16_t>(std::sin(2.0 * 3.14159265358979 * frequency * t) * fade * loudness * 32767.0);
            for (int channel = 0; channel < channels; ++channel) {
                samples.push_back(sample);
            }
        }
    }
    std::vector<std::uint8_t> file;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
    for (const char c : std::string("RIFF")) {
        file.push_back(static_cast<std::uint8_t>(c));
    }
    PutWord(file, 36 + dataBytes, 4);
    for (const char c : std::string("WAVEfmt ")) {
        file.push_back(static_cast<std::uint8_t>(c));
    }
    PutWord(file, 16, 4);
    PutWord(file, 1, 2); // PCM
    PutWord(file, static_cast<std::uint32_t>(channels), 2);
    PutWord(file, RATE, 4);
    PutWord(file, static_cast<std::uint32_t>(RATE * 2 * channels), 4); // bytes a second
    PutWord(file, static_cast<std::uint32_t>(2 * channels), 2);        // bytes a frame
    PutWord(file, 16, 2);
    for (const char c : std::string("data")) {
        file.push_back(static_cast<std::uint8_t>(c));
    }
    PutWord(file, dataBytes, 4);
    for (const std::int16_t s : samples) {
        PutWord(file, static_cast<std::uint16_t>(s), 2);
    }
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: vv_make_sounds <game folder>\n");
        return 2;
    }
    const std::filesystem::path base = argv[1];
    const bool written = WriteWav(base / "sound/null.wav", {0.0}, 0.05, 0.0, 1) &&
                         WriteWav(base / "sound/sample/tone.wav", {880.0}, 0.2, 0.6, 1) &&
                         WriteWav(base / "sound/sample/hum.wav", {110.0}, 1.0, 0.3, 1) &&
                         WriteWav(base / "music/sample/theme.wav", {262.0, 330.0, 392.0, 523.0}, 0.5, 0.4, 2);
    return written ? 0 : 1;
}
