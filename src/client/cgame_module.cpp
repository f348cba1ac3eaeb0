// The client-game module's life and what it reads of the connection: start and stop, the client's server
// clock, server commands, configstrings, snapshots, user commands and baselines.
#include "client/cgame.h"

#include "client/client.h"
#include "client/client_active.h"
#include "client/client_commands.h"
#include "client/client_main.h"
#include "client/client_parse.h"
#include "client/console.h"
#include "client/demo.h"
#include "client/model_handles.h"
#include "client/renderer.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "core/vm/vm.h"
#include "effects/fx_system.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

// Runs the client-game module from load to shutdown and answers what it asks about the connection.
// Start loads the module and leaves the client awaiting a snapshot; CL_SetCGameTime then enters
// the game on the first active one and afterwards moves cl.serverTime each frame, which the draw
// call hands to the module. The module pulls server commands, snapshots, user commands and
// baselines by number, mostly from rings that overwrite their oldest entries. Configstring changes
// rebuild one packed text block. The state lives in cls, cl and clConn, and stop must run before
// the module's memory goes away.
clModuleServices_t CL_DefaultModuleServices() {
    clModuleServices_t services{};
    services.populateTerrain = [](std::int32_t, const char*) {};
    services.scriptAddGlobalDefine = [](const char*) -> std::int32_t { return 0; };
    services.scriptLoadSource = [](const char*) -> std::int32_t { return 0; };
    services.scriptFreeSource = [](std::int32_t) -> std::int32_t { return 0; };
    services.scriptReadToken = [](std::int32_t, void*) -> std::int32_t { return 0; };
    services.scriptFileAndLine = [](std::int32_t, char*, std::int32_t*) -> std::int32_t { return 0; };
    services.scriptLoadGlobalDefines = [](const char*) -> std::int32_t { return 0; };
    services.scriptClearGlobalDefines = []() -> std::int32_t { return 0; };
    return services;
}

// Starts with the do-nothing set, so each pointer is callable before the program fills in its own.
// A replacement that leaves a member null would break that.
clModuleServices_t clModuleServices = CL_DefaultModuleServices();

namespace {

constexpr int NUDGE_LIMIT_MSEC = 30;
// Both limits are compared with "greater than": an error of exactly 500 ms is still averaged, and
// one of exactly 100 ms still drifts.
constexpr int RESET_DELTA_MSEC = 500;
constexpr int FAST_DELTA_MSEC = 100;
constexpr int EXTRAPOLATION_MARGIN_MSEC = 5;
constexpr int TIMEDEMO_FRAME_MSEC = 50;

// The big-configstring buffer: "bcs0", "bcs1" and "bcs2" assemble a "cs" command in it.
struct CgameState {
    // Keeps its text between server commands, because the pieces of one configstring arrive as
    // separate commands.
    char bigConfigString[BIG_CONFIGSTRING_BYTES] = {};
};
CgameState cgame;

// On a pure server the server's choice of load mode overrides the local variable.
std::int32_t LoadMode(const char* variable, std::int32_t serverMode) {
    return serverPure != 0 ? serverMode : Cvar_IntegerOf(variable);
}

// ---- The clock ------------------------------------------------------------------------------------------

void AdjustTimeDelta() {
    // Cleared before the demo test, so a snapshot is handled once even when a demo needs no
    // correction.
    cl.newSnapshots = false;
    if (cls.demoPlaying) {
        return;
    }
    const bool show = Cvar_IntegerOf("cl_showTimeDelta") != 0;
    // The delta is what must be added to real time to get server time: a snapshot at 50000
    // received at real time 20000 gives 30000.
    const std::int32_t newDelta = CL_WrapSub(cl.snap.serverTime, cls.realTime);
    // Taken in 64 bits, since the difference of two 32-bit values can exceed 32 bits.
    const std::int64_t difference = std::abs(std::int64_t{newDelta} - cl.serverTimeDelta);
    if (difference > RESET_DELTA_MSEC) {
        // Too far off to smooth. The old server time is moved as well, because AdvanceClock uses
        // it as a lower bound and would otherwise hold the clock at its former value after a jump
        // backwards.
        cl.serverTimeDelta = newDelta;
        cl.oldServerTime = cl.snap.serverTime;
        cl.serverTime = cl.snap.serverTime;
        if (show) {
            Com_Print("<RESET> ");
        }
    } else if (difference > FAST_DELTA_MSEC) {
        // Errors of 101 to 500 ms are halved per snapshot: a delta of 30000 against a new 30200
        // becomes 30100.
        if (show) {
            Com_Print("<FAST> ");
        }
        // An arithmetic shift: halves towards minus infinity.
        cl.serverTimeDelta = static_cast<std::int32_t>((std::int64_t{cl.serverTimeDelta} + newDelta) >> 1);
    } else {
        // Slow drift only at normal speed or while frozen, where the real time is the game's.
        const float scale = Cvar_NumberOf("timescale");
        if (scale == 0.0f || scale == 1.0f) {
            // Each snapshot pushes the clock 1 ms forward until AdvanceClock reports that it ran
            // up to the newest snapshot, then 2 ms back. The delta thus hovers just short of
            // extrapolating instead of settling on a measured value.
            if (cl.extrapolatedSnapshot) {
                cl.extrapolatedSnapshot = false;
                cl.serverTimeDelta -= 2;
            } else {
                cl.serverTimeDelta += 1;
            }
        }
    }
    if (show) {
        Com_Print("%i ", cl.serverTimeDelta);
    }
}

void FirstSnapshot() {
    // An inactive snapshot leaves the state at CP_AWAITING_SNAPSHOT, so the next new snapshot
    // tries again.
    if ((cl.snap.snapFlags & SNAPFLAG_NOT_ACTIVE) != 0) {
        return;
    }
    re.firstSnapshot();
    cls.state = CP_IN_GAME;
    cl.serverTimeDelta = CL_WrapSub(cl.snap.serverTime, cls.realTime);
    cl.oldServerTime = cl.snap.serverTime;
    // The base from which a timed demo counts its fixed frame steps.
    cl.timeDemoBaseTime = cl.snap.serverTime;
    char action[MAX_RELIABLE_COMMAND_TEXT];
    Cvar_TextOfInto("activeAction", action, sizeof(action));
    if (action[0] != '\0') {
        Cbuf_AddText(action);
        // Emptied once queued, so that the action runs for this entry into the game and not again
        // at the next.
        Cvar_Assign("activeAction", "");
    }
}

// False when the clock must not move this frame.
bool AwaitFirstSnapshot() {
    // The first call for a demo only sets the flag and reads nothing; reading starts with the
    // following frame.
    if (cls.demoPlaying && !clConn.firstDemoFrameSkipped) {
        clConn.firstDemoFrameSkipped = true;
        return false;
    }
    if (cls.demoPlaying) {
        CL_ReadDemoMessage();
    }
    if (cl.newSnapshots) {
        // Cleared here so that CL_SetCGameTime does not go on to correct a delta that
        // FirstSnapshot has just set exactly.
        cl.newSnapshots = false;
        FirstSnapshot();
    }
    return cls.state == CP_IN_GAME;
}

void AdvanceClock() {
    if (cls.demoPlaying && Cvar_IntegerOf("cl_freezeDemo") != 0) {
        return;
    }
    // A positive nudge shows an older moment, a negative one a later moment, by at most 30 ms
    // either way.
    const std::int32_t nudge = std::clamp(Cvar_IntegerOf("cl_timeNudge"), -NUDGE_LIMIT_MSEC, NUDGE_LIMIT_MSEC);
    const std::int32_t estimate = CL_WrapAdd(cls.realTime, cl.serverTimeDelta);
    // Never runs backwards: with real time 20000, delta 30000 and nudge 10 the result is 49990,
    // unless the previous frame already showed a later time, which is then kept.
    cl.serverTime = std::max(CL_WrapSub(estimate, nudge), cl.oldServerTime);
    cl.oldServerTime = cl.serverTime;
    // Tests the estimate without the nudge, so the drift does not react to the user's setting.
    // With a snapshot at 50004, an estimate of 49999 already counts as extrapolated.
    if (estimate >= CL_WrapSub(cl.snap.serverTime, EXTRAPOLATION_MARGIN_MSEC)) {
        cl.extrapolatedSnapshot = true;
    }
}

void RunDemoClock() {
    if (Cvar_IntegerOf("timedemo") != 0) {
        if (cl.timeDemoStart == 0) {
            cl.timeDemoStart = Sys_TimeMsec(0);
        }
        ++cl.timeDemoFrames;
        // Replaces the time AdvanceClock found: each rendered frame is 50 ms of demo, however long
        // it took. With a base of 1000 the third frame shows 1150.
        cl.serverTime = cl.timeDemoBaseTime + cl.timeDemoFrames * TIMEDEMO_FRAME_MSEC;
    }
    // Reads on until the newest snapshot lies strictly after the clock. A read may also take the
    // client out of the game, and without the state test the loop could then go on with no
    // snapshot to end it.
    while (cl.serverTime >= cl.snap.serverTime) {
        CL_ReadDemoMessage();
        if (cls.state != CP_IN_GAME) {
            return;
        }
    }
}

// ---- Server commands ------------------------------------------------------------------------------------

void PrintStoredCommands() {
    // The number printed is the ring slot, not the command's sequence number.
    for (int slot = 0; slot < MAX_RELIABLE_COMMANDS; ++slot) {
        if (clConn.serverCommands[slot][0] != '\0') {
            Com_Print("%i: %s\n", slot, clConn.serverCommands[slot]);
        }
    }
}

[[noreturn]] void ServerDisconnects() {
    char reason[EXPANDED_TEXT_SIZE];
    CL_ExpandServerText(reason, Cmd_ArgAt(1));
    Com_RaiseError(ERRLVL_SERVER_DISCONNECT, "%s: %s\n", SE_Lookup("MP_SVGAME_SERVER_DISCONNECTED"), reason);
}

// Adds a piece to the big configstring; drops when the whole would reach BIG_INFO_STRING.
void AppendBigPiece(const char* piece, std::size_t extra) {
    const std::size_t length = std::strlen(cgame.bigConfigString);
    const std::size_t pieceLength = std::strlen(piece);
    // The sum must stay below 8192 to leave room for the terminator, and extra reserves the
    // closing quote of the last piece. With 8000 bytes held, a final piece of 190 fits (8191) and
    // one of 191 drops.
    if (length + pieceLength + extra >= BIG_CONFIGSTRING_BYTES) {
        Com_RaiseError(ERRLVL_DROP, "bcs exceeded BIG_INFO_STRING");
    }
    std::memcpy(cgame.bigConfigString + length, piece, pieceLength + 1);
}

// Gives 1 when the module should act on the command, whose tokens are then in place, and 0 when it
// was consumed here. Words not handled below pass through with 1.
std::int32_t RunServerCommand(const char* text) {
    Cmd_SplitLine(text);
    const char* word = Cmd_ArgAt(0);
    if (std::strcmp(word, "disconnect") == 0) {
        ServerDisconnects();
    }
    if (std::strcmp(word, "bcs0") == 0) {
        // The quote stays open until "bcs2" closes it: pieces abc, def and ghi for index 5 end up
        // as cs 5 "abcdefghi".
        Com_sprintf(cgame.bigConfigString, sizeof(cgame.bigConfigString), "cs %s \"%s", Cmd_ArgAt(1), Cmd_ArgAt(2));
        return 0;
    }
    if (std::strcmp(word, "bcs1") == 0) {
        AppendBigPiece(Cmd_ArgAt(2), 0);
        return 0;
    }
    if (std::strcmp(word, "bcs2") == 0) {
        AppendBigPiece(Cmd_ArgAt(2), 1);
        std::strcat(cgame.bigConfigString, "\"");
        // The assembled text takes the place of the received one, both as tokens and in text, so
        // the "cs" branch below treats it like a configstring sent whole.
        Cmd_SplitLine(cgame.bigConfigString);
        word = Cmd_ArgAt(0);
        text = cgame.bigConfigString;
    }
    if (std::strcmp(word, "cs") == 0) {
        CL_ConfigstringModified();
        Cmd_SplitLine(text); // the module reads the tokens again
        return 1;
    }
    if (std::strcmp(word, "map_restart") == 0) {
        Con_ClearNotify();
        Cmd_SplitLine(text);
        // Commands from before the restart must not be replayed; CL_GetUserCmd hands out zeroed
        // ones until new input is stored.
        std::memset(cl.cmds, 0, sizeof(cl.cmds));
        return 1;
    }
    if (std::strcmp(word, "clientLevelShot") == 0) {
        // The picture is taken only on the machine that runs the server.
        if (Cvar_IntegerOf("sv_running") == 0) {
            return 0;
        }
        Con_Close();
        // The waits let some frames be drawn without the console before the screenshot.
        Cbuf_AddText("wait ; wait ; wait ; wait ; screenshot levelshot\n");
        return 1;
    }
    return 1;
}

// Rebuilds the configstring block with one text replaced.
void RebuildGameState(int changed, const char* text) {
    // The unchanged texts are copied out of this snapshot of the block, which is static to keep so
    // large an object off the stack. The function is therefore not reentrant.
    static configStringBlock_t old;
    old = cl.gameState;
    cl.gameState = {};
    // Byte 0 stays a zero byte, so offset 0 reads as the empty string. Empty values are skipped
    // below and rely on this.
    cl.gameState.dataCount = 1;
    for (int index = 0; index < MAX_CONFIGSTRINGS; ++index) {
        const char* value = index == changed ? text : old.stringData + old.stringOffsets[index];
        const std::size_t length = std::strlen(value);
        if (length == 0) {
            continue;
        }
        // Counts the terminator too; filling the block to its last byte is still allowed.
        if (static_cast<std::size_t>(cl.gameState.dataCount) + length + 1 > MAX_GAMESTATE_CHARS) {
            Com_RaiseError(ERRLVL_DROP, "MAX_GAMESTATE_CHARS exceeded");
        }
        cl.gameState.stringOffsets[index] = cl.gameState.dataCount;
        std::memcpy(cl.gameState.stringData + cl.gameState.dataCount, value, length + 1);
        cl.gameState.dataCount += static_cast<std::int32_t>(length + 1);
    }
}

} // namespace

// These fix the block's layout and limits at build time: a reordered or resized member stops the
// build instead of shifting what the module reads.
static_assert(sizeof(configStringBlock_t) == CONFIGSTRING_BLOCK_BYTES);
static_assert(offsetof(configStringBlock_t, stringData) == 5600 && offsetof(configStringBlock_t, dataCount) == 21600);
static_assert(MAX_CONFIGSTRINGS == MODULE_CONFIGSTRINGS && MAX_GAMESTATE_CHARS == MODULE_GAMESTATE_CHARS);

// ---- Start and stop -------------------------------------------------------------------------------------

void CL_StartCgameModule() {
    Con_Close();
    const char* info = CL_ConfigString(CSI_SERVERINFO);
    Com_sprintf(cls.mapFileName, sizeof(cls.mapFileName), "maps/%s.bsp", Info_ValueForKey(info, "mapname"));
    vm_t* vm = VM_Create("vuruvo_cgame", CL_DispatchCgameTrap, LoadMode("vm_cgame", serverVmCgame));
    if (vm == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "VM_Create on cgame failed");
    }
    // Set before the startup call, because system calls made during startup look the module up
    // here.
    cls.cgameVm = vm;
    cls.state = CP_LOADING;
    // Startup learns the message and server command positions already reached, so the module can
    // continue from them, and its own client number.
    VM_Call(vm, CGC_STARTUP, static_cast<std::intptr_t>(clConn.serverMessageSequence),
            static_cast<std::intptr_t>(clConn.lastExecutedServerCommand), static_cast<std::intptr_t>(clConn.clientNum));
    // Skipped for demos and where the server allows cheats.
    if (!cls.demoPlaying && serverCheats == 0) {
        Cvar_RestoreCheatDefaults();
    }
    // From here on CL_SetCGameTime does its work; while loading it returns at once.
    cls.state = CP_AWAITING_SNAPSHOT;
    re.levelLoaded();
    Z_TouchAll();
    Con_ClearNotify();
}

void CL_StopCGameModule() {
    // Done even with no module loaded, so stopping twice is harmless.
    cls.keyCatchers &= ~CATCH_CGAME;
    cls.cgameStarted = false;
    if (cls.cgameVm == nullptr) {
        return;
    }
    vm_t* vm = cls.cgameVm;
    // The module must still be loaded and registered for this call, since its shutdown code may
    // make system calls.
    VM_Call(vm, CGC_SHUTDOWN);
    // The effects keep the module's view and buffer: nothing of them may outlive its memory.
    FxSys_Shutdown();
    // Uses the vm as the key to its handles, so it comes before the vm is destroyed.
    CL_ForgetModelHandles(vm);
    VM_Destroy(vm);
    cls.cgameVm = nullptr;
    // The buffer lies in the module's memory; a pointer kept past this point would dangle.
    cls.cgameSharedBuffer = nullptr;
    cls.cgameSharedBufferSize = 0;
}

void CL_DrawCGameView(std::int32_t stereoField) {
    if (cls.cgameVm == nullptr) {
        return;
    }
    // Without a local server the time is set for both 0 and 1; with one running, 0 is left alone
    // here.
    if (Cvar_IntegerOf("sv_running") == 0) {
        re.modelSystemTime(cl.serverTime, 0);
    }
    re.modelSystemTime(cl.serverTime, 1);
    VM_Call(cls.cgameVm, CGC_DRAW, static_cast<std::intptr_t>(cl.serverTime), static_cast<std::intptr_t>(stereoField),
            static_cast<std::intptr_t>(cls.demoPlaying ? 1 : 0));
}

std::int32_t CL_CGameConsoleCommand() {
    return cls.cgameVm != nullptr ? static_cast<std::int32_t>(VM_Call(cls.cgameVm, CGC_COMMAND)) : 0;
}

void CL_CGameMapChange() {
    if (cls.cgameVm != nullptr) {
        VM_Call(cls.cgameVm, CGC_MAP_CHANGE);
    }
}

void CL_SetCGameTime() {
    if (cls.state != CP_IN_GAME && cls.state != CP_AWAITING_SNAPSHOT) {
        return;
    }
    if (cls.state == CP_AWAITING_SNAPSHOT && !AwaitFirstSnapshot()) {
        return;
    }
    if (!cl.snap.valid) {
        Com_RaiseError(ERRLVL_DROP, "CL_SetCGameTime: !cl.snap.valid");
    }
    // The clock stands still only when both pause tests agree and the server is local. Against a
    // remote server time goes on.
    if (Cvar_IntegerOf("sv_paused") != 0 && CL_IsPaused() != 0 && Cvar_IntegerOf("sv_running") != 0) {
        return;
    }
    // Snapshot time may repeat from frame to frame but must not go back.
    if (cl.snap.serverTime < cl.oldFrameServerTime) {
        Com_RaiseError(ERRLVL_DROP, "cl.snap.serverTime < cl.oldFrameServerTime");
    }
    cl.oldFrameServerTime = cl.snap.serverTime;
    // The clock moves before the delta is corrected, so the correction sees this frame's
    // extrapolation flag and takes effect from the next frame. The demo clock comes last because a
    // timed demo overrides the result.
    AdvanceClock();
    if (cl.newSnapshots) {
        AdjustTimeDelta();
    }
    if (cls.demoPlaying) {
        RunDemoClock();
    }
}

// ---- What the module reads ------------------------------------------------------------------------------

std::int32_t CL_GetServerCommand(std::int32_t number) {
    // A command this old has been overwritten in the ring. A demo merely skips it; in live play a
    // lost reliable command cannot be made up, so the connection drops.
    if (number <= CL_WrapSub(clConn.serverCommandSequence, MAX_RELIABLE_COMMANDS)) {
        if (cls.demoPlaying) {
            return 0;
        }
        PrintStoredCommands();
        Com_RaiseError(ERRLVL_DROP, "CL_GetServerCommand: a reliable command was cycled out");
    }
    if (number > clConn.serverCommandSequence) {
        Com_RaiseError(ERRLVL_DROP, "CL_GetServerCommand: requested a command not received");
    }
    clConn.lastExecutedServerCommand = number;
    // The mask picks the ring slot and needs a ring size that is a power of two.
    return RunServerCommand(clConn.serverCommands[number & (MAX_RELIABLE_COMMANDS - 1)]);
}

void CL_ConfigstringModified() {
    const int index = Str_ToInt(Cmd_ArgAt(1));
    if (index < 0 || index >= MAX_CONFIGSTRINGS) {
        Com_RaiseError(ERRLVL_DROP, "CL_ConfigstringModified: bad index %i", index);
    }
    const char* text = Cmd_ArgsJoinedFrom(2);
    // A resent, unchanged text costs no rebuild and triggers no system info update.
    if (std::strcmp(text, CL_ConfigString(index)) == 0) {
        return;
    }
    RebuildGameState(index, text);
    // Runs after the rebuild, so the new text is already in the block.
    if (index == CSI_SYSTEMINFO) {
        CL_SystemInfoChanged();
    }
}

std::int32_t CL_GetSnapshot(std::int32_t number, moduleSnapshot_t* out) {
    if (number > cl.snap.messageNum) {
        Com_RaiseError(ERRLVL_DROP, "CL_GetSnapshot: snapshotNumber > cl.snapshot.messageNum");
    }
    // Too old to be in the ring. The 64-bit subtraction keeps a very negative number from
    // overflowing.
    if (std::int64_t{cl.snap.messageNum} - number >= PACKET_BACKUP) {
        return 0;
    }
    const clientSnapshot_t& snapshot = cl.snapshots[number & (PACKET_BACKUP - 1)];
    // The slot may hold an unusable snapshot or a different message that maps to the same slot.
    if (!snapshot.valid || snapshot.messageNum != number) {
        return 0;
    }
    // The snapshot itself survives, but its entities sit in a separate ring and may have been
    // overwritten by later ones.
    if (cl.parseEntitiesNum - snapshot.parseEntitiesNum >= MAX_PARSE_ENTITIES) {
        return 0;
    }
    out->snapFlags = snapshot.snapFlags;
    out->ping = snapshot.ping;
    out->serverTime = snapshot.serverTime;
    std::memcpy(out->areamask, snapshot.areamask, sizeof(out->areamask));
    out->ps = snapshot.ps;
    std::int32_t count = snapshot.numEntities;
    if (count > MAX_SNAPSHOT_ENTITIES) {
        Com_DevPrint("CL_GetSnapshot: truncated %i entities to %i\n", count, MAX_SNAPSHOT_ENTITIES);
        count = MAX_SNAPSHOT_ENTITIES;
    }
    // Keeps a negative count from reaching the module.
    count = std::max(count, 0);
    out->numEntities = count;
    for (std::int32_t i = 0; i < count; ++i) {
        // Masked per entity, because a snapshot's run of entities may wrap round the end of the
        // ring.
        out->entities[i] = cl.parseEntities[(snapshot.parseEntitiesNum + i) & (MAX_PARSE_ENTITIES - 1)];
    }
    out->serverCommandSequence = snapshot.serverCommandNum;
    return 1;
}

std::int32_t CL_GetUserCmd(std::int32_t number, inputcmd_t* out) {
    if (number > cl.cmdNumber) {
        Com_RaiseError(ERRLVL_DROP, "CL_GetUserCmd: %i >= %i", number, cl.cmdNumber);
    }
    // The oldest command still held is cmdNumber - CMD_BACKUP + 1; anything earlier has been
    // overwritten.
    if (number <= cl.cmdNumber - CMD_BACKUP) {
        return 0;
    }
    *out = cl.cmds[number & (CMD_BACKUP - 1)];
    return 1;
}

std::int32_t CL_GetBaseline(std::int32_t number, entstate_t* out) {
    // A negative number is no baseline either; the array has only 0..1023.
    if (number < 0 || number >= MAX_GENTITIES || (cl.entityBaselines[number].eFlags & EF_NOT_IN_SNAPSHOTS) == 0) {
        return 0;
    }
    *out = cl.entityBaselines[number];
    return 1;
}

std::span<std::byte> CL_CGameSharedBuffer() {
    if (cls.cgameVm == nullptr || cls.cgameSharedBuffer == nullptr) {
        return {};
    }
    return {reinterpret_cast<std::byte*>(cls.cgameSharedBuffer), static_cast<std::size_t>(cls.cgameSharedBufferSize)};
}

void CL_QueueCommandThroughCGame(std::string_view text) {
    const std::span<std::byte> shared = CL_CGameSharedBuffer();
    if (!shared.empty()) {
        // One byte is kept for the terminator: a 112-byte buffer takes 111 characters. The empty
        // test above keeps the subtraction from wrapping. Empty text still stores a terminator,
        // which clears the previous command.
        const std::size_t copied = std::min(text.size(), shared.size() - 1);
        std::memcpy(shared.data(), text.data(), copied);
        shared[copied] = std::byte{0};
    }
    if (text.empty()) {
        return;
    }
    // A string_view need not end in a zero byte, so the text is copied before it goes out as a C
    // string.
    std::string line(text);
    line += '\n';
    Cbuf_AddText(line.c_str());
}

std::intptr_t CL_CGameSharedCall(std::int32_t command) {
    if (cls.cgameVm == nullptr || cls.cgameSharedBuffer == nullptr) {
        return 0;
    }
    // No arguments are passed: the module finds its input in the shared buffer, which the caller
    // fills beforehand.
    return VM_Call(cls.cgameVm, command);
}
