// Decoding speed. Each stream is decoded whole, again and again; the figures that matter are the ratios printed
// at the end, taken against yardsticks measured in the same run on the same stream.
#include "sound/mp3/mp3dec.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#ifdef VV_HAVE_MPG123
#include <mpg123.h>
#endif

namespace {

std::vector<std::uint8_t> Load(const char* name) {
    std::ifstream in(std::string(VV_MP3_DATA) + name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct stream_t {
    const char* name;
    std::vector<std::uint8_t> image;
};

std::vector<stream_t>& Streams() {
    static std::vector<stream_t> streams = [] {
        std::vector<stream_t> s;
        for (const char* name : {"l3_44k_joint.mp3", "l3_44k_vbr.mp3", "l3_22k_joint.mp3", "l2_44k_stereo.mp3"}) {
            s.push_back({name, Load(name)});
        }
        return s;
    }();
    return streams;
}

// Our decoder over the whole image; returns the PCM bytes written.
std::size_t DecodeOurs(const std::vector<std::uint8_t>& image, mp3decstate_t& record, std::uint8_t* pcm) {
    std::memset(&record, 0, sizeof record);
    mp3CurrentState = &record;
    mp3header_t header{};
    int bitrate = 0;
    int offset = 0;
    const int frameBytes = MP3Dec_FindHeader(image.data(), static_cast<int>(image.size() / 2), header, bitrate, offset);
    std::size_t written = 0;
    if (frameBytes > 0 && MP3Dec_Init(header, frameBytes, 0, 0, 0, 24000)) {
        std::size_t position = static_cast<std::size_t>(offset);
        while (position < image.size()) {
            const mp3decresult_t r =
                MP3Dec_DecodeFrame(image.data() + position, pcm + written, image.data() + image.size());
            if (r.consumed <= 0) {
                break;
            }
            position += static_cast<std::size_t>(r.consumed);
            written += static_cast<std::size_t>(r.written);
        }
    }
    mp3CurrentState = &mp3DefaultState;
    return written;
}

void BM_Ours(benchmark::State& state) {
    const stream_t& s = Streams()[static_cast<std::size_t>(state.range(0))];
    auto record = std::make_unique<mp3decstate_t>();
    std::vector<std::uint8_t> pcm(1 << 22);
    std::size_t bytes = 0;
    for (auto _ : state) {
        bytes = DecodeOurs(s.image, *record, pcm.data());
        benchmark::DoNotOptimize(pcm.data());
    }
#ifdef VV_HAVE_MPG123
    // Every stream must decode at least as fast as the independent decoder's generic path.
    state.SetLabel(std::string(s.name) + " yardstick=Mpg123Generic/" + std::to_string(state.range(0)) + " goal=1");
#else
    state.SetLabel(s.name);
#endif
    state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
}

// A plain pass over the decoded PCM: the cost of merely touching the output once.
void BM_SumPcm(benchmark::State& state) {
    const stream_t& s = Streams()[static_cast<std::size_t>(state.range(0))];
    auto record = std::make_unique<mp3decstate_t>();
    std::vector<std::uint8_t> pcm(1 << 22);
    const std::size_t bytes = DecodeOurs(s.image, *record, pcm.data());
    std::vector<std::int16_t> samples(bytes / 2);
    std::memcpy(samples.data(), pcm.data(), bytes);
    for (auto _ : state) {
        std::int64_t sum = 0;
        for (std::int16_t v : samples) {
            sum += v * v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetLabel(s.name);
}

#ifdef VV_HAVE_MPG123
template <bool Generic>
void BM_Mpg123(benchmark::State& state) {
    const stream_t& s = Streams()[static_cast<std::size_t>(state.range(0))];
    mpg123_init();
    int error = 0;
    mpg123_handle* handle = mpg123_new(Generic ? "generic" : nullptr, &error);
    mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    std::vector<std::uint8_t> pcm(1 << 22);
    for (auto _ : state) {
        mpg123_open_feed(handle);
        std::size_t done = 0;
        mpg123_decode(handle, s.image.data(), s.image.size(), pcm.data(), pcm.size(), &done);
        benchmark::DoNotOptimize(done);
        mpg123_close(handle);
    }
    mpg123_delete(handle);
    state.SetLabel(s.name);
}
#endif

// Each stream's runs follow one another, so that a change in the machine's load between streams does not fall
// between a figure and its yardsticks.
void RegisterRuns() {
    for (int i = 0; i < 4; ++i) {
#ifdef VV_HAVE_MPG123
        benchmark::RegisterBenchmark("Mpg123Generic", BM_Mpg123<true>)->Arg(i);
        benchmark::RegisterBenchmark("Mpg123Fastest", BM_Mpg123<false>)->Arg(i);
#endif
        benchmark::RegisterBenchmark("Ours", BM_Ours)->Arg(i);
        benchmark::RegisterBenchmark("SumPcm", BM_SumPcm)->Arg(i);
    }
}

// Collects each run's time per iteration and prints the ratios once all have run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            times_[run.run_name.str()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (lower is faster for us):\n");
        for (int i = 0; i < 4; ++i) {
            const std::string arg = "/" + std::to_string(i);
            const double ours = times_["Ours" + arg];
            std::printf("  %-20s", Streams()[static_cast<std::size_t>(i)].name);
            for (const char* yardstick : {"SumPcm", "Mpg123Generic", "Mpg123Fastest"}) {
                const auto it = times_.find(yardstick + arg);
                if (it != times_.end() && it->second > 0.0) {
                    std::printf("  ours/%s %.2f", yardstick, ours / it->second);
                }
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    RegisterRuns();
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
