// Demo playback speed: 1000 snapshots of 256 moving entities read, parsed and shown by the client (the
// renderer table draws nothing), against reading the same message bytes through the Huffman decoder alone.
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "client/demo.h"
#include "client/screen.h"
#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"
#include "interfaces/ui_module.h"
#include "support/bytecode_assembler.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Entities are numbered 1 to 256 in every snapshot, and snapshots lie 25 ms apart, so the times
// written run from 1000 to 25975.
constexpr int ENTITIES = 256;
constexpr int SNAPSHOTS = 1000;

// A pure function of frame and number, so BuildRecords can work out the previous snapshot's state
// again instead of keeping it. Moving(2, 5) gives origin (13, 80, 7) and angles[1] = 11;
// origin[0], origin[2] and angles[1] differ from one frame to the next, so each delta has fields
// to carry.
entstate_t Moving(int frame, int n) {
    entstate_t e{};
    e.number = n;
    e.eType = 1;
    e.origin[0] = static_cast<float>(frame * 4 + n);
    e.origin[1] = static_cast<float>(n * 16);
    e.origin[2] = static_cast<float>((frame + n) % 64);
    e.angles[1] = static_cast<float>((frame * 3 + n) % 360);
    return e;
}

// The demo's records, each a message in bit mode as the client stores it.
std::vector<std::vector<std::uint8_t>> BuildRecords() {
    std::vector<std::vector<std::uint8_t>> records;
    static std::uint8_t buffer[MAX_MSGLEN];
    // Closes the message and copies out just the bytes written, because all messages share one
    // buffer and the next one overwrites it.
    const auto finish = [&](bitmsg_t& msg) {
        MSG_PutByte(&msg, svc_end);
        records.emplace_back(buffer, buffer + msg.curSize);
    };
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    MSG_UseBitMode(&msg);
    MSG_PutLong(&msg, 0);
    MSG_PutByte(&msg, svc_gamestate);
    MSG_PutLong(&msg, 0);
    MSG_PutByte(&msg, svc_configstring);
    MSG_PutShort(&msg, 0);
    MSG_PutLargeString(&msg, "\\mapname\\bench");
    // This svc_end closes the list inside the gamestate, whose last fields still follow; finish()
    // adds the one that ends the message.
    MSG_PutByte(&msg, svc_end);
    MSG_PutLong(&msg, 0);
    MSG_PutLong(&msg, 0);
    MSG_PutShort(&msg, 0);
    MSG_PutLong(&msg, 0);
    finish(msg);
    const entstate_t zero{};
    for (int frame = 0; frame < SNAPSHOTS; ++frame) {
        MSG_SetBuffer(&msg, buffer, sizeof(buffer));
        MSG_UseBitMode(&msg);
        MSG_PutLong(&msg, 0);
        MSG_PutByte(&msg, svc_snapshot);
        MSG_PutLong(&msg, 1000 + frame * 25);
        // How many messages back the base snapshot lies: 0 marks the first as complete, 1 makes
        // each later one a delta from its predecessor.
        MSG_PutByte(&msg, frame == 0 ? 0 : 1);
        MSG_PutByte(&msg, 0);
        MSG_PutByte(&msg, 1);
        MSG_PutByte(&msg, 0xff);
        plstate_t ps{};
        ps.commandTime = 1000 + frame * 25;
        MSG_WritePlayerStateDelta(&msg, nullptr, &ps);
        for (int n = 1; n <= ENTITIES; ++n) {
            const entstate_t now = Moving(frame, n);
            // The base must equal what the client holds after the preceding snapshot, or the
            // deltas would decode to other positions.
            const entstate_t before = frame == 0 ? zero : Moving(frame - 1, n);
            MSG_WriteDeltaEntity(&msg, &before, &now, frame == 0);
        }
        MSG_WriteBits(&msg, ENTITYNUM_NONE, ENTITY_NUMBER_BITS);
        finish(msg);
    }
    return records;
}

// Built once and used both for the demo file and for the yardstick, so the two figures cover the
// same message bytes.
const std::vector<std::vector<std::uint8_t>>& Records() {
    static const std::vector<std::vector<std::uint8_t>> records = BuildRecords();
    return records;
}

// Every timed demo ends in a disconnect, and on a fast machine one ends less than 100 ms after the other, which
// the error path takes for a stuck program and makes fatal. Its clock moves a second for each error instead.
std::int32_t errorClock = 100000;

// Both benchmarks call this and either may run first: the hooks are set on each call, the rest is
// done once per process.
void StartCore() {
    static bool started = false;
    // The clock stands still except here, going 100000, 101000 and so on, which keeps errors well
    // over 100 ms apart.
    coreHooks.fsClearServerPacks = [] { errorClock += 1000; };
    coreHooks.timeMsec = [] { return errorClock; };
    if (started) {
        return;
    }
    started = true;
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "vv_bench_demo";
    std::filesystem::create_directories(root / "base" / "demos");
    Cvar_Setup();
    Cbuf_Setup();
    Cmd_Setup();
    // The paths have to be set before FS_Startup, which is to find the demo and the modules under
    // the temporary root.
    Cvar_Assign("fs_cdpath", "");
    Cvar_Assign("fs_basepath", root.string().c_str());
    Cvar_Assign("fs_homepath", root.string().c_str());
    Cvar_Assign("fs_game", "");
    FS_Startup("base");
    Cvar_Get("cl_running", "1", 0);
    Cvar_Get("timedemo", "1", 0);
    CL_RegisterDemoCommands();
    // A client runs a user interface and a client game: two bytecode modules that only answer their version.
    std::filesystem::create_directories(root / "base" / "vm");
    for (const auto& [name, version] : {std::pair<const char*, std::int32_t>{"vuruvo_ui", UI_API_VERSION},
                                        std::pair<const char*, std::int32_t>{"vuruvo_cgame", 0}}) {
        // The code tests the word at local 16: 0 falls through and returns the version, anything
        // else jumps to other and returns 0.
        const assembledModule_t module = VM_Assemble("enter 8\nlocal 16 load4 const 0 ne @other\nconst " +
                                                     std::to_string(version) + "\nleave 8\nother:\nconst 0\nleave 8\n");
        // The stream closes at the end of each pass, so the module is fully on disk before a demo
        // starts.
        std::ofstream out(root / "base" / "vm" / (std::string(name) + ".jxvm"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(module.file.data()), static_cast<std::streamsize>(module.file.size()));
    }
    std::FILE* file = std::fopen((root / "base" / "demos" / "timed.dm_2004").string().c_str(), "wb");
    std::int32_t sequence = 1;
    for (const std::vector<std::uint8_t>& record : Records()) {
        // Each record is preceded by its sequence number and byte length. Numbers rise by one from
        // 1, so "one message back" in a snapshot names the record just before it.
        const std::int32_t header[2] = {sequence++, static_cast<std::int32_t>(record.size())};
        std::fwrite(header, 4, 2, file);
        std::fwrite(record.data(), 1, record.size(), file);
    }
    // A header of two -1 values stands where the next record would begin and ends the demo.
    const std::int32_t end[2] = {-1, -1};
    std::fwrite(end, 4, 2, file);
    std::fclose(file);
}

void BM_TimedDemo(benchmark::State& state) {
    StartCore();
    std::int64_t frames = 0;
    char captured[8192];
    PrintCaptureScope quiet(captured, sizeof(captured), [](const char*) {});
    for (auto _ : state) {
        try {
            Cmd_RunLine("demo timed");
            // The only way out is the ErrorUnwind thrown when the demo ends; the handler then
            // drops the connection so that the next iteration starts afresh.
            for (;;) {
                CL_ReadDemoMessage();
                SCR_UpdateScreen();
                // Counted after the message is both read and shown, so the call that throws adds
                // nothing.
                ++frames;
            }
        } catch (const ErrorUnwind&) {
            CL_DropConnection(1);
        }
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    // The library appends /real_time to the name because of UseRealTime(), so the label must
    // change if that registration does.
    state.SetLabel("yardstick=BM_HuffmanOnly/real_time goal=3");
}

void BM_HuffmanOnly(benchmark::State& state) {
    StartCore();
    static std::uint8_t buffer[MAX_MSGLEN];
    for (auto _ : state) {
        for (const std::vector<std::uint8_t>& record : Records()) {
            std::memcpy(buffer, record.data(), record.size());
            bitmsg_t msg;
            MSG_SetBuffer(&msg, buffer, sizeof(buffer));
            // MSG_SetBuffer starts an empty message, so the length has to be set after it for the
            // reads to find any data.
            msg.curSize = static_cast<int>(record.size());
            MSG_UseBitMode(&msg);
            std::int32_t sum = 0;
            while (!MSG_ReadPastEnd(&msg)) {
                sum += MSG_GetByte(&msg);
            }
            benchmark::DoNotOptimize(sum);
        }
    }
}

} // namespace

BENCHMARK(BM_TimedDemo)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HuffmanOnly)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
