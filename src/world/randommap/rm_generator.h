// The random map generator's state: the synthesiser of the current random terrain and the automap symbols
// that the mission records (sent to clients with the game state and drawn on the automap).
#pragma once

#include "core/common/mathlib.h"
#include "world/randommap/terrain_synth.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

class CCollisionTerrain;
class CRMMissionPlan;

enum automapSymbolKind_t : std::int32_t {
    AUTOMAP_NONE = 0, // never stored
    AUTOMAP_BUILDING = 1,
    AUTOMAP_OBJECTIVE = 2,
    AUTOMAP_START = 3,
    AUTOMAP_END = 4,
    AUTOMAP_ENEMY = 5,
    AUTOMAP_FRIEND = 6,
    AUTOMAP_WALL = 7,
};

// One symbol as the game state carries it.
struct automapSymbol_t {
    std::int32_t kind; // automapSymbolKind_t, or a bare number from an instance file
    std::int32_t side; // 1 blue, 2 red, 0 none
    float3_t point;    // world coordinates
};
static_assert(sizeof(automapSymbol_t) == 20);
static_assert(offsetof(automapSymbol_t, side) == 4 && offsetof(automapSymbol_t, point) == 8);

inline constexpr int MAX_AUTOMAP_SYMBOLS = 512;

class CRMGenerator {
public:
    CRMGenerator();
    ~CRMGenerator(); // frees the automap picture

    // Keeps the terrain and its synthesiser (none for a terrain read from an image).
    void AttachTerrain(CCollisionTerrain* terrain);
    CCollisionTerrain* Terrain() const { return terrain; }
    CTerrainSynth* Synth() const { return synth; }

    // Makes a new mission plan over the synthesiser; on the server also loads the mission that the rmg_
    // variables name. False for a terrain that was not synthesised, or a mission that did not load, and
    // (refused, with a warning) while the plan is being spawned.
    bool PrepareMission(bool server);
    // Spawns the plan. True; false (refused, with a warning) when the game module, spawning one of the plan's
    // entities, asks for the build again.
    bool BuildMission(bool server);
    CRMMissionPlan* Plan() const { return plan.get(); }
    bool UsesTimeLimit() const { return useTimeLimit != 0; }

    // Records a symbol; kind 0 adds nothing, and a full table (512) refuses more with a warning.
    void AddSymbol(std::int32_t kind, const float3_t& point, std::int32_t side);
    int SymbolCount() const { return symbolCount; }
    // The symbol at index (0 .. SymbolCount() - 1).
    const automapSymbol_t& SymbolAt(int index) const { return symbols[static_cast<std::size_t>(index)]; }

private:
    std::unique_ptr<CRMMissionPlan> plan;
    CCollisionTerrain* terrain = nullptr;
    CTerrainSynth* synth = nullptr;
    std::int32_t useTimeLimit = 0;
    automapSymbol_t symbols[MAX_AUTOMAP_SYMBOLS] = {};
    std::int32_t symbolCount = 0;
};

// Hands every building, objective, start, end and wall symbol to the automap; other kinds are not drawn.
void RMG_DrawAutomapSymbols(std::span<const automapSymbol_t> symbols);

// The terrain services' synthesiser: gives a "random_" terrain its CTerrainSynth over the grid. Returns 1.
int RMG_CreateSynth(CCollisionTerrain* terrain, const char* info, std::uint8_t* grid, int columns, int rows);
// The synthesiser made for that terrain, or null (a terrain read from an image, or one that was released).
CTerrainSynth* RMG_SynthFor(const CCollisionTerrain* terrain);
// Forgets the synthesiser and the generator; called when the terrain is destroyed.
void RMG_ReleaseTerrain();
// The one generator, made on first use.
CRMGenerator& RMG_Generator();
// The generator when one was made for the current level, else null.
CRMGenerator* RMG_ExistingGenerator();
