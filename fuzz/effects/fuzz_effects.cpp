// Effect files from outside: parsing, playing and updating must stay bounded and inside memory.
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "effects/fx_host.h"
#include "effects/fx_scheduler.h"
#include "effects/fx_system.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

namespace {

std::array<std::byte, FX_VIEW_DEF_BYTES> view{};
std::array<std::byte, 256> shared{};

// A world with a floor at z = 0, answered through the shared buffer as the client game would.
std::intptr_t Cgame(std::int32_t command) {
    float3_t start, end;
    std::memcpy(&start, shared.data() + 56, sizeof(start));
    std::memcpy(&end, shared.data() + 92, sizeof(end));
    if (command == CGC_POINT_CONTENTS) {
        float3_t p;
        std::memcpy(&p, shared.data(), sizeof(p));
        return p[2] < 0 ? CF_SOLID : 0;
    }
    if (command == CGC_TRACE) {
        traceResult_t result{};
        result.fraction = 1;
        result.endPos = end;
        if (start[2] >= 0 && end[2] < 0) {
            result.fraction = start[2] / (start[2] - end[2]);
            result.endPos = start + (end - start) * result.fraction;
            result.plane.normal = {{0, 0, 1}};
        }
        std::memcpy(shared.data(), &result, sizeof(result));
    }
    return 0;
}

void StartOnce() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "vvfuzz_effects";
    std::filesystem::create_directories(root / "base" / "effects");
    std::ofstream(root / "base" / "vuruvo_default.cfg") << "\n";
    std::ofstream(root / "base" / "effects" / "child.efx") << "particle\n{\nlife 100\n}\n";
    Cvar_Setup();
    Cbuf_Setup();
    Cmd_Setup();
    Cvar_Assign("fs_basepath", root.string().c_str());
    Cvar_Assign("fs_homepath", root.string().c_str());
    Cvar_Assign("fs_cdpath", "");
    FS_Startup("base");
    float fov = 90;
    std::memcpy(view.data() + viewdef::FOV_X, &fov, sizeof(fov));
    std::memcpy(view.data() + viewdef::FOV_Y, &fov, sizeof(fov));
    const axis3_t axis = {{{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}};
    std::memcpy(view.data() + viewdef::AXIS, &axis, sizeof(axis));
    fxHost.services.cgameCall = Cgame;
    fxHost.services.modelInstanceValid = [](std::int32_t) { return 1; };
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    StartOnce();
    FxSys_Startup(view.data(), shared);
    static std::int32_t time = 1000;
    // Midway the clock jumps by an amount each input picks (up to 12 days), or to the top of its range; a clock
    // too near the top for that starts again from the bottom.
    const auto jump = static_cast<std::int32_t>((size * 7919u) % (1u << 30));
    if (time > INT32_MAX - (1 << 30) - 1000) {
        time = 1000;
    }
    FxSys_AdvanceTime(time += 16);
    const effectid_t id =
        fxScheduler.LoadEffectText("fuzzed", std::string_view(reinterpret_cast<const char*>(data), size));
    const float3_t origin = {{50, 0, 10}};
    const float3_t forward = {{1, 0, 0}};
    FxSys_PlayAlongDirection(id, &origin, &forward, -1, -1);
    FxSys_PlayBolted(id, &origin, (1 << 20) | (2 << 10) | 3, 1, -1, true);
    for (int frame = 0; frame < 8; ++frame) {
        if (frame == 4) {
            time = (jump & 1) != 0 ? INT32_MAX - 100 : time + jump;
        }
        FxSys_AdvanceTime(time += 16);
        FxSys_RunScheduled();
        FxSys_DrawScreenSprites(1, 1);
    }
    FxSys_Shutdown();
    return 0;
}
