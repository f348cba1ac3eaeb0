// Seeking in a five-minute track (a five-second piece laid end to end sixty times), as the dynamic-music
// player does when it enters a piece at a marker: the figure is the seek's time over the time it takes to
// decode 8 ms of the same audio, the length of one frame at 125 frames a second.
#include "sound/mp3_stream.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound_channels.h"

#include "../bench_timing.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

namespace {

std::vector<std::uint8_t> Load(const char* name) {
    std::ifstream in(std::string(VV_MUSIC_DATA) + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

int main() {
    const std::vector<std::uint8_t> piece = Load("explore.mp3");
    if (piece.empty()) {
        std::fprintf(stderr, "no test piece\n");
        return 1;
    }
    std::vector<std::uint8_t> track;
    for (int i = 0; i < 60; ++i) {
        track.insert(track.end(), piece.begin(), piece.end());
    }
    const auto length = static_cast<std::int32_t>(track.size());
    dma.speed = 22050; // music plays at the output rate: the decoder halves the 44.1 kHz stream

    auto prepared = std::make_unique<mp3decstate_t>();
    if (MP3Stream_OpenMemory(*prepared, track.data(), length, dma.speed, 16, true) != nullptr ||
        !MP3Stream_InitPlayingTimeFields(*prepared, "track", track.data(), length, true)) {
        std::fprintf(stderr, "the track does not open\n");
        return 1;
    }
    sfx_t sound{};
    sound.pMP3Record = prepared.get();
    auto channel = std::make_unique<sndchannel_t>();
    channel->pSfx = &sound;
    const float whole = MP3Stream_PlayedSeconds(*prepared);

    // Yardstick: decoding 8 ms of audio, measured over a second of frames and scaled.
    constexpr int FRAMES = 40;
    const double frameSeconds = 1152.0 / 44100.0;
    const double decodeRun = vvbench::MedianSeconds(20, [&] {
        MP3Stream_Restart(*channel);
        for (int f = 0; f < FRAMES; ++f) {
            MP3Stream_DecodeFrame(channel->mp3Stream);
        }
    });
    const double decode8ms = decodeRun / (FRAMES * frameSeconds) * 0.008;

    const float target = whole - 30.0f;
    int reached = 0;
    const double seek = vvbench::MedianSeconds(20, [&] { reached = MP3Stream_JumpToTime(*channel, target); });
    // For comparison: reaching the same point by decoding every frame.
    const double fullDecode = vvbench::MedianSeconds(3, [&] {
        MP3Stream_Restart(*channel);
        while (whole - MP3Stream_SecondsLeft(channel->mp3Stream) < target - 0.05f &&
               MP3Stream_DecodeFrame(channel->mp3Stream) > 0) {
        }
    });
    std::printf("track: %.1f s, seek to %.1f s %s\n", whole, target, reached ? "reached" : "NOT reached");
    std::printf("decode 8 ms of audio: %.4f ms\n", decode8ms * 1000);
    std::printf("seek:                 %.3f ms  (%.1fx the 8 ms decode; %.1f%% of an 8 ms frame)\n", seek * 1000,
                seek / decode8ms, seek / 0.008 * 100);
    std::printf("decoding up to it:    %.3f ms  (%.1fx the seek)\n", fullDecode * 1000, fullDecode / seek);
    return reached && seek < 0.008 ? 0 : 1;
}
