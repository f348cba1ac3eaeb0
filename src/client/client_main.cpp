// The client's life: start-up, the per-frame work, the end of a connection, level memory and shutdown.
#include "client/client_main.h"

#include "client/avi_capture.h"
#include "client/cgame.h"
#include "client/cgame_effects.h"
#include "client/cinematic.h"
#include "client/client.h"
#include "client/client_active.h"
#include "client/client_channel.h"
#include "client/client_commands.h"
#include "client/client_restart.h"
#include "client/console.h"
#include "client/demo.h"
#include "client/download.h"
#include "client/input.h"
#include "client/renderer.h"
#include "client/screen.h"
#include "client/server_browser.h"
#include "client/ui.h"

#include "core/common/common.h"
#include "core/common/events.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/net/bitmsg.h"
#include "core/text/string_package.h"
#include "sound/sound.h"
#include "world/collision.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

namespace {

// Carries the client from start-up to shutdown. CL_InitializeClient registers the variables and
// commands and sets cl_running; while that is 0 the frame, CL_DropConnection and
// CL_StartClientSubsystems return at once. CL_RunClientFrame then moves the clocks, sends what is
// due, draws and rewinds the scratch blocks. Once a game state is complete, CL_DownloadsComplete
// clears level memory, restarts the subsystems and loads the client game. The functions share cls,
// cl and clConn; flags in cls tell CL_StartClientSubsystems what to bring up again, so code that
// stops the renderer or the sound registration must clear the matching flag.
struct ClientVariable {
    const char* name;
    const char* defaultValue;
    std::int32_t flags;
};

constexpr std::int32_t ARCHIVE = CVAR_ARCHIVE;
constexpr std::int32_t TEMP = CVAR_TRANSIENT;
constexpr std::int32_t USERINFO = CVAR_IN_USERINFO;

// A variable can be in the user info without being saved: password has USERINFO but not ARCHIVE,
// so it goes to the server and stays out of the user's configuration.
constexpr ClientVariable CLIENT_VARIABLES[] = {
    {"cl_noprint", "0", 0},
    {"cl_motd", "1", 0},
    {"cl_timeout", "200", 0},
    {"cl_timeNudge", "0", TEMP},
    {"cl_shownet", "0", TEMP},
    {"cl_showSend", "0", TEMP},
    {"cl_showTimeDelta", "0", TEMP},
    {"cl_freezeDemo", "0", TEMP},
    {"rconPassword", "", TEMP},
    {"activeAction", "", TEMP},
    {"timedemo", "0", 0},
    {"cl_aviFrameRate", "25", ARCHIVE},
    {"cl_aviMotionJpeg", "1", ARCHIVE},
    {"cl_forceavidemo", "0", 0},
    {"rconAddress", "", 0},
    {"cl_yawspeed", "140", ARCHIVE},
    {"cl_pitchspeed", "140", ARCHIVE},
    {"cl_anglespeedkey", "1.5", ARCHIVE},
    {"cl_maxpackets", "63", ARCHIVE},
    {"cl_packetdup", "1", ARCHIVE},
    {"cl_run", "1", ARCHIVE},
    {"sensitivity", "5", ARCHIVE},
    {"cl_mouseAccel", "0", ARCHIVE},
    {"cl_freelook", "1", ARCHIVE},
    {"cl_showmouserate", "0", 0},
    {"cl_framerate", "0", TEMP},
    {"cl_allowDownload", "0", ARCHIVE},
    {"cl_allowAltEnter", "0", ARCHIVE},
    {"cl_conXOffset", "0", 0},
    {"r_inGameVideo", "1", ARCHIVE},
    {"cl_serverStatusResendTime", "750", 0},
    {"cg_autoswitch", "1", ARCHIVE},
    {"m_pitch", "0.022", ARCHIVE},
    {"m_yaw", "0.022", ARCHIVE},
    {"m_forward", "0.25", ARCHIVE},
    {"m_side", "0.25", ARCHIVE},
    {"m_filter", "0", ARCHIVE},
    {"cl_motdString", "", CVAR_ROM},
    {"cl_maxPing", "800", ARCHIVE},
    {"name", "Tamrik", ARCHIVE | USERINFO},
    {"rate", "25000", ARCHIVE | USERINFO},
    {"snaps", "40", ARCHIVE | USERINFO},
    {"identity", "snowsoldier1", ARCHIVE | USERINFO},
    {"password", "", USERINFO},
    {"cg_predictItems", "1", ARCHIVE | USERINFO},
    {"cg_viewsize", "100", ARCHIVE},
};

// The commands start-up registers and shutdown removes again.
constexpr const char* CLIENT_COMMANDS[] = {
    "cmd",    "disconnect",    "reconnect",        "model",         "connect",
    "rcon",   "configstrings", "clientinfo",       "record",        "stoprecord",
    "demo",   "video",         "stopvideo",        "globalservers", "localservers",
    "ping",   "serverstatus",  "vid_restart",      "snd_restart",   "cinematic",
    "showip", "fs_openedList", "fs_referencedList"};

constexpr int FRAME_RATE_SAMPLES = 32;

struct ClientLife {
    bool shuttingDown = false;
    float frameRateMsec = 0.0f; // accumulated over the current samples
    std::int32_t frameRateCount = 0;
    // Owns the bytes; scratch below holds plain pointers into them, so the two are set and emptied
    // together.
    std::unique_ptr<std::uint8_t[]> scratchMemory;
    scratchBlock_t scratch{};
};

ClientLife life;

void RegisterVariables() {
    for (const ClientVariable& variable : CLIENT_VARIABLES) {
        Cvar_Get(variable.name, variable.defaultValue, variable.flags);
    }
    CL_RegisterDownloadVariables();
}

// A group of 32 frames of 20 ms adds up to 640, averages 20 and prints a rate of 50. A sum of zero
// prints nothing, which also keeps the average from being a zero divisor.
void MeasureFrameRate(std::int32_t msec) {
    if (Cvar_IntegerOf("cl_framerate") == 0) {
        return;
    }
    life.frameRateMsec += static_cast<float>(msec);
    if (life.frameRateCount % FRAME_RATE_SAMPLES == 0) {
        const float average = life.frameRateMsec / FRAME_RATE_SAMPLES;
        if (average > 0.0f) {
            Com_Print("Frame rate=%f\n\n", static_cast<double>(1000.0f / average));
        }
        life.frameRateMsec = 0.0f;
    }
    ++life.frameRateCount;
}

// The server learns of changed user info at most once a frame.
void SendChangedUserInfo() {
    // Returning here leaves the change flag set, so a change made while paused or too early in the
    // handshake is sent by a later frame.
    if (cls.state < CP_SENDING_CONNECT || CL_IsPaused() != 0 || (cvar_changedFlags & CVAR_IN_USERINFO) == 0) {
        return;
    }
    cvar_changedFlags &= ~CVAR_IN_USERINFO;
    char command[MAX_RELIABLE_COMMAND_TEXT];
    Com_sprintf(command, sizeof(command), "userinfo \"%s\"", Cvar_BuildInfoString(CVAR_IN_USERINFO));
    CL_AddReliableCommand(command);
}

// The server's pure-check command word, kept disguised so that it is not a plain string of the program.
constexpr std::uint8_t PURE_WORD_KEY = 0x5a;
constexpr char DISGUISED_PURE_WORD[] = {'c' ^ PURE_WORD_KEY, 'p' ^ PURE_WORD_KEY};

} // namespace

void CL_SendPureChecksums() {
    // One byte longer than the table and zeroed, so the word ends in a terminator for the %s
    // below; the table itself has none.
    char word[sizeof(DISGUISED_PURE_WORD) + 1] = {};
    for (std::size_t i = 0; i < sizeof(DISGUISED_PURE_WORD); ++i) {
        word[i] = static_cast<char>(DISGUISED_PURE_WORD[i] ^ PURE_WORD_KEY);
    }
    char command[MAX_RELIABLE_COMMAND_TEXT];
    Com_sprintf(command, sizeof(command), "%s %s", word, FS_ReferencedPackPureSumList());
    CL_AddReliableCommand(command);
}

// The level loads through the client-game module, which then waits for the first snapshot.
void CL_DownloadsComplete() {
    cls.downloading = false;
    if (clDownload.downloadRestart) {
        // New packs: the file system takes them in, and the server sends the game state again.
        clDownload.downloadRestart = false;
        FS_Reinitialize(clConn.checksumFeed);
        CL_AddReliableCommand("donedl");
        return;
    }
    cls.state = CP_LOADING;
    // Packets that came meanwhile may hold a newer game state, which the level must wait for. The loop runs
    // from inside the parse of this one, and once only: a game state it brings starts no loop of its own.
    static bool inNestedLoop = false;
    if (!inNestedLoop) {
        inNestedLoop = true;
        // The destructor clears the flag when the block is left, by an exception too; a flag left
        // set would keep later levels from running the loop.
        struct Leave {
            ~Leave() { inNestedLoop = false; }
        } leave;
        Com_EventLoop();
    }
    // Another phase means that something in the loop took over, such as a dropped connection,
    // which sets CP_DISCONNECTED; this older game state must then not load its level.
    if (cls.state != CP_LOADING) {
        return;
    }
    Cvar_Assign("r_uiFullScreen", "0");
    // This stops any running client game and brings the renderer, the sound registration and the
    // UI back up, so it has to come before the new module starts.
    CL_ClearLevelMemory();
    cls.cgameStarted = true;
    CL_StartCgameModule();
    // The list covers the referenced packs, so it is built after the client game has loaded and
    // made its references.
    CL_SendPureChecksums();
    // Two packets go out straight away, so that the checksums do not depend on a single one
    // arriving.
    CL_WritePacket();
    CL_WritePacket();
}

void CL_RefuseModuleLoad(const char* module) {
    char missing[MAX_STRING_CHARS];
    if (serverPure == 0 || FS_ListMissingPacks(missing, sizeof(missing), false) == 0) {
        Com_RaiseError(ERRLVL_DROP, "VM_Create on %s failed", module);
    }
    Com_RaiseError(ERRLVL_DROP,
                   "The server is pure and its packs differ from this game's, so its %s module cannot load:\n%s"
                   "Join a server that runs the same packs (the same build of the game), or one that serves loose "
                   "files or sets sv_pure 0.",
                   module, missing);
}

// The modified mark keeps the answer at 1 after cl_paused goes back to 0, until CL_ParseSnapshot
// clears the mark with the next snapshot. The variable is not in CLIENT_VARIABLES, so the lookup
// may give null, which counts as not paused.
std::int32_t CL_IsPaused() {
    const configVar_t* paused = Cvar_Lookup("cl_paused");
    return paused != nullptr && (paused->integer != 0 || paused->modified != 0) ? 1 : 0;
}

void CL_InitializeClient() {
    Com_Print("----- Client Initialization -----\n");
    Con_Init();
    CL_ClearState();
    cls.state = CP_DISCONNECTED;
    cls.realTime = 0;
    CL_InitInput();
    RegisterVariables();
    CL_RegisterConnectionCommands();
    CL_RegisterConnectCommand();
    CL_RegisterDemoCommands();
    CL_RegisterBrowserCommands();
    CL_RegisterRestartCommands();
    Cmd_AddCommand("cinematic", CL_PlayCinematic_f);
    CL_LoadRenderer();
    CL_InstallEffectsHost();
    SCR_Init();
    Cbuf_RunPending();
    Cvar_Assign("cl_running", "1");
    life.scratchMemory = std::make_unique<std::uint8_t[]>(SCRATCH_BLOCK_SIZE);
    // The base and the current pointer start out equal, which means an empty block; the end of a
    // client frame returns to this state.
    life.scratch = {life.scratchMemory.get(), life.scratchMemory.get(), SCRATCH_BLOCK_SIZE};
    Com_Print("----- Client Initialization Complete -----\n");
}

void CL_RunClientFrame(std::int32_t msec) {
    if (Cvar_IntegerOf("cl_running") == 0) {
        return;
    }
    SE_ReloadOnLanguageChange();
    // A disconnected client always shows the main menu, and nothing of the last game goes on sounding.
    if (cls.state == CP_DISCONNECTED && (cls.keyCatchers & CATCH_UI) == 0 && Cvar_IntegerOf("sv_running") == 0) {
        S_HaltAllSounds();
        CL_SendModuleCommand(cls.uiVm, UIC_SHOW_MENU, 1);
    }
    // Kept before a capture can replace msec: the time graph and the console go by the real time,
    // the client's clock by frameTime.
    cls.realFrameTime = msec;
    // A capture fixes the frame time to its video frame period, so the demo advances a frame per frame.
    if (CL_AviIsRecording() && (cls.state == CP_IN_GAME || Cvar_IntegerOf("cl_forceavidemo") != 0)) {
        // At 25 pictures a second and timescale 1 the period is 40 ms; at 30 it is 33.3, rounded
        // up to 34. The minimum of 1 keeps time moving at a timescale of 0.
        const double period = 1000.0 / CL_AviFrameRate() * Cvar_NumberOf("timescale");
        msec = std::max(1, static_cast<std::int32_t>(std::ceil(period)));
    }
    cls.frameTime = msec;
    MeasureFrameRate(msec);
    cls.realTime += cls.frameTime;
    if (Cvar_IntegerOf("timegraph") != 0) {
        SCR_DebugGraph(static_cast<float>(cls.realFrameTime) * 0.25f, 0);
    }
    SendChangedUserInfo();

    CL_CheckTimeout();
    CL_SendCommand();
    CL_CheckForResend();
    CL_SetCGameTime();
    SCR_RunCinematic();
    SCR_UpdateScreen();
    if (CL_AviIsRecording() && (cls.state == CP_IN_GAME || Cvar_IntegerOf("cl_forceavidemo") != 0)) {
        CL_AviTakeFrame();
    }
    S_FrameUpdate();
    Con_RunConsole(cls.realFrameTime);

    // Both scratch blocks are rewound, not freed, so nothing placed in them may be kept for the
    // next frame.
    scratchBlock_t* scratch = CL_StaticScratchBlock();
    scratch->current = scratch->base;
    life.scratch.current = life.scratch.base;
    ++cls.frameCount;
}

scratchBlock_t* CL_ClientScratchBlock() {
    return &life.scratch;
}

void CL_ClearState() {
    cl = {};
}

void CL_DropConnection(std::int32_t showMainMenu) {
    if (Cvar_IntegerOf("cl_running") == 0) {
        return;
    }
    // A capture ends with the picture it was showing (a demo's last snapshot, say), drawn while the client
    // game still has it; without it the video would end one frame early.
    if (CL_AviIsRecording()) {
        if (cls.state == CP_IN_GAME || Cvar_IntegerOf("cl_forceavidemo") != 0) {
            SCR_UpdateScreen();
            CL_AviTakeFrame();
        }
        CL_AviClose();
    }
    Cvar_Assign("r_uiFullScreen", "1");
    if (cls.demoRecording) {
        CL_StopRecord_f();
    }
    CL_AbortDownload();
    // Read before playback is stopped, because a demo has no server to send the disconnect to
    // further down.
    const bool wasPlaying = cls.demoPlaying;
    CL_StopDemoPlayback();
    if (cls.uiVm != nullptr && showMainMenu != 0) {
        CL_SendModuleCommand(cls.uiVm, UIC_SHOW_MENU, 0);
    }
    SCR_StopCinematic();
    S_SilenceOutputBuffer();
    if (cls.state >= CP_CONNECTED && !wasPlaying) {
        // Three copies, so that the command survives the loss of a packet or two.
        CL_AddReliableCommand("disconnect");
        CL_WritePacket();
        CL_WritePacket();
        CL_WritePacket();
    }
    CL_StopCGameModule();
    CL_ClearState();
    clConn = {};
    cls.state = CP_DISCONNECTED;
    Cvar_Assign("sv_cheats", "1");
    // Left over, these would carry the last server's rules on: CL_RefuseModuleLoad, for one, could
    // blame a later failure on pure packs.
    serverPure = 0;
    serverVmGame = 0;
    serverVmCgame = 0;
    serverVmUi = 0;
}

void CL_StartClientSubsystems() {
    if (Cvar_IntegerOf("cl_running") == 0) {
        return;
    }
    // The flag goes up before the call, here and for sound, so a nested call does not start the
    // same thing twice.
    if (!cls.rendererStarted) {
        cls.rendererStarted = true;
        CL_InitRenderer();
    }
    // CL_ClearLevelMemory does not clear this flag, so the sound system itself stays up over a
    // level change and just the registration below runs again.
    if (!cls.soundStarted) {
        cls.soundStarted = true;
        S_InitSoundSystem();
    }
    if (!cls.soundRegistered) {
        cls.soundRegistered = true;
        S_ResetSoundRegistry();
    }
    if (!cls.uiStarted) {
        CL_StartUIModule();
    }
}

void CL_ClearLevelMemory() {
    // Neither a recording nor a capture survives the level it shows.
    if (cls.demoRecording) {
        CL_StopRecord_f();
    }
    CL_AviClose();
    S_MuteSoundSystem();
    CL_StopCGameModule();
    CL_StopUIModule();
    CL_ShutdownRenderer(0);
    cls.rendererStarted = false;
    cls.soundRegistered = false;
    if (Cvar_IntegerOf("sv_running") == 0) {
        CM_ReleaseWorld();
        Hunk_Reset();
    } else {
        Hunk_ReleaseMark2(); // keeps the local server's level
    }
    CL_StartClientSubsystems();
}

// Unlike CL_ClearLevelMemory, this releases no hunk memory and restarts nothing; a caller that
// goes on running has to call CL_StartClientSubsystems.
void CL_StopAllSubsystems(std::int32_t destroyWindow) {
    CL_AviClose();
    if (cls.demoRecording) {
        CL_StopRecord_f();
    }
    S_MuteSoundSystem();
    CL_StopCGameModule();
    CL_StopUIModule();
    CL_ShutdownRenderer(destroyWindow != 0 ? 1 : 0);
    cls.rendererStarted = false;
    cls.soundRegistered = false;
}

void CL_Shutdown() {
    if (life.shuttingDown) {
        std::fputs("recursive CL_Shutdown shutdown\n", stdout);
        return;
    }
    life.shuttingDown = true;
    life.scratch = {};
    life.scratchMemory.reset();
    // Has to run while cl_running is still set, or it would return without telling the server.
    CL_DropConnection(1);
    trFMV::stopAll();
    CL_StopAllSubsystems(1);
    S_ShutdownSoundSystem();
    for (const char* name : CLIENT_COMMANDS) {
        Cmd_DropCommand(name);
    }
    Cvar_Assign("cl_running", "0");
    life.shuttingDown = false;
    // Comes last, because the steps above read cls to learn what is recording, playing or loaded.
    cls = {};
}
