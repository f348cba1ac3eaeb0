// 64 bots moving towards goals across a 4,032-area floor, every route cache warm: the time of one server
// frame's movement for all of them, as a share of the 25 ms frame, and against a yardstick in the same run:
// the same frames with only the set-up and the fetch of each bot's input, without the move itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/ai/bot_move.h"
#include "botlib/botlib.h"
#include "standin_host.h"
#include "step_world.h"
#include "support/core_environment.h"

namespace {

constexpr int kColumns = 64;
constexpr int kRows = 63; // 4,032 areas
constexpr int kBots = 64;
constexpr float kFrame = 0.025f;
constexpr double kFrameSeconds = 0.025; // the server frame the movement must fit in

// An open floor: traces run free.
void freeTrace(bot_world_trace_t* trace, const float3_t*, const float3_t*, const float3_t*, const float3_t* end,
               std::int32_t, std::int32_t) {
    *trace = {};
    trace->fraction = 1.0f;
    trace->endpos = *end;
    trace->ent = 1023;
}

botlibtest::StepWorld benchFloor() {
    using botlibtest::StepWorld;
    StepWorld world(kColumns, kRows);
    for (int cy = 0; cy < kRows; ++cy) {
        for (int cx = 0; cx < kColumns; ++cx) {
            world.open(cx, cy);
        }
    }
    constexpr int kSteps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    for (int cy = 0; cy < kRows; ++cy) {
        for (int cx = 0; cx < kColumns; ++cx) {
            for (const auto& d : kSteps) {
                const int nx = cx + d[0];
                const int ny = cy + d[1];
                if (nx < 0 || nx >= kColumns || ny < 0 || ny >= kRows) {
                    continue;
                }
                const float3_t side = (StepWorld::centre(cx, cy, 0) + StepWorld::centre(nx, ny, 0)) * 0.5f;
                aas_reachability_t r{};
                r.areanum = world.area(nx, ny);
                r.start = side;
                r.end = {{side[0] + d[0] * 4.0f, side[1] + d[1] * 4.0f, 0}};
                r.traveltype = TRAVELKIND_WALK;
                r.traveltime = 20;
                world.reach(world.area(cx, cy), r);
            }
        }
    }
    return world;
}

// A bot walks back and forth between two goals of its own, so once both routes are cached every query is warm.
struct bot_t {
    std::int32_t handle;
    float3_t origin;
    bot_goal_spec_t goals[2];
    int heading = 0;
    int arrivals = 0;
};

// The library with the floor loaded and 64 bots on their way; each bot gets a new goal when it arrives.
struct benchLibrary_t {
    std::optional<testsupport::CoreEnvironment> core;
    botlib_api_t* api = nullptr;
    std::vector<bot_t> bots;
    std::mt19937 rng{7};
    float time = 1.0f;

    benchLibrary_t() {
        core.emplace();
        core->writeGameFile("maps/floor.aas", benchFloor().file());
        botlibServices_t services = botlibtest::CoreHostServices(0x2000000);
        services.SV_BotTrace = freeTrace;
        api = BotLibAttach(BOTLIB_API_VERSION, &services);
        api->BotLibStartUp();
        api->BotLoadMap("floor");
        api->BotStartFrame(time);
        for (int i = 0; i < kBots; ++i) {
            bot_t bot{api->BotMove_NewState(), randomPoint(), {randomGoal(), randomGoal()}};
            bots.push_back(bot);
        }
        // warm every cache the bots will ask for: each walks both its routes to the end
        for (int frame = 0; frame < 20000 && !allArrivedTwice(); ++frame) {
            runFrame(true);
        }
    }

    bool allArrivedTwice() const {
        for (const bot_t& bot : bots) {
            if (bot.arrivals < 2) {
                return false;
            }
        }
        return true;
    }

    float3_t randomPoint() {
        std::uniform_real_distribution<float> x(20.0f, kColumns * 64.0f - 20.0f);
        std::uniform_real_distribution<float> y(20.0f, kRows * 64.0f - 20.0f);
        return {{x(rng), y(rng), 0.5f}};
    }
    bot_goal_spec_t randomGoal() {
        bot_goal_spec_t goal{};
        goal.origin = randomPoint();
        goal.areanum = AAS_PointAreaNum(&goal.origin);
        return goal;
    }

    // One server frame: every bot sets up, moves (unless measuring the yardstick) and is carried along its
    // input; an arrived bot turns to its other goal.
    void runFrame(bool move) {
        time += kFrame;
        api->BotStartFrame(time);
        for (std::size_t i = 0; i < bots.size(); ++i) {
            bot_t& bot = bots[i];
            const auto client = static_cast<std::int32_t>(i);
            bot_move_setup_t setup{};
            setup.origin = bot.origin;
            setup.entitynum = client + 1;
            setup.client = client;
            setup.thinktime = kFrame;
            setup.presencetype = PRESENCEKIND_NORMAL;
            setup.flags = MOVEFLAG_ONGROUND;
            api->BotMove_SetupState(bot.handle, &setup);
            if (move) {
                bot_move_outcome_t outcome{};
                api->BotMove_TowardsGoal(&outcome, bot.handle, &bot.goals[bot.heading],
                                         TRAVELFLAG_WALK | TRAVELFLAG_AIR);
            }
            bot_action_input_t input;
            api->BotInput_Fetch(client, kFrame, &input);
            api->BotInput_Reset(client);
            float3_t dir{{input.dir[0], input.dir[1], 0}};
            Vec3_Normalize(dir);
            bot.origin += dir * (input.speed * 0.8f * kFrame);
            const float3_t left = bot.goals[bot.heading].origin - bot.origin;
            if (left[0] * left[0] + left[1] * left[1] < 16.0f * 16.0f) {
                bot.heading ^= 1;
                ++bot.arrivals;
            }
        }
    }
};

benchLibrary_t& library() {
    static benchLibrary_t lib;
    return lib;
}

std::int32_t arrivals(const benchLibrary_t& lib) {
    std::int32_t total = 0;
    for (const bot_t& bot : lib.bots) {
        total += bot.arrivals;
    }
    return total;
}

// Runs frames until the state stops; reports the share of the frame budget they took, the bots whose two
// routes were walked before measuring, and the goals reached while measuring (the bots do move).
void measure(benchmark::State& state, bool move) {
    benchLibrary_t& lib = library();
    std::int32_t warm = 0;
    for (const bot_t& bot : lib.bots) {
        warm += bot.arrivals >= 2 ? 1 : 0;
    }
    const std::int32_t arrivedBefore = arrivals(lib);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        lib.runFrame(move);
    }
    const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
    state.counters["share_of_25ms_frame"] = spent.count() / static_cast<double>(state.iterations()) / kFrameSeconds;
    state.counters["warm_bots"] = warm;
    state.counters["goals_reached"] = arrivals(lib) - arrivedBefore;
}

// The movement of all 64 bots in one frame, every route from a warm cache.
void BM_MoveFrame64Bots(benchmark::State& state) {
    measure(state, true);
}
BENCHMARK(BM_MoveFrame64Bots)->Unit(benchmark::kMicrosecond);

// Yardstick: the same frame without the move.
void BM_SetupAndFetch64Bots(benchmark::State& state) {
    measure(state, false);
}
BENCHMARK(BM_SetupAndFetch64Bots)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
