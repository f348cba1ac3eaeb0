// A terrain definition from outside: the terrain is built or refused with a drop, and then traced through.
#include "../core_support/scratch_core.h"
#include "world/terrain.h"

#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"

#include <cstdio>
#include <filesystem>

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A started file system over an empty scratch folder: no terrain definitions to find.
    fuzzsupport::startScratchCore("0");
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
