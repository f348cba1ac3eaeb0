// The server's life: its variables, the first start, map spawns, the configstrings and the stop.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <cstdlib>
#include <cstring>

// Runs the server from registering its variables to shutdown, holding its state in three globals:
// svs lives across maps, sv is wiped for each map, and svVars caches variable pointers.
// SV_InitSubsystem must come first, because the other functions read svVars. SV_SpawnMap then
// calls SV_Startup when no server runs, or resizes the client array after a changed limit, and
// rebuilds sv, the world and the game module. Configstrings set during the load are only stored;
// once sv.state is SRV_GAME, changes also go out to players. SV_StopServer frees what the spawn
// built and zeroes svs, so that a later spawn starts afresh.
serverStatic_t svs;
serverMapState_t sv;
serverVariables_t svVars;

namespace {
struct variableRow_t {
    const char* name;
    const char* value;
    std::int32_t flags;
};

// Short names for the flags column of the table below; rows combine them with |.
constexpr std::int32_t S = CVAR_IN_SERVERINFO;
constexpr std::int32_t Y = CVAR_IN_SYSTEMINFO;
constexpr std::int32_t A = CVAR_ARCHIVE;
constexpr std::int32_t R = CVAR_ROM;
constexpr std::int32_t L = CVAR_APPLY_ON_RESTART;
constexpr std::int32_t T = CVAR_TRANSIENT;

// Names, defaults and flags that SV_InitSubsystem registers in one loop. Rows with S or Y end up
// in the serverinfo or systeminfo configstring, which players receive, so the two password rows
// carry neither.
constexpr variableRow_t serverVariableTable[] = {
    {"dmflags", "0", S},
    {"fraglimit", "20", S},
    {"timelimit", "0", S},
    {"capturelimit", "0", S},
    {"g_maxDroskCarry", "3", S},
    {"g_privateDuel", "1", S},
    {"g_maxSorvekRank", "7", S},
    {"duel_fraglimit", "10", S},
    {"g_sorvekBasedTeams", "0", S},
    {"g_duelWeaponDisable", "1", S},
    {"g_gametype", "0", S | L},
    {"g_needpass", "0", S | R},
    {"sv_keywords", "", S},
    {"protocol", PROTOCOL_VERSION_TEXT, S | R},
    {"mapname", "nomap", S | R},
    {"sv_privateClients", "0", S},
    {"sv_hostname", "*Vrel*", S | A},
    {"sv_maxclients", "8", S | L},
    {"sv_maxRate", "0", S | A},
    {"sv_minPing", "0", S | A},
    {"sv_maxPing", "0", S | A},
    {"sv_floodProtect", "1", S | A},
    {"sv_cheats", "1", Y | R},
    {"sv_serverid", "0", Y | R},
    {"sv_pure", "1", Y},
    {"sv_paks", "", Y | R},
    {"sv_pakNames", "", Y | R},
    {"sv_referencedPaks", "", Y | R},
    {"sv_referencedPakNames", "", Y | R},
    {"rconPassword", "", T},
    {"sv_privatePassword", "", T},
    {"sv_fps", "40", S},
    {"sv_timeout", "200", T},
    {"sv_zombietime", "2", T},
    {"nextmap", "", T},
    {"sv_allowDownload", "0", S},
    // No master is contacted unless the operator names one.
    {"sv_master1", "", 0},
    {"sv_master2", "", A},
    {"sv_master3", "", A},
    {"sv_master4", "", A},
    {"sv_master5", "", A},
    {"sv_reconnectlimit", "3", 0},
    {"sv_showvessktraces", "0", 0},
    {"sv_showloss", "0", 0},
    {"sv_padPackets", "0", 0},
    {"sv_killserver", "0", 0},
    {"sv_mapChecksum", "", R},
    {"sv_lanForceRate", "1", A},
    {"bot_enable", "1", L},
};

bool isDedicated() {
    return Cvar_IntegerOf("dedicated") != 0;
}

// Reads sv_maxclients again (a latched value applies here) and keeps it within floor..64.
int fetchMaxClients(int floor) {
    configVar_t* variable = Cvar_Get("sv_maxclients", "8", 0);
    // Cleared because this call takes up the pending change. SV_SpawnMap resizes the client array
    // whenever the flag is set.
    variable->modified = 0;
    int count = variable->integer;
    if (count < floor || count > MAX_CLIENTS) {
        // With a floor of 5, a value of 3 becomes 5 and a value of 100 becomes MAX_CLIENTS. The
        // corrected number is written back so that the variable agrees with the slots allocated.
        count = count < floor ? floor : MAX_CLIENTS;
        Cvar_Assign("sv_maxclients", Str_FormatTemp("%i", count));
        // The correction above may mark the variable as modified again, which would cause a
        // needless resize at the next map.
        variable->modified = 0;
    }
    svVars.maxclients = variable;
    return count;
}

// Number of entity records in the ring shared by all client snapshots. Eight clients give 8 * 2048
// = 16384 on a dedicated server and 8 * 256 = 2048 otherwise; a single local client would give 256
// and is raised to MIN_SNAPSHOT_RING.
int snapshotRingSize(int clients) {
    const int perClient = isDedicated() ? 2048 : 256;
    const int size = clients * perClient;
    return size < MIN_SNAPSHOT_RING ? MIN_SNAPSHOT_RING : size;
}

// Setting the pointer to null makes a second call harmless, as when SV_StopServer follows a spawn
// that failed before the ring was allocated again.
void freeSnapshotRing() {
    if (svs.snapshotEntities != nullptr) {
        Z_Free(svs.snapshotEntities);
        svs.snapshotEntities = nullptr;
    }
}

// Grows or shrinks the client array to a changed sv_maxclients, keeping every connected slot in place.
void SV_ResizeClientArray() {
    // The floor is one above the highest connected slot, not the number of players: with only
    // slots 0 and 5 in use it is 6. Slot numbers are also game entity numbers, so a player cannot
    // be moved down to a free slot.
    int count = 1;
    for (int i = 0; i < svs.clientCount; ++i) {
        if (svs.clients[i].state >= CS_CONNECTED) {
            count = i + 1;
        }
    }
    const int wanted = fetchMaxClients(count);
    if (wanted == svs.clientCount) {
        return;
    }
    auto* fresh =
        static_cast<svClient_t*>(Z_Malloc(static_cast<std::int32_t>(sizeof(svClient_t)) * wanted, TAG_CLIENTS, true));
    for (int i = 0; i < svs.clientCount && i < wanted; ++i) {
        if (svs.clients[i].state >= CS_CONNECTED) {
            // A byte copy hands over what the slot points to, such as its download blocks, so the
            // old array is freed below without closing this slot's download.
            std::memcpy(&fresh[i], &svs.clients[i], sizeof(svClient_t));
        } else {
            SV_CloseDownload(&svs.clients[i]);
        }
    }
    Z_Free(svs.clients);
    svs.clients = fresh;
    svs.clientCount = wanted;
    // Only the size changes here. SV_SpawnMap frees the old ring before this call and allocates
    // the new one after it.
    svs.numSnapshotEntities = snapshotRingSize(wanted);
}

// The strings must be freed before the memset, which would lose their pointers. Afterwards the
// state is SRV_DEAD and every configstring is null until SV_SpawnMap fills them; the index needs
// -1 because 0 is a valid number.
void SV_ClearMapState() {
    for (char*& text : sv.configstrings) {
        if (text != nullptr) {
            Z_Free(text);
        }
    }
    std::memset(&sv, 0, sizeof(sv));
    sv.subBspIndex = -1;
}

// Stores the present state of each linked entity as its baseline. Entity 0 is not visited, and
// unlinked entities keep the zeroed baseline left by SV_ClearMapState. It runs after the settling
// frames, so the baselines hold entities that have already spawned and settled.
void SV_CaptureBaselines() {
    for (int number = 1; number < sv.numEntities; ++number) {
        gameEntityHeader_t* entity = SV_GameEntityByNum(number);
        if (entity == nullptr || entity->r.linked == 0) {
            continue;
        }
        entity->s.number = number;
        sv.svEntities[number].baseline = entity->s;
    }
}

// Queues the text and a disconnect for each connected client that is not local, then sends a
// message at once, since no later server frame will do it. The whole round is done twice, which
// gives a client that loses the first packet another chance.
void SV_SendFinalMessage(const char* text) {
    for (int pass = 0; pass < 2; ++pass) {
        for (int i = 0; i < svs.clientCount; ++i) {
            svClient_t* client = &svs.clients[i];
            if (client->state < CS_CONNECTED || client->netchan.remoteAddress.type == ADR_LOOPBACK) {
                continue;
            }
            SV_SendServerText(client, "print \"%s\"", text);
            SV_SendServerText(client, "disconnect");
        }
        for (int i = 0; i < svs.clientCount; ++i) {
            svClient_t* client = &svs.clients[i];
            if (client->state >= CS_CONNECTED && client->netchan.remoteAddress.type != ADR_LOOPBACK) {
                client->nextSnapshotTime = -1;
                SV_SendSnapshotMessage(client);
            }
        }
    }
}

// Runs one settling frame of the game module during a load.
// A settling frame; the first ones tell the renderer the map time before the game runs, the last after.
void runLoadFrame(bool clockFirst) {
    if (clockFirst) {
        SV_RendererMapTime(sv.time);
    }
    VM_Call(gvm, GMC_RUN_FRAME, sv.time);
    SV_BotRunFrame(sv.time);
    // Both clocks step together by 100 ms. Starting from map time 0, the three frames before the
    // baselines run at 0, 100 and 200, and the one after reconnecting runs at 300.
    svs.time += 100;
    sv.time += 100;
    if (!clockFirst) {
        SV_RendererMapTime(sv.time);
    }
}

// Asks the module again about every client that was connected before the load.
void reconnectClients(std::int32_t dropBots) {
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t* client = &svs.clients[i];
        if (client->state < CS_CONNECTED) {
            continue;
        }
        const bool isBot = client->netchan.remoteAddress.type == ADR_BOT;
        if (isBot && dropBots != 0) {
            SV_EvictClient(client, "");
            continue;
        }
        // A non-null result is the module's refusal text, which becomes the reason for the
        // eviction.
        if (const char* refusal = SV_GameConnect(i, 0, isBot ? 1 : 0)) {
            SV_EvictClient(client, refusal);
            continue;
        }
        if (isBot) {
            // A bot has no client program to load the map and answer, so it is put straight into
            // the world. A human player drops back to CS_CONNECTED below and has to go through the
            // game state again.
            client->state = CS_ACTIVE;
            client->gentity = SV_GameEntityByNum(i);
            if (client->gentity != nullptr) {
                client->gentity->s.number = i;
            }
            // No earlier snapshot can serve as a delta base, because those frames belong to the
            // previous map.
            client->deltaMessage = -1;
            client->nextSnapshotTime = svs.time;
            VM_Call(gvm, GMC_BEGIN, i);
        } else {
            client->state = CS_CONNECTED;
        }
    }
}

// A dedicated server has no client game of its own, yet its clients must run the one of its packs: opening
// the module's file marks that pack referenced. A native module lives in mp/, where the module loader looks
// first, so that is tried first too and a pack that holds it opens without a "Can't find" line.
void markClientGameReferenced() {
    const bool bytecode = Cvar_IntegerOf("vm_cgame") != 0;
    for (const char* name :
         {bytecode ? "vm/vuruvo_cgame.jxvm" : "mp/vuruvo_cgamex86.dll", bytecode ? "" : "vuruvo_cgamex86.dll"}) {
        fshandle_t handle = 0;
        // With bytecode the second name is empty and is skipped.
        if (*name != '\0' && FSH_FOpenFile(name, &handle, FSM_READ) > 0 && handle != 0) {
            FS_CloseHandle(handle);
            return;
        }
        // A file of length zero can still have opened a handle, which must be closed before the
        // next name is tried.
        if (handle != 0) {
            FS_CloseHandle(handle);
        }
    }
}

// Fills the pack variables that go into systeminfo, so it must run before SV_SpawnMap builds that
// configstring. The client game is opened before the referenced lists are read, or its pack would
// be absent from them. If no packs are loaded, sv_paks stays empty and SV_PureChecksApply reports
// false even with sv_pure set.
void publishPureLists() {
    if (svVars.pure->integer != 0) {
        const char* sums = FS_PackSumList();
        if (*sums == '\0') {
            Com_Print("WARNING: sv_pure set but no PK3 files loaded\n");
        }
        Cvar_AssignCore("sv_paks", sums, true);
        Cvar_AssignCore("sv_pakNames", FS_PackNameList(), true);
        if (Cvar_IntegerOf("dedicated") != 0) {
            markClientGameReferenced();
        }
    } else {
        Cvar_AssignCore("sv_paks", "", true);
        Cvar_AssignCore("sv_pakNames", "", true);
    }
    Cvar_AssignCore("sv_referencedPaks", FS_ReferencedPackSumList(), true);
    Cvar_AssignCore("sv_referencedPakNames", FS_ReferencedPackNameList(), true);
}
} // namespace

bool SV_PureChecksApply() {
    return svVars.pure->integer != 0 && Cvar_TextOf("sv_paks")[0] != '\0';
}

// The pointer must lie in the current svs.clients array. One kept from before SV_ResizeClientArray
// gives a meaningless number.
int SV_ClientNumber(const svClient_t* client) {
    return static_cast<int>(client - svs.clients);
}

// Counts connected, primed and active slots, bots included; zombies are not counted.
int SV_ConnectedSlotCount() {
    int count = 0;
    for (int i = 0; i < svs.clientCount; ++i) {
        count += svs.clients[i].state >= CS_CONNECTED ? 1 : 0;
    }
    return count;
}

// The table is registered before the lookups, so that they find the variables and svVars can keep
// the pointers. The variable sv_running starts at 0, which is what makes the first SV_SpawnMap
// call SV_Startup.
void SV_InitSubsystem() {
    SV_RegisterOperatorCommands();
    for (const variableRow_t& row : serverVariableTable) {
        Cvar_Get(row.name, row.value, row.flags);
    }
    svVars.maxclients = Cvar_Get("sv_maxclients", "8", S | L);
    svVars.privateClients = Cvar_Lookup("sv_privateClients");
    svVars.fps = Cvar_Lookup("sv_fps");
    svVars.timeout = Cvar_Lookup("sv_timeout");
    svVars.zombietime = Cvar_Lookup("sv_zombietime");
    svVars.hostname = Cvar_Lookup("sv_hostname");
    svVars.rconPassword = Cvar_Lookup("rconPassword");
    svVars.privatePassword = Cvar_Lookup("sv_privatePassword");
    svVars.pure = Cvar_Lookup("sv_pure");
    svVars.maxRate = Cvar_Lookup("sv_maxRate");
    svVars.minPing = Cvar_Lookup("sv_minPing");
    svVars.maxPing = Cvar_Lookup("sv_maxPing");
    svVars.floodProtect = Cvar_Lookup("sv_floodProtect");
    svVars.allowDownload = Cvar_Lookup("sv_allowDownload");
    svVars.reconnectLimit = Cvar_Lookup("sv_reconnectlimit");
    svVars.padPackets = Cvar_Lookup("sv_padPackets");
    svVars.killserver = Cvar_Lookup("sv_killserver");
    svVars.lanForceRate = Cvar_Lookup("sv_lanForceRate");
    svVars.gametype = Cvar_Lookup("g_gametype");
    for (int i = 0; i < MAX_MASTERS; ++i) {
        svVars.masters[i] = Cvar_Lookup(Str_FormatTemp("sv_master%d", i + 1));
    }
    Cvar_Get("sv_running", "0", CVAR_ROM);
    SV_ResetRequestBuckets();
    SV_InstallRandomMapServices();
    SV_RegisterBotCvars();
    SV_BotInitBotLib();
}

std::int32_t SV_NextServerId() {
    const std::int32_t now = coreHooks.timeMsec();
    // If the newest identifier is 5000, a clock still at 5000 gives 5001 and a clock at 5200 gives
    // 5200.
    svs.lastServerId = now > svs.lastServerId ? now : svs.lastServerId + 1;
    svs.lastServerIdFrame = commonFrameTime;
    return svs.lastServerId;
}

// Allocates the client slots for a server that is not running yet. A second call without
// SV_StopServer between is fatal, since it would replace the live client array.
void SV_Startup() {
    if (svs.initialized != 0) {
        Com_RaiseError(ERRLVL_FATAL, "SV_Startup: svs.initialized");
    }
    const int count = fetchMaxClients(1);
    svs.clients =
        static_cast<svClient_t*>(Z_Malloc(static_cast<std::int32_t>(sizeof(svClient_t)) * count, TAG_CLIENTS, true));
    svs.clientCount = count;
    svs.numSnapshotEntities = snapshotRingSize(count);
    if (isDedicated()) {
        Cvar_Assign("r_vessk2animsmooth", "0");
        Cvar_Assign("r_vessk2unsqashaftersmooth", "0");
    }
    svs.initialized = 1;
    // A value left from an earlier stop would otherwise still be there at the next SV_StopServer,
    // where 2 keeps the local client connected.
    if (svVars.killserver->integer != 0) {
        Cvar_Assign("sv_killserver", "0");
    }
    Cvar_AssignCore("sv_running", "1", true);
}

// Replaces the running map, or starts the server on its first one. The old module, ring and world
// go first, then the slots are sized, sv is rebuilt, and the world is loaded before the game
// module that runs in it. Connected players keep their slots throughout.
void SV_SpawnMap(const char* mapName, std::int32_t dropBots, std::int32_t modelMode) {
    char name[64];
    // The local copy holds at most 63 characters and no longer depends on the caller's buffer.
    Jx_strncpyz(name, mapName, sizeof(name));
    SV_SendMapChangeToAll();
    SV_RendererMapStart(name, modelMode);
    SV_UnloadGameModule();
    Com_Print("------ Server Initialization ------\n");
    Com_Print("Server: %s\n", name);
    freeSnapshotRing();
    SV_SendMapChangeToAll();
    coreHooks.clientBeginLocalServerLoad();
    CM_ReleaseWorld();
    Hunk_Reset();
    SV_RendererLevelCleared();
    // The client array may move here because the old module is unloaded and the ring is freed. Its
    // final size also decides the size of the ring allocated below.
    if (Cvar_IntegerOf("sv_running") == 0) {
        SV_Startup();
    } else if (svVars.maxclients->modified != 0) {
        SV_ResizeClientArray();
    }
    SV_SendMapChangeToAll();
    if (Cvar_IntegerOf("dedicated") != 0) {
        SV_RendererDedicated();
    }
    SV_SendMapChangeToAll();
    FS_ResetPackReferences(0);

    svs.nextSnapshotEntities = 0;
    svs.snapshotEntities = static_cast<entstate_t*>(
        Z_Malloc(static_cast<std::int32_t>(sizeof(entstate_t)) * svs.numSnapshotEntities, TAG_CLIENTS, true));
    // Flipping the bit on every spawn lets clients tell snapshots of the new map from those of the
    // old one.
    svs.snapFlagServerBit ^= SNAPF_SERVERCOUNT;
    // Set before the game module is created, so that a value the module sets itself is kept.
    Cvar_Assign("nextmap", "map_restart 0");
    for (int i = 0; i < svs.clientCount; ++i) {
        if (svs.clients[i].state >= CS_CONNECTED) {
            // The server clock runs on across maps while sv.time returns to 0, so each connected
            // slot notes the server time at which this map began.
            svs.clients[i].mapTimeOffset = svs.time;
        }
    }
    SV_ClearMapState();
    for (char*& text : sv.configstrings) {
        text = Z_DupString("");
    }
    SV_RendererMapTime(0);
    Cvar_Assign("cl_paused", "0");

    // The runtime's generator serves the game's own randomness; every client sees the checksum feed, so it
    // comes from the system's source and tells nothing about that generator or the challenges.
    std::srand(static_cast<unsigned>(Com_EventClock()));
    // Must follow SV_ClearMapState, which would wipe the feed.
    sv.checksumFeed = Com_EventClock() ^ SV_UnguessableNumber();
    FS_Reinitialize(sv.checksumFeed);

    std::int32_t checksum = 0;
    CM_LoadWorldMap(Str_FormatTemp("maps/%s.bsp", name), 0, &checksum);
    SV_SendMapChangeToAll();
    if (CM_NumAreas() > MAX_MAP_AREAS) {
        Com_RaiseError(ERRLVL_DROP, "SV_SpawnMap: %s has %i areas, more than %i", name, CM_NumAreas(), MAX_MAP_AREAS);
    }
    Cvar_AssignCore("mapname", name, true);
    Cvar_AssignCore("sv_mapChecksum", Str_FormatTemp("%i", checksum), true);
    sv.serverId = SV_NextServerId();
    sv.restartedServerId = sv.serverId;
    Cvar_AssignCore("sv_serverid", Str_FormatTemp("%i", sv.serverId), true);
    SV_ResetWorldSectors();

    // In this state SV_SetConfigstring stores texts without sending them, so the many strings a
    // module sets while loading cause no traffic.
    sv.state = SRV_LOADING;
    SV_CreateGameModule();
    svVars.gametype->modified = 0;
    for (int frame = 0; frame < 3; ++frame) {
        runLoadFrame(true);
    }
    SV_RendererMapTime(sv.time);
    SV_CaptureBaselines();
    reconnectClients(dropBots);
    runLoadFrame(false);

    publishPureLists();
    SV_SetConfigstring(CSI_SYSTEMINFO, Cvar_BuildBigInfoString(CVAR_IN_SYSTEMINFO));
    // The string just stored holds the current values, so the pending change mark is dropped; the
    // same goes for serverinfo below.
    cvar_changedFlags &= ~CVAR_IN_SYSTEMINFO;
    SV_SetConfigstring(CSI_SERVERINFO, Cvar_BuildInfoString(CVAR_IN_SERVERINFO));
    cvar_changedFlags &= ~CVAR_IN_SERVERINFO;
    sv.state = SRV_GAME;
    svs.nextHeartbeatTime = HEARTBEAT_NOW;
    Hunk_PlaceMark();
}

// Does nothing when no server runs. The farewell needs the clients, the ring and the game
// entities, so it goes out before those are released; it is skipped while an error is being
// handled.
void SV_StopServer(const char* finalMessage) {
    if (Cvar_IntegerOf("sv_running") == 0) {
        return;
    }
    if (svs.clients != nullptr && !Com_ErrorInProgress()) {
        SV_SendFinalMessage(finalMessage);
    }
    SV_FinalHeartbeat();
    SV_UnloadGameModule();
    freeSnapshotRing();
    SV_ClearMapState();
    CM_ReleaseWorld();
    if (svs.clients != nullptr) {
        for (int i = 0; i < svs.clientCount; ++i) {
            SV_CloseDownload(&svs.clients[i]);
        }
        Z_Free(svs.clients);
    }
    // Also clears svs.initialized, without which the next SV_Startup would raise its fatal error.
    std::memset(&svs, 0, sizeof(svs));
    Cvar_AssignCore("sv_running", "0", true);
    Cvar_Assign("ui_singlePlayerActive", "0");
    if (Cvar_IntegerOf("sv_killserver") != 2) {
        coreHooks.clientDropConnection(0);
    }
}

// Stores a copy of the text, with null taken as empty, and passes a real change on to the players.
// An unchanged text returns early, which saves traffic and also covers a caller that passes the
// stored pointer itself.
void SV_SetConfigstring(int index, const char* text) {
    if (index < 0 || index >= MAX_CONFIGSTRINGS) {
        Com_RaiseError(ERRLVL_DROP, "SV_SetConfigstring: bad index %i\n", index);
    }
    if (text == nullptr) {
        text = "";
    }
    if (sv.configstrings[index] != nullptr && std::strcmp(sv.configstrings[index], text) == 0) {
        return;
    }
    if (sv.configstrings[index] != nullptr) {
        Z_Free(sv.configstrings[index]);
    }
    sv.configstrings[index] = Z_DupString(text);
    if (sv.state != SRV_GAME && sv.restarting == 0) {
        return;
    }
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t* client = &svs.clients[i];
        if (client->state == CS_PRIMED) {
            // A primed client is not in the world yet, so the change is only marked, and
            // SV_FlushConfigstringUpdates sends the latest text later. However often the string
            // changes meanwhile, it is sent once.
            client->csUpdated[index] = 1;
        } else if (client->state == CS_ACTIVE) {
            if (index == CSI_SERVERINFO && client->gentity != nullptr &&
                (client->gentity->r.serverFlags & SVF_NO_SERVERINFO) != 0) {
                continue;
            }
            SV_SendConfigstringTo(client, index);
        }
    }
}

// Sends one configstring, cut into pieces of 999 characters when it is too long for one command. A
// text of 2500 goes as bcs0 with 999, bcs1 with 999 and bcs2 with 502; one of 1000 goes as bcs0
// with 999 and bcs2 with 1. The client joins the pieces, so they must stay in order.
void SV_SendConfigstringTo(svClient_t* client, int index) {
    constexpr int piece = 999;
    const char* text = sv.configstrings[index] != nullptr ? sv.configstrings[index] : "";
    const int length = static_cast<int>(std::strlen(text));
    if (length < 1000) {
        SV_SendServerText(client, "cs %i \"%s\"\n", index, text);
        return;
    }
    char buffer[piece + 1];
    for (int sent = 0; sent < length; sent += piece) {
        const char* command = sent == 0 ? "bcs0" : (length - sent > piece ? "bcs1" : "bcs2");
        Jx_strncpyz(buffer, text + sent, sizeof(buffer));
        SV_SendServerText(client, "%s %i \"%s\"\n", command, index, buffer);
    }
}

void SV_FlushConfigstringUpdates(svClient_t* client) {
    // The array has one entry more than there are configstrings; that last mark is cleared without
    // sending anything.
    for (int index = 0; index <= MAX_CONFIGSTRINGS; ++index) {
        if (client->csUpdated[index] == 0) {
            continue;
        }
        if (index == CSI_SERVERINFO && client->gentity != nullptr &&
            (client->gentity->r.serverFlags & SVF_NO_SERVERINFO) != 0) {
            // The mark stays set, so the serverinfo goes out at a later flush if the entity's flag
            // has been taken off by then.
            continue;
        }
        if (index < MAX_CONFIGSTRINGS) {
            SV_SendConfigstringTo(client, index);
        }
        client->csUpdated[index] = 0;
    }
}

// Copies at most size - 1 characters and a terminator. A null slot, as after SV_ClearMapState,
// reads as an empty string.
void SV_GetConfigstring(int index, char* buffer, int size) {
    if (size < 1) {
        Com_RaiseError(ERRLVL_DROP, "SV_GetConfigstring: bufferSize == %i", size);
    }
    if (index < 0 || index >= MAX_CONFIGSTRINGS) {
        Com_RaiseError(ERRLVL_DROP, "SV_GetConfigstring: bad index %i\n", index);
    }
    Jx_strncpyz(buffer, sv.configstrings[index] != nullptr ? sv.configstrings[index] : "", size);
}
