// Fills the core's outward calls with the subsystems this program links.
#include "app/engine_hooks.h"

#include "client/avi_capture.h"
#include "client/cinematic.h"
#include "client/client.h"
#include "client/client_commands.h"
#include "client/client_main.h"
#include "client/console.h"
#include "client/input.h"
#include "client/keys.h"
#include "core/common/hooks.h"
#include "core/memory/zone.h"
#include "core/vm/vm.h"
#include "server/server.h"
#include "sound/sound.h"
#include "world/randommap/rm_generator.h"
#include "world/terrain.h"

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

void installClientHooks() {
    coreHooks.keyEvent = &CL_HandleKeyEvent;
    coreHooks.charEvent = &CL_HandleCharEvent;
    coreHooks.registerBindCommands = &Key_RegisterBindCommands;
    coreHooks.saveBindings = &Key_SaveBindings;
    coreHooks.consolePrint = &Con_PrintToBuffer;
    coreHooks.mouseEvent = &CL_HandleMouseDelta;
    coreHooks.joystickEvent = &CL_JoystickEvent;
    coreHooks.forwardToServer = &CL_PassCommandToServer;
    coreHooks.clientInit = &CL_InitializeClient;
    coreHooks.clientStartSubsystems = &CL_StartClientSubsystems;
    coreHooks.clientFrame = &CL_RunClientFrame;
    coreHooks.clientDropConnection = &CL_DropConnection;
    coreHooks.clientClearLevelMemory = &CL_ClearLevelMemory;
    coreHooks.clientShutdown = &CL_Shutdown;
    coreHooks.clientPacket = &CL_HandlePacketEvent;
}

// Level memory ends with the modules that live in it.
void installZoneServices() {
    zoneServices_t services{};
    services.shutdownGame = SV_UnloadGameModule;
    services.releaseVirtualMachines = VM_ReleaseAll;
    // When the heap runs out, sounds of past levels go first, then the oldest sounds one by one.
    services.freeUnusedSounds = [] { return SND_RegisterAudio_LevelLoadEnd(1) != 0; };
    services.soundIsLoading = SND_IsLoading;
    services.reclaimOldestSound = SND_ReclaimForZone;
    services.stopCinematics = [] { trFMV::stopAll(); };
    Z_SetServices(services);
}

// The mixer hands its output to a running capture and takes its clock from it.
void installCaptureHooks() {
    soundHooks_t hooks{};
    hooks.aviRecording = CL_AviIsRecording;
    hooks.aviAddAudio = [](const std::uint8_t* pcm, int bytes) { CL_AviAddAudio(pcm, bytes); };
    hooks.aviFrameRate = CL_AviFrameRate;
    S_SetHooks(hooks);
}
} // namespace

// Random terrain comes from the random map generator.
void installWorldServices() {
    cmTerrainServices.synthesise = RMG_CreateSynth;
}

void App_InstallEngineHooks() {
    coreHooks = Com_DefaultHooks();
    installWorldServices();
    installServerHooks();
    installClientHooks();
    installZoneServices();
    installCaptureHooks();
}
