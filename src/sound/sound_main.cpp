// The sound system's life: start-up on the chosen output path, shutdown, the level's registration reset,
// muting, halting and the per-frame entry.
#include "core/common/common.h"
#include "core/common/events.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "platform/sys.h"
#include "sound/ambient_sets.h"
#include "sound/background_music.h"
#include "sound/lip_sync.h"
#include "sound/mp3_stream.h"
#include "sound/mp3_volume_tag.h"
#include "sound/music_tracks.h"
#include "sound/output_path.h"
#include "sound/sfx_registry.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_state.h"

#include <algorithm>
#include <cstring>

// Holds the state shared by the sound code and runs its life cycle. Start-up registers the cvars
// and commands, chooses an output path and starts it; after that, device work goes through
// S_Output(), so these functions do not depend on which path is active. Two flags in snd steer
// them: soundStarted gates calls to the output, and soundMuted stops frame updates and output
// clearing. Shutdown takes things down in a set order and clears soundStarted.
soundState_t snd;
// The pointers are filled during start-up, and soundpoolmegs at a registry reset, so code that can
// run earlier has to test them for null.
soundCvars_t s_cvars;

namespace {

std::int32_t NoMediaLevel() {
    return 0;
}
bool NotRecording() {
    return false;
}
void IgnoreAudio(const std::uint8_t*, int) {}
std::int32_t NoFrameRate() {
    return 25;
}

// The entries are positional and must follow the member order of soundHooks_t. These defaults let
// sound run before anything else is hooked up: level 0, not recording, captured audio dropped.
constexpr soundHooks_t DEFAULT_HOOKS = {NoMediaLevel, NotRecording,   IgnoreAudio,
                                        NoFrameRate,  Com_EventClock, Com_EventClock};

void S_PlayCmd();

struct soundCommand_t {
    const char* name;
    commandHandler_t handler;
};
// One table serves both registration and removal, so a command added here is also dropped at
// shutdown.
const soundCommand_t SOUND_COMMANDS[] = {
    {"play", S_PlayCmd},           {"music", S_MusicCmd},          {"soundlist", S_SoundListCmd},
    {"soundinfo", S_SoundInfoCmd}, {"soundstop", S_HaltAllSounds}, {"mp3_calcvols", S_CalcVolsCmd},
    {"s_dynamic", S_DynamicCmd},
};

// Called before s_initsound is looked at, so these cvars exist even when sound is switched off.
void RegisterVariables() {
    s_cvars.volume = Cvar_Get("s_volume", "0.5", CVAR_ARCHIVE);
    s_cvars.volumeVoice = Cvar_Get("s_volumeVoice", "1.0", CVAR_ARCHIVE);
    s_cvars.musicVolume = Cvar_Get("s_musicvolume", "0.25", CVAR_ARCHIVE);
    s_cvars.separation = Cvar_Get("s_separation", "0.5", CVAR_ARCHIVE);
    s_cvars.khz = Cvar_Get("s_khz", "44", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
    s_cvars.allowDynamicMusic = Cvar_Get("s_allowDynamicMusic", "1", CVAR_ARCHIVE);
    s_cvars.mixahead = Cvar_Get("s_mixahead", "0.2", CVAR_ARCHIVE);
    s_cvars.mixPreStep = Cvar_Get("s_mixPreStep", "0.05", CVAR_ARCHIVE);
    s_cvars.show = Cvar_Get("s_show", "0", CVAR_CHEAT_PROTECTED);
    s_cvars.testsound = Cvar_Get("s_testsound", "0", CVAR_CHEAT_PROTECTED);
    s_cvars.debugDynamic = Cvar_Get("s_debugdynamic", "0", CVAR_CHEAT_PROTECTED);
    s_cvars.threshold[0] = Cvar_Get("s_threshold1", "0.5", 0);
    s_cvars.threshold[1] = Cvar_Get("s_threshold2", "4.0", 0);
    s_cvars.threshold[2] = Cvar_Get("s_threshold3", "7.0", 0);
    s_cvars.threshold[3] = Cvar_Get("s_threshold4", "8.0", 0);
    s_cvars.language = Cvar_Get("s_language", "english", CVAR_ARCHIVE | CVAR_SURVIVES_RESTART);
    MP3Stream_SetupOverheadCvar();
}

void S_PlayCmd() {
    // Each argument is a separate sound: "play foo bar.mp3" plays foo.wav and bar.mp3. A dot
    // anywhere in the name counts as an extension.
    for (int i = 1; i < Cmd_ArgCount(); ++i) {
        char name[256];
        Cmd_ArgAtInto(i, name, sizeof(name));
        if (std::strchr(name, '.') == nullptr) {
            // Formats from the argument again rather than from name, because source and
            // destination would otherwise overlap.
            Com_sprintf(name, sizeof(name), "%s.wav", Cmd_ArgAt(i));
        }
        const sndhandle_t handle = S_RegisterSfxName(name);
        // Handle 0 is the silent sound, so there is nothing to start. Registration has already
        // happened by this point, even when muted.
        if (handle != 0 && snd.soundStarted && !snd.soundMuted) {
            if (handle < 0 || handle >= snd.sfxCount) {
                Com_RaiseError(ERRLVL_DROP, "S_StartLocalSound: handle %i out of range", handle);
            }
            S_StartSound(nullptr, snd.listenerEntity, CHAN_LOCAL, handle, -1);
        }
    }
}

} // namespace

// The constant initializer makes the hooks valid before any run-time initialization of other
// globals, so an early call cannot meet an empty pointer.
constinit soundHooks_t soundHooks = DEFAULT_HOOKS;

void S_SoundInfoCmd() {
    Com_Print("----- Sound Info -----\n");
    if (!snd.soundStarted) {
        Com_Print("sound system not started\n");
    } else {
        if (snd.soundMuted) {
            Com_Print("sound system is muted\n");
        }
        S_Output().describe();
        if (music.dynamicOn) {
            S_DescribeMusicState();
            Com_Print("( Dynamic music set name: \"%s\" )\n", music.dynamicSetName);
        } else {
            // Reached when no dynamic music plays; the looping background file is then reported,
            // whether or not dynamic music is inhibited.
            if (s_cvars.allowDynamicMusic != nullptr && s_cvars.allowDynamicMusic->integer == 0) {
                Com_Print("( Dynamic music inhibited (s_allowDynamicMusic == 0) )\n");
            }
            const char* loop = S_BackgroundLoopName();
            if (loop[0] != '\0') {
                Com_Print("Background file: %s\n", loop);
            } else {
                Com_Print("No background file.\n");
            }
        }
    }
    // Printed even when sound is not started, since sounds may still hold memory.
    SND_MemoryReport();
    Com_Print("----------------------\n");
}

bool S_IsStarted() {
    return snd.soundStarted != 0;
}
bool S_IsMuted() {
    return snd.soundMuted != 0;
}

void S_InitSoundSystem() {
    Com_Print("\n------- sound initialization -------\n");
    RegisterVariables();
    s_cvars.initsound = Cvar_Get("s_initsound", "1", CVAR_ROM);
    if (s_cvars.initsound->integer == 0) {
        snd.soundStarted = 0;
        Com_Print("not initializing.\n");
        Com_Print("------------------------------------\n");
        return;
    }
    // Added before the device is opened, so "soundinfo" can still report after a failed start.
    for (const soundCommand_t& command : SOUND_COMMANDS) {
        Cmd_AddCommand(command.name, command.handler);
    }
    s_cvars.useOpenAL = Cvar_Get("s_UseOpenAL", "0", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
    // The path must be chosen before the first S_Output() call below. If its start fails, the
    // ambient sets are not started either.
    S_ChooseOutputPath(s_cvars.useOpenAL->integer != 0);
    if (!S_Output().start()) {
        return;
    }
    Com_Print("------------------------------------\n");
    Com_Print("\n--- ambient sound initialization ---\n");
    AS_Startup();
}

void S_ShutdownSoundSystem() {
    // The commands stay registered when the device did not open, so they go here in either case; else the next
    // start would register them a second time.
    for (const soundCommand_t& command : SOUND_COMMANDS) {
        Cmd_DropCommand(command.name);
    }
    if (!snd.soundStarted) {
        return;
    }
    // Sounds and music tracks are released while the output path is still running, and
    // soundStarted stays set until stop() has returned.
    SND_FreeAllSfx();
    S_FreeMusicTracks();
    S_Output().stop();
    snd.soundStarted = 0;
    AS_ReleaseAll();
}

// Clears the mute even when sound is not started. The table is set up only when it is empty, so
// later calls keep the registered sounds and their handles.
void S_ResetSoundRegistry() {
    snd.soundMuted = 0;
    if (snd.soundStarted) {
        S_Output().resetRegistry();
    }
    if (snd.sfxCount == 0) {
        s_cvars.soundpoolmegs = Cvar_Get("s_soundpoolmegs", "25", CVAR_ARCHIVE);
        if (Sys_IsLowMemory()) {
            // Assigned after Cvar_Get so that it overrides a value saved in the configuration.
            Cvar_Assign("s_soundpoolmegs", "0");
        }
        Com_Print("Sound memory manager started\n");
        SND_ClearRegistry();
        // Handle 0: the silent sound that stands for every sound that cannot be played, named first whether or
        // not sound runs, and loaded when it does.
        S_FindName("sound/null.wav");
        S_RegisterSfxName("sound/null.wav");
    }
}

// The flag is set last on purpose: S_SilenceOutputBuffer returns early when soundMuted is set, so
// setting it first would leave the output uncleared.
void S_MuteSoundSystem() {
    if (snd.soundStarted) {
        S_EndBackgroundTrack();
        S_SilenceChannels();
    }
    snd.soundMuted = 1;
}

// Lifts the flag and nothing more; it does not restart what muting stopped.
void S_ClearMuteFlag() {
    snd.soundMuted = 0;
}

// Unlike muting, this leaves soundMuted alone, so new sounds can start right away.
void S_HaltAllSounds() {
    if (snd.soundStarted) {
        S_EndBackgroundTrack();
        S_SilenceChannels();
    }
}

void S_SilenceChannels() {
    if (!snd.soundStarted) {
        return;
    }
    // When already muted, the channels and lip levels are still cleared, but the last call returns
    // without touching the output.
    S_Output().silenceChannels();
    S_ClearLipLevels();
    S_SilenceOutputBuffer();
}

void S_SilenceOutputBuffer() {
    if (!snd.soundStarted || snd.soundMuted) {
        return;
    }
    snd.rawend = 0;
    S_Output().silenceOutput();
}

// The request is dropped, not remembered, when sound is not started.
void S_SetListenerMute(int mute) {
    if (snd.soundStarted) {
        S_Output().setListenerMute(mute);
    }
}

void S_FrameUpdate() {
    if (!snd.soundStarted || snd.soundMuted) {
        return;
    }
    // No null test is needed: start-up registers s_show before the output path can start.
    if (s_cvars.show->integer == 2) {
        int listed = 0;
        std::int64_t bytes = 0;
        for (const sndchannel_t& channel : snd.channels) {
            // A channel silent on both sides is skipped; one audible on a single side is still
            // listed.
            if (channel.pSfx == nullptr || (channel.iLeftVol == 0 && channel.iRightVol == 0)) {
                continue;
            }
            Com_Print("(%i) %3i %3i %s\n", channel.iEntity, channel.iLeftVol, channel.iRightVol, channel.pSfx->sName);
            ++listed;
            if (channel.pSfx->pSoundData != nullptr) {
                // Counted per channel, not per sound: a 1 MB sound playing on two channels adds 2
                // MB.
                bytes += Z_Size(channel.pSfx->pSoundData);
            }
            if (channel.pSfx->pMP3Record != nullptr) {
                bytes += MP3_RECORD_OVERHEAD;
            }
        }
        if (listed > 0) {
            Com_Print("----(%i)---- painted: %i, SND %.2fMB\n", listed, snd.paintedtime,
                      static_cast<double>(bytes) / 1024 / 1024);
        }
    }
    S_Output().frame();
}
