// The defaults of the core's outward calls: the core's and the platform's own services where they exist, and
// for the subsystems above the core the least that keeps the core running alone.
#include "core/common/hooks.h"

#include "core/common/common.h"
#include "core/common/common_private.h"
#include "core/common/mathlib.h"
#include "core/console/cmd.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/net/netchan.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "core/vm/vm.h"
#include "platform/sys.h"

namespace {
void nothing() {}
void nothingInt(std::int32_t) {}
void nothingText(const char*) {}
bool declined() {
    return false;
}
void nothingPacket(const peeraddr_t&, bitmsg_t*) {}
void nothingEvent(std::int32_t, std::int32_t, std::int32_t) {}

// Commands nobody else takes go to the connected server; without a client nobody is connected.
void unknownCommand() {
    // A name that starts with '-' passes without a message: "foo" is reported, "-foo" is not.
    if (Cmd_ArgAt(0)[0] != '-') {
        Com_Print("Unknown command \"%s\"\n", Cmd_ArgAt(0));
    }
}

// With no key system linked in, no key is bound.
void noBindings(std::int32_t handle) {
    static constexpr char unbindAll[] = "unbindall\n";
    // sizeof counts the terminating zero, so one is taken off and just the 10 characters are
    // written.
    FS_Write(unbindAll, sizeof(unbindAll) - 1, handle);
}

void setInfoValue(char* info, std::int32_t capacity, const char* key, const char* value) {
    constexpr std::int32_t normalInfoBytes = 1024;
    // The capacity only selects the function and is not passed on: 1024 takes the normal one, 8192
    // the big one.
    if (capacity > normalInfoBytes) {
        Info_SetValueInBigString(info, key, value);
    } else {
        Info_SetValueForKey(info, key, value);
    }
}

// At quit every handle closes, the log and journal too; a restart keeps those.
void fsQuit() {
    // Handles are closed before the teardown and only while the file system is up; the teardown
    // runs in either case. The loop starts at 1 because 0 stands for a failed open.
    if (FS_IsReady()) {
        for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
            FS_CloseHandle(handle);
        }
    }
    FS_Teardown();
}

// The caller reads all four counters afterwards, so they must be written even though nothing was
// traced.
void noTraces(std::int32_t counters[4]) {
    for (int i = 0; i < 4; ++i) {
        counters[i] = 0;
    }
}
} // namespace

coreHooks_t Com_DefaultHooks() {
    coreHooks_t hooks{};
    hooks.nextPlatformEvent = Sys_NextEvent;
    hooks.timeMsec = [] { return Sys_TimeMsec(0); };
    hooks.rawTimeMsec = [] { return Sys_TimeMsec(1); };
    hooks.platformInit = Sys_PlatformInit;
    hooks.showConsole = [](std::int32_t visibility, bool quitOnClose) { Sys_ShowConsole(visibility, quitOnClose); };
    hooks.shutdownAndExit = [] { Sys_ShutdownAndExit(); };
    hooks.zoneSetup = Z_Setup;
    hooks.hunkStartupClear = Hunk_StartupClear;
    hooks.setRandomSeed = Random_SetSeed;
    // The table passes the seed by pointer and the function takes a reference, so the caller's own
    // seed still advances.
    hooks.unitRandomFromSeed = [](std::int32_t* seed) { return Random_UnitFromSeed(*seed); };
    hooks.stringPackagesInit = SE_Init;
    hooks.fsFirstInit = FS_FirstInit;
    hooks.fsIsReady = [] { return FS_IsReady() != 0; };
    hooks.fsTeardown = fsQuit;
    hooks.fsClearServerPacks = [] { FS_SetServerPacks("", ""); };
    hooks.netchanStartup = Netchan_Startup;
    hooks.vmStartup = VM_Startup;
    hooks.matchPattern = [](const char* pattern, const char* name) { return Com_MatchPattern(pattern, name, false); };
    hooks.infoSetValue = setInfoValue;
    hooks.serverInit = nothing;
    hooks.serverFrame = nothingInt;
    hooks.serverStop = nothingText;
    hooks.serverGameCommand = declined;
    hooks.serverPacket = nothingPacket;
    hooks.clientInit = nothing;
    hooks.clientStartSubsystems = nothing;
    hooks.clientFrame = nothingInt;
    hooks.clientDropConnection = nothingInt;
    hooks.clientClearLevelMemory = nothing;
    hooks.clientBeginLocalServerLoad = nothing;
    hooks.clientShutdown = nothing;
    hooks.clientPacket = nothingPacket;
    hooks.keyEvent = nothingEvent;
    hooks.charEvent = nothingInt;
    hooks.mouseEvent = nothingEvent;
    hooks.joystickEvent = nothingEvent;
    hooks.cgameCommand = declined;
    hooks.uiCommand = declined;
    hooks.forwardToServer = unknownCommand;
    hooks.consolePrint = nothingText;
    hooks.registerBindCommands = nothing;
    hooks.saveBindings = noBindings;
    hooks.nextLoopbackPacket = NET_TakeLoopbackPacket;
    hooks.releaseWorld = nothing;
    hooks.takeTraceCounters = noTraces;
    return hooks;
}

// Filled by a function call during static initialisation, so initialisers in other source files
// cannot count on its entries yet.
coreHooks_t coreHooks = Com_DefaultHooks();
