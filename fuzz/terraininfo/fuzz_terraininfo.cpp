// A terrain definition from outside: the terrain is built or refused with a drop, and then traced through.
#include "world/terrain.h"

#include "core/common/common.h"
#include "core/console/cvar.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        Cvar_Assign("fs_basepath", "/nonexistent");
        Cvar_Assign("dedicated", "0");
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
