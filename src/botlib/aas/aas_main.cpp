/*
 * Takes the navigation world from map load to shutdown, with the loaded and initialised flags of
 * aasworld as its state. AAS_BeginMap drops the previous map's tables, reads the new file and sets
 * up the reachability calculation. AAS_BeginFrame then calls AAS_FinishDeferredInit, which
 * advances that calculation by one step per frame and, when it is done, makes the clusters, writes
 * the file if asked, builds the routing tables and sets initialised. Until then AAS_WorldReady
 * gives 0.
 */
#include "botlib/aas/aas_main.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "botlib/aas/aas_bsp_entities.h"
#include "botlib/aas/aas_cluster.h"
#include "botlib/aas/aas_entity.h"
#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_optimize.h"
#include "botlib/aas/aas_reach.h"
#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_route_forecast.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib_local.h"
#include "botlib/libvar.h"

namespace {

// Set at map load when this load computes the reachabilities itself: the route cache file's checksums do not
// cover them, so a file saved before would describe other links.
bool reachabilitiesRecomputed = false;

bool variableSet(const char* name) {
    return BotLibVar_Value(name) != 0.0f;
}

// Runs between clustering and the routing tables, so the file holds the finished clusters and
// routing is built on the tables that optimizing leaves behind. The writeBack flag is cleared even
// when the write fails, so a failure is reported once and not retried, while "forcewrite" stays
// set and applies to later maps too.
void writeBackIfAsked() {
    if (aasworld.writeBack == 0 && !variableSet("forcewrite")) {
        return;
    }
    if (BotLibVar_ValueDefault("aasoptimize", "0") != 0.0f) {
        AAS_OptimizeWorld();
    }
    if (AAS_WriteWorldFile(aasworld.filename)) {
        BotLib_Print(BLPRINT_MESSAGE, "%s written successfully\n", aasworld.filename);
    } else {
        BotLib_Print(BLPRINT_ERROR, "couldn't write %s\n", aasworld.filename);
    }
    aasworld.writeBack = 0;
}

// Each variable is a one-shot request: setting it back to "0" keeps the report from repeating
// every frame.
void developerReports() {
    if (variableSet("showcacheupdates")) {
        AAS_PrintRouteCacheStats();
        BotLibVar_Set("showcacheupdates", "0");
    }
    // memory reports print nothing: each request is only cleared
    for (const char* report : {"showmemoryusage", "memorydump"}) {
        if (variableSet(report)) {
            BotLibVar_Set(report, "0");
        }
    }
}

} // namespace

std::int32_t AAS_SetupWorld(std::int32_t maxentities) {
    // the entity limit was read and range-checked by the library's start-up
    if (!AAS_AllocEntityTable(maxentities)) {
        return BOTERR_LIBRARYNOTSETUP;
    }
    BotLibVar_ValueDefault("saveroutingcache", "0");
    aasworld.frameCount = 0;
    return 0;
}

std::int32_t AAS_LoadWorldFiles(const char* mapname) {
    std::snprintf(aasworld.mapname, sizeof(aasworld.mapname), "%s", mapname);
    AAS_ClearEntityLinks();
    char path[64];
    // snprintf returns the length the full text needs, so a result of 64 or more means it was cut.
    // "maps/" and ".aas" take 9 characters and the terminator one, which leaves 54 for the map
    // name.
    if (std::snprintf(path, sizeof(path), "maps/%s.aas", mapname) >= static_cast<int>(sizeof(path))) {
        // a cut path could name another map's file
        AAS_Fatal("map name %s too long\n", mapname);
        return BOTERR_AASFILEOPEN;
    }
    AAS_LoadBspEntities();
    if (const std::int32_t error = AAS_ReadWorldFile(path); error != BOTERR_NONE) {
        return error;
    }
    BotLib_Print(BLPRINT_MESSAGE, "loaded %s\n", path);
    std::snprintf(aasworld.filename, sizeof(aasworld.filename), "%s", path);
    return BOTERR_NONE;
}

std::int32_t AAS_BeginMap(const char* mapname) {
    if (mapname == nullptr) {
        return BOTERR_NONE;
    }
    // Cleared before any table goes, so AAS_WorldReady already gives 0 while the old map is taken
    // apart and stays 0 if the load fails.
    aasworld.initialised = 0;
    AAS_AbortReachabilityCalc();
    AAS_FreeComputedReachabilities();
    AAS_FreeRoutingTables();
    AAS_FreeDetourTables();
    AAS_FreeOptimizedTables();
    AAS_FreeClusterTables();
    if (const std::int32_t error = AAS_LoadWorldFiles(mapname); error != BOTERR_NONE) {
        // With loaded at 0, AAS_FinishDeferredInit returns at once on the following frames.
        aasworld.loaded = 0;
        AAS_FreeAreaLinkTable();
        return error;
    }
    // The settings must be in place before the reachability calculation starts, because jump
    // speeds and travel times come from them.
    AAS_ReadPhysicsSettings();
    if (!AAS_BuildLinkHeap() || !AAS_BuildAreaLinkTable() || !AAS_AllocDetourTables()) {
        AAS_Fatal("no memory for the area links of %s\n", mapname);
        AAS_FreeWorldData();
        AAS_FreeAreaLinkTable();
        AAS_FreeDetourTables();
        return BOTERR_AASLUMP;
    }
    AAS_SetupReachabilityCalc();
    // Still running straight after set-up means the links are being computed here;
    // AAS_FinishDeferredInit reads this later, when the calculation itself is already over.
    reachabilitiesRecomputed = AAS_ReachabilityCalcRunning();
    return BOTERR_NONE;
}

void AAS_FinishDeferredInit(float) {
    if (aasworld.loaded == 0 || aasworld.initialised != 0) {
        return;
    }
    // A true result means work is left; the next frame comes back here for another step.
    if (AAS_ReachabilityStep()) {
        return;
    }
    if (!AAS_ComputeClusters()) {
        // a partition that cannot be made consistent would be retried every frame to no end
        BotLib_Print(BLPRINT_ERROR, "couldn't cluster %s\n", aasworld.filename);
        AAS_FreeComputedReachabilities();
        AAS_FreeWorldData();
        return;
    }
    writeBackIfAsked();
    if (!AAS_InitRoutingTables()) {
        BotLib_Print(BLPRINT_ERROR, "couldn't build the routing tables of %s\n", aasworld.filename);
        AAS_FreeComputedReachabilities();
        AAS_FreeWorldData();
        return;
    }
    if (!reachabilitiesRecomputed) {
        AAS_ReadRouteCacheFile();
    }
    aasworld.initialised = 1;
    BotLib_Print(BLPRINT_MESSAGE, "AAS initialized.\n");
}

std::int32_t AAS_BeginFrame(float time) {
    aasworld.time = time;
    AAS_UnlinkStaleEntities();
    AAS_InvalidateAllEntities();
    // Runs before the cache request below, so a map that becomes ready in this frame can have its
    // route cache written in the same frame.
    AAS_FinishDeferredInit(time);
    if (botlibGlobals.developer != 0) {
        developerReports();
    }
    // Before routing is ready there is nothing to write: the request is only acknowledged.
    if (variableSet("saveroutingcache")) {
        if (aasworld.initialised != 0) {
            AAS_WriteRouteCacheFile();
        }
        BotLibVar_Set("saveroutingcache", "0");
    }
    ++aasworld.frameCount;
    return 0;
}

void AAS_ShutdownWorld() {
    AAS_AbortReachabilityCalc();
    AAS_FreeComputedReachabilities();
    AAS_FreeDetourTables();
    AAS_FreeBspEntities();
    AAS_FreeRoutingTables();
    AAS_FreeLinkHeap();
    AAS_FreeAreaLinkTable();
    AAS_FreeWorldData();
    AAS_FreeOptimizedTables();
    AAS_FreeClusterTables();
    AAS_FreeEntityTable();
    // Reset last, since aasworld holds pointers to the tables until then, including those
    // AAS_OptimizeWorld put there. The reset also clears both flags, the time and the frame count.
    aasworld = aas_world_t{};
}

std::int32_t AAS_WorldReady() {
    return aasworld.initialised;
}

std::int32_t AAS_WorldLoaded() {
    return aasworld.loaded;
}

float AAS_CurrentTime() {
    return aasworld.time;
}
