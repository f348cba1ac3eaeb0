/*
 * Keeps one generator and one terrain synthesiser for the current random terrain and runs the
 * mission build on them. RMG_CreateSynth must come first, then AttachTerrain, which looks the
 * synthesiser up, then PrepareMission, which makes the plan, and BuildMission, which spawns it.
 * Instances add automap symbols to the generator while they are placed. The generator only borrows
 * the terrain and the synthesiser, so it must let go of them before they are freed.
 */
#include "world/randommap/rm_generator.h"

#include "core/common/common.h"
#include "core/common/reentry_guard.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"
#include "world/randommap/automap.h"
#include "world/randommap/rm_mission_plan.h"

namespace {
// The generator and the synthesiser of the current random terrain.
struct randomMapState_t {
    std::unique_ptr<CRMGenerator> generator;
    const CCollisionTerrain* synthTerrain = nullptr;
    std::unique_ptr<CTerrainSynth> synth;
};
randomMapState_t rmState;
// Held while a plan spawns: each entity goes to the game module, which may ask for the build again, and a new
// plan would free the one being spawned.
CReentryGuard missionBuild("the random map's build");
} // namespace

CRMGenerator::CRMGenerator() = default;

CRMGenerator::~CRMGenerator() {
    RMG_FreeAutomap();
}

// Attaching null, or a terrain without a synthesiser, clears synth, and PrepareMission then
// returns false.
void CRMGenerator::AttachTerrain(CCollisionTerrain* attached) {
    terrain = attached;
    synth = RMG_SynthFor(attached);
}

bool CRMGenerator::PrepareMission(bool server) {
    if (synth == nullptr || !missionBuild.Admit("CRMGenerator::PrepareMission")) {
        return false;
    }
    useTimeLimit = Str_ICompare(Cvar_Get("rmg_usetimelimit", "", 0)->value, "yes") == 0 ? 1 : 0;
    const char* instances = Cvar_Get("rmg_instances", "", 0)->value;
    const char* course = Cvar_Get("rmg_course", "", 0)->value;
    char mission[256];
    // With the default values the mission name is "ctf_small".
    Com_sprintf(mission, sizeof(mission), "%s_%s", Cvar_Get("RMG_mission", "ctf", 0)->value,
                Cvar_Get("rmg_map", "small", 0)->value);

    // The old plan is freed before the new one is constructed, so the two never exist together.
    plan.reset();
    plan = std::make_unique<CRMMissionPlan>(*terrain, synth);
    // A client gets a plan with nothing loaded and true. A failed load returns false but leaves
    // the new plan in place.
    return !server || plan->Load(mission, instances, course);
}

bool CRMGenerator::BuildMission(bool server) {
    if (!missionBuild.Admit("CRMGenerator::BuildMission")) {
        return false;
    }
    // Holds the guard until the function returns, so both PrepareMission and a nested BuildMission
    // are refused during Spawn.
    const CReentryHold build(missionBuild);
    if (plan != nullptr) {
        plan->Spawn(server);
    }
    return true;
}

void CRMGenerator::AddSymbol(std::int32_t kind, const float3_t& point, std::int32_t side) {
    if (kind == AUTOMAP_NONE) {
        return;
    }
    if (symbolCount >= MAX_AUTOMAP_SYMBOLS) {
        Com_Print("WARNING: too many automap symbols (%d)\n", MAX_AUTOMAP_SYMBOLS);
        return;
    }
    // Other kinds are stored unchecked; RMG_DrawAutomapSymbols skips numbers it does not know.
    symbols[static_cast<std::size_t>(symbolCount++)] = {kind, side, point};
}

void RMG_DrawAutomapSymbols(std::span<const automapSymbol_t> symbols) {
    for (const automapSymbol_t& symbol : symbols) {
        const float x = symbol.point[0], y = symbol.point[1];
        switch (symbol.kind) {
        case AUTOMAP_BUILDING: RMG_AutomapDrawBuilding(x, y, symbol.side); break;
        case AUTOMAP_OBJECTIVE: RMG_AutomapDrawObjective(x, y, symbol.side); break;
        case AUTOMAP_START: RMG_AutomapDrawStart(x, y, symbol.side); break;
        case AUTOMAP_END: RMG_AutomapDrawEnd(x, y, symbol.side); break;
        case AUTOMAP_WALL: RMG_AutomapDrawWall(x, y, symbol.side); break;
        default: break; // enemies and friends are sent to clients but not drawn
        }
    }
}

int RMG_CreateSynth(CCollisionTerrain* terrain, const char* /*info*/, std::uint8_t* grid, int columns, int rows) {
    rmState.synth = std::make_unique<CTerrainSynth>(*terrain, grid, columns, rows);
    rmState.synthTerrain = terrain;
    // A generator attached to another terrain would still point to the synthesiser that was just
    // replaced.
    if (rmState.generator && rmState.generator->Terrain() != terrain) {
        rmState.generator->AttachTerrain(nullptr);
    }
    return 1;
}

CTerrainSynth* RMG_SynthFor(const CCollisionTerrain* terrain) {
    return terrain != nullptr && terrain == rmState.synthTerrain ? rmState.synth.get() : nullptr;
}

void RMG_ReleaseTerrain() {
    // The generator goes first, because it and its plan were given pointers to the synthesiser.
    rmState.generator.reset();
    rmState.synth.reset();
    rmState.synthTerrain = nullptr;
}

CRMGenerator& RMG_Generator() {
    if (!rmState.generator) {
        rmState.generator = std::make_unique<CRMGenerator>();
    }
    return *rmState.generator;
}

// Unlike RMG_Generator, this creates nothing, so asking has no side effect.
CRMGenerator* RMG_ExistingGenerator() {
    return rmState.generator.get();
}
