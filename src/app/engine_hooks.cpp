// Fills the core's outward calls with the subsystems this program links. The core's defaults already reach the
// platform and the core's own services; each subsystem above the core adds its entries here as it lands.
#include "app/engine_hooks.h"

#include "core/common/hooks.h"

void App_InstallEngineHooks() {
    coreHooks = Com_DefaultHooks();
}
