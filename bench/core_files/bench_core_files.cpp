// File-system speed as ratios against yardsticks measured in the same run:
//  - reading a deflated pack member whole against zlib inflating the same raw stream (at most 1.2);
//  - indexing a pack, and listing an indexed pack, at 10x the members against 1x (about linear: at most 15),
//    each a ratio of the medians of several runs.
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/files/fs_local.h"

#include "../bench_timing.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>
#include <zip.h>
#include <zlib.h>

namespace {
namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A throwaway game folder for one benchmark run. Each benchmark declares it before anything else,
// so it is destroyed last and the tree is removed only after FS_Teardown has run.
struct Scratch {
    stdfs::path root;
    Scratch() {
        // A writable array rather than a pointer to a literal, because mkdtemp replaces the X
        // characters in place with the unique suffix.
        char pattern[] = "/tmp/vvbench.XXXXXX";
        root = mkdtemp(pattern);
        stdfs::create_directories(root / "base");
        // Both paths have to be set before FS_Startup, which each benchmark calls after building
        // its Scratch.
        Cvar_Assign("fs_basepath", root.c_str());
        Cvar_Assign("fs_homepath", root.c_str());
    }
    ~Scratch() { stdfs::remove_all(root); }
};

// Text that deflates about as well as game scripts do.
std::string scriptLikeText(std::size_t size) {
    // The fixed seed gives the same text on every run, so ratios from different runs describe the
    // same data.
    std::mt19937 random(7);
    const char* words[] = {"textures/base/wall ", "{\n",   "}\n",  "map $lightmap\n",
                           "blendfunc add\n",     "-128 ", "0.5 ", "rgbgen identity\n"};
    std::string text;
    while (text.size() < size) {
        text += words[random() % std::size(words)];
        text += std::to_string(random() % 1000);
    }
    // The last word and number usually run past the requested size; cutting them off makes the
    // length exact.
    text.resize(size);
    return text;
}

// Writes a pack with the zip library: member i is named by names(i) and holds contents(i).
template <typename Names, typename Contents>
void writePack(const stdfs::path& path, int members, Names names, Contents contents) {
    // Members are added one at a time, each opened, written and closed before the next. Closing a
    // member completes its sizes and checksum, and zipClose writes the central directory, without
    // which the file is no readable pack.
    zipFile zip = zipOpen64(path.c_str(), APPEND_STATUS_CREATE);
    for (int i = 0; i < members; ++i) {
        const std::string name = names(i);
        const std::string bytes = contents(i);
        zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 9);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// The raw deflate stream of a pack's first member, read from its local header.
std::string firstMemberStream(const stdfs::path& pack) {
    std::FILE* file = std::fopen(pack.c_str(), "rb");
    std::string bytes(stdfs::file_size(pack), '\0');
    std::fread(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    // Zip header fields are little-endian: bytes 0x34 0x12 give 0x1234. The casts to unsigned char
    // matter where char is signed, since a byte of 0x80 or more would otherwise spread its sign
    // over the upper bits.
    const auto word16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[at]) |
                                        static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    // The compressed size is a 32-bit field at offset 18, joined from two halves: a low half of
    // 0x5678 and a high half of 0x0003 make 0x35678.
    const std::size_t compressed = word16(18) | word16(20) << 16;
    // The fixed part of a local header is 30 bytes, followed by the name and the extra field,
    // whose lengths stand at 26 and 28. For the 18-character scripts/big.shader with no extra
    // field, the data starts at 48.
    const std::size_t data = 30 + word16(26) + word16(28);
    return bytes.substr(data, compressed);
}

// Inflates in a single call, so out must hold the whole result. Setting up and ending the stream
// are part of the yardstick's time.
void rawInflate(const std::string& stream, std::vector<char>& out) {
    z_stream z{};
    // Negative window bits tell zlib to expect raw deflate data, with no zlib header or trailing
    // checksum, which is how a zip member is stored.
    inflateInit2(&z, -MAX_WBITS);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    inflate(&z, Z_FINISH);
    inflateEnd(&z);
}

void BM_ReadDeflatedMemberAgainstRawInflate(benchmark::State& state) {
    Scratch scratch;
    const std::string text = scriptLikeText(static_cast<std::size_t>(state.range(0)));
    writePack(
        scratch.root / "base" / "pak0.pk3", 1, [](int) { return std::string("scripts/big.shader"); },
        [&](int) { return text; });
    // The pack must be complete on disk by now, because the timed reads look the member up by name
    // through the file system started here.
    FS_Startup("base");
    const std::string stream = firstMemberStream(scratch.root / "base" / "pak0.pk3");
    std::vector<char> out(text.size() + 1);

    Clock::duration member{}, yardstick{};
    for (auto _ : state) {
        // Three clock readings split each iteration into two adjoining spans, so reader and
        // yardstick alternate and a slow spell of the machine tends to touch both. Freeing the
        // file counts towards the reader, while rawInflate reuses one buffer.
        const auto t0 = Clock::now();
        void* data = nullptr;
        benchmark::DoNotOptimize(FS_ReadFile("scripts/big.shader", &data));
        FS_FreeFile(data);
        const auto t1 = Clock::now();
        rawInflate(stream, out);
        benchmark::DoNotOptimize(out.data());
        const auto t2 = Clock::now();
        member += t1 - t0;
        yardstick += t2 - t1;
    }
    // Both sums cover the same iterations, so the count cancels out: 12 ms of reading against 10
    // ms of inflating gives 1.2.
    state.counters["ratio"] = std::chrono::duration<double>(member) / std::chrono::duration<double>(yardstick);
    FS_Teardown();
}
BENCHMARK(BM_ReadDeflatedMemberAgainstRawInflate)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_PackIndexingAndListingGrowLinearly(benchmark::State& state) {
    Scratch scratch;
    const int small = static_cast<int>(state.range(0));
    // Names and contents depend on i alone, so the large pack begins with the very members of the
    // small one. Members are spread over 16 folders and hold 0 to 6 bytes, every seventh being
    // empty, which leaves the member count as the main cost.
    const auto name = [](int i) { return "maps/sub" + std::to_string(i % 16) + "/m" + std::to_string(i) + ".bsp"; };
    const auto content = [](int i) { return std::string(static_cast<std::size_t>(i % 7), 'x'); };
    // The packs lie beside base, not in it; the lambdas below open them explicitly.
    const stdfs::path smallPack = scratch.root / "small.pk3.bin";
    const stdfs::path largePack = scratch.root / "large.pk3.bin";
    writePack(smallPack, small, name, content);
    writePack(largePack, small * 10, name, content);
    FS_Startup("base");

    constexpr int RUNS = 15;
    const auto indexing = [](const stdfs::path& pack) {
        return vvbench::MedianSeconds(RUNS, [&] { FS_ClosePackArchive(FS_OpenPackArchive(pack.c_str(), "p.pk3")); });
    };
    // The listing alone: the pack is indexed once, outside the timed runs.
    const auto listing = [](const stdfs::path& pack) {
        packarchive_t* archive = FS_OpenPackArchive(pack.c_str(), "p.pk3");
        // The node lives on the stack and is pushed at the head of the global search path, keeping
        // the former head in next. It must be unlinked before the archive is closed and before
        // this lambda returns, or the path would point at dead memory.
        searchentry_t node{fs.searchPath, archive, nullptr};
        fs.searchPath = &node;
        const double seconds = vvbench::MedianSeconds(RUNS, [] {
            std::int32_t count = 0;
            char** names = FS_CollectFiles("maps", ".bsp", &count);
            benchmark::DoNotOptimize(names);
            FS_ReleaseFileList(names);
        });
        fs.searchPath = node.next;
        FS_ClosePackArchive(archive);
        return seconds;
    };
    double indexRatio = 0, listRatio = 0;
    for (auto _ : state) {
        indexRatio = indexing(largePack) / indexing(smallPack);
        listRatio = listing(largePack) / listing(smallPack);
    }
    state.counters["index_10x_ratio"] = indexRatio;
    state.counters["list_10x_ratio"] = listRatio;
    FS_Teardown();
}
// One iteration is enough, since it already takes four medians of 15 runs each.
BENCHMARK(BM_PackIndexingAndListingGrowLinearly)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
