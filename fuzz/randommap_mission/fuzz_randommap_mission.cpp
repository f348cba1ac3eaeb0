// A mission file and an instance file from outside, split at the first zero byte. The mission is loaded and
// spawned over a small synthesised terrain; then every definition of the instance file is created by name,
// given a footprint, and its site prepared and placed, plain and mirrored.
#include "../core_support/scratch_core.h"
#include "world/randommap/rm_footprint.h"
#include "world/randommap/rm_generator.h"
#include "world/randommap/rm_instance.h"
#include "world/randommap/rm_instance_library.h"
#include "world/randommap/rm_mission_plan.h"
#include "world/terrain.h"

#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/text/parse_tree.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// Filled by the one-time setup in the entry point; writeFile builds its paths from it, so it must
// not run earlier.
std::string root;

// The names of every definition, read with the same parser the library uses.
std::vector<std::string> definitionNames(const std::uint8_t* data, std::size_t size) {
    // The parser gets a C string, so only the bytes before the first zero of the instance part
    // yield names, although the whole part is written to the file.
    const std::string text(reinterpret_cast<const char*>(data), size);
    CParseTree tree;
    const char* cursor = text.c_str();
    tree.ParseText(&cursor, true, 0);
    std::vector<std::string> names;
    // Two levels down: the first group under the top one is the container, and its subgroups are
    // the definitions. If either level is missing the loop does not run and the list comes back
    // empty.
    const CParseGroup* definitions = tree.TopGroup()->FirstSubGroup();
    for (const CParseGroup* d = definitions != nullptr ? definitions->FirstSubGroup() : nullptr; d != nullptr;
         d = d->next) {
        const char* name = d->PairTextOr("name", "");
        // Names are copied because the tree dies with this function. Duplicates stay in the list,
        // so a repeated name is created and placed once for each occurrence.
        names.emplace_back(name != nullptr ? name : "");
    }
    return names;
}
// Replaces a file below the scratch base folder. False means it could not be opened, and the
// caller then skips the input.
bool writeFile(const char* gamePath, const std::uint8_t* bytes, std::size_t size) {
    std::FILE* file = std::fopen((root + "/base/" + gamePath).c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    std::fwrite(bytes, 1, size, file);
    std::fclose(file);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool once = [] {
        root = fuzzsupport::startScratchCore("1", "ext_data/rmg");
        Cvar_Get("RMG_mission", "fuzz", 0);
        Cvar_Get("rmg_instances", "fuzz", 0);
        Cvar_Get("rmg_course", "course", 0);
        cmTerrainServices.synthesise = RMG_CreateSynth;
        // Every trace reports a hit on terrain at half its length, yet its end position is the
        // start point, so whatever is moved to the trace end stays where it was.
        rmServerServices.trace = [](traceResult_t* result, const float3_t& start, const float3_t&, std::int32_t) {
            *result = {};
            result->fraction = 0.5f;
            result->contents = CF_TERRAIN;
            result->endPos = start;
        };
        return true;
    }();
    (void)once;
    // With 10 bytes and the first zero at index 3, the mission gets bytes 0 to 2 and the instance
    // file the 6 bytes from index 4. Without a zero the mission takes everything and the instance
    // file is empty.
    const std::uint8_t* split = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
    const std::size_t missionSize = split != nullptr ? static_cast<std::size_t>(split - data) : size;
    const std::uint8_t* instances = split != nullptr ? split + 1 : data + size;
    const std::size_t instancesSize = size - (instances - data);
    if (!writeFile("ext_data/rmg/fuzz_small.mission", data, missionSize) ||
        !writeFile("ext_data/rmg/fuzz.instance", instances, instancesSize)) {
        return 0;
    }
    try {
        CCollisionTerrain* terrain = CM_AcquireTerrain("\\heightMap\\random_fuzz\\numPatches\\4\\terxels\\4\\minx\\0"
                                                       "\\miny\\0\\minz\\0\\maxx\\1024\\maxy\\1024\\maxz\\2550"
                                                       "\\terrainDef\\none\\seed\\1",
                                                       0);
        CRMGenerator& generator = RMG_Generator();
        generator.AttachTerrain(terrain);
        // The terrain must be attached first, and building follows only a successful preparation.
        // A mission that merely fails to prepare does not stop the instance half below; a drop
        // error skips it.
        if (generator.PrepareMission(true)) {
            generator.BuildMission(true);
        }
        CRMFootprintManager manager(*terrain, terrain->Mins(), terrain->Maxs());
        CRMInstanceLibrary library(*terrain, 20.0f);
        if (library.Open("fuzz")) {
            for (const std::string& name : definitionNames(instances, instancesSize)) {
                std::unique_ptr<CRMInstance> instance = library.Create(name.c_str());
                if (instance == nullptr) {
                    continue;
                }
                // The radii, line count, flattening and lock come from the instance itself, so it
                // has to exist before its footprint.
                CRMFootprint* footprint = manager.CreateFootprint(
                    {{300, 200, 2600}}, instance->SpacingRadius(), instance->SpacingLineCount(), 10, 0, {{300, 200, 0}},
                    {{600, 600, 0}}, instance->FlattenRadius() != 0, true, instance->IsOriginLocked(), 1);
                instance->AssignFootprint(manager, footprint);
                instance->AssignFilter("team_blue_fuzz");
                instance->AssignTeamFilter("blue");
                // The same instance and footprint serve both passes, plain first and then
                // mirrored, so the second pass starts from whatever state and terrain the first
                // one left. The mirror flag is set before the site is prepared.
                for (std::int32_t mirrored = 0; mirrored < 2; ++mirrored) {
                    instance->AssignMirror(mirrored);
                    instance->PrepareSite(*terrain, true);
                    instance->PlaceInWorld(*terrain, true);
                    instance->FinishPlacement(*terrain, true);
                }
            }
        }
    } catch (const ErrorUnwind&) {
    }
    // Reached after a normal run and after a drop error alike. The generator was handed the
    // terrain pointer, so its side is released before the terrain is destroyed.
    RMG_ReleaseTerrain();
    CM_DestroyTerrain();
    return 0;
}
