/*
 * Turns parsed definitions into the things a random map places: single buildings, groups, random
 * choices and empty reserved spots. An instance is constructed first, drawing its random values
 * from the terrain, and then receives its footprint, filters and mirror flag. PrepareSite flattens
 * the ground and PlaceInWorld finds the height, spawns the entity and records the automap symbol;
 * both read the position from the footprint, so it has to be settled by then. Groups and random
 * instances pass these calls on to the members they own, while footprints belong to the manager.
 */
#include "world/randommap/rm_instance.h"

#include "world/randommap/rm_footprint.h"
#include "world/randommap/rm_generator.h"
#include "world/randommap/rm_instance_library.h"

#include "core/common/common.h"
#include "core/strings/strings.h"
#include "core/text/parse_tree.h"
#include "world/terrain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {
// Numbers printed into an entity's text are kept to this.
constexpr int PRINTED_LIMIT = 1000000000;

// Reports a trace that hit nothing; PlaceInWorld takes fraction 1 as no ground and refuses the
// building.
void traceNothing(traceResult_t* result, const float3_t&, const float3_t& end, std::int32_t) {
    *result = {};
    result->fraction = 1.0f;
    result->endPos = end;
}
void spawnNothing(const char*) {}

constexpr float PI = 3.1415927f;
constexpr int MAX_RANDOM_SLOTS = 64;

// The fallback is text as well, so a default and a value from the file go through the same
// conversion.
float readFloat(const CParseGroup& group, const char* key, const char* fallback) {
    const char* text = group.PairTextOr(key, fallback);
    return Str_ToFloat(text != nullptr ? text : fallback);
}
int readInt(const CParseGroup& group, const char* key, const char* fallback) {
    const char* text = group.PairTextOr(key, fallback);
    return Str_ToInt(text != nullptr ? text : fallback);
}
const char* readText(const CParseGroup& group, const char* key, const char* fallback) {
    const char* text = group.PairTextOr(key, fallback);
    return text != nullptr ? text : fallback;
}
// Only the word "yes" counts; a missing key, "1" or "true" reads as no.
bool readYes(const CParseGroup& group, const char* key) {
    return Str_ICompare(readText(group, key, "no"), "yes") == 0;
}
float readRadians(const CParseGroup& group, const char* key) {
    return readFloat(group, key, "0") * PI / 180.0f;
}

// The automap symbol words; a group has no wall of its own.
std::int32_t readSymbol(const CParseGroup& group, const char* fallback, bool wallAllowed) {
    // The position in this list is the kind, so the order must match automapSymbolKind_t: "end"
    // gives 4. Text that matches no word is read as a number.
    static constexpr const char* words[] = {"none", "building", "objective", "start", "end", "enemy", "friend", "wall"};
    const char* text = readText(group, "automap_symbol", fallback);
    for (std::int32_t kind = 0; kind < static_cast<std::int32_t>(std::size(words)); ++kind) {
        if (Str_ICompare(text, words[kind]) == 0) {
            return kind == AUTOMAP_WALL && !wallAllowed ? AUTOMAP_NONE : kind;
        }
    }
    return Str_ToInt(text);
}

// Moves x and y to the nearest grid point and leaves z alone. Adding half a cell before the
// truncation does the rounding: with mins -1000 and cells of 100, -730 gives (270 + 50) / 100 =
// 3.2, so 3 cells and -700.
void snapToGrid(float3_t& position, const CCollisionTerrain& terrain) {
    for (int axis = 0; axis < 2; ++axis) {
        // A row of grid points encloses one square fewer than it has points.
        const int squares = axis == 0 ? terrain.GridColumns() - 1 : terrain.GridRows() - 1;
        const float terxel = terrain.Size()[axis] / static_cast<float>(squares);
        const float mins = terrain.Mins()[axis];
        position[axis] = std::trunc((position[axis] - mins + terxel / 2) / terxel) * terxel + mins;
    }
}
} // namespace

// The table is constant-initialised, so it can be used even while other static objects are being
// constructed.
constinit rmServerServices_t rmServerServices = {traceNothing, spawnNothing};

// ---- CRMInstance ----

CRMInstance::CRMInstance(const CParseGroup&) {}

void CRMInstance::ReadObjectiveTexts(const CParseGroup& definition) {
    objectiveMessage = readText(definition, "objective_message", "");
    objectiveDescription = readText(definition, "objective_description", "");
    objectiveInfo = readText(definition, "objective_info", "");
}

// Needs a footprint. PrepareSite and PlaceInWorld both take the position from here, which puts a
// building exactly on the ground flattened for it.
float3_t CRMInstance::SitePosition(const CCollisionTerrain& terrain) const {
    float3_t position = footprint->origin;
    // Mirroring turns the point about the terrain's centre: with mins 0 and maxs 4000, x 1000
    // becomes 3000. The footprint itself keeps the unmirrored position.
    if (mirror != 0) {
        position[0] = terrain.Mins()[0] + terrain.Maxs()[0] - position[0];
        position[1] = terrain.Mins()[1] + terrain.Maxs()[1] - position[1];
    }
    snapToGrid(position, terrain);
    return position;
}

bool CRMInstance::PrepareSite(CCollisionTerrain& terrain, bool) {
    // Having nothing to flatten counts as success.
    if (footprint == nullptr || FlattenRadius() == 0.0f) {
        return true;
    }
    terrainFlatArea_t area{};
    area.centre = SitePosition(terrain);
    area.radius = FlattenRadius();
    // Bit 7 of the flatten mask keeps surface sprites off the site.
    const int height = flattenHeight + (WantsSurfaceSprites() ? 0 : 128);
    terrain.FlattenArea(&area, height, false, true, true);
    return true;
}

// An instance that does not override this places nothing and says so with false.
bool CRMInstance::PlaceInWorld(CCollisionTerrain&, bool) {
    return false;
}
bool CRMInstance::FinishPlacement(CCollisionTerrain&, bool) {
    return true;
}
void CRMInstance::Inspect(void*) {}
void CRMInstance::AssignFootprint(CRMFootprintManager&, CRMFootprint* newFootprint) {
    footprint = newFootprint;
}
void CRMInstance::AssignFilter(const char* text) {
    Jx_strncpyz(filter, text, RM_FILTER_SIZE);
}
void CRMInstance::AssignTeamFilter(const char* text) {
    Jx_strncpyz(teamFilter, text, RM_FILTER_SIZE);
}
void CRMInstance::AssignMirror(std::int32_t mirrored) {
    mirror = mirrored;
}

// Uses the side at the time of the call, so it must be set before the symbol is added.
void CRMInstance::AddAutomapSymbol(const float3_t& point) const {
    RMG_Generator().AddSymbol(symbolKind, point, side);
}

// ---- CRMBSPInstance ----

CRMBSPInstance::CRMBSPInstance(const CParseGroup& definition, CCollisionTerrain& terrain) : CRMInstance(definition) {
    Jx_strncpyz(modelFile, readText(definition, "file", ""), sizeof(modelFile));
    angleVariance = readRadians(definition, "anglevariance");
    baseAngle = readRadians(definition, "baseangle");
    angleDiff = readRadians(definition, "anglediff");
    spacingRadius = readFloat(definition, "spacing", "100");
    spacingLine = readInt(definition, "spacingline", "0");
    surfaceSprites = readYes(definition, "surfacesprites") ? 1 : 0;
    lockOrigin = readYes(definition, "lockorigin") ? 1 : 0;
    flattenRadius = readFloat(definition, "flatten", "0");
    holeRadius = readFloat(definition, "hole", "0");
    symbolKind = readSymbol(definition, "building", true);
    ReadObjectiveTexts(definition);

    // Centres the spread on the base angle: a variance of 90 degrees turns the building by -45 to
    // 45. Each draw advances the terrain's generator, so adding, dropping or reordering draws
    // changes everything drawn later.
    const float offset = terrain.RandomFloat(0.0f, angleVariance);
    baseAngle += offset - angleVariance / 2;
}

// Returns false when the footprint has given up its place or no suitable ground is found. Those
// exits all come before the entity is spawned and the symbol recorded, so a refused building
// leaves neither behind.
bool CRMBSPInstance::PlaceInWorld(CCollisionTerrain& terrain, bool server) {
    if (footprint == nullptr || footprint->active == 0) {
        return false;
    }
    float3_t position = SitePosition(terrain);
    // The footprint's z chooses how the ground is found. Up to the terrain's top the height comes
    // from the terrain; above it a flattened site also asks the terrain and adds 5 units, and any
    // other site is traced.
    if (!(position[2] > terrain.Maxs()[2])) {
        terrain.HeightAtPoint(position, true);
    } else if (flattenRadius != 0.0f) {
        terrain.HeightAtPoint(position, false);
        position[2] += 5.0f;
    } else {
        // The trace is a server service, so on a client a building of this kind ends here and gets
        // no symbol.
        if (!server) {
            return false;
        }
        traceResult_t hit{};
        const float3_t start{{position[0], position[1], terrain.Maxs()[2] - 1.0f}};
        const float3_t end{{position[0], position[1], -65536.0f}};
        rmServerServices.trace(&hit, start, end, CF_SOLID | CF_TERRAIN);
        // The first thing hit must be terrain; another solid on the way down refuses the place.
        if (hit.fraction == 1.0f || (hit.contents & CF_TERRAIN) == 0) {
            return false;
        }
        // Sinks the building 16 units below the point that was hit.
        position[2] = hit.endPos[2] - 16.0f;
    }
    if (position[2] < terrain.WaterLevel()) {
        return false;
    }

    // The mirrored copy belongs to the other team. In filter, the text from "blue" to the end
    // becomes "red", so "base_blue" turns into "base_red"; teamFilter is replaced as a whole. This
    // must come before the entity text and the symbol, which use the results.
    if (mirror != 0) {
        if (char* blue = std::strstr(filter, "blue"); blue != nullptr) {
            *blue = '\0';
            Jx_strcat(filter, RM_FILTER_SIZE, "red");
            side = 2;
        }
        if (std::strstr(teamFilter, "blue") != nullptr) {
            Jx_strncpyz(teamFilter, "red", RM_FILTER_SIZE);
            side = 2;
        }
    }

    // Both angles are in radians and the entity wants degrees. A mirrored building gets a half
    // turn to match its mirrored position: 90 becomes 270.
    float yaw = (footprint->angle + baseAngle) * 180.0f / PI;
    if (mirror != 0) {
        yaw += 180.0f;
    }
    yaw = Angle_Wrap360(yaw);

    char entity[10000];
    // The two radii are floats printed with %d; clamping them first avoids converting a value that
    // an int cannot hold.
    Com_sprintf(entity, sizeof(entity),
                "{\n\"classname\"   \"misc_bsp\"\n\"bspmodel\"    \"%s\"\n\"origin\"      \"%f %f %f\"\n"
                "\"angles\"      \"0 %f 0\"\n\"filter\"      \"%s\"\n\"teamfilter\"  \"%s\"\n"
                "\"spacing\"\t \"%d\"\n\"flatten\"\t \"%d\"\n}\n",
                modelFile, static_cast<double>(position[0]), static_cast<double>(position[1]),
                static_cast<double>(position[2]), static_cast<double>(yaw), filter, teamFilter,
                CM_ClampedInt(spacingRadius, PRINTED_LIMIT), CM_ClampedInt(flattenRadius, PRINTED_LIMIT));
    // A client skips only the spawn and still records the symbol below.
    if (server) {
        rmServerServices.spawnEntity(entity);
    }
    AddAutomapSymbol(position);
    Com_DevPrint("RMG:  Building '%s' spawned at (%f %f %f)\n", modelFile, static_cast<double>(position[0]),
                 static_cast<double>(position[1]), static_cast<double>(position[2]));
    return true;
}

// ---- CRMGroupInstance ----

CRMGroupInstance::CRMGroupInstance(const CParseGroup& definition, CRMInstanceLibrary& library,
                                   CCollisionTerrain& terrain, float missionPadding)
    : CRMInstance(definition) {
    char paddingText[32];
    // The mission's padding is printed as a whole number to serve as the default text; a "padding"
    // key in the group overrides it.
    Com_sprintf(paddingText, sizeof(paddingText), "%i", CM_ClampedInt(missionPadding, PRINTED_LIMIT));
    padding = readFloat(definition, "padding", paddingText);
    confineRadius = readFloat(definition, "confine", "0");
    symbolKind = readSymbol(definition, "none", false);
    ReadObjectiveTexts(definition);

    for (const CParseGroup* entry = definition.FirstSubGroup(); entry != nullptr; entry = entry->next) {
        const int minCount = RMG_ClampCount(readInt(*entry, "mincount", "1"));
        const int maxCount = RMG_ClampCount(readInt(*entry, "maxcount", "1"));
        int count = minCount;
        // With mincount 2 and maxcount 5 this adds 0 to 3. A maxcount at or below mincount gives
        // mincount without using a draw.
        if (minCount < maxCount) {
            count += terrain.RandomInt(0, maxCount - minCount);
        }
        const char* name = readText(*entry, "name", "");
        for (int i = 0; i < count && !library.Exhausted(); ++i) {
            std::unique_ptr<CRMInstance> member = library.Create(name);
            if (member == nullptr) {
                // A missing name would fail on every further try, so the rest of this entry is
                // dropped; any other failure costs just one member.
                if (library.NameWasMissing()) {
                    break;
                }
                continue;
            }
            members.push_back(std::move(member));
        }
    }
}

// Members get the group's flatten height just before they use it. Their results are ignored, and
// the group's own site comes last.
bool CRMGroupInstance::PrepareSite(CCollisionTerrain& terrain, bool server) {
    for (const std::unique_ptr<CRMInstance>& member : members) {
        member->SetFlattenHeight(flattenHeight);
        member->PrepareSite(terrain, server);
    }
    return CRMInstance::PrepareSite(terrain, server);
}

// A member that finds no place does not fail the group, which returns true in any case. The side
// is handed down here, as it must be known before the members add their symbols.
bool CRMGroupInstance::PlaceInWorld(CCollisionTerrain& terrain, bool server) {
    for (const std::unique_ptr<CRMInstance>& member : members) {
        member->SetSide(side);
        member->PlaceInWorld(terrain, server);
    }
    if (footprint != nullptr) {
        AddAutomapSymbol(footprint->origin);
    }
    return true;
}

void CRMGroupInstance::Inspect(void* data) {
    CRMInstance::Inspect(data);
    for (const std::unique_ptr<CRMInstance>& member : members) {
        member->Inspect(data);
    }
}

// Needs a settled, non-null footprint. The members' circles are created around its origin, and the
// old active flag is read first so that members of a group that gave up its place start inactive
// too.
void CRMGroupInstance::AssignFootprint(CRMFootprintManager& manager, CRMFootprint* groupFootprint) {
    const bool active = groupFootprint->active != 0;
    groupFootprint->active = 0; // the group only reserves its place; its members stand on their own
    footprint = groupFootprint;
    // All members start at the same point, and Settle then nudges and pushes them apart. Their z
    // of 2500 is what PlaceInWorld compares with the terrain's top, unless confinement has
    // replaced it with the z of the group's origin.
    const float3_t start{{groupFootprint->origin[0], groupFootprint->origin[1], 2500.0f}};
    for (const std::unique_ptr<CRMInstance>& member : members) {
        CRMFootprint* own =
            manager.CreateFootprint(start, member->SpacingRadius(), member->SpacingLineCount(), padding, confineRadius,
                                    groupFootprint->origin, groupFootprint->origin, member->FlattenRadius() != 0.0f,
                                    active, member->IsOriginLocked(), groupFootprint->side);
        // A member may itself be a group, which then spreads its own members around this
        // footprint.
        member->AssignFootprint(manager, own);
    }
}

void CRMGroupInstance::AssignFilter(const char* text) {
    CRMInstance::AssignFilter(text);
    for (const std::unique_ptr<CRMInstance>& member : members) {
        member->AssignFilter(text);
    }
}

void CRMGroupInstance::AssignTeamFilter(const char* text) {
    CRMInstance::AssignTeamFilter(text);
    for (const std::unique_ptr<CRMInstance>& member : members) {
        member->AssignTeamFilter(text);
    }
}

// Each member mirrors its own position and team when it is placed, so the flag has to reach all of
// them.
void CRMGroupInstance::AssignMirror(std::int32_t mirrored) {
    CRMInstance::AssignMirror(mirrored);
    for (const std::unique_ptr<CRMInstance>& member : members) {
        member->AssignMirror(mirrored);
    }
}

// ---- CRMRandomInstance ----

CRMRandomInstance::CRMRandomInstance(const CParseGroup& definition, CRMInstanceLibrary& library,
                                     CCollisionTerrain& terrain)
    : CRMInstance(definition) {
    // One slot is one chance in the draw: multipliers 3 and 1 fill four slots, three of them with
    // the first name. The 64 slots are shared by all entries in file order, and a multiplier of 0
    // or less gives an entry none.
    const char* slots[MAX_RANDOM_SLOTS];
    int slotCount = 0;
    for (const CParseGroup* entry = definition.FirstSubGroup(); entry != nullptr; entry = entry->next) {
        if (Str_ICompare(entry->NameText(), "instance") != 0) {
            continue;
        }
        const char* name = readText(*entry, "name", "");
        for (int i = readInt(*entry, "multiplier", "1"); i > 0 && slotCount < MAX_RANDOM_SLOTS; --i) {
            slots[slotCount++] = name;
        }
    }
    if (slotCount == 0) {
        Com_Print("WARNING: No sub instances specified for random instance '%s'\n",
                  readText(definition, "name", "unknown"));
        return;
    }
    member = library.Create(slots[terrain.RandomInt(0, slotCount - 1)]);
    // The methods below use member without a check, so an instance left without one must not be
    // used.
    if (member == nullptr) {
        return;
    }
    // Copied so that questions about the symbol and the objective get the chosen member's answers
    // from this instance.
    symbolKind = member->SymbolKind();
    objectiveMessage = member->ObjectiveMessage();
    objectiveDescription = member->ObjectiveDescription();
    objectiveInfo = member->ObjectiveInfo();
}

bool CRMRandomInstance::PrepareSite(CCollisionTerrain& terrain, bool server) {
    // The height, like the side in PlaceInWorld, is set on this instance, but the member does the
    // work and needs it first.
    member->SetFlattenHeight(flattenHeight);
    return member->PrepareSite(terrain, server);
}

bool CRMRandomInstance::PlaceInWorld(CCollisionTerrain& terrain, bool server) {
    member->SetSide(side);
    return member->PlaceInWorld(terrain, server);
}

void CRMRandomInstance::AssignFootprint(CRMFootprintManager& manager, CRMFootprint* newFootprint) {
    // Both share one footprint, so a member that clears its active flag, as a group or a void
    // does, clears it for this instance too.
    footprint = newFootprint;
    member->AssignFootprint(manager, newFootprint);
}

void CRMRandomInstance::AssignFilter(const char* text) {
    CRMInstance::AssignFilter(text);
    member->AssignFilter(text);
}

void CRMRandomInstance::AssignTeamFilter(const char* text) {
    CRMInstance::AssignTeamFilter(text);
    member->AssignTeamFilter(text);
}

void CRMRandomInstance::AssignMirror(std::int32_t mirrored) {
    CRMInstance::AssignMirror(mirrored);
    member->AssignMirror(mirrored);
}

// ---- CRMVoidInstance ----

CRMVoidInstance::CRMVoidInstance(const CParseGroup& definition) : CRMInstance(definition) {
    spacingRadius = readFloat(definition, "spacing", "0");
    flattenRadius = readFloat(definition, "flatten", "0");
}

void CRMVoidInstance::AssignFootprint(CRMFootprintManager&, CRMFootprint* newFootprint) {
    footprint = newFootprint;
    if (footprint != nullptr) {
        // Its circle may already have pushed others away when it was settled, but from here on
        // Settle skips it and later footprints can take the spot. PrepareSite does not look at
        // this flag.
        footprint->active = 0;
    }
}
