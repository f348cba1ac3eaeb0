// The dynamic-music player: each sound frame it decides whether the playing piece may give way to the one the
// game asked for, at once, with a one-second fade, or at the next exit point through a transition piece, and
// streams the current piece with the fading one laid over it.
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"
#include "platform/sys.h"
#include "sound/mp3_stream.h"
#include "sound/music_tracks.h"
#include "sound/sound_state.h"

#include <iterator>

namespace {

// Moves a dynamic level's music between its pieces and streams the result. S_SetDynamicMusicState
// only records a request; S_DynamicMusicFrame lets S_AdvanceMusicState act on it, streams the
// current piece and lays the fading copy over it. Every change goes through S_SwitchDynamicTracks,
// which leaves the old piece in the MUSIC_FADE track to die away. A piece with less than this many
// seconds left is ended early by EndOfPiece, which leaves room for the one-second fade before its
// data runs out.
constexpr float LOOP_LEAD_SECONDS = 2.0f;

// [state] = {plain name, debug name}; null where a state has none.
constexpr const char* STATE_NAMES[MUSIC_TRACKS][2] = {
    {"explore", "explore"},   {"action", "action"},     {"boss", "boss"},         {"death", "death"},
    {nullptr, "action_tr0"},  {nullptr, "action_tr1"},  {nullptr, "action_tr2"},  {nullptr, "action_tr3"},
    {nullptr, "explore_tr0"}, {nullptr, "explore_tr1"}, {nullptr, "explore_tr2"}, {nullptr, "explore_tr3"},
    {nullptr, nullptr},       {"silence", "silence"},   {nullptr, "fade"},
};

bool Debugging() {
    return s_cvars.debugDynamic != nullptr && s_cvars.debugDynamic->integer != 0;
}

const char* NameOrUnknown(int state, bool debugForm) {
    const char* name = S_MusicStateName(state, debugForm);
    return name != nullptr ? name : "<unknown>";
}

float MusicVolume() {
    return s_cvars.musicVolume != nullptr ? s_cvars.musicVolume->number : 0.25f;
}

musicTrack_t& Track(int state) {
    return music.tracks[state];
}

// Seconds into the playing piece, as far as it has been decoded.
float PlayPosition(int state) {
    const mp3decstate_t& stream = Track(state).channel.mp3Stream;
    return MP3Stream_PlayedSeconds(stream) - MP3Stream_SecondsLeft(stream);
}

// Plays the transition of an exit near the play position, then goes back to `returnState`; false to wait.
bool TakeExit(int current, int returnState) {
    const dmsExitFound_t exit = Dms_FindExitNear(PlayPosition(current), current);
    if (!exit.found) {
        return false;
    }
    if (!Track(exit.transition).available) {
        // A transition file that exists but would not open: straight on to where it leads.
        S_SwitchDynamicTracks(current, returnState, 0);
        // Silence has no stream in which a position could be set.
        if (returnState != MUSIC_SILENCE && Track(returnState).available) {
            S_SeekMusicTrack(returnState, exit.entryTime);
        }
        return true;
    }
    S_SwitchDynamicTracks(current, exit.transition, 0);
    S_RewindMusicTrack(exit.transition);
    musicTrack_t& transition = Track(exit.transition);
    // Makes EndOfPiece go on to returnState at returnTime when the transition nears its end,
    // instead of looping it.
    transition.returnPending = 1;
    transition.returnState = returnState;
    transition.returnTime = returnState == MUSIC_SILENCE ? 0.0f : exit.entryTime;
    return true;
}

void StreamFadeCopyOnTop(int overwrite) {
    musicTrack_t& fade = Track(MUSIC_FADE);
    if (!fade.active) {
        return;
    }
    S_StreamMusicSamples(MUSIC_FADE, overwrite, MusicVolume());
    // Tested after streaming, because that call is what moves the fade level.
    if (fade.fadeVolume == 0) {
        fade.active = 0;
    }
}

// Near its end a piece goes back to where its transition leads, or loops with a cross-fade into itself.
void EndOfPiece(int current) {
    musicTrack_t& track = Track(current);
    if (track.returnPending) {
        track.returnPending = 0;
        const int back = track.returnState;
        S_SwitchDynamicTracks(current, back, 0);
        if (back >= 0 && back < MUSIC_TRACKS && Track(back).available) {
            S_SeekMusicTrack(back, track.returnTime);
        }
        return;
    }
    musicTrack_t& fade = Track(MUSIC_FADE);
    // Must come before the rewind, since the copy has to keep the old play position. Both tracks
    // then point to the same file in memory, which the fade track does not own.
    fade = track;
    fade.fadeStart = Sys_TimeMsec(0);
    fade.fadeTarget = 0;
    S_RewindMusicTrack(current);
    track.fadeStart = Sys_TimeMsec(0);
    track.fadeVolume = 0;
    // Death plays once, then stays silent.
    track.fadeTarget = current == MUSIC_DEATH ? 0 : 255;
}

} // namespace

// Gives null for a state out of range or without a name in the asked form, so callers need a
// fallback before printing.
const char* S_MusicStateName(int state, bool debugForm) {
    if (state < 0 || state >= MUSIC_TRACKS) {
        return nullptr;
    }
    return STATE_NAMES[state][debugForm ? 1 : 0];
}

void S_SetDynamicMusicState(int state) {
    if (music.requestedState == state) {
        return;
    }
    music.requestedState = state;
    if (Debugging()) {
        Com_Print("^6S_SetDynamicMusicState( Request: \"%s\" )\n", NameOrUnknown(state, true));
    }
}

void S_DescribeMusicState() {
    if (!music.dynamicOn) {
        Com_Print("( Dynamic music OFF )\n");
        return;
    }
    Com_Print("( Dynamic music ON, request state: '%s'(%d), actual: '%s' (%d) )\n",
              NameOrUnknown(music.requestedState, false), music.requestedState, NameOrUnknown(music.currentState, true),
              music.currentState);
}

void S_DynamicCmd() {
    if (music.dynamicOn) {
        if (Cmd_ArgCount() == 2) {
            const char* word = Cmd_ArgAt(1);
            struct request_t {
                const char* word;
                int state;
                const char* missing; // printed when the state's piece is not available
            };
            static constexpr request_t REQUESTS[] = {
                {"explore", MUSIC_EXPLORE, nullptr},
                {"action", MUSIC_ACTION, nullptr},
                {"silence", MUSIC_SILENCE, nullptr},
                {"boss", MUSIC_BOSS, "No 'boss' music defined in current dynamic set\n"},
                {"death", MUSIC_DEATH, "No 'death' music defined in current dynamic set\n"},
            };
            for (const request_t& request : REQUESTS) {
                if (Str_ICompare(word, request.word) != 0) {
                    continue;
                }
                // Explore and action need no check, because dynamic music only runs when both are
                // available.
                if (request.missing != nullptr && !Track(request.state).available) {
                    Com_Print("%s", request.missing);
                } else {
                    S_SetDynamicMusicState(request.state);
                }
                return;
            }
        }
        Com_Print("Usage: s_dynamic <explore/action/silence/boss/death>\n");
    }
    S_DescribeMusicState();
}

// Makes `to` the current piece and turns `from` into the fade copy, cutting off any fade still
// under way. It does not touch the position of `to`; callers rewind or seek it where that matters.
void S_SwitchDynamicTracks(int from, int to, int immediate) {
    const std::int32_t now = Sys_TimeMsec(0);
    musicTrack_t& fade = Track(MUSIC_FADE);
    // Copied while `from` is still active, because the copy takes over that flag and is streamed
    // only when it is set.
    fade = Track(from);
    fade.fadeStart = now;
    fade.fadeTarget = 0;
    Track(from).active = 0;
    musicTrack_t& next = Track(to);
    next.active = 1;
    next.fadeStart = now;
    next.fadeTarget = 255;
    // An immediate switch puts the new piece at full level at once; the old one still takes its
    // second to fade.
    next.fadeVolume = immediate ? 255 : 0;
    music.currentState = to;
    if (Debugging()) {
        Com_Print("^6S_SwitchDynamicTracks( \"%s\" )\n", NameOrUnknown(to, true));
    }
}

void S_AdvanceMusicState() {
    const int requested = music.requestedState;
    const int current = music.currentState;
    // A request equal to the current state is already met. One that is out of range or not allowed
    // yet changes nothing now and is looked at again next frame.
    if (requested == current || requested > MUSIC_SILENCE || requested < 0 || !Dms_ChangeAllowed(current, requested)) {
        return;
    }
    switch (requested) {
    case MUSIC_EXPLORE:
        if (current == MUSIC_ACTION) {
            TakeExit(MUSIC_ACTION, MUSIC_EXPLORE);
        } else if (current == MUSIC_SILENCE) {
            S_SwitchDynamicTracks(MUSIC_SILENCE, MUSIC_EXPLORE, 0);
            S_RewindMusicTrack(MUSIC_EXPLORE);
        } else {
            // From any other piece, such as boss, the way leads through silence; a later frame
            // then finds silence current and starts explore.
            S_SwitchDynamicTracks(current, MUSIC_SILENCE, 0);
        }
        break;
    case MUSIC_ACTION:
        if (current == MUSIC_SILENCE) {
            S_SwitchDynamicTracks(MUSIC_SILENCE, MUSIC_ACTION, 0);
            S_RewindMusicTrack(MUSIC_ACTION);
        } else {
            // Action does not wait for an exit point: it cuts in at full level, starting at one of
            // its entry markers.
            S_SwitchDynamicTracks(current, MUSIC_ACTION, 1);
            S_SeekMusicTrack(MUSIC_ACTION, Dms_PickEntryMarker(MUSIC_ACTION));
        }
        break;
    case MUSIC_BOSS: S_SwitchDynamicTracks(current, MUSIC_BOSS, 0); break;
    case MUSIC_DEATH: S_SwitchDynamicTracks(current, MUSIC_DEATH, 1); break;
    case MUSIC_SILENCE:
        // These two leave through an exit and its transition; other pieces simply fade out.
        if (current == MUSIC_EXPLORE || current == MUSIC_ACTION) {
            TakeExit(current, MUSIC_SILENCE);
        } else {
            S_SwitchDynamicTracks(current, MUSIC_SILENCE, 0);
        }
        break;
    default: break; // transitions and the explicit track are never requested
    }
}

void S_DynamicMusicFrame() {
    if (s_cvars.debugDynamic != nullptr && s_cvars.debugDynamic->integer == 2) {
        S_DescribeMusicState();
    }
    S_AdvanceMusicState();
    // Read after the state has advanced, so a new piece is streamed in the same frame.
    const int current = music.currentState;
    if (current == MUSIC_SILENCE) {
        // No piece lies beneath the fade here, so it writes the ring itself rather than mixing
        // into it.
        StreamFadeCopyOnTop(1);
        return;
    }
    if (current < 0 || current >= MUSIC_EXPLICIT || Track(current).file != MUSIC_IN_MEMORY) {
        return;
    }
    const std::int32_t rawend = snd.rawend;
    S_StreamMusicSamples(current, 1, MusicVolume());
    if (Track(MUSIC_FADE).active) {
        // Set back so that the fade covers the same stretch of the ring as the piece just
        // streamed; otherwise it would be queued behind it. Passing 0 for overwrite then adds the
        // two together.
        snd.rawend = rawend;
        StreamFadeCopyOnTop(0);
    }
    if (MP3Stream_SecondsLeft(Track(current).channel.mp3Stream) < LOOP_LEAD_SECONDS) {
        EndOfPiece(current);
    }
}
