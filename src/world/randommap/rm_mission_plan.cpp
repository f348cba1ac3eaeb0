/*
 * Turns a course of a mission file into instances on the terrain, in two stages. Load opens the
 * mission and instance files, has ParseCourse lay out the routes and give the instances
 * footprints, then generates the ground when there is a synth. Spawn prepares the sites, builds
 * the patches and places the instances on a server, while a client takes over finished grids
 * instead. Load has to come first, because Spawn works through the instances, route grid and
 * library that it filled. Random choices are drawn from the terrain, so adding or moving a draw
 * changes the ones after it.
 */
#include "world/randommap/rm_mission_plan.h"

#include "world/randommap/automap.h"
#include "world/randommap/rm_generator.h"
#include "world/randommap/rm_instance.h"
#include "world/randommap/terrain_synth.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"
#include "world/terrain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
// The default for copyTerrainGrids: it leaves both grids as they are and gives 0, which Spawn then
// sets as the terrain's seed.
std::uint32_t leaveZeros(std::uint8_t*, std::uint8_t*, int) {
    return 0;
}

// Courses may inherit courses; a chain longer than this (or a loop) fails the load.
constexpr int MAX_INHERITANCE = 16;

// Covers a null from the lookup as well as a missing key, so the result is null only if the
// fallback is.
const char* readText(const CParseGroup& group, const char* key, const char* fallback) {
    const char* text = group.PairTextOr(key, fallback);
    return text != nullptr ? text : fallback;
}
float readFloat(const CParseGroup& group, const char* key, const char* fallback) {
    return Str_ToFloat(readText(group, key, fallback));
}
int readInt(const CParseGroup& group, const char* key, const char* fallback) {
    return Str_ToInt(readText(group, key, fallback));
}

// Moves each lower bound in by a tenth of the terrain's size, and shrunkMaxs does the same from
// above: a terrain from 0 to 1000 leaves 100 to 900 for the footprint manager.
float3_t shrunkMins(const CCollisionTerrain& terrain) {
    return terrain.Mins() + terrain.Size() * 0.1f;
}
float3_t shrunkMaxs(const CCollisionTerrain& terrain) {
    return terrain.Maxs() - terrain.Size() * 0.1f;
}

// The side that a team filter names: red wins over blue.
std::int32_t sideOf(const char* teamFilter) {
    if (std::strstr(teamFilter, "red") != nullptr) {
        return 2;
    }
    return std::strstr(teamFilter, "blue") != nullptr ? 1 : 0;
}

bool parseMissionFile(const char* name, CParseTree& tree) {
    char path[256];
    Com_sprintf(path, sizeof(path), "ext_data/rmg/%s.mission", name);
    if (Com_ParseTextFileIntoTree(path, tree, true)) {
        return true;
    }
    Com_sprintf(path, sizeof(path), "ext_data/velmora/%s.mission", name);
    return Com_ParseTextFileIntoTree(path, tree, true);
}
} // namespace

// Initialised at compile time, so the default is in place before any start-up code could call it.
constinit rmClientServices_t rmClientServices = {leaveZeros};

// The library starts with a padding of 0; ParseCourse sets the mission's own before it creates any
// instance.
CRMMissionPlan::CRMMissionPlan(CCollisionTerrain& terrain, CTerrainSynth* synth)
    : terrain(terrain), library(terrain, 0.0f), footprints(terrain, shrunkMins(terrain), shrunkMaxs(terrain)),
      routeGrid(terrain, synth), synth(synth) {}

// Defined here, where rm_instance.h is included, so that CRMInstance is a complete type when the
// instances are destroyed.
CRMMissionPlan::~CRMMissionPlan() = default;

// Maps unit coordinates, 0 to 1 across the terrain on each axis, to world units: with a minimum of
// -1000 and a size of 4000, 0.25 becomes 0. Nodes and paths give unit positions, footprints take
// world ones.
float3_t CRMMissionPlan::ToWorld(const float3_t& unit) const {
    const float3_t& mins = terrain.Mins();
    const float3_t& size = terrain.Size();
    return {{mins[0] + unit[0] * size[0], mins[1] + unit[1] * size[1], mins[2] + unit[2] * size[2]}};
}

bool CRMMissionPlan::Load(const char* mission, const char* instanceFile, const char* course) {
    if (!parseMissionFile(mission, missionFile)) {
        Com_Print("ERROR: Failed to open mission file '%s'\n", mission);
        return false;
    }
    const CParseGroup* group = missionFile.TopGroup()->FirstSubGroup();
    if (group == nullptr || Str_ICompare(group->NameText(), "mission") != 0) {
        Com_Print("ERROR: '%s' is not a valid mission file\n", mission);
        return false;
    }
    description = readText(*group, "description", "<MISSION DESCRIPTION MISSING>");
    exitScreen = readText(*group, "exitScreen", "<EXIT SCREEN MISSING>");
    timeExpiredScreen = readText(*group, "TimeExpiredScreen", "<TIME EXPIRED SCREEN MISSING>");
    // Opened before the course is parsed, because parsing it already creates instances.
    if (!library.Open(instanceFile)) {
        Com_Print("ERROR: Could not open instance file '%s'\n", instanceFile);
        return false;
    }
    // A course name that the mission lacks is no error: the load goes on without routes or
    // instances.
    if (const CParseGroup* chosen = group->LookupSubGroup(course); chosen != nullptr) {
        if (!ParseCourse(*chosen, 0)) {
            return false;
        }
    }
    // Runs after the course, so that its paths and rivers are known to the synth and symmetric has
    // its final value.
    if (synth != nullptr) {
        synth->Generate(symmetric);
    }
    // The group pointers used above are dead from here on. The library keeps its own tree, which
    // PlaceBridges still needs.
    Com_ReleaseParseTree(missionFile);
    return true;
}

// Applies a course and, by recursion, those it inherits. Routes are read on the way down, so the
// nearest course wins; settings and instances are handled on the way back, so the furthest
// ancestor goes first. The course must be a direct child of the mission group, since its parent
// supplies the mission-wide keys. False fails the whole load.
bool CRMMissionPlan::ParseCourse(const CParseGroup& course, int depth) {
    // The first course has depth 0, so 16 courses pass and the 17th is refused; a course that
    // inherits itself ends here too.
    if (depth >= MAX_INHERITANCE) {
        Com_Print("ERROR: courses inherit more than %d deep\n", MAX_INHERITANCE);
        return false;
    }
    const CParseGroup& mission = *course.parent;
    symmetric = 0;
    if (readInt(mission, "symmetric", "0") != 0) {
        // A symmetric mission draws one of two kinds, 1 or 2; elsewhere any value but 0 means that
        // everything is placed a second time, mirrored.
        symmetric = terrain.RandomInt(0, 1) == 1 ? 2 : 1;
    }
    backupPath = readInt(mission, "backuppath", "0");
    padding = readInt(mission, "padding", "0");
    // Must precede PlaceInstances, because a group takes the padding when it is created.
    library.SetMissionPadding(static_cast<float>(padding));

    // Each is read once, so an inherited course cannot replace what this one already gave.
    if (const CParseGroup* nodes = course.LookupSubGroup("nodes"); nodes != nullptr && !nodesRead) {
        nodesRead = true;
        ReadNodes(*RandomChoice(nodes));
    }
    if (const CParseGroup* paths = course.LookupSubGroup("paths"); paths != nullptr && !pathsRead) {
        pathsRead = true;
        ReadPaths(*RandomChoice(paths));
    }
    if (const CParseGroup* rivers = course.LookupSubGroup("rivers"); rivers != nullptr && !riversRead) {
        riversRead = true;
        ReadRivers(*RandomChoice(rivers));
    }

    if (const char* inherit = readText(course, "inherit", ""); inherit[0] != '\0') {
        const CParseGroup* parent = mission.LookupSubGroup(inherit);
        if (parent == nullptr || !ParseCourse(*parent, depth + 1)) {
            return false;
        }
    }

    // The inherited course has written its values by now, so these replace them, defaults
    // included: a course without "health" sets 100 whatever its parent gave.
    Cvar_AssignCore("mi_health", readText(course, "health", "100"), true);
    Cvar_AssignCore("mi_armor", readText(course, "armor", "0"), true);
    timeLimit = readInt(course, "timelimit", "0");
    static constexpr const char* factorKeys[7] = {"npcaccuracy", "npchealth",     "pickup_health",   "pickup_armor",
                                                  "pickup_ammo", "pickup_weapon", "pickup_equipment"};
    for (int i = 0; i < 7; ++i) {
        factors[i] = readFloat(course, factorKeys[i], "1");
    }

    // Adds to the instances that inherited courses have already placed; it does not replace them.
    if (const CParseGroup* placed = RandomChoice(course.LookupSubGroup("instances")); placed != nullptr) {
        PlaceInstances(*placed);
    }
    return true;
}

// Picks one "random_choice" child by weight, each filling as many slots as its weight: weights 3
// and 1 fill four slots, so the first is drawn three times in four. A weight of 0 or less is never
// drawn, and weights beyond MAX_CHOICE_SLOTS are cut off. Without any filled slot the group itself
// is the choice, so plain groups need no wrapper. Null gives null.
const CParseGroup* CRMMissionPlan::RandomChoice(const CParseGroup* group) {
    if (group == nullptr) {
        return nullptr;
    }
    const CParseGroup* slots[MAX_CHOICE_SLOTS];
    int slotCount = 0;
    for (const CParseGroup* choice = group->FirstSubGroup(); choice != nullptr; choice = choice->next) {
        if (Str_ICompare(choice->NameText(), "random_choice") != 0) {
            continue;
        }
        for (int weight = readInt(*choice, "random_weight", "1"); weight > 0 && slotCount < MAX_CHOICE_SLOTS;
             --weight) {
            slots[slotCount++] = choice;
        }
    }
    if (slotCount == 0) {
        return group;
    }
    return slots[terrain.RandomInt(0, slotCount - 1)];
}

void CRMMissionPlan::ReadNodes(const CParseGroup& nodes) {
    routeGrid.CreateCells(readInt(nodes, "x_cells", "3"), readInt(nodes, "y_cells", "3"));
    for (const CParseGroup* location = nodes.FirstSubGroup(); location != nullptr; location = location->next) {
        // Depths are read as floats and then clamped to whole numbers, while the path counts are
        // read as integers directly.
        routeGrid.CreateLocation(location->NameText(), CM_ClampedInt(readFloat(*location, "min_depth", "0"), 1000000),
                                 CM_ClampedInt(readFloat(*location, "max_depth", "5"), 1000000),
                                 readInt(*location, "min_paths", "1"), readInt(*location, "max_paths", "1"));
    }
}

void CRMMissionPlan::ReadPaths(const CParseGroup& paths) {
    rmChannelParams_t params;
    params.points = readInt(paths, "points", "10");
    params.depth = readFloat(paths, "depth", ".31");
    params.deviation = readFloat(paths, "deviation", ".025");
    params.breadth = readFloat(paths, "breadth", "5");
    params.minWidth = readFloat(paths, "minwidth", ".03");
    params.maxWidth = readFloat(paths, "maxwidth", ".05");
    // The parameters have to be set before GeneratePaths uses them; ReadRivers keeps the same
    // order.
    routeGrid.SetPathParams(params);
    routeGrid.GeneratePaths(symmetric, backupPath != 0);
}

void CRMMissionPlan::ReadRivers(const CParseGroup& rivers) {
    rmChannelParams_t params;
    params.points = readInt(rivers, "points", "10");
    params.depth = readFloat(rivers, "depth", "1");
    params.deviation = readFloat(rivers, "deviation", ".03");
    params.breadth = readFloat(rivers, "breadth", "7");
    params.minWidth = readFloat(rivers, "minwidth", ".01");
    params.maxWidth = readFloat(rivers, "maxwidth", ".03");
    // The bridge name is only stored here. PlaceBridges creates the instances in Spawn, once the
    // ground has its heights.
    routeGrid.SetRiverParams(params, readInt(rivers, "maxpathdepth", "5"), readText(rivers, "bridge", ""));
    routeGrid.GenerateRivers();
}

// A spacing of 0 or none keeps the one from the instance's definition. For instances on paths the
// spacing comes from the path entry, while the filters come from the entry around it.
void CRMMissionPlan::ApplyEntry(CRMInstance& instance, const CParseGroup& entry, const CParseGroup& spacingFrom) const {
    if (const float spacing = readFloat(spacingFrom, "spacing", "0"); spacing != 0.0f) {
        instance.SetSpacingRadius(spacing);
    }
    const char* teamFilter = readText(entry, "teamfilter", "");
    instance.AssignFilter(readText(entry, "filter", ""));
    instance.AssignTeamFilter(teamFilter);
    instance.SetSide(sideOf(teamFilter));
}

// Takes ownership of the instance, which must not be null. Callers read its radii for the
// footprint before they move it in here.
void CRMMissionPlan::Adopt(std::unique_ptr<CRMInstance> instance, CRMFootprint* footprint, std::int32_t flattenHeight) {
    instance->AssignFootprint(footprints, footprint);
    instance->SetFlattenHeight(flattenHeight);
    instances.push_back(std::move(instance));
}

// Gives a position and a point to face, both in unit coordinates, so callers pass them through
// ToWorld. A known node gives its cell's position; otherwise a random point in the entry's box is
// used, and without an origin group both stay at zero.
void CRMMissionPlan::NodeOrigin(const CParseGroup* origin, float3_t& position, float3_t& lookAt,
                                std::int32_t& flattenHeight) {
    flattenHeight = RM_DEFAULT_FLATTEN_HEIGHT;
    position = lookAt = {};
    if (origin == nullptr) {
        return;
    }
    if (CRMGridCell* cell = routeGrid.FindCell(readText(*origin, "node", "")); cell != nullptr) {
        position = lookAt = cell->position;
        // -1 means not drawn yet. The height, 40 to 80, is kept in the cell, so that instances
        // sharing a node flatten to one level.
        if (cell->flattenHeight == -1) {
            cell->flattenHeight = terrain.RandomInt(0, 40) + 40;
        }
        flattenHeight = cell->flattenHeight;
        // Face along the first path out of the cell, starting from a random direction.
        const int first = terrain.RandomInt(0, ROUTE_DIRECTIONS - 1);
        for (int turn = 0; turn < ROUTE_DIRECTIONS; ++turn) {
            const std::int32_t path = cell->paths[static_cast<std::size_t>((first + turn) % ROUTE_DIRECTIONS)];
            float3_t point{}, direction{};
            if (path >= 0 && synth != nullptr && synth->EvalPath(path, 0.1f, point, direction)) {
                lookAt = point;
                break;
            }
        }
        return;
    }
    // Without left, right, top and bottom the point keeps a tenth of the terrain clear at each
    // edge.
    const float x = terrain.RandomFloat(readFloat(*origin, "left", ".1"), readFloat(*origin, "right", ".9"));
    const float y = terrain.RandomFloat(readFloat(*origin, "top", ".1"), readFloat(*origin, "bottom", ".9"));
    position = lookAt = {{x, y, 0}};
}

void CRMMissionPlan::PlaceInstances(const CParseGroup& group) {
    for (const CParseGroup* entry = group.FirstSubGroup(); entry != nullptr; entry = entry->next) {
        std::unique_ptr<CRMInstance> instance = library.Create(entry->NameText());
        if (instance == nullptr) {
            // Also skips the entry's path instances, which are placed only after their main
            // instance.
            continue;
        }
        ApplyEntry(*instance, *entry, *entry);
        float3_t origin, lookAt;
        std::int32_t flattenHeight = 0;
        NodeOrigin(entry->LookupSubGroup("origin"), origin, lookAt, flattenHeight);
        origin = ToWorld(origin);
        lookAt = ToWorld(lookAt);
        // Unless "nodrop" is set, the origin starts 100 units above the terrain's top; with it,
        // the height converted from the unit position stays.
        if (readInt(*entry, "nodrop", "0") == 0) {
            origin[2] = terrain.Maxs()[2] + 100.0f;
        }
        CRMFootprint* footprint = footprints.CreateFootprint(
            origin, instance->SpacingRadius(), instance->SpacingLineCount(), static_cast<float>(padding), 0.0f,
            float3_t{}, lookAt, instance->FlattenRadius() != 0.0f, true, instance->IsOriginLocked(), symmetric);
        Adopt(std::move(instance), footprint, flattenHeight);
        PlaceInstancesOnPaths(*entry);
    }
}

// Spreads further instances along the paths that leave the entry's node. Both group names are
// handled alike. Needs a synth and a node that exists, because positions come from evaluating the
// node's paths.
void CRMMissionPlan::PlaceInstancesOnPaths(const CParseGroup& entry) {
    for (const CParseGroup* onPath = entry.FirstSubGroup(); onPath != nullptr; onPath = onPath->next) {
        if (Str_ICompare(onPath->NameText(), "defenses") != 0 &&
            Str_ICompare(onPath->NameText(), "instanceonpath") != 0) {
            continue;
        }
        const char* name = readText(*onPath, "instance", "");
        const CParseGroup* origin = entry.LookupSubGroup("origin");
        if (name[0] == '\0' || origin == nullptr) {
            return;
        }
        CRMGridCell* cell = routeGrid.FindCell(readText(*origin, "node", ""));
        if (cell == nullptr || synth == nullptr) {
            continue;
        }
        const float minPosition = readFloat(*onPath, "minposition", "0.5");
        const float maxPosition = readFloat(*onPath, "maxposition", "0.5");
        const float pathAlign = readFloat(*onPath, "pathalign", "1");
        for (const std::int32_t path : cell->paths) {
            float3_t point{}, direction{};
            // Negative entries mark directions without a path; evaluating the start tests whether
            // the synth knows the path.
            if (path < 0 || !synth->EvalPath(path, 0.0f, point, direction)) {
                continue;
            }
            // Drawn anew for each path, so the paths of one node can get different numbers.
            const int count =
                RMG_ClampCount(terrain.RandomInt(readInt(*onPath, "mincount", "1"), readInt(*onPath, "maxcount", "1")));
            if (count <= 0) {
                continue;
            }
            // Cuts the stretch into equal slices, each with one random spot: 0.2 to 0.8 with a
            // count of 3 gives 0.2-0.4, 0.4-0.6 and 0.6-0.8. The default stretch, 0.5 to 0.5, has
            // no length, so everything lands in the middle.
            const float step = (maxPosition - minPosition) / static_cast<float>(count);
            for (int i = 0; i < count && !library.Exhausted(); ++i) {
                std::unique_ptr<CRMInstance> instance = library.Create(name);
                if (instance == nullptr) {
                    // A missing name will stay missing, so the loop ends. Other failures can
                    // depend on a random pick, so the next slice tries again.
                    if (library.NameWasMissing()) {
                        break;
                    }
                    continue;
                }
                ApplyEntry(*instance, entry, *onPath);
                const float from = minPosition + static_cast<float>(i) * step;
                const float t = terrain.RandomFloat(from, from + step);
                float3_t position{}, lookAt{};
                synth->EvalPath(path, t, position, direction);
                // The target is the path's point at pathalign, by default 1, the far end; each
                // instance on a path aims at the same point.
                synth->EvalPath(path, pathAlign, lookAt, direction);
                position = ToWorld(position);
                lookAt = ToWorld(lookAt);
                if (readInt(entry, "nodrop", "0") == 0) {
                    position[2] = terrain.Maxs()[2] + 100.0f;
                }
                CRMFootprint* footprint = footprints.CreateFootprint(
                    position, instance->SpacingRadius(), instance->SpacingLineCount(), static_cast<float>(padding),
                    0.0f, position, lookAt, instance->FlattenRadius() != 0.0f, true, instance->IsOriginLocked(),
                    symmetric);
                footprint->useLookAt = 0; // keeps the angle it was given along the path
                if (cell->flattenHeight == -1) {
                    cell->flattenHeight = terrain.RandomInt(0, 40) + 66;
                }
                Adopt(std::move(instance), footprint, cell->flattenHeight);
            }
        }
    }
}

// Walks each carved path and puts a bridge where it dips under the water. Runs in Spawn after the
// synth has finished, because it compares real ground heights with the water level.
void CRMMissionPlan::PlaceBridges() {
    const std::string& bridge = routeGrid.Bridge();
    if (!routeGrid.RiversGenerated() || bridge.empty() || synth == nullptr) {
        return;
    }
    const float water = terrain.WaterLevel();
    int bridges = 0;
    // Gives the path's world position with its height looked up on the terrain, and returns the
    // path's own unit depth, which that lookup would otherwise hide.
    const auto groundAt = [&](int path, float t, float3_t& world) {
        float3_t unit{}, direction{};
        synth->EvalPath(path, t, unit, direction);
        const float depth = unit[2];
        world = ToWorld(unit);
        terrain.HeightAtPoint(world, true);
        return depth;
    };
    for (int path = 0; path < MAX_CARVED_PATHS; ++path) {
        float3_t probe{}, direction{};
        if (!synth->EvalPath(path, 0.0f, probe, direction)) {
            continue;
        }
        float3_t p;
        const float depth = groundAt(path, 0.0f, p);
        bool above = true;
        // Compares neighbouring samples a twentieth apart, from 0 to 0.95; p is the earlier and q
        // the later one.
        for (int step = 1; step < 20; ++step) {
            float3_t q;
            groundAt(path, static_cast<float>(step) * 0.05f, q);
            // Both samples are under water and the ground rises again, so p is the low point. With
            // water at 100 and heights 120, 60, 80 the bridge goes to the sample at 60.
            if (above && water > p[2] && water > q[2] && q[2] > p[2] && bridges < MAX_BRIDGES) {
                // The bridge's height comes from the unit depth at the path's start, not from the
                // river bed: depth 0.3 over a terrain from 0 to 1000 gives 300.
                p[2] = terrain.Mins()[2] + terrain.Size()[2] * depth;
                if (std::unique_ptr<CRMInstance> instance = library.Create(bridge.c_str()); instance != nullptr) {
                    CRMFootprint* footprint =
                        footprints.CreateFootprint(p, instance->SpacingRadius(), 0, static_cast<float>(padding), 0.0f,
                                                   float3_t{}, q, instance->FlattenRadius() != 0.0f, false, false, 0);
                    footprint->useLookAt = 0;
                    Adopt(std::move(instance), footprint, RM_DEFAULT_FLATTEN_HEIGHT);
                    ++bridges;
                }
                // One attempt per crossing, even if nothing was created; the path must come above
                // the water before it can get another bridge.
                above = false;
            } else if (water < q[2]) {
                above = true;
            }
            p = q;
        }
    }
}

// Carries out the plan. The order is strict: sites are flattened and the synth finished before the
// patches are built from the heights, and instances are placed only on the finished ground.
bool CRMMissionPlan::Spawn(bool server) {
    if (server) {
        for (const std::unique_ptr<CRMInstance>& instance : instances) {
            instance->PrepareSite(terrain, true);
            if (symmetric != 0) {
                // The mirror flag makes the same instance prepare its mirrored site too, and is
                // cleared again so that later steps start from the original side.
                instance->AssignMirror(1);
                instance->PrepareSite(terrain, true);
                instance->AssignMirror(0);
            }
        }
        if (synth != nullptr) {
            synth->Finish();
        }
        // Bridges join the instances after the loop above, so their sites are not prepared, but
        // the placement loop below does place them.
        PlaceBridges();
    } else {
        const int samples = terrain.GridColumns() * terrain.GridRows();
        // A client prepares no sites: it fetches the heights and flatten mask, one sample per grid
        // point, and takes over the returned seed.
        terrain.SetSeed(rmClientServices.copyTerrainGrids(terrain.Heights(), terrain.FlattenMask(), samples));
    }
    terrain.BuildPatches();

    if (server) {
        for (const std::unique_ptr<CRMInstance>& instance : instances) {
            instance->PlaceInWorld(terrain, true);
            instance->FinishPlacement(terrain, true);
            if (symmetric != 0) {
                instance->AssignMirror(1);
                instance->PlaceInWorld(terrain, true);
                instance->FinishPlacement(terrain, true);
                instance->AssignMirror(0);
            }
        }
    }

    // A dedicated server shows no map, so it skips the drawing.
    if (Cvar_IntegerOf("dedicated") == 0) {
        RMG_BuildAutomap(terrain);
        // A client draws the symbols of its game state, which carries none, so only the server has any.
        if (server) {
            const CRMGenerator& generator = RMG_Generator();
            for (int i = 0; i < generator.SymbolCount(); ++i) {
                RMG_DrawAutomapSymbols({&generator.SymbolAt(i), 1});
            }
        }
    }

    if (server) {
        for (int i = 0; i < footprints.Count(); ++i) {
            const CRMFootprint& footprint = *footprints.FootprintAt(i);
            // Inactive footprints leave no flattened area.
            if (footprint.active == 0) {
                continue;
            }
            for (int copy = 0; copy < (symmetric != 0 ? 2 : 1); ++copy) {
                auto* area = new terrainFlatArea_t{};
                area->centre = footprint.origin;
                if (copy == 1) {
                    // Mirrors through the terrain's centre: with bounds -1000 and 3000, an origin
                    // at 0 moves to 2000. Height and radius stay the same.
                    area->centre[0] = terrain.Mins()[0] + terrain.Maxs()[0] - area->centre[0];
                    area->centre[1] = terrain.Mins()[1] + terrain.Maxs()[1] - area->centre[1];
                }
                area->radius = footprint.radius;
                area->flatten = footprint.flatten;
                terrain.AddFlattenedArea(area);
            }
        }
        // The last use of the definitions was in PlaceBridges; the instances already created stay.
        library.Release();
    }
    return true;
}
