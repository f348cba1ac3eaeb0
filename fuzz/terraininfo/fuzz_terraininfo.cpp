// A terrain definition from outside: the terrain is built or refused with a drop, and then traced through.
#include "world/terrain.h"

#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"

#include <cstdio>
#include <filesystem>

#include <string>

namespace {
std::int32_t fuzzClock = 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        // A started file system over an empty scratch folder: no terrain definitions to find.
        char pattern[] = "/tmp/vv_fuzz_terrain_XXXXXX";
        const std::string root = mkdtemp(pattern);
        std::filesystem::create_directories(root + "/base");
        std::FILE* defaults = std::fopen((root + "/base/vuruvo_default.cfg").c_str(), "wb");
        if (defaults != nullptr) {
            std::fclose(defaults);
        }
        // Every input may end in a drop; a clock that moves a second per error keeps a run of them from
        // counting as a program stuck in errors.
        coreHooks.fsClearServerPacks = [] { fuzzClock += 1000; };
        coreHooks.timeMsec = [] { return fuzzClock; };
        Cvar_Setup();
        Cbuf_Setup();
        Cmd_Setup();
        Cvar_Get("dedicated", "0", 0);
        Cvar_Assign("fs_cdpath", "");
        Cvar_Assign("fs_basepath", root.c_str());
        Cvar_Assign("fs_homepath", root.c_str());
        Cvar_Assign("fs_game", "");
        Cvar_Assign("fs_basegame", "");
        FS_Startup("base");
        return true;
    }();
    (void)once;
    const std::string info(reinterpret_cast<const char*>(data), size);
    try {
        CCollisionTerrain* terrain = CM_AcquireTerrain(info.c_str(), 0);
        float3_t p = terrain->Mins() + terrain->Size() * 0.5f;
        terrain->HeightAtPoint(p, true);
        terrain->HeightAtPoint(p, false);
        auto* area = new terrainFlatArea_t{p, terrain->PatchDiagonal(), {}, 1, 0};
        terrain->FlattenArea(area, -1, true, true, true);
        terrain->BuildPatches();
    } catch (const ErrorUnwind&) {
    }
    CM_DestroyTerrain();
    return 0;
}
