// The defaults of the core's outward calls: each does nothing, or the least that keeps the core running alone.
#include "core/common/hooks.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/files/files.h"
#include "platform/sys.h"

#include <cstdlib>

namespace {
void nothing() {}
void nothingInt(std::int32_t) {}
void nothingText(const char*) {}
bool declined() {
    return false;
}
void nothingPacket(const std::uint8_t*, const std::uint8_t*, std::int32_t) {}
void nothingEvent(std::int32_t, std::int32_t, std::int32_t) {}
std::int32_t engineClock() {
    return Sys_TimeMsec(0);
}

systemEvent_t emptyEvent() {
    systemEvent_t event{};
    event.time = coreHooks.timeMsec();
    return event;
}

[[noreturn]] void exitProgram() {
    std::exit(0);
}

float middle(std::int32_t*) {
    return 0.5f;
}

// '*' matches any run of characters, '?' any one; letters compare without case.
bool glob(const char* pattern, const char* name) {
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name != '\0') {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern != '\0' && fold(*pattern) == fold(*name))) {
            ++pattern;
            ++name;
        } else if (star != nullptr) {
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*') {
        ++pattern;
    }
    return *pattern == '\0';
}

void noInfo(char*, std::int32_t, const char*, const char*) {}

// Commands nobody else takes go to the connected server; without a client nobody is connected.
void unknownCommand() {
    if (Cmd_ArgAt(0)[0] != '-') {
        Com_Print("Unknown command \"%s\"\n", Cmd_ArgAt(0));
    }
}

// With no key system linked in, no key is bound.
void noBindings(std::int32_t handle) {
    static constexpr char unbindAll[] = "unbindall\n";
    FS_Write(unbindAll, sizeof(unbindAll) - 1, handle);
}

std::int32_t noLoopback(std::int32_t, std::uint8_t*, std::uint8_t*, std::int32_t) {
    return -1;
}

// At quit every handle closes, the log and journal too; a restart keeps those.
void fsQuit() {
    for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
        if (FS_IsReady()) {
            FS_CloseHandle(handle);
        }
    }
    FS_Teardown();
}

void noTraces(std::int32_t counters[4]) {
    for (int i = 0; i < 4; ++i) {
        counters[i] = 0;
    }
}
} // namespace

CoreHooks Com_DefaultHooks() {
    CoreHooks hooks{};
    hooks.nextPlatformEvent = emptyEvent;
    hooks.timeMsec = engineClock;
    hooks.rawTimeMsec = engineClock;
    hooks.platformInit = nothing;
    hooks.showConsole = [](std::int32_t, bool) {};
    hooks.shutdownAndExit = exitProgram;
    hooks.zoneSetup = nothing;
    hooks.hunkStartupClear = nothing;
    hooks.setRandomSeed = nothingInt;
    hooks.unitRandomFromSeed = middle;
    hooks.stringPackagesInit = nothing;
    hooks.fsFirstInit = FS_FirstInit;
    hooks.fsIsReady = [] { return FS_IsReady() != 0; };
    hooks.fsForceFlush = FS_MakeUnbuffered;
    hooks.fsTeardown = fsQuit;
    hooks.fsClearServerPacks = [] { FS_SetServerPacks("", ""); };
    hooks.netchanStartup = nothingInt;
    hooks.vmStartup = nothing;
    hooks.matchPattern = glob;
    hooks.infoSetValue = noInfo;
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
    hooks.nextLoopbackPacket = noLoopback;
    hooks.releaseWorld = nothing;
    hooks.takeTraceCounters = noTraces;
    return hooks;
}

CoreHooks coreHooks = Com_DefaultHooks();
