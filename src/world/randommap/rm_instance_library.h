// The instance library: the definitions of one instance file, from which missions create instances by name.
#pragma once

#include "core/text/parse_tree.h"

#include <algorithm>
#include <cstdint>
#include <memory>

class CCollisionTerrain;
class CRMInstance;

// Groups and random instances may name others this deep; a definition that names itself, directly or
// through others, is refused.
inline constexpr int MAX_INSTANCE_NESTING = 16;
// Instances one library creates at most, so that a file's counts cannot exhaust memory; counts read from
// files are kept to 0..MAX_LIBRARY_INSTANCES.
inline constexpr int MAX_LIBRARY_INSTANCES = 4096;

// A count from a file kept to 0..MAX_LIBRARY_INSTANCES.
inline int RMG_ClampCount(int count) {
    return std::clamp(count, 0, MAX_LIBRARY_INSTANCES);
}

class CRMInstanceLibrary {
public:
    // Random numbers for the new instances come from the terrain; missionPadding is the default padding of
    // a group's members.
    CRMInstanceLibrary(CCollisionTerrain& terrain, float missionPadding);

    // Reads "ext_data/rmg/<name>.instance", else the same under "ext_data/velmora". False when neither opens.
    bool Open(const char* name);
    // A new instance of the first bsp, group, random or void definition of that name (ignoring case);
    // null when there is none, the definition gave nothing to place, or the limits above were reached.
    std::unique_ptr<CRMInstance> Create(const char* name);
    // True when the last Create found no definition of its name: repeating it would find none either, so a
    // count read from a file stops there instead of searching the file again and again.
    bool NameWasMissing() const { return nameMissing; }
    // True once MAX_LIBRARY_INSTANCES were created: every later Create gives null.
    bool Exhausted() const { return created >= MAX_LIBRARY_INSTANCES; }
    // Frees the parsed file; later Create calls find nothing.
    void Release();
    // The padding of a group's members when the group gives none (world units).
    void SetMissionPadding(float padding) { missionPadding = padding; }

private:
    CParseTree tree;
    const CParseGroup* definitions = nullptr;
    CCollisionTerrain& terrain;
    float missionPadding;
    const CParseGroup* building[MAX_INSTANCE_NESTING] = {}; // the definitions being constructed, outermost first
    std::int32_t nesting = 0;
    std::int32_t created = 0;
    bool nameMissing = false;
};
