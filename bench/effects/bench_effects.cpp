// Updating and submitting 1,800 live particles next to a flat-array loop that integrates the same motion and
// fills the same render records; a spawn burst into a nearly full table next to one into an empty table.
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"
#include "effects/fx_system.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <vector>

namespace {

std::array<std::byte, FX_VIEW_DEF_BYTES> view{};
std::array<std::byte, 256> shared{};
// Shared by the benchmarks here and only ever moved forward, so a later Start never hands the
// effects system an earlier time than the last one.
std::int32_t clockMs = 1000;
// Adding up a byte of each submitted entity gives the callback a visible result and makes it read
// the record.
std::int64_t submitted = 0;

// The benchmark library may call a benchmark function several times while settling on an iteration
// count. Console setup, the view axis and the callback are therefore done once, while the effects
// system is started on each call and paired with FxSys_Shutdown by the caller.
void Start() {
    static bool started = false;
    if (!started) {
        started = true;
        Cvar_Setup();
        Cmd_Setup();
        // Identity axes: the view looks along the world's own axes.
        const axis3_t axis = {{{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}};
        std::memcpy(view.data() + viewdef::AXIS, &axis, sizeof(axis));
        fxHost.services.addRefEntity = [](const renderEntity_t* e) { submitted += e->shaderRGBA[3]; };
    }
    FxSys_Startup(view.data(), shared);
    FxSys_AdvanceTime(clockMs += 16);
}

// Spawn values for particle i. The three position cycles all divide 60, so Spark(0) and Spark(60)
// start at the same point.
fxSpawnValues_t Spark(int i) {
    fxSpawnValues_t v;
    v.origin = {{100.0f + static_cast<float>(i % 60), static_cast<float>(i % 30), static_cast<float>(i % 20)}};
    v.velocity = {{10, 5, 20}};
    v.acceleration = {{0, 0, -50}};
    v.sizeStart = 4;
    v.sizeEnd = 1;
    v.alphaStart = 1;
    v.alphaEnd = 0;
    // About 12 days in milliseconds, so particles do not run out during a measurement and the
    // number alive stays constant.
    v.life = 1 << 30;
    v.shader = 1;
    v.flags = (INTERP_LINEAR << INTERP_SHIFT_SIZE) | (INTERP_LINEAR << INTERP_SHIFT_ALPHA) |
              (INTERP_LINEAR << INTERP_SHIFT_RGB);
    return v;
}

void BM_FlatParticles(benchmark::State& state) {
    struct flat_t {
        float3_t origin, velocity, acceleration, rgbStart, rgbEnd;
        float sizeStart, sizeEnd, alphaStart, alphaEnd;
        std::int32_t start, end;
    };
    std::vector<flat_t> particles;
    for (int i = 0; i < FX_MAX_ACTIVE; ++i) {
        const fxSpawnValues_t v = Spark(i);
        particles.push_back({v.origin, v.velocity, v.acceleration, v.rgbStart, v.rgbEnd, v.sizeStart, v.sizeEnd,
                             v.alphaStart, v.alphaEnd, 0, v.life});
    }
    renderEntity_t entity{};
    void (*const submit)(const renderEntity_t*) = fxHost.services.addRefEntity;
    std::int32_t now = 0;
    for (auto _ : state) {
        now += 16;
        const float dt = 0.016f;
        for (flat_t& p : particles) {
            // Velocity is advanced before position and the new velocity moves the particle. In the
            // first step the upward speed goes from 20 to 19.2, which lifts the origin by 0.3072.
            p.velocity += p.acceleration * dt;
            p.origin += p.velocity * dt;
            // Weight of the start values: 1 at birth, falling to 0 at the end time. The radius
            // thus runs from 4 down to 1.
            const float w = 1.0f - static_cast<float>(now - p.start) / static_cast<float>(p.end - p.start);
            entity.radius = w * p.sizeStart + (1 - w) * p.sizeEnd;
            const float3_t color = p.rgbStart * w + p.rgbEnd * (1 - w);
            for (int c = 0; c < 3; ++c) {
                entity.shaderRGBA[c] = static_cast<std::uint8_t>(color[c] * 255.0f + 0.5f);
            }
            const float alpha = w * p.alphaStart + (1 - w) * p.alphaEnd;
            // Alpha is truncated where colour is rounded: 0.5 becomes 127 here but 128 above.
            const auto a = static_cast<std::uint32_t>(alpha * 255.0f);
            for (int c = 0; c < 3; ++c) {
                // Fading is done by darkening the colour, as the alpha byte is then set to 255.
                // The shift divides by 256, not 255, so full colour at full alpha comes out as
                // 254.
                entity.shaderRGBA[c] = static_cast<std::uint8_t>((entity.shaderRGBA[c] * a) >> 8);
            }
            entity.shaderRGBA[3] = 255;
            entity.origin = p.origin;
            submit(&entity);
        }
    }
    benchmark::DoNotOptimize(submitted);
}
BENCHMARK(BM_FlatParticles);

void BM_EffectsUpdate(benchmark::State& state) {
    Start();
    // The table is filled once, outside the timed loop, which then measures updates alone.
    for (int i = 0; i < FX_MAX_ACTIVE; ++i) {
        FxSys_SpawnParticle(Spark(i));
    }
    for (auto _ : state) {
        FxSys_AdvanceTime(clockMs += 16);
        FxSys_RunScheduled();
    }
    state.SetLabel("yardstick=BM_FlatParticles goal=4");
    FxSys_Shutdown();
}
BENCHMARK(BM_EffectsUpdate);

constexpr int BURST = 100;

// A burst of spawns into a table already holding `live` primitives; the burst is released untimed.
void SpawnBurst(benchmark::State& state, int live) {
    Start();
    for (int i = 0; i < live; ++i) {
        FxSys_SpawnParticle(Spark(i));
    }
    std::array<CParticle*, BURST> burst{};
    for (auto _ : state) {
        for (int i = 0; i < BURST; ++i) {
            burst[static_cast<std::size_t>(i)] = FxSys_SpawnParticle(Spark(i));
        }
        // Only the spawns are timed. The pass below also updates the older primitives, a cost that
        // would otherwise swamp the burst when the table is nearly full.
        state.PauseTiming();
        // Age the burst out: kill times in the past end them at the next pass, the old ones live on.
        for (CParticle* p : burst) {
            p->endTime = 0;
            p->startTime = clockMs + 1000000; // finished at its next update
        }
        FxSys_AdvanceTime(clockMs += 16);
        FxSys_RunScheduled();
        state.ResumeTiming();
    }
    FxSys_Shutdown();
}

void BM_SpawnBurstEmpty(benchmark::State& state) {
    SpawnBurst(state, 0);
}
BENCHMARK(BM_SpawnBurstEmpty);

void BM_SpawnBurstNearlyFull(benchmark::State& state) {
    // Leaves room for the burst and ten more: of 1,800 places 1,690 are taken, and a burst brings
    // that to 1,790, so no spawn meets a full table.
    SpawnBurst(state, FX_MAX_ACTIVE - BURST - 10);
    state.SetLabel("yardstick=BM_SpawnBurstEmpty goal=1.5");
}
BENCHMARK(BM_SpawnBurstNearlyFull);

} // namespace

BENCHMARK_MAIN();
