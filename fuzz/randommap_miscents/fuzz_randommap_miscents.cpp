// A miscents file from outside: its bands are read and a decoration pass runs over a small terrain, with a
// client-game module that answers every trace with open ground.
#include "../core_support/scratch_core.h"
#include "world/randommap/terrain_decoration.h"
#include "world/terrain.h"

#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

namespace {
std::string root;
// Lent to the decoration pass through the sharedBuffer hook, which also reports the size, so 128
// bytes is the limit the pass is told.
std::byte shared[128];
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The initialiser of a function-local static runs once per process, so the core and both hooks
    // stay in place and later inputs only replace the file.
    static const bool once = [] {
        root = fuzzsupport::startScratchCore("0", "ext_data/RMG");
        rmDecorationServices.sharedBuffer = [](std::size_t& bytes) {
            bytes = sizeof(shared);
            return shared;
        };
        rmDecorationServices.modelBounds = [](std::int32_t, float3_t& mins, float3_t& maxs) {
            mins = {{-8, -8, 0}};
            maxs = {{8, 8, 64}};
        };
        return true;
    }();
    (void)once;
    // Mode "wb" truncates, so a short input leaves no tail of a longer earlier one. The stem
    // "fuzz" is the name that miscentDef gives below.
    std::FILE* file = std::fopen((root + "/base/ext_data/RMG/fuzz.miscents").c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    try {
        CCollisionTerrain* terrain = CM_AcquireTerrain("\\heightMap\\random_fuzz\\numPatches\\4\\terxels\\4\\minx\\0"
                                                       "\\miny\\0\\minz\\0\\maxx\\1024\\maxy\\1024\\maxz\\2550"
                                                       "\\terrainDef\\none\\seed\\1",
                                                       0);
        const int samples = terrain->GridColumns() * terrain->GridRows();
        for (int i = 0; i < samples; ++i) {
            // Heights run from 140 to 239 and repeat: sample 99 gets 239, sample 100 gets 140
            // again. The sum always fits a byte.
            terrain->Heights()[i] = static_cast<std::uint8_t>(140 + i % 100);
        }
        terrain->BuildPatches();
        CG_PopulateTerrain("\\miscentDef\\fuzz\\seed\\1");
    } catch (const ErrorUnwind&) {
    }
    // Outside the try block, so the terrain also goes after a drop error.
    CM_DestroyTerrain();
    return 0;
}
