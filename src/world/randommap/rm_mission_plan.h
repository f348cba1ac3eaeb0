// A mission plan: one course of a mission file read into a route grid of named locations, carved paths and
// rivers, and instances on footprints; spawning it flattens their sites, finishes the heightmap, places the
// instances (twice in symmetric missions, the second time mirrored) and records the flattened areas.
#pragma once

#include "world/randommap/rm_footprint.h"
#include "world/randommap/rm_instance_library.h"
#include "world/randommap/rm_route_grid.h"

#include "core/text/parse_tree.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CCollisionTerrain;
class CRMInstance;
class CTerrainSynth;
struct CParseGroup;

// Bridges one map gets at most.
inline constexpr int MAX_BRIDGES = 3;
// Slots of a random choice among alternatives; weights past it are not counted.
inline constexpr int MAX_CHOICE_SLOTS = 100;

// What a client that runs no server takes from the server's game state for the terrain.
struct rmClientServices_t {
    // Fills the terrain's height and flatten-mask grids (samples bytes each, no more) and returns the seed;
    // the default leaves zeros.
    std::uint32_t (*copyTerrainGrids)(std::uint8_t* heights, std::uint8_t* mask, int samples);
};
extern rmClientServices_t rmClientServices;

class CRMMissionPlan {
public:
    CRMMissionPlan(CCollisionTerrain& terrain, CTerrainSynth* synth);
    ~CRMMissionPlan();
    CRMMissionPlan(const CRMMissionPlan&) = delete;
    CRMMissionPlan& operator=(const CRMMissionPlan&) = delete;

    // Reads "<mission>.mission" and "<instances>.instance" and the named course, then generates the heightmap.
    // False (with a message) when a file is missing or not a mission, or the course's inheritance fails.
    bool Load(const char* mission, const char* instances, const char* course);
    // Prepares, places and finishes every instance and records the flattened areas. True.
    bool Spawn(bool server);

    int InstanceCount() const { return static_cast<int>(instances.size()); }
    CRMInstance& InstanceAt(int index) const { return *instances[static_cast<std::size_t>(index)]; }
    CRMRouteGrid& RouteGrid() { return routeGrid; }
    CRMFootprintManager& Footprints() { return footprints; }
    std::int32_t Symmetric() const { return symmetric; }
    std::int32_t TimeLimit() const { return timeLimit; }
    const std::string& Description() const { return description; }
    const std::string& ExitScreen() const { return exitScreen; }
    const std::string& TimeExpiredScreen() const { return timeExpiredScreen; }
    // npc accuracy, npc health, pickup health, armor, ammo, weapon, equipment.
    const float* Factors() const { return factors; }

private:
    bool ParseCourse(const CParseGroup& course, int depth);
    // The group itself, or one of its "random_choice" alternatives by weight.
    const CParseGroup* RandomChoice(const CParseGroup* group);
    void ReadNodes(const CParseGroup& nodes);
    void ReadPaths(const CParseGroup& paths);
    void ReadRivers(const CParseGroup& rivers);
    void PlaceInstances(const CParseGroup& group);
    void PlaceInstancesOnPaths(const CParseGroup& entry);
    void PlaceBridges();
    // Where an entry's "origin" puts an instance (unit square), where it looks, and its flatten height.
    void NodeOrigin(const CParseGroup* origin, float3_t& position, float3_t& lookAt, std::int32_t& flattenHeight);
    // Spacing, filter, team filter and side from a course's instance entry.
    void ApplyEntry(CRMInstance& instance, const CParseGroup& entry, const CParseGroup& spacingFrom) const;
    // Unit square to world; z from the unit square too.
    float3_t ToWorld(const float3_t& unit) const;
    void Adopt(std::unique_ptr<CRMInstance> instance, CRMFootprint* footprint, std::int32_t flattenHeight);

    std::vector<std::unique_ptr<CRMInstance>> instances;
    CParseTree missionFile;
    CCollisionTerrain& terrain;
    CRMInstanceLibrary library;
    bool nodesRead = false, pathsRead = false, riversRead = false;
    std::int32_t timeLimit = 0;
    float factors[7] = {1, 1, 1, 1, 1, 1, 1};
    std::string description, exitScreen, timeExpiredScreen;
    std::int32_t symmetric = 0, backupPath = 0, padding = 0;
    CRMFootprintManager footprints;
    CRMRouteGrid routeGrid;
    CTerrainSynth* synth;
};
