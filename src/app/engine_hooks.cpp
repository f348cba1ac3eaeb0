// Fills the core's outward calls with the subsystems this program links. Each subsystem adds its entries here
// as it lands; until then the core's defaults stand.
#include "app/engine_hooks.h"

#include "core/common/hooks.h"
#include "core/text/string_package.h"

void App_InstallEngineHooks() {
    coreHooks = Com_DefaultHooks();

    coreHooks.stringPackagesInit = SE_Init;
}
