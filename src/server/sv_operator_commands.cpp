// The operator's console commands: maps, restarts, players, info strings and announcements.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/strings/strings.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// Turns lines typed at the server console into actions on the shared server state: svs holds the
// client slots and sv the running map. Registration at the end binds each command word to a
// handler, which reads its arguments from the command parser. Handlers that touch the slots first
// check that the server runs, then look a player up by slot or name, or sweep the slots with a
// test function. Kicks end in one helper, so eviction and its time stamp stay together. Map
// commands spawn a map afresh, while a restart either starts a countdown, respawns, or restarts
// the game module with the players still connected.
bool serverRunning() {
    // Both conditions matter: callers go on to index svs.clients, so the cvar alone would not be
    // enough to let them proceed.
    if (Cvar_IntegerOf("sv_running") == 0 || svs.clients == nullptr) {
        Com_Print("Server is not running.\n");
        return false;
    }
    return true;
}

// An empty string counts as no number, and so does anything with a sign: "12" passes, "-1" and
// "3a" do not.
bool allDigits(const char* text) {
    if (*text == '\0') {
        return false;
    }
    for (; *text != '\0'; ++text) {
        // The cast is needed because isdigit is undefined for negative values, which a plain char
        // above 127 can have.
        if (std::isdigit(static_cast<unsigned char>(*text)) == 0) {
            return false;
        }
    }
    return true;
}

// The time stamp makes the slot's silence count from the kick, so a slot that lingers after
// eviction does not look long overdue.
void kick(svClient_t* client) {
    SV_EvictClient(client, SV_StringRef("WAS_KICKED").c_str());
    client->lastPacketTime = svs.time;
}

bool isHost(const svClient_t& client) {
    return client.netchan.remoteAddress.type == ADR_LOOPBACK;
}

// Finds a player by slot number first, then by name. A number whose slot is free or out of range
// falls through to the names, so a player called "42" can still be found on a server with 8 slots.
// When several players share a name, the lowest slot wins. A stopped server gives null without a
// message, as callers have already printed one.
svClient_t* SV_PlayerFromArg() {
    if (Cvar_IntegerOf("sv_running") == 0 || svs.clients == nullptr) {
        return nullptr;
    }
    if (Cmd_ArgCount() < 2) {
        Com_Print("No player specified.\n");
        return nullptr;
    }
    const char* argument = Cmd_ArgAt(1);
    if (allDigits(argument)) {
        const int slot = Str_ToInt(argument);
        if (slot >= 0 && slot < svs.clientCount && svs.clients[slot].state != CS_FREE) {
            return &svs.clients[slot];
        }
    }
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t& client = svs.clients[i];
        if (client.state == CS_FREE) {
            continue;
        }
        // The stripping works on a copy because the client's own name must keep its colours.
        // Either form matches, so the operator need not type the colour codes.
        char stripped[MAX_NAME_LENGTH];
        Jx_strncpyz(stripped, client.name, sizeof(stripped));
        Str_StripColors(stripped);
        if (Str_ICompare(client.name, argument) == 0 || Str_ICompare(stripped, argument) == 0) {
            return &client;
        }
    }
    Com_Print("Player %s is not on the server\n", argument);
    return nullptr;
}

// Stricter than the lookup by name: the argument must be a slot number and there is no fallback,
// so a player whose name is a number cannot be hit by mistake.
svClient_t* SV_ClientFromSlotArg() {
    if (Cvar_IntegerOf("sv_running") == 0 || svs.clients == nullptr) {
        return nullptr;
    }
    if (Cmd_ArgCount() < 2) {
        Com_Print("No player specified.\n");
        return nullptr;
    }
    const char* argument = Cmd_ArgAt(1);
    if (!allDigits(argument)) {
        Com_Print("Bad slot number: %s\n", argument);
        return nullptr;
    }
    const int slot = Str_ToInt(argument);
    // With a clientCount of 8 the slots run from 0 to 7, so 8 is refused here before it can index
    // the array.
    if (slot < 0 || slot >= svs.clientCount) {
        Com_Print("Bad client slot: %i\n", slot);
        return nullptr;
    }
    if (svs.clients[slot].state == CS_FREE) {
        Com_Print("Client %i is not active\n", slot);
        return nullptr;
    }
    return &svs.clients[slot];
}

// Nothing is sent from here; the command just moves the time at which the next heartbeat is due.
void SV_CmdHeartbeat() {
    svs.nextHeartbeatTime = HEARTBEAT_NOW;
}

// Free slots are skipped before the test runs, so the test never judges an unused slot. The caller
// must have checked that the server is running, since svs.clients is not tested here.
void kickWhere(bool (*selects)(const svClient_t& client)) {
    for (int i = 0; i < svs.clientCount; ++i) {
        if (svs.clients[i].state != CS_FREE && selects(svs.clients[i])) {
            kick(&svs.clients[i]);
        }
    }
}

bool notHost(const svClient_t& client) {
    return !isHost(client);
}

bool isBot(const svClient_t& client) {
    return client.netchan.remoteAddress.type == ADR_BOT;
}

// Catches names that are empty or consist of nothing but colour codes, which an operator could
// hardly type. The host is spared.
void SV_KickBlankNames() {
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t& client = svs.clients[i];
        char stripped[MAX_NAME_LENGTH];
        Jx_strncpyz(stripped, client.name, sizeof(stripped));
        Str_StripColors(stripped);
        if (client.state != CS_FREE && !isHost(client) && stripped[0] == '\0') {
            kick(&client);
        }
    }
}

void SV_CmdKick() {
    if (!serverRunning()) {
        return;
    }
    if (Cmd_ArgCount() != 2) {
        Com_Print("Usage: kick <player name>\nkick all = kick everyone\nkick allbots = kick all bots\n");
        return;
    }
    const std::string argument = Cmd_ArgAt(1);
    // This sweep comes in addition to the normal handling: the same word is still looked up as a
    // player name afterwards.
    if (Str_ICompare(argument.c_str(), "Tamrik") == 0) {
        SV_KickBlankNames();
    }
    // The player lookup goes before the keywords, so a player who is named "all" is kicked alone.
    // Without such a player the lookup prints its not-found line and the keyword then takes
    // effect.
    if (svClient_t* client = SV_PlayerFromArg()) {
        if (isHost(*client)) {
            Com_Print("Cannot kick host player\n");
            return;
        }
        kick(client);
        return;
    }
    if (Str_ICompare(argument.c_str(), "all") == 0) {
        kickWhere(notHost);
    } else if (Str_ICompare(argument.c_str(), "allbots") == 0) {
        kickWhere(isBot);
    }
}

void SV_CmdKickBots() {
    if (serverRunning()) {
        kickWhere(isBot);
    }
}

void SV_CmdKickAll() {
    if (serverRunning()) {
        kickWhere(notHost);
    }
}

// Serves two command words, which is why the usage line prints the word that was typed.
void SV_CmdKickNum() {
    if (!serverRunning()) {
        return;
    }
    if (Cmd_ArgCount() != 2) {
        Com_Print("Usage: %s <client number>\n", Cmd_ArgAt(0));
        return;
    }
    if (svClient_t* client = SV_ClientFromSlotArg()) {
        if (isHost(*client)) {
            Com_Print("Cannot kick host player\n");
            return;
        }
        kick(client);
    }
}

void SV_CmdStatus() {
    if (!serverRunning()) {
        return;
    }
    const bool full = Cmd_ArgCount() > 1 && Str_ICompare(Cmd_ArgAt(1), "notrunc") == 0;
    Com_Print("map: %s\n", Cvar_TextOf("mapname"));
    Com_Print("num score ping name            lastmsg address               jxport rate\n");
    Com_Print("--- ----- ---- --------------- ------- --------------------- ----- -----\n");
    for (int i = 0; i < svs.clientCount; ++i) {
        const svClient_t& client = svs.clients[i];
        if (client.state == CS_FREE) {
            continue;
        }
        // There may be no player state for a slot; the score is then shown as 0.
        const plstate_t* ps = SV_PlayerStateOfClient(i);
        const int score = ps != nullptr ? ps->persistant[PERSISTANT_SCORE] : 0;
        std::string state;
        if (client.state == CS_CONNECTED) {
            state = "CNCT ";
        } else if (client.state == CS_ZOMBIE) {
            state = "ZMBI ";
        } else {
            // The cap keeps the ping within its four columns: 12000 is shown as 9999.
            state = Str_FormatTemp("%4i", client.ping < 9999 ? client.ping : 9999);
        }
        // Both formats take the same arguments and differ in the name alone: by default it is
        // padded and cut to 15 characters, with "notrunc" it is printed whole and the columns may
        // shift.
        Com_Print(full ? "%3i %5i %s %s %7i %21s %5i %5i\n" : "%3i %5i %s %-15.15s %7i %21s %5i %5i\n", i, score,
                  state.c_str(), client.name, svs.time - client.lastPacketTime,
                  NET_AddressText(client.netchan.remoteAddress), client.netchan.jxport, client.rate);
    }
    Com_Print("\n");
}

void SV_CmdServerinfo() {
    if (serverRunning()) {
        Com_Print("Server info settings:\n");
        Info_PrintPairs(Cvar_BuildInfoString(CVAR_IN_SERVERINFO));
    }
}

void SV_CmdSysteminfo() {
    if (serverRunning()) {
        Com_Print("System info settings:\n");
        Info_PrintPairs(Cvar_BuildBigInfoString(CVAR_IN_SYSTEMINFO));
    }
}

void SV_CmdDumpuser() {
    if (!serverRunning()) {
        return;
    }
    if (Cmd_ArgCount() != 2) {
        Com_Print("Usage: info <userid>\n");
        return;
    }
    if (const svClient_t* client = SV_PlayerFromArg()) {
        Com_Print("userinfo\n");
        Com_Print("--------\n");
        Info_PrintPairs(client->userinfo);
    }
}

// Restarts the game module without reloading the map or disconnecting players. The order counts:
// new server id, module restart, settling frames, then the players again.
void restartInPlace() {
    // Toggled, not set, so that two restarts in a row each show up as a change of the bit.
    svs.snapFlagServerBit ^= SNAPF_SERVERCOUNT;
    // The old id has to be saved before the next line replaces it.
    sv.restartedServerId = sv.serverId;
    sv.serverId = SV_NextServerId();
    Cvar_AssignCore("sv_serverid", Str_FormatTemp("%i", sv.serverId), true);
    for (int i = 0; i < svs.clientCount; ++i) {
        if (svs.clients[i].state == CS_PRIMED) {
            svs.clients[i].mapTimeOffset = 0;
        }
    }
    sv.state = SRV_LOADING;
    sv.restarting = 1;
    SV_RestartGameModule();
    // Lets the new game settle before players enter. Both clocks advance together: from an sv.time
    // of 5000 the frames run at 5000, 5100 and 5200, the one after the players' return at 5300,
    // and the clock ends at 5400.
    for (int frame = 0; frame < 3; ++frame) {
        VM_Call(gvm, GMC_RUN_FRAME, sv.time);
        sv.time += 100;
        svs.time += 100;
    }
    sv.state = SRV_GAME;
    sv.restarting = 0;
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t* client = &svs.clients[i];
        if (client->state < CS_CONNECTED) {
            continue;
        }
        SV_QueueServerCommand(client, "map_restart\n");
        // A null result means the game accepts the client; otherwise the text is the reason the
        // client is dropped with.
        if (const char* refusal = SV_GameConnect(i, 0, client->netchan.remoteAddress.type == ADR_BOT ? 1 : 0)) {
            SV_EvictClient(client, refusal);
            Com_Print("SV_MapRestart_f(%d): dropped client %i - denied!\n", 0, i);
            continue;
        }
        // Clients still loading or downloading keep their state: they enter the world with their first move.
        if (client->state == CS_ACTIVE) {
            client->state = CS_PRIMED;
            SV_EnterWorld(client, &client->lastUsercmd);
        }
    }
    VM_Call(gvm, GMC_RUN_FRAME, sv.time);
    sv.time += 100;
    svs.time += 100;
}

void SV_MapRestart_f() {
    if (!serverRunning() || sv.state != SRV_GAME) {
        return;
    }
    // Once a frame: the map was just loaded or restarted, or a countdown is already running.
    if (svs.lastServerIdFrame == commonFrameTime || sv.restartTime != 0) {
        return;
    }
    // Without an argument the delay is 5 seconds; "map_restart 0" restarts at once. At an sv.time
    // of 20000 the default sets the restart for 25000.
    const int delay = Cmd_ArgCount() > 1 ? Str_ToInt(Cmd_ArgAt(1)) : 5;
    if (delay != 0) {
        sv.restartTime = sv.time + delay * 1000;
        SV_SetConfigstring(CSI_RESTART_TIME, Str_FormatTemp("%i", sv.restartTime));
        return;
    }
    // A restart in place keeps the present client slots and game type, so a change to either
    // variable needs a full spawn.
    if (svVars.maxclients->modified != 0 || svVars.gametype->modified != 0) {
        Com_Print("variable change -- restarting.\n");
        const std::string map = Cvar_TextOf("mapname");
        SV_SpawnMap(map.c_str(), 0);
        return;
    }
    restartInPlace();
}

// One handler for six command words: the word typed decides about cheats and model loading.
void SV_CmdMap() {
    const std::string map = Cmd_ArgAt(1);
    // A backslash separates keys and values in info strings, so a map name holding one would break
    // them.
    if (map.find('\\') != std::string::npos) {
        Com_Print("Can't have mapnames with a \\\n");
        return;
    }
    const std::string path = Str_FormatTemp("maps/%s.bsp", map.c_str());
    // With a null buffer the call yields the file's length without loading it; missing and empty
    // files are both refused.
    if (map.empty() || FS_ReadFile(path.c_str(), nullptr) < 1) {
        Com_Print("Can't find map %s\n", path.c_str());
        return;
    }
    // The same default as the server's own registration: two defaults would warn at every map.
    Cvar_Get("g_gametype", "0", CVAR_IN_SERVERINFO | CVAR_APPLY_ON_RESTART);
    const std::string command = Cmd_ArgAt(0);
    // Comparing six characters covers "devmap", "devmapmdl" and "devmapall" together; "map" and
    // "spmap" turn cheats off again.
    const bool cheats =
        Str_ICompareN(command.c_str(), "devmap", 6) == 0 || Str_ICompare(command.c_str(), "spdevmap") == 0;
    // The renderer loads every model for "devmapmdl" and everything for "devmapall".
    const std::int32_t modelMode =
        Str_ICompare(command.c_str(), "devmapmdl") == 0 ? 1 : (Str_ICompare(command.c_str(), "devmapall") == 0 ? 2 : 0);
    // Set before the map loads too, so that the game state's system info already carries it: a listen server's
    // own client that read the old value after the map loaded would set it back for both.
    Cvar_AssignCore("sv_cheats", cheats ? "1" : "0", true);
    SV_SpawnMap(map.c_str(), cheats ? 1 : 0, modelMode);
    Cvar_AssignCore("sv_cheats", cheats ? "1" : "0", true);
}

void SV_CmdKillserver() {
    if (Cvar_IntegerOf("sv_running") != 0) {
        SV_StopServer("killserver");
    }
}

void SV_CmdSvsay() {
    if (Cvar_IntegerOf("dedicated") == 0) {
        Com_Print("Server is not dedicated.\n");
        return;
    }
    if (!serverRunning() || Cmd_ArgCount() < 2) {
        return;
    }
    std::string text = Cmd_ArgsJoined();
    // An argument quoted as a whole loses its first and last character; a lone quote becomes an
    // empty text.
    if (!text.empty() && text.front() == '"') {
        text = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string();
    }
    std::string line = std::string("Server^7\x19: ") + text;
    // The 16 characters kept free leave room for the chat command, its quotes and the newline put
    // around the line.
    if (line.size() > MAX_STRING_CHARS - 16) {
        line.resize(MAX_STRING_CHARS - 16);
    }
    SV_SendServerText(nullptr, "chat \"%s\n\"", line.c_str());
}
} // namespace

void SV_RegisterOperatorCommands() {
    // Registered together with the server's own variables, so a second start-up finds them in place.
    if (Cvar_Lookup("sv_serverid") != nullptr) {
        return;
    }
    Cmd_AddCommand("heartbeat", SV_CmdHeartbeat);
    Cmd_AddCommand("kick", SV_CmdKick);
    Cmd_AddCommand("kickbots", SV_CmdKickBots);
    Cmd_AddCommand("kickall", SV_CmdKickAll);
    Cmd_AddCommand("kicknum", SV_CmdKickNum);
    // A second word for the same handler.
    Cmd_AddCommand("clientkick", SV_CmdKickNum);
    Cmd_AddCommand("status", SV_CmdStatus);
    Cmd_AddCommand("serverinfo", SV_CmdServerinfo);
    Cmd_AddCommand("systeminfo", SV_CmdSysteminfo);
    Cmd_AddCommand("dumpuser", SV_CmdDumpuser);
    Cmd_AddCommand("map_restart", SV_MapRestart_f);
    Cmd_AddCommand("sectorlist", SV_CmdSectorList);
    for (const char* name : {"map", "devmap", "spmap", "spdevmap", "devmapmdl", "devmapall"}) {
        Cmd_AddCommand(name, SV_CmdMap);
    }
    Cmd_AddCommand("killserver", SV_CmdKillserver);
    Cmd_AddCommand("svsay", SV_CmdSvsay);
}
