// RoQ decoding speed: the decoder over a 10-second 512x256 clip made by ffmpeg, to RGBA frames and 16-bit
// sound, against ffmpeg itself decoding the same file on one thread to RGBA (its start-up is a small part).
#include "client/roq_decoder.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

// The first call runs ffmpeg and later calls return the stored path. A failed command is only
// reported on stderr, and the path is returned all the same.
const std::string& ClipPath() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() / "vv_bench_clip.roq").string();
        const std::string command =
            "ffmpeg -v error -y -f lavfi -i testsrc2=size=512x256:rate=30 -f lavfi -i "
            "\"sine=frequency=500:sample_rate=22050\" -t 10 -ac 2 -c:v roqvideo -c:a roq_dpcm " +
            file;
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "ffmpeg could not make the clip\n");
        }
        return file;
    }();
    return path;
}

std::vector<std::uint8_t> ReadClip() {
    std::ifstream in(ClipPath(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void BM_DecodeRoQ(benchmark::State& state) {
    const std::vector<std::uint8_t> file = ReadClip();
    auto decoder = std::make_unique<roqDecoder_t>();
    std::vector<std::int16_t> sound(ROQ_MAX_SOUND_PAIRS * 2);
    std::int64_t frames = 0;
    for (auto _ : state) {
        // Each iteration decodes the whole clip again from memory, so reading the file is not
        // timed.
        std::size_t at = ROQ_FILE_HEADER;
        while (at + ROQ_CHUNK_HEADER <= file.size()) {
            const int type = file[at] | (file[at + 1] << 8);
            // Little-endian, from three bytes: 45 23 01 gives 0x012345, or 74565. The size leaves
            // out the 8-byte chunk header.
            const std::size_t size = file[at + 2] | (file[at + 3] << 8) | (file[at + 4] << 16);
            const auto argument = static_cast<std::uint16_t>(file[at + 6] | (file[at + 7] << 8));
            at += ROQ_CHUNK_HEADER;
            // A chunk cut short by the end of the file ends the pass, which keeps body inside the
            // vector.
            if (at + size > file.size()) {
                break;
            }
            const std::span<const std::uint8_t> body(file.data() + at, size);
            if (type == ROQ_STREAM_INFO) {
                RoQ_SetPictureSize(decoder.get(), body[0] | (body[1] << 8), body[2] | (body[3] << 8));
            } else if (type == ROQ_CODEBOOK) {
                // The decoder keeps the codebook for the frames that follow, so chunks must be
                // handled in file order.
                RoQ_DecodeCodebook(decoder.get(), argument, body);
            } else if (type == ROQ_QUAD_FRAME) {
                RoQ_DecodeFrame(decoder.get(), argument, body);
                benchmark::DoNotOptimize(RoQ_LatestFrame(*decoder)[0]);
                ++frames;
            } else if (type == ROQ_SOUND_MONO || type == ROQ_SOUND_STEREO) {
                benchmark::DoNotOptimize(
                    RoQ_DecodeSound(static_cast<std::uint16_t>(type), argument, body, sound.data()));
            }
            // Chunks of a type not handled above are stepped over here too.
            at += size;
        }
    }
    // The count covers all iterations, so dividing gives the pictures in one pass.
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
    state.SetLabel("yardstick=BM_FfmpegToRgba/iterations:5/real_time goal=1.25");
}

void BM_FfmpegToRgba(benchmark::State& state) {
    // ClipPath() is called before the loop, so making the clip is never timed.
    const std::string command =
        "ffmpeg -v error -threads 1 -filter_threads 1 -i " + ClipPath() + " -f rawvideo -pix_fmt rgba -y /dev/null";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
    }
}

} // namespace

BENCHMARK(BM_DecodeRoQ)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is needed because ffmpeg works in a child process, whose processor time is not counted
// as this program's. Iterations(5) and UseRealTime() also form the name quoted in BM_DecodeRoQ's
// label, so they must change together.
BENCHMARK(BM_FfmpegToRgba)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK_MAIN();
