// A scratch game folder, a recording host (renderer, sound, client game) and a started effects system.
#pragma once

#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"
#include "effects/fx_scheduler.h"
#include "effects/fx_system.h"
#include "support/core_environment.h"
#include "support/table_guard.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace fxtest {

// What the host saw, and how it answers.
struct recording_t {
    // Copies in the order they were drawn. They pile up over frames, so a test that counts one
    // pass clears the list first.
    std::vector<renderEntity_t> entities;
    int nullEntities = 0;
    struct light_t {
        float3_t origin;
        float radius, r, g, b;
    };
    std::vector<light_t> lights;
    struct picture_t {
        float x, y, w, h;
        std::int32_t shader;
    };
    std::vector<picture_t> pictures;
    int colorCalls = 0;
    int decals = 0;
    // A local sound has no place and is recorded with a zero origin and volume -1.
    struct sound_t {
        bool local;
        float3_t origin;
        std::int32_t sfx, volume;
    };
    std::vector<sound_t> sounds;
    struct shake_t {
        float3_t origin;
        float intensity;
        std::int32_t radius, duration;
    };
    std::vector<shake_t> shakes;
    // Names in order of registration; the handle of a name is its index plus one, which leaves 0
    // free for "none".
    std::vector<std::string> shaders;
    int traces = 0;
    int contentsQueries = 0;

    // The world: a floor at this height (a plane facing +z), with these surface flags.
    bool floor = false;
    // A point exactly at this height is not solid: only what lies below it is.
    float floorZ = 0;
    std::int32_t floorSurfaceFlags = 0;
    // Takes precedence over the floor: the trace then reports that it began in something solid and
    // goes nowhere.
    bool startSolid = false;
    // The bolt: a matrix the renderer returns while boltValid.
    bool boltValid = false;
    fxBoltMatrix_t bolt{};
    bool modelValid = true;
    // Runs inside every client-game trace (a module calling back into the effects system).
    void (*onTrace)() = nullptr;
};

// Global because the services are plain functions and lambdas without captures, which cannot carry
// a pointer to the running test. SetUp resets it.
inline recording_t rec;

inline std::array<std::byte, FX_VIEW_DEF_BYTES> view{};
// The block through which the effects system and the client game exchange arguments and results.
inline std::array<std::byte, 1024> shared{};

template <typename T>
void PutAt(std::span<std::byte> bytes, std::size_t offset, const T& value) {
    // Copies bytes, so the offset need not be aligned for T. The caller must keep offset plus
    // sizeof(T) within the span, as nothing checks it here.
    std::memcpy(bytes.data() + offset, &value, sizeof(T));
}
template <typename T>
T GetAt(std::span<const std::byte> bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

// Plays the client game. Arguments are read from fixed offsets in the shared block, and a trace
// result goes back to its start. Commands it does not know return 0.
inline std::intptr_t CgameCall(std::int32_t command) {
    if (command == CGC_POINT_CONTENTS) {
        ++rec.contentsQueries;
        const auto p = GetAt<float3_t>(shared, 0);
        return rec.floor && p[2] < rec.floorZ ? std::intptr_t{CF_SOLID} : std::intptr_t{0};
    }
    if (command == CGC_TRACE) {
        ++rec.traces;
        // Both ends are copied out before the result is written over the front of the same block.
        const auto start = GetAt<float3_t>(shared, 56);
        const auto end = GetAt<float3_t>(shared, 92);
        traceResult_t result{};
        // The answer for a free path: the whole way travelled, ending at the end point.
        result.fraction = 1.0f;
        result.endPos = end;
        if (rec.startSolid) {
            result.startSolid = 1;
            // Only the end point moves back to the start; the fraction stays 1.
            result.endPos = start;
        } else if (rec.floor && start[2] >= rec.floorZ && end[2] < rec.floorZ) {
            // Reached only by a trace that starts on or above the floor and ends below it. From z
            // 1 to z -3 with the floor at 0 the fraction is 1 / 4, and the end point lands on z 0.
            // A trace that ends exactly on the floor goes through as free.
            result.fraction = (start[2] - rec.floorZ) / (start[2] - end[2]);
            result.endPos = start + (end - start) * result.fraction;
            result.plane.normal = {{0, 0, 1}};
            result.surfaceFlags = rec.floorSurfaceFlags;
        }
        std::memcpy(shared.data(), &result, sizeof(result));
        // Called last, when the trace is counted and its result already lies in the shared block.
        if (rec.onTrace != nullptr) {
            rec.onTrace();
        }
        return 0;
    }
    if (command == CGC_CAMERA_SHAKE) {
        // The origin takes the first 12 bytes, then come intensity, radius and duration at 4 bytes
        // each.
        rec.shakes.push_back({GetAt<float3_t>(shared, 0), GetAt<float>(shared, 12), GetAt<std::int32_t>(shared, 16),
                              GetAt<std::int32_t>(shared, 20)});
    }
    return 0;
}

inline fxHostServices_t RecordingServices() {
    // Starts from the defaults, so a service not replaced below keeps its default function.
    fxHostServices_t s = FxHost_DefaultServices();
    s.cgameCall = CgameCall;
    s.registerShader = [](const char* name) {
        rec.shaders.emplace_back(name);
        return static_cast<std::int32_t>(rec.shaders.size());
    };
    // Fixed handles for any name; tests compare against 77 and 55.
    s.registerModel = [](const char*) { return 77; };
    s.registerSound = [](const char*) { return 55; };
    s.addRefEntity = [](const renderEntity_t* e) {
        // Null is a call the effects system does make, so it is counted and not followed.
        if (e == nullptr) {
            ++rec.nullEntities;
        } else {
            rec.entities.push_back(*e);
        }
    };
    s.addLight = [](const float3_t* o, float radius, float r, float g, float b) {
        rec.lights.push_back({*o, radius, r, g, b});
    };
    s.addDecal = [](std::int32_t, const float3_t*, const float3_t*, float, float, float, float, float, std::int32_t,
                    float, std::int32_t) { ++rec.decals; };
    s.setColor = [](const float*) { ++rec.colorCalls; };
    s.drawStretchPic = [](float x, float y, float w, float h, float, float, float, float, std::int32_t shader) {
        rec.pictures.push_back({x, y, w, h, shader});
    };
    s.boltMatrix = [](const std::int32_t*, std::int32_t, std::int32_t, fxBoltMatrix_t* out, const float3_t*,
                      const float3_t*, std::int32_t, const void*, const float3_t*) -> std::int32_t {
        // The output matrix is left untouched when there is no bolt.
        if (!rec.boltValid) {
            return 0;
        }
        *out = rec.bolt;
        return 1;
    };
    s.modelInstanceValid = [](std::int32_t) -> std::int32_t { return rec.modelValid ? 1 : 0; };
    s.startSound = [](const float3_t* o, std::int32_t, std::int32_t, std::int32_t sfx, std::int32_t volume) {
        rec.sounds.push_back({false, *o, sfx, volume});
    };
    s.startLocalSound = [](std::int32_t sfx, std::int32_t) { rec.sounds.push_back({true, {}, sfx, -1}); };
    return s;
}

// A viewer at the origin looking along +x with fields of view of 90 degrees.
inline void FillView() {
    // Clears what an earlier test may have left, and leaves the view origin at zero. The identity
    // axis below makes +x the forward direction.
    view.fill(std::byte{0});
    PutAt(view, viewdef::FOV_X, 90.0f);
    PutAt(view, viewdef::FOV_Y, 90.0f);
    const axis3_t axis = {{{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}};
    PutAt(view, viewdef::AXIS, axis);
}

class EffectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The recording is emptied and the services are set before the start, so anything the
        // start asks of the host already goes to this test's recording.
        rec = recording_t{};
        FillView();
        fxHost.services = RecordingServices();
        FxSys_Startup(view.data(), shared);
        // Every test starts a second after the last one ended, with a positive frame.
        Advance(1000);
    }
    void TearDown() override {
        FxSys_DrawScreenSprites(1, 1); // the queue lives on between frames
        FxSys_Shutdown();
    }

    // Moves the clock on by ms.
    static void Advance(std::int32_t ms) { FxSys_AdvanceTime(fxHost.Now() + ms); }
    // Advances and runs one normal pass.
    static void Frame(std::int32_t ms = 16) {
        // The clock moves first, so the pass works with the new time and a primitive can run out
        // in this very frame.
        Advance(ms);
        FxSys_RunScheduled();
    }
    effectid_t Load(const std::string& name, const std::string& text) {
        // Writes the file and registers it under the same name, giving 0 if it is refused. A name
        // loaded before in the same test returns its first definition, and the new text is not
        // read.
        env.writeGameFile("effects/" + name + ".efx", text);
        return FxSys_Register(name.c_str());
    }
    const CPrimitiveTemplate& Template(effectid_t id, int index = 0) {
        // Neither the id nor the index is checked, so pass those of a loaded effect. The reference
        // ends with the definition, which a shutdown frees.
        return *fxScheduler.Definition(id)->templates[static_cast<std::size_t>(index)];
    }

    // Declared before env, so it is built first and destroyed last. TearDown runs before either is
    // destroyed, so the shutdown there still finds the recording services in place.
    TableGuard tables; // puts back the host's services and every other table a test fills
    testsupport::CoreEnvironment env;
};

} // namespace fxtest
