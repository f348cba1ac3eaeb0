// Reading the sequenced messages of a server: commands, the game state, the system info and snapshots.
#include "client/client_parse.h"
#include "client/download.h"

#include "client/cgame.h"

#include "client/client.h"
#include "client/client_active.h"
#include "client/client_commands.h"
#include "client/client_main.h"
#include "client/console.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"
#include "core/net/netchan.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string_view>

namespace {

// Takes a sequenced server message apart and files its contents in cl and clConn.
// CL_ParseServerMessage reads the acknowledgement, then hands each command byte to its parser
// until svc_end. A game state empties cl, refills it with config strings and baselines and applies
// the system info, after which the file system and the downloads take over. Later snapshots are
// built from those baselines and from older snapshots kept in a ring, so the game state has to
// come first. Values must be read in the order in which they were written, even those that are
// then thrown away.
constexpr const char* OPERATION_NAMES[] = {"svc_bad",          "svc_nop",      "svc_gamestate",
                                           "svc_configstring", "svc_baseline", "svc_serverCommand",
                                           "svc_download",     "svc_snapshot", "svc_mapchange"};
// Stands for the end of the old list. It must lie above every entity number, so that the merge in
// CL_ParsePacketEntities stops copying old entities there.
constexpr int NO_OLD_ENTITY = 99999;
constexpr int SYSTEM_INFO = 1;

// At 1 the message size is printed, at 2 and above the commands as they are read, and at exactly 3
// also the entities and a line for a valid snapshot.
int ShowNet() {
    return Cvar_IntegerOf("cl_shownet");
}

void ShowPosition(const bitmsg_t* msg, const char* what) {
    Com_Print("%3i:%s\n", msg->readCount - 1, what);
}

// Number and text are both read before the number is tested, because a repeated command must still
// be consumed for the next one to be found. The mask picks the ring slot and needs
// MAX_RELIABLE_COMMANDS to be a power of two.
void ParseServerCommand(bitmsg_t* msg) {
    const std::int32_t number = MSG_GetLong(msg);
    const char* text = MSG_GetString(msg);
    if (number <= clConn.serverCommandSequence) {
        return; // a copy of one already received
    }
    clConn.serverCommandSequence = number;
    Jx_strncpyz(clConn.serverCommands[number & (MAX_RELIABLE_COMMANDS - 1)], text, MAX_RELIABLE_COMMAND_TEXT);
}

// Texts lie end to end in one block, terminators included, and an index holds just an offset. With
// dataCount at 1, "abc" gets offset 1, takes 4 bytes and leaves dataCount at 5. The size test
// counts the terminator, so a text may fill the block to its last byte.
void ParseConfigString(bitmsg_t* msg) {
    const int index = MSG_GetShort(msg);
    if (index < 0 || index >= MAX_CONFIGSTRINGS) {
        Com_RaiseError(ERRLVL_DROP, "configstring > MAX_CONFIGSTRINGS");
    }
    const char* text = MSG_GetLargeString(msg);
    const int length = static_cast<int>(std::strlen(text));
    configStringBlock_t& block = cl.gameState;
    if (length + 1 + block.dataCount > MAX_GAMESTATE_CHARS) {
        Com_RaiseError(ERRLVL_DROP, "MAX_GAMESTATE_CHARS exceeded");
    }
    block.stringOffsets[index] = block.dataCount;
    std::memcpy(block.stringData + block.dataCount, text, static_cast<std::size_t>(length) + 1);
    block.dataCount += length + 1;
}

// A baseline arrives as a delta from an all-zero entity, so it needs no earlier state.
// CL_ParsePacketEntities starts from it when an entity is new to a snapshot.
void ParseBaseline(bitmsg_t* msg) {
    const int number = MSG_GetBits(msg, ENTITY_NUMBER_BITS);
    if (number < 0 || number >= MAX_GENTITIES) {
        Com_RaiseError(ERRLVL_DROP, "Baseline number out of range: %i", number);
    }
    const entstate_t nothing{};
    MSG_GetDeltaEntity(msg, &nothing, &cl.entityBaselines[number], number);
}

} // namespace

// The client takes no part in random-map games.
void CL_ParseRandomMapData(bitmsg_t* msg) {
    const int size = MSG_GetShort(msg);
    MSG_GetLong(msg);
    if (size != 0) {
        Com_RaiseError(ERRLVL_DROP, "RMG maps are currently not supported\n");
    }
}

namespace {

int freeVariableSlots = 0;

void CountVariable(const char*) {
    --freeVariableSlots;
}

// Counts down from MAX_CVARS by one for every existing variable; 0 means full. The counter sits
// outside the function because the callback is handed just a name.
bool VariableTableFull() {
    freeVariableSlots = MAX_CVARS;
    Cvar_ForEachName(CountVariable);
    return freeVariableSlots <= 0;
}

// A game folder from a server must stay one plain folder below the base path, spelt as the name it really
// is: "." is the base path itself, and "base." or "./base" would be "base" under another name.
bool IsPlainFolderName(const char* name) {
    char canonical[MAX_OSPATH];
    return FS_CanonicalGamePath(name, canonical) && std::strcmp(canonical, name) == 0 &&
           std::strchr(canonical, '/') == nullptr && std::strstr(canonical, "..") == nullptr;
}

bool ServerMaySet(const char* name, std::int32_t flags) {
    constexpr std::int32_t SERVER_SETTABLE = CVAR_IN_SYSTEMINFO | CVAR_USER_MADE | CVAR_FROM_SERVER;
    return (flags & SERVER_SETTABLE) != 0 || Str_ICompare(name, "g_synchronousClients") == 0 ||
           Str_ICompare(name, "pmove_fixed") == 0 || Str_ICompare(name, "pmove_msec") == 0;
}

// A setting the engine saves in the user's configuration (the module load modes, for one) keeps the user's
// value: what a server asks for it applies to its connection through the system info itself (serverVmUi and
// the others), and must not outlive the connection, nor break the next server's.
bool IsSavedSetting(std::int32_t flags) {
    return (flags & CVAR_ARCHIVE) != 0 && (flags & (CVAR_USER_MADE | CVAR_FROM_SERVER)) == 0;
}

// The folder name is checked first; then an unknown variable is created, while a known one must
// pass ServerMaySet and not be a saved setting. A refused fs_game leaves gameFolderSent false, and
// CL_SystemInfoChanged then empties the variable as if none had been sent.
void ApplySystemInfoPair(const char* key, const char* value, bool* gameFolderSent) {
    if (Str_ICompare(key, "fs_game") == 0) {
        if (!IsPlainFolderName(value)) {
            Com_Print("^3WARNING: Server sent invalid fs_game value %s\n", CL_PrintablePeerText(value).text);
            return;
        }
        *gameFolderSent = true;
    }
    const configVar_t* existing = Cvar_Lookup(key);
    if (existing == nullptr) {
        // Every name a server sends would take a slot of the table for good.
        if (VariableTableFull()) {
            Com_RaiseError(ERRLVL_DROP, "Server sent too many variables");
        }
        // CVAR_FROM_SERVER lets a later system info change the variable, as ServerMaySet accepts
        // that flag.
        Cvar_Get(key, value, CVAR_FROM_SERVER | CVAR_ROM);
        return;
    }
    if (!ServerMaySet(key, existing->flags)) {
        Com_Print("^3WARNING: server is not allowed to set %s=%s\n", CL_PrintablePeerText(key).text,
                  CL_PrintablePeerText(value).text);
        return;
    }
    if (IsSavedSetting(existing->flags)) {
        return;
    }
    Cvar_AssignGuarded(key, value);
}

} // namespace

// An index that was not sent has offset 0, which is an empty text because CL_ParseGamestate starts
// filling at byte 1. The pointer leads into cl, so its text is gone once cl is cleared.
const char* CL_ConfigString(int index) {
    if (index < 0 || index >= MAX_CONFIGSTRINGS) {
        return "";
    }
    return cl.gameState.stringData + cl.gameState.stringOffsets[index];
}

void CL_SystemInfoChanged() {
    const char* systemInfo = CL_ConfigString(SYSTEM_INFO);
    cl.serverId = Str_ToInt(Info_ValueForKey(systemInfo, "sv_serverid"));
    // In a demo just the server id is taken: the variables, the packs and the cheat defaults are
    // left as they are.
    if (cls.demoPlaying) {
        return;
    }
    serverCheats = Str_ToInt(Info_ValueForKey(systemInfo, "sv_cheats"));
    if (serverCheats == 0) {
        Cvar_RestoreCheatDefaults();
    }
    FS_SetServerPacks(Info_ValueForKey(systemInfo, "sv_paks"), Info_ValueForKey(systemInfo, "sv_pakNames"));
    FS_SetServerReferencedPacks(Info_ValueForKey(systemInfo, "sv_referencedPaks"),
                                Info_ValueForKey(systemInfo, "sv_referencedPakNames"));

    bool gameFolderSent = false;
    const char* cursor = systemInfo;
    while (*cursor != '\0') {
        char key[MAX_STRING_CHARS];
        char value[MAX_STRING_CHARS];
        Info_ReadPair(&cursor, key, sizeof(key), value, sizeof(value));
        if (key[0] == '\0') {
            break;
        }
        ApplySystemInfoPair(key, value, &gameFolderSent);
    }
    // Without a usable folder from this server, one set earlier must not stay in force.
    if (!gameFolderSent && Cvar_TextOf("fs_game")[0] != '\0') {
        Cvar_Assign("fs_game", "");
    }
    // Read back from the variable, so it has to follow the loop that applies the pairs. The three
    // modes below come straight from the text, because ApplySystemInfoPair leaves saved settings
    // alone.
    serverPure = Cvar_IntegerOf("sv_pure");
    serverVmGame = Str_ToInt(Info_ValueForKey(systemInfo, "vm_game"));
    serverVmCgame = Str_ToInt(Info_ValueForKey(systemInfo, "vm_cgame"));
    serverVmUi = Str_ToInt(Info_ValueForKey(systemInfo, "vm_ui"));
}

void CL_ParseGamestate(bitmsg_t* msg) {
    Con_Close();
    clConn.connectPacketCount = 0;
    cl = {};
    // ParseServerCommand skips commands up to this number from here on.
    clConn.serverCommandSequence = MSG_GetLong(msg);
    cl.gameState.dataCount = 1;
    for (;;) {
        const int op = MSG_GetByte(msg);
        if (op == svc_end) {
            break;
        }
        if (op == svc_configstring) {
            ParseConfigString(msg);
        } else if (op == svc_baseline) {
            ParseBaseline(msg);
        } else {
            Com_RaiseError(ERRLVL_DROP, "CL_ParseGamestate: bad command byte");
        }
    }
    clConn.clientNum = MSG_GetLong(msg);
    clConn.checksumFeed = MSG_GetLong(msg);
    CL_ParseRandomMapData(msg);
    // The system info names the packs and the game folder, so it comes before the file system
    // decides whether to restart, and both come before the downloads.
    CL_SystemInfoChanged();
    FS_RestartIfNeeded(clConn.checksumFeed);
    CL_InitDownloads();
    Cvar_Assign("cl_paused", "0");
}

// Merges two lists in rising order of entity number: the old snapshot's and the message's changes.
// With old entities 3, 5 and 9 and changes for 5 and 7, 3 is copied, 5 is read as a delta from its
// old state, 7 starts from its baseline, and 9 is copied after the message's list has ended. With
// a null old, the entities in the message start from their baselines.
void CL_ParsePacketEntities(bitmsg_t* msg, const clientSnapshot_t* old, clientSnapshot_t* snapshot) {
    snapshot->parseEntitiesNum = cl.parseEntitiesNum;
    snapshot->numEntities = 0;
    const int shownet = ShowNet();
    int oldIndex = 0;
    const entstate_t* oldEntity = nullptr;
    int oldnum = NO_OLD_ENTITY;
    const auto nextOld = [&]() {
        if (old == nullptr || oldIndex >= old->numEntities) {
            oldnum = NO_OLD_ENTITY;
            return;
        }
        oldEntity = &cl.parseEntities[(old->parseEntitiesNum + oldIndex) & (MAX_PARSE_ENTITIES - 1)];
        oldnum = oldEntity->number;
        ++oldIndex;
    };
    const auto store = [&](const entstate_t* from, int number) {
        if (snapshot->numEntities >= MAX_GENTITIES) {
            Com_RaiseError(ERRLVL_DROP, "CL_ParsePacketEntities: too many entities");
        }
        entstate_t* slot = &cl.parseEntities[cl.parseEntitiesNum & (MAX_PARSE_ENTITIES - 1)];
        if (from == nullptr) {
            // NOLINTNEXTLINE(clang-analyzer-core.NonNullParamChecker): only while oldnum names oldEntity
            *slot = *oldEntity; // carried over unchanged
        } else {
            MSG_GetDeltaEntity(msg, from, slot, number);
        }
        // A delta can remove an entity, which leaves ENTITYNUM_NONE in the slot. The counters then
        // stand still and the next entity reuses the slot.
        if (slot->number != ENTITYNUM_NONE) {
            ++cl.parseEntitiesNum;
            ++snapshot->numEntities;
        }
    };

    nextOld();
    for (;;) {
        const int number = MSG_GetBits(msg, ENTITY_NUMBER_BITS);
        if (number == ENTITYNUM_NONE) {
            break;
        }
        if (MSG_ReadPastEnd(msg)) {
            Com_RaiseError(ERRLVL_DROP, "CL_ParsePacketEntities: end of message");
        }
        while (oldnum < number) {
            if (shownet == 3) {
                Com_Print("%3i:  unchanged: %i\n", msg->readCount, oldnum);
            }
            store(nullptr, oldnum);
            nextOld();
        }
        if (oldnum == number) {
            if (shownet == 3) {
                Com_Print("%3i:  delta: %i\n", msg->readCount, number);
            }
            store(oldEntity, number);
            nextOld();
        } else {
            if (shownet == 3) {
                Com_Print("%3i:  baseline: %i\n", msg->readCount, number);
            }
            store(&cl.entityBaselines[number], number);
        }
    }
    while (oldnum != NO_OLD_ENTITY) {
        if (shownet == 3) {
            Com_Print("%3i:  unchanged: %i\n", msg->readCount, oldnum);
        }
        store(nullptr, oldnum);
        nextOld();
    }
}

namespace {

// The base a delta snapshot is built on, or null when it is gone; the snapshot is still read either way.
const clientSnapshot_t* DeltaBase(const clientSnapshot_t& snapshot, bool* usable) {
    // The low bits of the number pick the slot, so it may hold another message by now: in a ring
    // of 32, say, 10 and 42 share one. Hence the test of messageNum. The last test rejects a base
    // whose entities lie too far back in the ring of parsed entities.
    const clientSnapshot_t* base = &cl.snapshots[snapshot.deltaNum & (PACKET_BACKUP - 1)];
    *usable = false;
    if (!base->valid) {
        Com_Print("Delta from invalid frame (not supposed to happen!).\n");
    } else if (base->messageNum != snapshot.deltaNum) {
        Com_Print("Delta frame too old.\n");
    } else if (cl.parseEntitiesNum - base->parseEntitiesNum > PARSE_ENTITIES_BASE_LIMIT) {
        Com_DevPrint("Delta parseEntitiesNum too old.\n");
    } else {
        *usable = true;
    }
    return base;
}

// Walks back from the newest packet sent to the first that the player state already covers. If
// packets for server times 1000, 1050 and 1100 left at 5000, 5050 and 5100, a commandTime of 1060
// seen at 5120 matches the second, and the ping is 70. NO_PING means that no packet in the ring
// matched.
std::int32_t MeasurePing(const clientSnapshot_t& snapshot) {
    for (int back = 0; back < PACKET_BACKUP; ++back) {
        const int sequence = clConn.netchan.outgoingSequence - 1 - back;
        const outPacket_t& sent = cl.outPackets[sequence & (PACKET_BACKUP - 1)];
        if (snapshot.ps.commandTime >= sent.packetServerTime) {
            return cls.realTime - sent.packetRealTime;
        }
    }
    return NO_PING;
}

} // namespace

// The snapshot is built in a local and reaches cl only when valid; its entities, though, go into
// the shared ring either way.
void CL_ParseSnapshot(bitmsg_t* msg) {
    clientSnapshot_t snapshot{};
    snapshot.serverCommandNum = clConn.serverCommandSequence;
    snapshot.serverTime = MSG_GetLong(msg);
    // Ends the time in which CL_IsPaused still answers 1 after the pause itself is over.
    if (configVar_t* paused = Cvar_Lookup("cl_paused")) {
        paused->modified = 0;
    }
    snapshot.messageNum = clConn.serverMessageSequence;
    const int deltaBack = MSG_GetByte(msg);
    // Message 100 with a byte of 3 is a delta from 97; a byte of 0 gives -1, a snapshot that needs
    // no base.
    snapshot.deltaNum = deltaBack == 0 ? -1 : CL_WrapSub(snapshot.messageNum, deltaBack);
    snapshot.snapFlags = MSG_GetByte(msg);

    const clientSnapshot_t* base = nullptr;
    if (snapshot.deltaNum < 1) {
        snapshot.valid = true;
        cls.demoWaiting = false;
    } else {
        bool usable = false;
        base = DeltaBase(snapshot, &usable);
        snapshot.valid = usable;
    }

    const int maskLength = MSG_GetByte(msg);
    // Tested before the copy, because the length comes from the server and must not exceed what
    // the mask may hold.
    if (maskLength < 0 || maskLength > MAX_AREA_MASK_BYTES) {
        Com_RaiseError(ERRLVL_DROP, "CL_ParseSnapshot: area mask of %i bytes", maskLength);
    }
    MSG_GetBlock(msg, snapshot.areamask, maskLength);

    const int shownet = ShowNet();
    if (shownet >= 2) {
        ShowPosition(msg, "playerstate");
    }
    const plstate_t* basePlayer = base != nullptr ? &base->ps : nullptr;
    MSG_GetPlayerStateDelta(msg, basePlayer, &snapshot.ps);
    if (shownet >= 2) {
        ShowPosition(msg, "packet entities");
    }
    CL_ParsePacketEntities(msg, base, &snapshot);
    // An unusable snapshot was read through to keep in step with the message; it is dropped here,
    // and the last valid one stays current.
    if (!snapshot.valid) {
        return;
    }

    // The ring entries skipped since the last valid snapshot can no longer be delta bases.
    const int first = std::max(CL_WrapAdd(cl.snap.messageNum, 1), CL_WrapSub(snapshot.messageNum, PACKET_BACKUP - 1));
    // With the last valid snapshot at 50 and this one at 53, the slots of 51 and 52 are marked.
    // After a long gap the lower bound keeps this to less than one round of the ring.
    for (int number = first; number < snapshot.messageNum; ++number) {
        cl.snapshots[number & (PACKET_BACKUP - 1)].valid = false;
    }
    snapshot.ping = MeasurePing(snapshot);
    cl.snap = snapshot;
    cl.snapshots[snapshot.messageNum & (PACKET_BACKUP - 1)] = snapshot;
    if (shownet == 3) {
        Com_Print("   snapshot:%i  delta:%i  ping:%i\n", snapshot.messageNum, snapshot.deltaNum, snapshot.ping);
    }
    cl.newSnapshots = true;
    // A loaded client game takes the client into the game at its first active snapshot (CL_SetCGameTime).
    if (cls.state == CP_AWAITING_SNAPSHOT && cls.cgameVm == nullptr) {
        cls.state = CP_IN_GAME;
    }
}

void CL_ParseServerMessage(bitmsg_t* msg) {
    const int shownet = ShowNet();
    if (shownet == 1) {
        Com_Print("%i ", msg->curSize);
    } else if (shownet >= 2) {
        Com_Print("------------------\n");
    }
    MSG_UseBitMode(msg);

    // A hostile acknowledgement must not make the client resend more than its ring holds, or less than nothing.
    clConn.reliableAcknowledge = MSG_GetLong(msg);
    if (clConn.reliableAcknowledge < clConn.reliableSequence - MAX_RELIABLE_COMMANDS ||
        clConn.reliableAcknowledge > clConn.reliableSequence) {
        // Counts as everything acknowledged, so nothing is left to resend.
        clConn.reliableAcknowledge = clConn.reliableSequence;
    }

    // Starting the level runs the event loop (CL_DownloadsComplete); a message parsed there is newer than
    // what is left of this one, which then ends.
    static std::uint32_t parsedMessages = 0;
    // A nested call raises the static count, and the outer loop then sees that it no longer
    // matches its own number.
    const std::uint32_t thisMessage = ++parsedMessages;
    while (!MSG_ReadPastEnd(msg) && parsedMessages == thisMessage) {
        const int op = MSG_GetByte(msg);
        if (op == svc_end) {
            if (shownet >= 2) {
                ShowPosition(msg, "END OF MESSAGE");
            }
            return;
        }
        if (shownet >= 2) {
            if (op >= 0 && op < static_cast<int>(std::size(OPERATION_NAMES))) {
                ShowPosition(msg, OPERATION_NAMES[op]);
            } else {
                Com_Print("%3i:BAD CMD %i\n", msg->readCount - 1, op);
            }
        }
        switch (op) {
        case svc_nop: break;
        case svc_gamestate: CL_ParseGamestate(msg); break;
        case svc_serverCommand: ParseServerCommand(msg); break;
        case svc_snapshot: CL_ParseSnapshot(msg); break;
        case svc_download: CL_ParseDownload(msg); break;
        case svc_mapchange: CL_CGameMapChange(); break;
        default:
            // This break leaves just the switch; the loop condition then fails, and the error
            // after the loop reports the short message.
            if (MSG_ReadPastEnd(msg)) {
                break;
            }
            Com_RaiseError(ERRLVL_DROP, "CL_ParseServerMessage: Illegible server message\n");
        }
    }
    if (parsedMessages != thisMessage) {
        return;
    }
    Com_RaiseError(ERRLVL_DROP, "CL_ParseServerMessage: read past end of server message");
}
