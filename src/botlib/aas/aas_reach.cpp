/*
 * Computes the links between areas in slices, one per call, and replaces the world's reachability
 * array with the result. Set-up decides whether to compute, then allocates a link heap and one
 * list head per area. Each step runs the pairwise builders over some start areas; they take links
 * from the heap and enter them in the lists. When the start areas are done, a further step adds
 * the entity links, flattens the lists into the stored array and frees the working memory. The
 * state between calls sits in calc, so set-up must come first.
 */
#include "botlib/aas/aas_reach.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "botlib/aas/aas_best_area.h"
#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach_builders.h"
#include "botlib/aas/aas_reach_candidates.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

namespace {

constexpr std::int32_t kAreasPerStep = 2000;
constexpr std::int32_t kStepBudgetMilliseconds = 1000;
constexpr std::int32_t kNoLink = -1;

// The state of one computation. The heap and the lists exist from set-up to the end of the final step.
struct aasReachCalc_t {
    aas_reach_link_t* heap = nullptr;
    std::int32_t freeList = kNoLink; // first unused link; the free links are chained through next
    std::int32_t used = 0;
    std::int32_t* areaLists = nullptr; // first link of each start area
    std::int32_t numAreaLists = 0;
    std::int32_t progress = 0;     // next start area; numareas: storing next; + 1 final; + 2 finished
    std::int32_t lastPermille = 0; // progress last printed, in thousandths
    std::int32_t grapple = 0;
};

aasReachCalc_t calc;
// The array the last computation stored: a zone block of the library's, unlike a file's hunk lump.
aas_reachability_t* computedReach = nullptr;

std::int32_t numAreas() {
    return aasworld.areas.count;
}

// Progress 0 means no computation was set up for this world.
bool finished() {
    return calc.progress <= 0 || calc.progress >= numAreas() + 2;
}

std::int32_t contentsOf(std::int32_t areanum) {
    return aasworld.areasettings[areanum].contents;
}

// The map entity classes whose areas are weapon jump targets.
constexpr const char* kWeaponJumpClasses[] = {"item_armor_body",       "item_health",   "weapon_kelvane",
                                              "weapon_tollix",         "weapon_vorpa2", "weapon_skarn",
                                              "weapon_rocket_launcher"};

bool isWeaponJumpClass(const char* classname) {
    for (const char* name : kWeaponJumpClasses) {
        if (std::strcmp(classname, name) == 0) {
            return true;
        }
    }
    return false;
}

void freeCalcMemory() {
    AAS_FreeReachCandidates();
    BotMem_Free(calc.heap);
    BotMem_Free(calc.areaLists);
    calc.heap = nullptr;
    calc.areaLists = nullptr;
    calc.numAreaLists = 0;
    calc.freeList = kNoLink;
    calc.used = 0;
}

// A file that was optimised keeps no faces; recomputing from it would replace its links by almost none.
bool worldHasFaces() {
    return aasworld.faces.count > 1;
}

// Both areas must carry one of the bits, the same or different ones; a plain area paired with a
// teleporter area is still tried.
bool pairExcluded(std::int32_t area1, std::int32_t area2) {
    constexpr std::int32_t kEntityAreaBits = AREABIT_TELEPORTER | AREABIT_JUMPPAD;
    return (contentsOf(area1) & kEntityAreaBits) != 0 && (contentsOf(area2) & kEntityAreaBits) != 0;
}

// The builders that need no map entity, tried in this order until one ends the search for the pair.
void firstPass(std::int32_t area1) {
    for (const std::int32_t area2 : AAS_FirstPassTargets(area1)) {
        if (pairExcluded(area1, area2) || AAS_ReachLinkExists(area1, area2)) {
            continue;
        }
        // The short circuit gives the pair to the first builder that returns true; the gap jump is
        // tried only after all four returned false.
        if (AAS_BuildSwimReach(area1, area2) || AAS_BuildSharedEdgeWalkReach(area1, area2) ||
            AAS_BuildStepReach(area1, area2) || AAS_BuildLadderReach(area1, area2)) {
            continue;
        }
        AAS_BuildGapJumpReach(area1, area2);
    }
}

// Weapon and grapple links, only where nothing else leads yet.
void secondPass(std::int32_t area1) {
    for (const std::int32_t area2 : AAS_SecondPassTargets(area1, calc.grapple != 0)) {
        if (AAS_ReachLinkExists(area1, area2)) {
            continue;
        }
        // The grapple result is not looked at, so one pair can get a grapple link and a rocket
        // jump link.
        if (calc.grapple != 0) {
            AAS_BuildGrappleReach(area1, area2);
        }
        AAS_BuildRocketJumpReach(area1, area2);
    }
}

// Ledge drops of every area, then the links of map entities, then the stored array.
void finalStep() {
    for (std::int32_t area = 1; area < numAreas(); ++area) {
        if ((contentsOf(area) & AREABIT_JUMPPAD) == 0) {
            AAS_BuildLedgeDropReach(area);
        }
    }
    AAS_BuildJumpPadReach();
    AAS_BuildTeleporterReach();
    AAS_BuildElevatorReach();
    AAS_BuildBobbingReach();
    // Reads the area lists and the heap, so it must come after the last builder and before the
    // memory is freed.
    AAS_StoreReachabilities();
    freeCalcMemory();
    calc.progress = numAreas() + 2;
    BotLib_Print(BLPRINT_MESSAGE, "calculating clusters...\n");
}

std::int32_t permille(std::int32_t progress) {
    // Widened to 64 bits because progress * 1000 leaves int32 above 2147483. Truncates: 501 of
    // 2000 areas give 250, printed as 25.0%.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(progress) * 1000 / numAreas());
}

} // namespace

std::uint16_t AAS_TravelTime(float time) {
    // NaN fails every ordered comparison and would reach the cast, where it is undefined, so it is
    // caught here. Otherwise 250.7 gives 250, 70000 gives 65535 and -3 gives 0.
    if (std::isnan(time) || time >= 65535.0f) {
        return 0xFFFF;
    }
    return time <= 0.0f ? 0 : static_cast<std::uint16_t>(time);
}

std::int32_t AAS_TruncateToInt(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    // This is the largest float below 2^31; the next one up no longer fits int32 and its
    // conversion would be undefined.
    if (value >= 2147483520.0f) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (value <= -2147483648.0f) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(value);
}

bool AAS_InitReachLinkHeap() {
    BotMem_Free(calc.heap);
    calc.heap = static_cast<aas_reach_link_t*>(
        BotMem_ZoneAllocCleared(AAS_MAX_REACHABILITYSIZE * static_cast<std::int32_t>(sizeof(aas_reach_link_t))));
    calc.used = 0;
    if (calc.heap == nullptr) {
        calc.freeList = kNoLink;
        return false;
    }
    for (std::int32_t i = 0; i < AAS_MAX_REACHABILITYSIZE; ++i) {
        calc.heap[i].next = i + 1 < AAS_MAX_REACHABILITYSIZE ? i + 1 : kNoLink;
    }
    calc.freeList = 0;
    return true;
}

aas_reach_link_t* AAS_AllocReachLink() {
    if (calc.heap == nullptr || calc.freeList == kNoLink) {
        return nullptr;
    }
    aas_reach_link_t* link = &calc.heap[calc.freeList];
    // The last link is still handed out after the message; the next call finds the list empty and
    // returns null.
    if (link->next == kNoLink) {
        AAS_Fatal("AAS_MAX_REACHABILITYSIZE\n");
    }
    calc.freeList = link->next;
    *link = aas_reach_link_t{};
    // Clearing leaves 0 here, which is a valid heap index, so the end mark is set explicitly.
    link->next = kNoLink;
    ++calc.used;
    return link;
}

// Pushes the link on the front of the free list through its next field. A caller walking a chain
// must therefore fetch the following link first, and a link still in an area list must not be
// passed, or that list would run on into the free links.
void AAS_FreeReachLink(aas_reach_link_t* link) {
    if (link == nullptr || calc.heap == nullptr) {
        return;
    }
    *link = aas_reach_link_t{};
    link->next = calc.freeList;
    calc.freeList = static_cast<std::int32_t>(link - calc.heap);
    --calc.used;
}

aas_reach_link_t* AAS_NextReachLink(const aas_reach_link_t* link) {
    return link != nullptr && link->next != kNoLink ? &calc.heap[link->next] : nullptr;
}

aas_reach_link_t* AAS_ChainReachLink(aas_reach_link_t* link, aas_reach_link_t* chain) {
    link->next = chain != nullptr ? static_cast<std::int32_t>(chain - calc.heap) : kNoLink;
    return link;
}

// Takes over the link in either case: it joins the list or goes back to the heap, so the caller
// must not free it afterwards.
void AAS_AddReachLink(std::int32_t startarea, aas_reach_link_t* link) {
    if (startarea <= 0 || startarea >= calc.numAreaLists) {
        AAS_FreeReachLink(link); // a link from no area is never stored
        return;
    }
    link->next = calc.areaLists[startarea];
    calc.areaLists[startarea] = static_cast<std::int32_t>(link - calc.heap);
}

// Looks in one direction only: a link from 5 to 7 does not answer for 7 to 5. The walk is linear
// in the links of the start area.
std::int32_t AAS_ReachLinkExists(std::int32_t startarea, std::int32_t targetarea) {
    if (startarea <= 0 || startarea >= calc.numAreaLists) {
        return 0;
    }
    for (std::int32_t i = calc.areaLists[startarea]; i != kNoLink; i = calc.heap[i].next) {
        if (calc.heap[i].reach.areanum == targetarea) {
            return 1;
        }
    }
    return 0;
}

std::int32_t AAS_ReachLinksUsed() {
    return calc.used;
}

bool AAS_GrappleReachEnabled() {
    return calc.grapple != 0;
}

void AAS_AbortReachabilityCalc() {
    freeCalcMemory();
    // Progress returns to 0, which finished() treats as nothing to do. The memory is freed first
    // because this drops the pointers.
    calc = aasReachCalc_t{};
}

bool AAS_ReachabilityCalcRunning() {
    return aasworld.loaded != 0 && !finished();
}

void AAS_SetupReachabilityCalc() {
    AAS_AbortReachabilityCalc();
    if (aasworld.loaded == 0) {
        return;
    }
    // Marked as finished up front, so every early return below leaves AAS_ReachabilityStep with
    // nothing to do; only a complete set-up sets progress to 1.
    calc.progress = numAreas() + 2;
    const bool force = static_cast<std::int32_t>(BotLibVar_Value("forcereachability")) != 0;
    // An array stored without links still has count 1, as entry 0 is unused, so such a world
    // counts as computed unless forced.
    if (aasworld.reachability.count > 0 && !force) {
        return;
    }
    if (aasworld.reachability.count > 1 && !worldHasFaces()) {
        BotLib_Print(BLPRINT_WARNING, "%s has no faces to compute reachability from; keeping its links\n",
                     aasworld.filename);
        return;
    }
    if (numAreas() <= 1) {
        return; // nothing to link; the world completes as it is
    }
    calc.grapple = static_cast<std::int32_t>(BotLibVar_Value("grapplereach"));
    calc.areaLists = static_cast<std::int32_t*>(
        BotMem_ZoneAllocCleared(numAreas() * static_cast<std::int32_t>(sizeof(std::int32_t))));
    if (calc.areaLists == nullptr || !AAS_InitReachLinkHeap()) {
        AAS_Fatal("no memory to compute the reachability of %s\n", aasworld.filename);
        freeCalcMemory();
        return;
    }
    // The cleared block holds zeros, and 0 is a valid link index; without this loop each empty
    // list would seem to start at heap link 0.
    for (std::int32_t i = 0; i < numAreas(); ++i) {
        calc.areaLists[i] = kNoLink;
    }
    calc.numAreaLists = numAreas();
    if (!AAS_BuildReachCandidates()) {
        AAS_Fatal("no memory to compute the reachability of %s\n", aasworld.filename);
        freeCalcMemory();
        return;
    }
    aasworld.writeBack = 1;
    calc.progress = 1;
    AAS_MarkWeaponJumpAreas();
    AAS_CollectWeaponJumpAreas();
}

std::int32_t AAS_ReachabilityStep() {
    if (aasworld.loaded == 0 || finished()) {
        return 0;
    }
    if (calc.progress == 1) {
        BotLib_Print(BLPRINT_MESSAGE, "calculating reachability...\n");
        calc.lastPermille = 0;
    }
    const std::int32_t started = BotLib_Milliseconds();
    const std::int32_t end = calc.progress + kAreasPerStep;
    for (std::int32_t i = calc.progress; i < numAreas() && i < end; ++i) {
        // Advanced before the skips below, so a jump pad area counts as done and the next call
        // does not start on it again.
        calc.progress = i + 1;
        if ((contentsOf(i) & AREABIT_JUMPPAD) != 0) {
            continue;
        }
        firstPass(i);
        if ((contentsOf(i) & (AREABIT_TELEPORTER | AREABIT_JUMPPAD)) != 0) {
            continue;
        }
        secondPass(i);
        // Ends the call after a second or as soon as the printed progress would rise. With 5000
        // areas the per mille value goes up every fifth area, so a call often covers about five
        // areas rather than 2000.
        if (BotLib_Milliseconds() - started > kStepBudgetMilliseconds || permille(calc.progress) > calc.lastPermille) {
            break;
        }
    }
    if (calc.progress == numAreas()) {
        BotLib_Print(BLPRINT_MESSAGE, "\r%6.1f%%", 100.0);
        BotLib_Print(BLPRINT_MESSAGE, "\nplease wait while storing reachability...\n");
        calc.progress = numAreas() + 1;
    } else if (calc.progress == numAreas() + 1) {
        finalStep();
    } else {
        calc.lastPermille = permille(calc.progress);
        BotLib_Print(BLPRINT_MESSAGE, "\r%6.1f%%", static_cast<double>(calc.lastPermille) / 10.0);
    }
    return 1;
}

void AAS_FreeComputedReachabilities() {
    if (computedReach == nullptr) {
        return;
    }
    if (aasworld.reachability.data == computedReach) {
        aasworld.reachability = {};
    }
    BotMem_Free(computedReach);
    computedReach = nullptr;
}

void AAS_StoreReachabilities() {
    if (aasworld.reachability.data != nullptr && aasworld.reachability.data != computedReach) {
        BotMem_Free(aasworld.reachability.data); // a file's hunk lump stays with the server
    }
    // Cleared before the old array is freed and the new one allocated, so a failed allocation
    // leaves an empty record instead of a dangling pointer.
    aasworld.reachability = {};
    AAS_FreeComputedReachabilities();
    auto* array = static_cast<aas_reachability_t*>(
        BotMem_ZoneAllocCleared((calc.used + 10) * static_cast<std::int32_t>(sizeof(aas_reachability_t))));
    if (array == nullptr) {
        AAS_Fatal("no memory to store the reachability of %s\n", aasworld.filename);
        return;
    }
    std::int32_t index = 1;
    for (std::int32_t area = 0; area < aasworld.areasettings.count; ++area) {
        aas_area_settings_t& settings = aasworld.areasettings[area];
        // Set for areas without links too. If areas 0, 1 and 2 have 0, 3 and 0 links, they start
        // at 1, 1 and 4, and area 3 starts at 4 as well.
        settings.firstreachablearea = index;
        std::int32_t count = 0;
        if (area < calc.numAreaLists) {
            for (std::int32_t i = calc.areaLists[area]; i != kNoLink; i = calc.heap[i].next) {
                array[index + count++] = calc.heap[i].reach;
            }
        }
        settings.numreachableareas = count;
        index += count;
    }
    aasworld.reachability = {array, index};
    computedReach = array;
}

void AAS_MarkWeaponJumpAreas() {
    const float3_t mins{{-15.0f, -15.0f, -15.0f}};
    const float3_t maxs{{15.0f, 15.0f, 15.0f}};
    std::int32_t count = 0;
    for (std::int32_t ent = AAS_BspEntityAfter(0); ent != 0; ent = AAS_BspEntityAfter(ent)) {
        char classname[128];
        float3_t origin{};
        if (!AAS_BspEntityKeyString(ent, "classname", classname, sizeof(classname)) || !isWeaponJumpClass(classname) ||
            !AAS_BspEntityKeyVector(ent, "origin", &origin)) {
            continue;
        }
        std::int32_t spawnflags = 0;
        AAS_BspEntityKeyInt(ent, "spawnflags", &spawnflags);
        // An item with the lowest bit set keeps the origin from the map; the others are first
        // settled on the floor. One found in solid is reported but still marked.
        if ((spawnflags & 1) == 0) {
            if (!AAS_SettleOnFloor(origin, mins, maxs)) {
                BotLib_Print(BLPRINT_MESSAGE, "%s in solid at (%1.1f %1.1f %1.1f)\n", classname, origin[0], origin[1],
                             origin[2]);
            }
        }
        float3_t goal{};
        const std::int32_t area = AAS_BestReachableArea(origin, mins, maxs, goal);
        aasworld.areasettings[area].areaflags |= AREAFLAG_WEAPONJUMP;
        ++count;
    }
    for (std::int32_t area = 1; area < numAreas(); ++area) {
        if ((contentsOf(area) & AREABIT_JUMPPAD) != 0) {
            aasworld.areasettings[area].areaflags |= AREAFLAG_WEAPONJUMP;
            ++count;
        }
    }
    BotLib_Print(BLPRINT_MESSAGE, "%d weapon jump areas\n", count);
}
