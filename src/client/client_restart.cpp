// "vid_restart" and "snd_restart": the renderer or the sound system started again without leaving the level.
#include "client/client_restart.h"

#include "client/avi_capture.h"
#include "client/cgame.h"
#include "client/client.h"
#include "client/client_channel.h"
#include "client/client_main.h"
#include "client/demo.h"
#include "client/renderer.h"
#include "client/ui.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "sound/sound.h"
#include "world/collision.h"

namespace {

// Stops the demo recording, sound, modules and renderer, then starts the renderer first and the
// cgame module last, while the connection state stays. The second command restarts sound alone.
// Both end by restoring what start-up does not: the cgame module here, the unmuted music there.
void VidRestart_f() {
    CL_AviClose();
    if (cls.demoRecording) {
        CL_StopRecord_f();
    }
    S_HaltAllSounds();
    CL_StopUIModule();
    CL_StopCGameModule();
    CL_ShutdownRenderer(1);
    CL_SendVidRestartCommand();
    FS_ResetPackReferences(PACKREF_CGAME | PACKREF_UI);
    FS_RestartIfNeeded(clConn.checksumFeed);
    cls.rendererStarted = false;
    cls.soundRegistered = false;
    Cvar_Assign("cl_paused", "0");
    // A server in this process still uses the collision world and its hunk memory, so both go
    // completely only when sv_running is 0.
    if (Cvar_IntegerOf("sv_running") == 0) {
        CM_ReleaseWorld();
        Hunk_Reset();
    } else {
        Hunk_ReleaseMark2();
    }
    CL_LoadRenderer();
    CL_StartClientSubsystems();
    // Outside these states there is no level to return to, so cgame stays stopped.
    if (cls.state >= CP_LOADING && cls.state <= CP_IN_GAME) {
        cls.cgameStarted = true;
        CL_StartCgameModule();
        CL_SendPureChecksums();
    }
}

void SndRestart_f() {
    S_ShutdownSoundSystem();
    S_InitSoundSystem();
    // Start-up leaves sound muted until a level's registration, and the level goes on: unmute here.
    S_ClearMuteFlag();
    S_ResumeBackgroundTrack();
}

} // namespace

void CL_RegisterRestartCommands() {
    Cmd_AddCommand("vid_restart", VidRestart_f);
    Cmd_AddCommand("snd_restart", SndRestart_f);
}
