// Snapshots for many clients that each see 1,000 entities, a quarter of them moving every frame, against the
// yardstick of copying and comparing the same states with memcpy and memcmp; and the server's whole frame for
// 64 such clients as a share of its 25 ms, with the program's resident memory.
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/net/netchan.h"
#include "core/vm/vm.h"
#include "server/sv_local.h"
#include "support/core_environment.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace {
constexpr int VISIBLE = 1000;

struct hostWorld_t {
    gameEntityHeader_t entities[VISIBLE]; // the first 64 are the clients' own
    plstate_t players[MAX_CLIENTS];
};

struct benchServer_t {
    std::optional<testsupport::CoreEnvironment> core;
    std::unique_ptr<hostWorld_t> world = std::make_unique<hostWorld_t>();
    int frame = 0;

    explicit benchServer_t(int clients) {
        core.emplace();
        for (const char* file : {"maps/vuruvo_arena.bsp", "mp/vuruvo_gamex86.dll"}) {
            std::filesystem::create_directories((core->gameFolder() / file).parent_path());
            std::filesystem::copy_file(std::filesystem::path(VV_SAMPLE_BASE) / file, core->gameFolder() / file,
                                       std::filesystem::copy_options::overwrite_existing);
        }
        // A dedicated server keeps 2,048 snapshot states a client, so the last frame's 1,000 are still there to
        // delta against; a listen server's 256 a client would make every snapshot a full one.
        Cvar_Assign("dedicated", "1");
        Cvar_Get("timescale", "1", 0);
        Cvar_Get("vm_game", "0", 0);
        Netchan_Startup(0);
        VM_Startup();
        SV_InitSubsystem();
        Cvar_Assign("sv_pure", "0");
        Cvar_Assign("sv_maxclients", Str_FormatTemp("%i", clients));
        Cmd_RunLine("map vuruvo_arena");
        // The entities are the host's own; the module's frame is the module's business, not the server's.
        SV_UnloadGameModule();
        SV_RegisterGameData(reinterpret_cast<std::uint8_t*>(world->entities), VISIBLE, sizeof(gameEntityHeader_t),
                            reinterpret_cast<std::uint8_t*>(world->players), sizeof(plstate_t));
        for (auto& e : sv.svEntities) {
            e.sector = nullptr;
            e.nextInSector = nullptr;
        }
        SV_ResetWorldSectors();
        for (int i = 0; i < VISIBLE; ++i) {
            gameEntityHeader_t& e = world->entities[i];
            e.s.number = i;
            e.r.ownerNum = ENTITYNUM_NONE;
            e.r.serverFlags = SVF_SEND_TO_ALL;
            e.r.currentOrigin[0] = static_cast<float>(-400 + (i % 40) * 20);
            e.r.currentOrigin[1] = static_cast<float>(-400 + (i / 40) * 20);
            e.r.currentOrigin[2] = 64;
            e.s.origin[0] = e.r.currentOrigin[0];
            SV_PlaceEntity(&e);
        }
        peeraddr_t loop{};
        loop.type = ADR_LOOPBACK;
        for (int c = 0; c < svs.clientCount; ++c) {
            svClient_t& client = svs.clients[c];
            client.state = CS_ACTIVE;
            client.gentity = &world->entities[c];
            client.rate = 90000;
            client.snapshotMsec = 50;
            Netchan_Prepare(SIDE_SERVER, &client.netchan, loop, c);
            world->players[c].clientNum = c;
            world->players[c].origin[2] = 64;
        }
        // The first snapshot of each client is a full one; what is measured is the steady state after it.
        sendAll();
    }

    ~benchServer_t() {
        SV_StopServer("bench over");
        VM_ReleaseAll();
        Z_ReleaseTag(TAG_HUNK_MARK1);
        Z_ReleaseTag(TAG_HUNK_MARK2);
    }

    void moveQuarter() {
        ++frame;
        for (int i = 0; i < VISIBLE; i += 4) {
            world->entities[i].s.pos.trBase[0] = static_cast<float>(frame);
        }
    }

    // Every client's snapshot against the one it acknowledged last, the message before. The fragments of a
    // large message go first, as the frame sends them before a client's next snapshot.
    static void sendAll() {
        for (int c = 0; c < svs.clientCount; ++c) {
            svClient_t& client = svs.clients[c];
            while (client.netchan.unsentFragments != 0) {
                Netchan_SendFragment(&client.netchan);
            }
            client.deltaMessage = client.netchan.outgoingSequence - 1;
            SV_SendSnapshotMessage(&client);
            drain();
        }
    }

    static void drain() {
        static std::uint8_t buffer[MAX_MSGLEN];
        peeraddr_t from;
        bitmsg_t msg;
        MSG_SetBuffer(&msg, buffer, sizeof(buffer));
        while (NET_TakeLoopbackPacket(SIDE_CLIENT, &from, &msg) != 0) {
        }
    }
};

// Peak resident memory of the program so far, in MiB.
double residentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
}

void BM_SnapshotsForAllClients(benchmark::State& state) {
    benchServer_t server(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        server.moveQuarter();
        server.sendAll();
    }
    state.SetComplexityN(state.range(0));
    // The goal is for 64 clients; fewer show how the time grows.
    state.SetLabel("yardstick=BM_CopyAndCompareStates/" + std::to_string(state.range(0)) +
                   (state.range(0) == 64 ? " goal=4" : ""));
}

// One server frame of 25 ms with every client due: pings, time-outs, a snapshot for each, heartbeats. Each
// client has acknowledged its last message, as a client on a good link has by the next frame.
void BM_ServerFrame(benchmark::State& state) {
    constexpr double FRAME_SECONDS = 0.025;
    benchServer_t server(static_cast<int>(state.range(0)));
    server.sendAll(); // the full snapshots' fragments out of the way
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        server.moveQuarter();
        // Without a module the frame leaves the clocks alone; they move as the module's frame would move them.
        svs.time += 25;
        sv.time += 25;
        for (int c = 0; c < svs.clientCount; ++c) {
            svs.clients[c].deltaMessage = svs.clients[c].netchan.outgoingSequence - 1;
            svs.clients[c].lastPacketTime = svs.time;
        }
        SV_AdvanceFrame(25);
        benchServer_t::drain();
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["frame_budget_ratio"] = spent.count() / static_cast<double>(state.iterations()) / FRAME_SECONDS;
    state.counters["resident_MiB"] = residentMiB();
}

// Each client's entity states copied into a ring and compared with the previous frame's.
void BM_CopyAndCompareStates(benchmark::State& state) {
    const int clients = static_cast<int>(state.range(0));
    std::vector<entstate_t> source(VISIBLE);
    std::vector<entstate_t> previous(static_cast<std::size_t>(clients) * VISIBLE);
    std::vector<entstate_t> current(previous.size());
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int i = 0; i < VISIBLE; i += 4) {
            source[static_cast<std::size_t>(i)].pos.trBase[0] = static_cast<float>(frame);
        }
        int changed = 0;
        for (int c = 0; c < clients; ++c) {
            entstate_t* out = &current[static_cast<std::size_t>(c) * VISIBLE];
            std::memcpy(out, source.data(), sizeof(entstate_t) * VISIBLE);
            for (int i = 0; i < VISIBLE; ++i) {
                changed +=
                    std::memcmp(&out[i], &previous[static_cast<std::size_t>(c) * VISIBLE + i], sizeof(entstate_t)) != 0;
            }
        }
        std::swap(previous, current);
        benchmark::DoNotOptimize(changed);
    }
}
} // namespace

BENCHMARK(BM_SnapshotsForAllClients)
    ->Arg(16)
    ->Arg(32)
    ->Arg(64)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);
BENCHMARK(BM_ServerFrame)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyAndCompareStates)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
