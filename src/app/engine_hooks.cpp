// Fills the core's outward calls with the subsystems this program links. The core's defaults already reach the
// platform and the core's own services; each subsystem above the core adds its entries here as it lands.
#include "app/engine_hooks.h"

#include "core/common/hooks.h"
#include "core/memory/zone.h"
#include "core/vm/vm.h"
#include "server/server.h"

namespace {
bool serverGameCommand() {
    return SV_GameHandlesCommand();
}

void installServerHooks() {
    coreHooks.serverInit = SV_InitSubsystem;
    coreHooks.serverFrame = SV_AdvanceFrame;
    coreHooks.serverStop = SV_StopServer;
    coreHooks.serverGameCommand = serverGameCommand;
    coreHooks.serverPacket = SV_PacketEvent;
}

// Level memory ends with the modules that live in it.
void installZoneServices() {
    zoneServices_t services{};
    services.shutdownGame = SV_UnloadGameModule;
    services.releaseVirtualMachines = VM_ReleaseAll;
    Z_SetServices(services);
}
} // namespace

void App_InstallEngineHooks() {
    coreHooks = Com_DefaultHooks();
    installServerHooks();
    installZoneServices();
}
