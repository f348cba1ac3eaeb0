// Fills the core's outward calls with the subsystems this program links. Each subsystem adds its entries here
// as it lands; until then the core's defaults stand.
#include "app/engine_hooks.h"

#include "core/common/hooks.h"
#include "core/common/mathlib.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/net/netchan.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "core/vm/vm.h"
#include "platform/sys.h"

namespace {
void installPlatform(CoreHooks& hooks) {
    hooks.nextPlatformEvent = Sys_NextEvent;
    hooks.timeMsec = [] { return Sys_TimeMsec(0); };
    hooks.rawTimeMsec = [] { return Sys_TimeMsec(1); };
    hooks.platformInit = Sys_PlatformInit;
    hooks.showConsole = [](std::int32_t visibility, bool quitOnClose) { Sys_ShowConsole(visibility, quitOnClose); };
    hooks.shutdownAndExit = Sys_ShutdownAndExit;
}

void installCoreServices(CoreHooks& hooks) {
    hooks.zoneSetup = Z_Setup;
    hooks.hunkStartupClear = Hunk_StartupClear;
    hooks.setRandomSeed = Random_SetSeed;
    hooks.unitRandomFromSeed = [](std::int32_t* seed) { return Random_UnitFromSeed(*seed); };
    hooks.stringPackagesInit = SE_Init;
    hooks.netchanStartup = [](std::int32_t port) { Netchan_Startup(port); };
    hooks.vmStartup = VM_Startup;
    hooks.matchPattern = [](const char* pattern, const char* name) { return Com_MatchPattern(pattern, name, false); };
    hooks.infoSetValue = [](char* info, std::int32_t capacity, const char* key, const char* value) {
        if (capacity > 1024) {
            Info_SetValueInBigString(info, key, value);
        } else {
            Info_SetValueForKey(info, key, value);
        }
    };
}

void installFiles(CoreHooks& hooks) {
    hooks.fsFirstInit = FS_FirstInit;
    hooks.fsIsReady = [] { return FS_IsReady() != 0; };
    hooks.fsForceFlush = [](std::int32_t handle) { FS_MakeUnbuffered(handle); };
    hooks.fsTeardown = FS_Teardown;
    hooks.fsClearServerPacks = [] { FS_SetServerPacks("", ""); };
}
} // namespace

void App_InstallEngineHooks() {
    coreHooks = Com_DefaultHooks();
    installPlatform(coreHooks);
    installCoreServices(coreHooks);
    installFiles(coreHooks);
}
