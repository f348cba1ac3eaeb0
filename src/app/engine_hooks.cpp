// Fills the core's outward calls with the subsystems this program links. Each subsystem adds its entries here
// as it lands; until then the core's defaults stand.
#include "app/engine_hooks.h"

#include "core/common/hooks.h"
#include "core/common/mathlib.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"

void App_InstallEngineHooks() {
    coreHooks = Com_DefaultHooks();

    // The file system (the string package reads through it at start-up).
    coreHooks.fsFirstInit = FS_FirstInit;
    coreHooks.fsIsReady = [] { return FS_IsReady() != 0; };
    coreHooks.fsTeardown = FS_Teardown;

    // Memory, text and the shared random generator.
    coreHooks.zoneSetup = Z_Setup;
    coreHooks.hunkStartupClear = Hunk_StartupClear;
    coreHooks.setRandomSeed = Random_SetSeed;
    coreHooks.unitRandomFromSeed = [](std::int32_t* seed) { return Random_UnitFromSeed(*seed); };
    coreHooks.stringPackagesInit = SE_Init;
    coreHooks.matchPattern = [](const char* pattern, const char* name) {
        return Com_MatchPattern(pattern, name, false);
    };
    coreHooks.infoSetValue = [](char* info, std::int32_t capacity, const char* key, const char* value) {
        if (capacity >= BIG_INFO_STRING) {
            Info_SetValueInBigString(info, key, value);
        } else {
            Info_SetValueForKey(info, key, value);
        }
    };
}
