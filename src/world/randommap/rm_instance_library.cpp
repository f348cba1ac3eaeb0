/*
 * Parses one instance file into a tree and builds instances from its definitions on request.
 * Create finds nothing until Open has succeeded. Group and random constructors receive the library
 * and create their members through it, so Create calls nest, and the building stack records which
 * definitions are still under construction. The count of created instances only grows: neither
 * Open nor Release resets it.
 */
#include "world/randommap/rm_instance_library.h"

#include "world/randommap/rm_instance.h"

#include "core/common/common.h"
#include "core/strings/strings.h"

#include <algorithm>

namespace {
enum class InstanceClass { None, Bsp, Group, Random, Void };

InstanceClass classOf(const char* groupName) {
    static constexpr struct {
        const char* name;
        InstanceClass kind;
    } classes[] = {{"bsp", InstanceClass::Bsp},
                   {"group", InstanceClass::Group},
                   {"random", InstanceClass::Random},
                   {"void", InstanceClass::Void}};
    for (const auto& entry : classes) {
        if (Str_ICompare(groupName, entry.name) == 0) {
            return entry.kind;
        }
    }
    return InstanceClass::None; // "npc" and anything unknown
}
} // namespace

CRMInstanceLibrary::CRMInstanceLibrary(CCollisionTerrain& terrain, float missionPadding)
    : terrain(terrain), missionPadding(missionPadding) {}

bool CRMInstanceLibrary::Open(const char* name) {
    // Drops the old tree first, so that definitions stays null when neither path opens.
    Release();
    char path[256];
    Com_sprintf(path, sizeof(path), "ext_data/rmg/%s.instance", name);
    if (!Com_ParseTextFileIntoTree(path, tree, true)) {
        Com_sprintf(path, sizeof(path), "ext_data/velmora/%s.instance", name);
        if (!Com_ParseTextFileIntoTree(path, tree, true)) {
            Com_Print("CM_Terrain: Could not open instance file '%s'\n", path);
            return false;
        }
    }
    definitions = tree.TopGroup()->FirstSubGroup();
    return true;
}

std::unique_ptr<CRMInstance> CRMInstanceLibrary::Create(const char* name) {
    // Cleared before the early return, so a refusal by a limit is not taken for a missing name.
    nameMissing = false;
    if (definitions == nullptr || nesting >= MAX_INSTANCE_NESTING || Exhausted()) {
        return nullptr;
    }
    for (const CParseGroup* definition = definitions->FirstSubGroup(); definition != nullptr;
         definition = definition->next) {
        const char* definitionName = definition->PairTextOr("name", "");
        if (Str_ICompare(definitionName != nullptr ? definitionName : "", name) != 0) {
            continue;
        }
        const InstanceClass kind = classOf(definition->NameText());
        // An unsupported kind does not end the search; a later definition of the same name can
        // still match.
        if (kind == InstanceClass::None) {
            continue;
        }
        // Looks only at definitions still being built: A holding B twice is fine, A holding B
        // holding A is refused.
        if (std::find(building, building + nesting, definition) != building + nesting) {
            Com_Print("WARNING: instance '%s' contains itself\n", name);
            return nullptr;
        }
        // Counted before construction, so nested members already see it; instances dropped as
        // unusable count too.
        ++created;
        building[nesting++] = definition;
        std::unique_ptr<CRMInstance> instance;
        switch (kind) {
        case InstanceClass::Bsp: instance = std::make_unique<CRMBSPInstance>(*definition, terrain); break;
        case InstanceClass::Group:
            instance = std::make_unique<CRMGroupInstance>(*definition, *this, terrain, missionPadding);
            break;
        case InstanceClass::Random: instance = std::make_unique<CRMRandomInstance>(*definition, *this, terrain); break;
        case InstanceClass::Void: instance = std::make_unique<CRMVoidInstance>(*definition); break;
        case InstanceClass::None: break;
        }
        --nesting;
        nameMissing = false; // the members' own lookups leave theirs behind
        if (!instance->IsUsable()) {
            return nullptr;
        }
        return instance;
    }
    nameMissing = true;
    return nullptr;
}

void CRMInstanceLibrary::Release() {
    Com_ReleaseParseTree(tree);
    // Pointed into the tree just released.
    definitions = nullptr;
}
