// The map's fixed goals: named locations ("target_location") and camp spots ("info_camp"), and the pool that
// level items would occupy.
#include <cstdio>
#include <cstring>

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/ai/bot_goals.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"
#include "core/strings/strings.h"

namespace {

// A named place of the map, looked up by name. Its area may be 0, because locations are kept even
// when they lie in no area.
struct maplocation_t {
    float3_t origin;
    std::int32_t areanum;
    char name[128];
    maplocation_t* next;
};

// A camp spot in the list always has a non-zero area, since addCampSpot drops the others.
struct campspot_t {
    float3_t origin;
    std::int32_t areanum;
    char name[128];
    float range;
    float weight;
    float wait;
    float random;
    campspot_t* next;
};

// A level item: an item of the map as a goal. No item configuration exists, so the pool stays unused.
struct levelitem_t {
    std::int32_t number;
    std::int32_t iteminfo;
    std::int32_t entitynum;
    float3_t origin;
    std::int32_t goalareanum;
    levelitem_t* next;
};

// Owns both lists and the pool. New records go in at the head, which is why the lists run against
// the entity order.
struct mapGoals_t {
    maplocation_t* maplocations; // reverse entity order
    campspot_t* campspots;       // reverse entity order
    levelitem_t* levelitemheap;
    std::int32_t numlevelitems;
};

mapGoals_t mapGoals;

// Works for any record linked through next. The head is taken by reference and ends up null, so a
// second call finds nothing to free.
template <class Record>
void freeList(Record*& list) {
    while (list != nullptr) {
        Record* next = list->next;
        BotMem_Free(list);
        list = next;
    }
}

// Gives the goal a box of 16 units a side around the origin and entity number 0. Only the fields
// assigned here change; anything else in the caller's goal stays as it was.
void fillGoal(const float3_t& origin, std::int32_t areanum, bot_goal_spec_t& goal) {
    goal.areanum = areanum;
    goal.origin = origin;
    goal.entitynum = 0;
    goal.mins = float3_t{{-8.0f, -8.0f, -8.0f}};
    goal.maxs = float3_t{{8.0f, 8.0f, 8.0f}};
}

void addMapLocation(std::int32_t ent) {
    auto* location = static_cast<maplocation_t*>(BotMem_ZoneAllocCleared(sizeof(maplocation_t)));
    if (location == nullptr) {
        return;
    }
    AAS_BspEntityKeyVector(ent, "origin", &location->origin);
    AAS_BspEntityKeyString(ent, "message", location->name, sizeof(location->name));
    // The area is looked up from the origin, so the origin has to be read first.
    location->areanum = AAS_PointAreaNum(&location->origin);
    location->next = mapGoals.maplocations;
    mapGoals.maplocations = location;
}

// False when the spot lies in no area and was dropped.
bool addCampSpot(std::int32_t ent) {
    auto* spot = static_cast<campspot_t*>(BotMem_ZoneAllocCleared(sizeof(campspot_t)));
    if (spot == nullptr) {
        return false;
    }
    AAS_BspEntityKeyVector(ent, "origin", &spot->origin);
    AAS_BspEntityKeyString(ent, "message", spot->name, sizeof(spot->name));
    AAS_BspEntityKeyFloat(ent, "range", &spot->range);
    AAS_BspEntityKeyFloat(ent, "weight", &spot->weight);
    AAS_BspEntityKeyFloat(ent, "wait", &spot->wait);
    AAS_BspEntityKeyFloat(ent, "random", &spot->random);
    spot->areanum = AAS_PointAreaNum(&spot->origin);
    // The spot is not linked yet at this point, so freeing it is all the clean-up it needs.
    if (spot->areanum == 0) {
        BotLib_Print(BLPRINT_MESSAGE, "camp spot at %1.1f %1.1f %1.1f in solid\n", static_cast<double>(spot->origin[0]),
                     static_cast<double>(spot->origin[1]), static_cast<double>(spot->origin[2]));
        BotMem_Free(spot);
        return false;
    }
    spot->next = mapGoals.campspots;
    mapGoals.campspots = spot;
    return true;
}

void prepareLevelItemPool() {
    const float wanted = BotLibVar_ValueDefault("max_levelitems", "256");
    std::int32_t count = 0;
    // The limit is applied while the value is still a float, because converting one that does not
    // fit an integer is undefined. 300.7 asks for 300 items if the limit allows it; anything below
    // 1 leaves the pool unallocated.
    if (wanted >= 1.0f) {
        count = wanted < static_cast<float>(MAX_LEVELITEMS_LIMIT) ? static_cast<std::int32_t>(wanted)
                                                                  : MAX_LEVELITEMS_LIMIT;
    }
    if (count > 0) {
        mapGoals.levelitemheap =
            static_cast<levelitem_t*>(BotMem_ZoneAllocCleared(count * static_cast<std::int32_t>(sizeof(levelitem_t))));
    }
    mapGoals.numlevelitems = 0;
}

} // namespace

void BotGoal_FreeMapGoals() {
    freeList(mapGoals.maplocations);
    freeList(mapGoals.campspots);
    if (mapGoals.levelitemheap != nullptr) {
        BotMem_Free(mapGoals.levelitemheap);
    }
    // Clears the pool pointer too, which freeing leaves unchanged; otherwise the next call would
    // free the pool again.
    mapGoals = {};
}

// Rebuilds everything from the entities of the current map, so those have to be loaded before the
// call.
void BotGoal_BuildLevelItems() {
    // Without this the records of an earlier build would stay in the lists and the old pool would
    // leak.
    BotGoal_FreeMapGoals();
    std::int32_t numlocations = 0;
    std::int32_t numcampspots = 0;
    // Entity number 0 serves both as the start of the walk and as its end mark.
    for (std::int32_t ent = AAS_BspEntityAfter(0); ent != 0; ent = AAS_BspEntityAfter(ent)) {
        char classname[128];
        // An entity without a class name can be neither kind of goal and is passed over.
        if (AAS_BspEntityKeyString(ent, "classname", classname, sizeof(classname)) == 0) {
            continue;
        }
        if (std::strcmp(classname, "target_location") == 0) {
            addMapLocation(ent);
            ++numlocations;
        } else if (std::strcmp(classname, "info_camp") == 0 && addCampSpot(ent)) {
            ++numcampspots;
        }
    }
    if (botlibGlobals.developer != 0) {
        BotLib_Print(BLPRINT_MESSAGE, "%d map locations\n", numlocations);
        BotLib_Print(BLPRINT_MESSAGE, "%d camp spots\n", numcampspots);
    }
    prepareLevelItemPool();
}

// Steps through the camp spots: the caller starts with 0 and passes each result back in until it
// gets 0. With two spots the calls 0, 1 and 2 return 1, 2 and 0. Each call walks the list from its
// head, and the goal is left unchanged when no spot is left.
std::int32_t BotGoal_CampSpotAt(std::int32_t num, bot_goal_spec_t* goal) {
    if (goal == nullptr) {
        return 0;
    }
    // A negative number counts as 0 and gives the first spot.
    const std::int32_t position = num > 0 ? num : 0;
    const campspot_t* spot = mapGoals.campspots;
    for (std::int32_t i = 0; spot != nullptr && i < position; ++i) {
        spot = spot->next;
    }
    if (spot == nullptr) {
        return 0;
    }
    fillGoal(spot->origin, spot->areanum, *goal);
    return position + 1;
}

std::int32_t BotGoal_MapLocationByName(const char* name, bot_goal_spec_t* goal) {
    if (name == nullptr || goal == nullptr) {
        return 0;
    }
    // If several locations share a name, the one latest in entity order is found, as it stands
    // nearest the head.
    for (const maplocation_t* location = mapGoals.maplocations; location != nullptr; location = location->next) {
        if (Str_ICompare(location->name, name) == 0) {
            fillGoal(location->origin, location->areanum, *goal);
            return 1;
        }
    }
    return 0;
}
