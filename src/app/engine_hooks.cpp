// Fills the core's outward calls with the subsystems this program links.
#include "app/engine_hooks.h"
#include "app/sound_device.h"

#include "client/avi_capture.h"
#include "client/cgame.h"
#include "client/cinematic.h"
#include "client/client.h"
#include "client/client_commands.h"
#include "client/client_main.h"
#include "client/console.h"
#include "client/console_line.h"
#include "client/input.h"
#include "client/keys.h"
#include "client/module_calls.h"
#include "client/renderer.h"
#include "client/ui.h"
#include "core/common/hooks.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/net/delta.h"
#include "core/strings/strings.h"
#include "core/vm/vm.h"
#include "core/vm/vm_guard.h"
#include "platform/console_field_hooks.h"
#include "platform/game_window_hooks.h"
#include "server/server.h"
#include "sound/sound.h"
#include "world/collision.h"
#include "world/patch_collide.h"
#include "world/randommap/rm_generator.h"
#include "world/terrain.h"

#include <algorithm>
#include <cstring>

namespace {
bool serverGameCommand() {
    return SV_GameHandlesCommand();
}

// Element index of a model-instance handle's model list, as the renderer's model system lays it out.
void* modelListElement(std::int32_t handle, std::int32_t index) {
    // NOLINTNEXTLINE(performance-no-int-to-ptr): the element's address comes back as a call word
    return reinterpret_cast<void*>(CL_ModelListElement(handle, index));
}

void installServerHooks() {
    deltaHooks.entityName = &SV_GameEntityName;
    coreHooks.serverInit = SV_InitSubsystem;
    coreHooks.serverFrame = SV_AdvanceFrame;
    coreHooks.serverStop = SV_StopServer;
    coreHooks.serverGameCommand = serverGameCommand;
    coreHooks.serverPacket = SV_PacketEvent;
    svRendererHooks.table = [] { return &re; };
    svRendererHooks.scratchBlock = [] { return static_cast<void*>(CL_StaticScratchBlock()); };
    svRendererHooks.modelListElement = modelListElement;
    clServerLink.gameVm = [] { return static_cast<void*>(SV_GameModule()); };
    clServerLink.getConfigstring = SV_GetConfigstring;
    clServerLink.setConfigstring = SV_SetConfigstring;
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
    coreHooks.clientBeginLocalServerLoad = [] {
        CL_BeginLocalServerLoad();
        CL_StopAllSubsystems(0);
    };
    coreHooks.clientShutdown = &CL_Shutdown;
    coreHooks.clientPacket = &CL_HandlePacketEvent;
    coreHooks.cgameCommand = [] { return CL_CGameConsoleCommand() != 0; };
    coreHooks.uiCommand = [] { return CL_UIConsoleCommand() != 0; };
}

static_assert(SYS_CATCH_CONSOLE == CATCH_CONSOLE && SYS_CATCH_UI == CATCH_UI);
static_assert(SYS_PHASE_DISCONNECTED == CP_DISCONNECTED && SYS_PHASE_IN_GAME == CP_IN_GAME);

// The system console window edits through the client console's edit line: completion and history are the
// client console's own.
constexpr std::int32_t SYSTEM_CONSOLE_COPIED_CHARS = 255;

void copyIntoConsoleField(const char* line) {
    editField_t& field = consoleLine.field;
    Jx_strncpyz(field.text, line, std::min<std::int32_t>(SYSTEM_CONSOLE_COPIED_CHARS + 1, sizeof(field.text)));
    field.cursor = static_cast<std::int32_t>(std::strlen(field.text));
}

void completeSystemConsoleLine(char* line, std::int32_t size) {
    copyIntoConsoleField(line);
    Con_TabCompleteField();
    Jx_strncpyz(line, consoleLine.field.text, size);
}

void enterSystemConsoleLine(const char* line) {
    copyIntoConsoleField(line);
    consoleLine.history[consoleLine.nextHistoryLine % CONSOLE_HISTORY] = consoleLine.field;
    ++consoleLine.nextHistoryLine;
    consoleLine.historyLine = consoleLine.nextHistoryLine;
}

bool recallSystemConsoleLine(std::int32_t step, char* line, std::int32_t size) {
    if (step < 0) {
        if (consoleLine.nextHistoryLine - consoleLine.historyLine >= CONSOLE_HISTORY || consoleLine.historyLine <= 0) {
            return false;
        }
        --consoleLine.historyLine;
    } else {
        if (consoleLine.historyLine == consoleLine.nextHistoryLine) {
            return false;
        }
        ++consoleLine.historyLine;
    }
    consoleLine.field = consoleLine.history[consoleLine.historyLine % CONSOLE_HISTORY];
    Jx_strncpyz(line, consoleLine.field.text, size);
    return true;
}

// The windows of the platform ask the client for its keys and phase.
void installWindowHooks() {
    sysConsoleFieldHooks.complete = completeSystemConsoleLine;
    sysConsoleFieldHooks.enter = enterSystemConsoleLine;
    sysConsoleFieldHooks.recall = recallSystemConsoleLine;
    sysGameWindowHooks.releaseAllKeys = Key_ReleaseAllKeys;
    sysGameWindowHooks.displaySwitchAllowed = [] { return cls.state == CP_DISCONNECTED || cls.state == CP_CONNECTED; };
    sysGameWindowHooks.keyCatchers = [] { return cls.keyCatchers; };
    sysGameWindowHooks.connectionPhase = [] { return cls.state; };
}

// Level memory ends with the modules that live in it.
void installZoneServices() {
    zoneServices.shutdownGame = SV_UnloadGameModule;
    zoneServices.releaseVirtualMachines = VM_ReleaseAll;
    // When the heap runs out, sounds of past levels go first, then the oldest sounds one by one.
    zoneServices.freeUnusedSounds = [] { return SND_RegisterAudio_LevelLoadEnd(1) != 0; };
    zoneServices.soundIsLoading = SND_IsLoading;
    zoneServices.reclaimOldestSound = SND_ReclaimForZone;
    zoneServices.stopCinematics = [] { trFMV::stopAll(); };
    zoneServices.shutdownCgame = CL_StopCGameModule;
    zoneServices.shutdownUi = CL_StopUIModule;
    // An exhausted heap first takes back the kept map image, then asks the renderer.
    zoneServices.freeBspDiskImage = [] { return CM_FreeBspDiskImage(0) != 0; };
    zoneServices.rendererReleaseMemory = [] {
        return VM_ForeignCall([] { return std::intptr_t{re.freeMemory()}; }) != 0;
    };
    zoneServices.rendererReleaseMore = [](int level) {
        return VM_ForeignCall([level] { return std::intptr_t{re.freeMoreMemory(level)}; }) != 0;
    };
    zoneServices.rendererClearHunk = [] {
        VM_ForeignCall([] {
            re.hunkClear();
            return std::intptr_t{0};
        });
    };
}

} // namespace

// The sound system reads the renderer's media level and the client's real time, and hands its output to a
// running capture (whose frame rate then drives its clock); the file system silences the output before an
// open that may take long.
void App_InstallSoundHooks() {
    soundHooks.mediaLevel = [] { return re.mediaLevelCounter(); };
    soundHooks.aviRecording = CL_AviIsRecording;
    soundHooks.aviAddAudio = [](const std::uint8_t* pcm, int bytes) { CL_AviAddAudio(pcm, bytes); };
    soundHooks.aviFrameRate = CL_AviFrameRate;
    soundHooks.realTime = [] { return cls.realTime; };
    fsHooks.silenceSound = S_SilenceOutputBuffer;
}

// The core releases the world at teardown and prints its trace counters; random terrain comes from the random map
// generator, which ends with the terrain it works on.
void App_InstallWorldServices() {
    coreHooks.releaseWorld = CM_ReleaseWorld;
    coreHooks.takeTraceCounters = CM_TakeTraceCounters;
    cmTerrainServices.synthesise = RMG_CreateSynth;
    cmTerrainServices.releaseGenerator = RMG_ReleaseTerrain;
    cmDebugServices.botDebugDraw = [](debugPolygonDraw_t draw, int) {
        // The bots' drawing takes points as vectors; the renderer's routine takes them as floats.
        static debugPolygonDraw_t renderer = nullptr;
        renderer = draw;
        SV_BotDebugDraw([](int colour, int count, const float3_t* points) {
            renderer(colour, count, reinterpret_cast<const float*>(points));
        });
    };
    App_InstallTerrainImages();
}

void App_InstallEngineHooks() {
    coreHooks = Com_DefaultHooks();
    App_InstallWorldServices();
    installServerHooks();
    installClientHooks();
    App_InstallClientModuleServices();
    installWindowHooks();
    installZoneServices();
    App_InstallSoundHooks();
    App_InstallSoundDevice();
}
