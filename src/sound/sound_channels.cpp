// Channels: picking one for a start, the listener's view of every channel, and the frame's looping sounds.
#include "sound/sound_channels.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "sound/output_path.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_state.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstring>

namespace {

// Turns requests to play a sound into filled channel records and keeps their volumes in step with
// the listener. A start checks the handle, loads the sound, picks a channel and leaves its start
// time pending; S_StartPendingChannels later stamps that time and frees channels that have run
// out. Loops take another path: they are queued as records each frame, and placing the listener
// merges them into channels. Work that differs between the mixer and OpenAL goes through the table
// S_Output() gives, and the state is shared in snd.
constexpr int AMBIENT_LOOP_ENTITY = MAX_SOUND_ENTITIES - 1;
constexpr int LISTENER_MASTER_VOLUME = 191;
constexpr float FULL_VOLUME_DISTANCE = 256.0f;
constexpr float VOICE_FULL_VOLUME_DISTANCE = 768.0f;
// One unit of falloff is reached after 1250 units, so a sound fades out 1506 units from the
// listener, or 2018 for a voice.
constexpr float ATTENUATION_PER_UNIT = 0.0008f;

bool ShowLevel(int level) {
    return s_cvars.show != nullptr && s_cvars.show->integer == level;
}

bool ValidEntity(int entity) {
    return entity >= 0 && entity < MAX_SOUND_ENTITIES;
}

// The message must hold one integer format for the handle. The lookup at the end relies on
// Com_RaiseError not coming back, since it indexes the table with the handle unchecked.
sfx_t* CheckedHandle(sndhandle_t handle, const char* message) {
    if (handle < 0 || handle >= snd.sfxCount) {
        Com_RaiseError(ERRLVL_DROP, message, handle);
    }
    return &snd.sfxTable[handle];
}

void LoadForStart(sfx_t* sfx) {
    if (!sfx->bInMemory) {
        if (!S_LoadSoundGuarded(sfx)) {
            sfx->bMissing = 1;
        }
        // Set after a failed load too, so that a file that cannot be loaded is not tried again at
        // every start.
        sfx->bInMemory = 1;
    }
    SND_TouchSfx(sfx);
}

// Distance falloff (0 at full volume, 1 silent) and the direction's side: -1 fully left .. 1 fully right.
void Attenuation(const float3_t& origin, float fullVolumeDistance, float* distance, float* side) {
    float3_t direction = origin - snd.listenerOrigin;
    float length = Vec3_Normalize(direction);
    // Inside the full-volume distance the difference is negative and is held at 0. At 881 units
    // with the 256 radius, 625 remain, which gives a falloff of 0.5.
    length = std::max(length - fullVolumeDistance, 0.0f);
    *distance = length * ATTENUATION_PER_UNIT;
    *side = -Vec3_Dot(direction, snd.listenerAxis[1]);
}

void SideScales(float side, float* left, float* right) {
    if (dma.channels == 1) {
        *left = *right = 0.75f;
        return;
    }
    // With separation 0.5, a sound fully to the right (side 1) gets right 1 and left 0, and one
    // straight ahead gets 0.5 on each. A larger separation leaves more of the sound on the far
    // side; at 1 the direction no longer matters.
    const float separation = s_cvars.separation != nullptr ? s_cvars.separation->number : 0.5f;
    *right = std::max(separation + (1.0f - separation) * side, 0.0f);
    *left = std::max(separation - (1.0f - separation) * side, 0.0f);
}

// An origin comes from a module and may be anything: a gain that is no number, or below zero, is silence, and
// one beyond the int range (a huge separation setting) saturates rather than reach an undefined conversion.
int Gain(float distance, float scale, float master) {
    const float value = (1.0f - distance) * scale * master;
    // Written as a negated comparison because NaN fails every ordered comparison; value <= 0 would
    // let it through to the conversion. An ordinary case: distance 0.25, scale 0.5 and master 255
    // give 95.6, cut to 95.
    if (!(value > 0.0f)) {
        return 0;
    }
    return value < 2147483648.0f ? static_cast<int>(value) : INT_MAX;
}

const float3_t& ChannelOrigin(const sndchannel_t& channel) {
    // The index is in range because starts store either a valid entity number or
    // AMBIENT_LOOP_ENTITY in the channel.
    return channel.bFixedOrigin ? channel.vOrigin : snd.entityOrigins[channel.iEntity];
}

} // namespace

// Clearing stops at mp3Window, so every field declared after it keeps its value, among them the
// OpenAL source, the stream buffers and bPlaying; only the two window counters are reset by hand.
// This is why the start functions clear bPlaying themselves. Moving a field across mp3Window in
// the struct changes whether a wipe resets it.
void S_WipeChannel(sndchannel_t* channel) {
    // The decoded window is large and about to be refilled: only its bookkeeping is cleared.
    std::memset(static_cast<void*>(channel), 0, offsetof(sndchannel_t, mp3Window));
    channel->iWindowFill = channel->iWindowStart = 0;
}

// Callers use this rather than the mixer's own picker, so that the output path in force decides
// which channel is given up.
sndchannel_t* S_PickChannel(int entity, int entchannel) {
    return S_Output().pickChannel(entity, entchannel);
}

// Looks first for the channel that already plays this entity and entchannel, then for a free one,
// and last takes the one with the earliest start. Entchannel 0 skips the first search, so
// automatic starts can overlap. The result is never null and comes back wiped, with pSfx null, so
// the caller must fill it in.
sndchannel_t* S_PickMixerChannel(int entity, int entchannel) {
    if (entchannel < 0) {
        Com_RaiseError(ERRLVL_DROP, "S_PickChannel: entchannel<0");
    }
    sndchannel_t* candidate = &snd.channels[0];
    sndchannel_t* chosen = nullptr;
    const int passes = entchannel != 0 ? 2 : 1;
    for (int pass = 0; pass < passes && chosen == nullptr; ++pass) {
        const bool overridePass = entchannel != 0 && pass == 0;
        for (sndchannel_t& channel : snd.channels) {
            if (overridePass) {
                if (channel.iEntity == entity && channel.iEntChannel == entchannel) {
                    // The match can be a channel whose sound has already ended, since
                    // S_StartPendingChannels clears only pSfx and leaves the entity and entchannel
                    // behind.
                    if (ShowLevel(1) && channel.pSfx != nullptr) {
                        Com_Print("^3...overrides %s\n", channel.pSfx->sName);
                    }
                    // Freed here so that the "kicking" message further down does not report the
                    // same sound a second time.
                    channel.pSfx = nullptr;
                    chosen = &channel;
                    break;
                }
            } else if (channel.pSfx == nullptr) {
                chosen = &channel;
                break;
            }
            // The listener's own sounds are not stolen by other entities, nor are looping channels.
            if (channel.iEntity == snd.listenerEntity && entity != snd.listenerEntity && channel.pSfx != nullptr) {
                continue;
            }
            if (channel.bLooping) {
                continue;
            }
            // Compared unsigned, so start times that have passed the signed range still count as
            // later. A pending start holds 0x7FFFFFFF and therefore loses to channels with a
            // smaller start time, which are older.
            if (static_cast<std::uint32_t>(channel.iStartSample) <
                static_cast<std::uint32_t>(candidate->iStartSample)) {
                candidate = &channel;
            }
        }
    }
    if (chosen == nullptr) {
        chosen = candidate;
    }
    if (ShowLevel(1) && chosen->pSfx != nullptr) {
        Com_Print("^1***kicking %s\n", chosen->pSfx->sName);
    }
    S_WipeChannel(chosen);
    return chosen;
}

void S_StartSound(const float3_t* origin, int entity, int entchannel, sndhandle_t handle, int volume) {
    if (!snd.soundStarted || snd.soundMuted) {
        return;
    }
    if (origin == nullptr && !ValidEntity(entity)) {
        Com_RaiseError(ERRLVL_DROP, "S_StartSound: bad entitynum %i", entity);
    }
    sfx_t* sfx = CheckedHandle(handle, "S_StartSound: handle %i out of range");
    LoadForStart(sfx);
    if (ShowLevel(1)) {
        Com_Print("%i : %s on (%d)\n", snd.paintedtime, sfx->sName, entity);
    }
    // Runs before the pick, so that the output path can act on the entity's current sounds while
    // their channels are still intact.
    S_Output().beforeStart(entity, entchannel);
    // A start with an origin may name any entity (effects use 1023); the channel keeps a valid one.
    sndchannel_t* channel = S_PickChannel(entity, entchannel);
    channel->bFixedOrigin = 0;
    if (origin != nullptr) {
        channel->vOrigin = *origin;
        channel->bFixedOrigin = 1;
    }
    channel->iMasterVol = volume;
    // Replaces the caller's volume for the listener's own sounds. S_StartLocalSound depends on
    // this: it passes -1, which becomes 191 on entchannels below 8 and stays -1 from 8 up.
    if (entchannel < CHAN_AMBIENT && entity == snd.listenerEntity) {
        channel->iMasterVol = LISTENER_MASTER_VOLUME;
    }
    channel->iEntity = ValidEntity(entity) ? entity : AMBIENT_LOOP_ENTITY;
    channel->iEntChannel = entchannel;
    channel->pSfx = sfx;
    channel->iStartSample = START_SAMPLE_PENDING;
    // Both sides hold the master volume until the next listener placement works out the real
    // gains.
    channel->iLeftVol = channel->iRightVol = channel->iMasterVol;
    if (sfx->pMP3Record != nullptr) {
        // Each channel decodes from its own copy, so one compressed sound can play on several
        // channels at different positions and the prepared record stays at its beginning.
        channel->mp3Stream = *sfx->pMP3Record;
    }
    channel->bPlaying = 0;
    // Only real entities have a lip-sync level; a start with an origin may name any number.
    if (entchannel == CHAN_VOICE && ValidEntity(entity)) {
        // Marks the entity as having a quiet voice, as 0 would mean that it has no voice at all.
        snd.entityLipLevels[entity] = -1;
    }
}

void S_StartLocalSound(sndhandle_t handle, int entchannel) {
    if (!snd.soundStarted || snd.soundMuted) {
        return;
    }
    CheckedHandle(handle, "S_StartLocalSound: handle %i out of range");
    S_StartSound(nullptr, snd.listenerEntity, entchannel, handle, -1);
}

void S_StartAmbientSound(const float3_t* origin, int entity, std::uint8_t volume, sndhandle_t handle) {
    if (!snd.soundStarted || snd.soundMuted) {
        return;
    }
    if (origin == nullptr && !ValidEntity(entity)) {
        Com_RaiseError(ERRLVL_DROP, "S_StartAmbientSound: bad entitynum %i", entity);
    }
    sfx_t* sfx = CheckedHandle(handle, "S_StartAmbientSound: handle %i out of range");
    LoadForStart(sfx);
    // Tested after loading, so a silent ambient start still brings its sound into memory and
    // renews its last use.
    if (S_Output().dropsSilentAmbients && volume == 0) {
        return;
    }
    if (ShowLevel(1)) {
        Com_Print("%i : %s on (%d) Ambient\n", snd.paintedtime, sfx->sName, entity);
    }
    sndchannel_t* channel = S_PickChannel(entity, CHAN_AMBIENT);
    channel->bFixedOrigin = 0;
    channel->bPlaying = 0;
    if (origin != nullptr) {
        channel->vOrigin = *origin;
        channel->bFixedOrigin = 1;
    }
    channel->iEntity = ValidEntity(entity) ? entity : AMBIENT_LOOP_ENTITY;
    channel->iEntChannel = CHAN_AMBIENT;
    channel->iMasterVol = channel->iLeftVol = channel->iRightVol = volume;
    channel->pSfx = sfx;
    channel->iStartSample = START_SAMPLE_PENDING;
}

void S_ComputeStereoGains(const float3_t& origin, float master, int* left, int* right, int entchannel) {
    float distance = 0;
    float side = 0;
    Attenuation(origin, entchannel == CHAN_VOICE ? VOICE_FULL_VOLUME_DISTANCE : FULL_VOLUME_DISTANCE, &distance, &side);
    float leftScale = 0;
    float rightScale = 0;
    SideScales(side, &leftScale, &rightScale);
    *right = Gain(distance, rightScale, master);
    *left = Gain(distance, leftScale, master);
}

void S_PlaceListener(int entity, const float3_t& origin, const axis3_t& axis, int inWater) {
    if (!snd.soundStarted || snd.soundMuted) {
        return;
    }
    S_Output().placeListener(entity, origin, axis, inWater);
}

void S_PlaceListenerMixer(int entity, const float3_t& origin, const axis3_t& axis, int inWater) {
    (void)inWater; // the mixer has no under-water sound
    // The listener must be stored before the loop, because the entity test and the gains below
    // read it from snd.
    snd.listenerEntity = entity;
    snd.listenerOrigin = origin;
    snd.listenerAxis = axis;
    for (sndchannel_t& channel : snd.channels) {
        if (channel.pSfx == nullptr) {
            continue;
        }
        if (channel.bLooping) {
            // Loop channels last from one placement to the next. Wiping them here frees their
            // places before S_AddLoopSounds builds the new ones.
            S_WipeChannel(&channel);
            continue;
        }
        if (channel.iEntity == snd.listenerEntity) {
            channel.iLeftVol = channel.iRightVol = channel.iMasterVol;
        } else {
            S_ComputeStereoGains(ChannelOrigin(channel), static_cast<float>(channel.iMasterVol), &channel.iLeftVol,
                                 &channel.iRightVol, channel.iEntChannel);
        }
        // Voices stay while out of earshot, so that their lip-sync keeps time.
        if (channel.iEntChannel != CHAN_VOICE && channel.iLeftVol == 0 && channel.iRightVol == 0) {
            S_WipeChannel(&channel);
        }
    }
    S_AddLoopSounds();
}

// Unlike the starts and S_PlaceListener, this does not test the started and muted flags, so moves
// are passed on to the output path even while sound is muted.
void S_UpdateEntityPosition(int entity, const float3_t& origin) {
    if (!ValidEntity(entity)) {
        Com_RaiseError(ERRLVL_DROP, "S_UpdateEntityPosition: bad entitynum %i", entity);
    }
    S_Output().moveEntity(entity, origin);
}

namespace {

loopentry_t* QueueLoop(sndhandle_t handle, const char* rangeMessage) {
    // Tested before the handle, so a bad handle raises no error while sound is off or the list is
    // full. Callers must expect null and drop the loop.
    if (!snd.soundStarted || snd.soundMuted || snd.loopCount >= MAX_LOOP_SOUNDS) {
        return nullptr;
    }
    sfx_t* sfx = CheckedHandle(handle, rangeMessage);
    if (!sfx->bInMemory) {
        S_EnsureLoaded(sfx);
    }
    SND_TouchSfx(sfx);
    if (sfx->iSamples == 0) {
        Com_RaiseError(ERRLVL_DROP, "%s has length 0", sfx->sName);
    }
    // The count grows only after the checks have passed, so an error raised above leaves no
    // half-filled record in the list.
    loopentry_t* loop = &snd.loopSounds[snd.loopCount++];
    *loop = loopentry_t{};
    loop->pSfx = sfx;
    return loop;
}

} // namespace

void S_AddLoopingSound(int entity, const float3_t& origin, const float3_t& velocity, int unused, sndhandle_t handle) {
    (void)unused;
    loopentry_t* loop = QueueLoop(handle, "S_AddLoopingSound: handle %i out of range");
    if (loop == nullptr) {
        return;
    }
    loop->vOrigin = origin;
    loop->vVelocity = velocity;
    loop->volume = 255;
    loop->iEntity = entity;
}

// Ambient loops share one entity number, so S_RemoveEntityLoops with 1023 removes them all
// together.
void S_QueueAmbientLoop(const float3_t& origin, std::uint8_t volume, sndhandle_t handle) {
    if (S_Output().dropsSilentAmbients && volume == 0) {
        return;
    }
    loopentry_t* loop = QueueLoop(handle, "S_StartSound: handle %i out of range");
    if (loop == nullptr) {
        return;
    }
    loop->vOrigin = origin;
    loop->volume = volume;
    loop->iEntity = AMBIENT_LOOP_ENTITY;
}

void S_AddLoopSounds() {
    // A fresh stamp for each pass tells which records an earlier sound has already absorbed,
    // without having to clear a flag in every record first.
    const std::int32_t stamp = ++snd.mergeCounter;
    for (int i = 0; i < snd.loopCount; ++i) {
        loopentry_t& first = snd.loopSounds[i];
        if (first.iMergeStamp == stamp) {
            continue;
        }
        // Every loop of the same sound is one channel: the sides add up.
        int leftSum = 0;
        int rightSum = 0;
        // Starting at i is enough, because any earlier record of the same sound would already have
        // stamped this one.
        for (int j = i; j < snd.loopCount; ++j) {
            loopentry_t& loop = snd.loopSounds[j];
            if (loop.pSfx != first.pSfx) {
                continue;
            }
            loop.iMergeStamp = stamp;
            float distance = 0;
            float side = 0;
            Attenuation(loop.vOrigin, FULL_VOLUME_DISTANCE, &distance, &side);
            float leftScale = 0;
            float rightScale = 0;
            SideScales(side, &leftScale, &rightScale);
            rightSum += Gain(distance, rightScale, loop.volume);
            leftSum += Gain(distance, leftScale, loop.volume);
        }
        // A sound that no loop makes audible takes no channel.
        if (leftSum == 0 && rightSum == 0) {
            continue;
        }
        sndchannel_t* channel = S_PickChannel(0, 0);
        // The sums can pass full scale: two loops giving 150 each on the left add up to 300, which
        // is stored as 255.
        channel->iLeftVol = std::min(leftSum, 255);
        channel->iRightVol = std::min(rightSum, 255);
        // Raised before pSfx is set, so the channel just picked stays free when a compressed sound
        // is refused.
        if (first.pSfx->pMP3Record != nullptr) {
            Com_RaiseError(ERRLVL_DROP,
                           "S_AddLoopSounds(): Cannot use streamed MP3 files here for random access (%s)\n",
                           first.pSfx->sName);
        }
        channel->bLooping = 1;
        channel->pSfx = first.pSfx;
    }
}

void S_RemoveEntityLoops(int entity) {
    int kept = 0;
    for (int i = 0; i < snd.loopCount; ++i) {
        if (snd.loopSounds[i].iEntity != entity) {
            // Compacts the list in place and keeps its order. The write index never passes the
            // read index, so no record is overwritten before it has been looked at.
            snd.loopSounds[kept++] = snd.loopSounds[i];
        }
    }
    snd.loopCount = kept;
}

void S_DropLoopSounds(int killAll) {
    (void)killAll; // every record goes either way
    // Called while loopCount still covers the old records, so the output path can still see them.
    S_Output().droppingLoops();
    snd.loopCount = 0;
}

// Returns 1 when at least one channel got its start time in this call. Loop channels are passed
// over, since they end by being wiped and not by running out.
int S_StartPendingChannels() {
    int started = 0;
    for (sndchannel_t& channel : snd.channels) {
        if (channel.pSfx == nullptr || channel.bLooping) {
            continue;
        }
        if (channel.iStartSample == START_SAMPLE_PENDING) {
            channel.iStartSample = snd.paintedtime;
            started = 1;
        } else if (static_cast<std::uint32_t>(channel.iStartSample) +
                       static_cast<std::uint32_t>(channel.pSfx->iSamples) <=
                   static_cast<std::uint32_t>(snd.paintedtime)) {
            // Reached once the whole length has been painted: a sound started at 1000 with 500
            // samples is freed when paintedtime is 1500. The sum is unsigned because signed
            // overflow would be undefined.
            channel.pSfx = nullptr;
        }
    }
    return started;
}
