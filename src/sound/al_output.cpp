// The OpenAL output path: every channel is an OpenAL source that plays a whole buffer (PCM sounds), a queue
// of four buffers refilled from its MP3 stream (compressed voices) or, for channel 0, the raw-sample ring in
// 16 KiB pieces. Loop records are matched to playing sources frame by frame, so that loops never restart.
#include "sound/al_output.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "sound/al_api.h"
#include "sound/background_music.h"
#include "sound/eax_environment.h"
#include "sound/lip_sync.h"
#include "sound/mp3_stream.h"
#include "sound/output_path.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_mixer.h"
#include "sound/sound_state.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns the channel, loop and raw-ring state in snd into calls on one OpenAL context. Picking a
// channel just reserves and resets it; a one-shot sound begins in the next S_MixFrameAL, which
// refills running streams, starts waiting channels, updates lip sync, matches loops and then
// uploads raw samples. A channel's pSfx marks it as taken and bPlaying says that its source was
// started, so a taken channel can wait for its start. Sources exist from StartOpenAL to
// StopOpenAL, and the library's function table must stay loaded for that whole time.
constexpr ALsizei RAW_STREAM_RATE = 22050;
constexpr ALsizei STREAM_RATE = 22050;
// Room for 65536 / 4 = 16384 stereo pairs of 16-bit samples; a larger backlog loses its oldest
// pairs in UpdateRawSamples.
constexpr std::int32_t RAW_STAGING_BYTES = 65536;
// A multiple of 4, so that no piece splits a stereo pair. A full staging area makes 65536 / 16384
// = 4 pieces.
constexpr std::int32_t RAW_PIECE_BYTES = 16384;
constexpr float REFERENCE_DISTANCE = 300.0f;
constexpr float VOICE_REFERENCE_DISTANCE = 1500.0f;
// Also the stride of the lip-level ring: the 16 bytes that S_KeepVoiceLevelsAL allocates are four
// buffers of four frames, so the two must change together.
constexpr int FRAMES_PER_STREAM_BUFFER = 4;

// Channel 0's source carries the raw-sample ring; the channels from 1 play sounds.
constexpr int FIRST_SOUND_CHANNEL = 1;

// The open device and its context, with the scratch area in which UpdateRawSamples interleaves
// left and right samples before an upload.
struct alOutputState_t {
    ALCdevice* device;
    ALCcontext* context;
    std::int16_t rawStaging[RAW_STAGING_BYTES / 2];
};
alOutputState_t al;

// A game point as OpenAL sees it: (x, z, -y).
void ToAL(const float3_t& game, float* out) {
    // Example: the game point (10, 20, 30) becomes (10, 30, -20).
    out[0] = game[0];
    out[1] = game[2];
    out[2] = -game[1];
}

// Read at each use, so a changed cvar reaches the next gain that is set; 0.5 applies while the
// cvar pointer is null.
float EffectVolume() {
    return s_cvars.volume != nullptr ? s_cvars.volume->number : 0.5f;
}

// Master volume 0..255 times a factor; -1 (a silent start) gives no gain rather than a negative one.
float SourceGain(std::int32_t master, float factor) {
    // Example: a master volume of 128 with a factor of 0.5 gives 128 * 0.5 / 255, about 0.25.
    return master < 0 ? 0.0f : static_cast<float>(master) * factor / 255.0f;
}

// Undoes ToAL: the listener is stored in OpenAL axes, so game y is compared with -p[2] and game z
// with p[1]. The comparison is exact, so a loop even slightly off the listener is treated as a
// place in the world.
bool AtListener(const float3_t& origin) {
    const float* p = snd.alListenerPosition;
    return origin[0] == p[0] && origin[1] == -p[2] && origin[2] == p[1];
}

void SetPosition(ALuint source, const float3_t& game) {
    float position[3];
    ToAL(game, position);
    alApi.alSourcefv(source, AL_POSITION, position);
}

bool ListenersOwn(const sndchannel_t& channel) {
    return channel.iEntity == snd.listenerEntity;
}

// Where a channel sounds from, in game coordinates: null for a channel of the listener's own entity.
const float3_t* ChannelPoint(const sndchannel_t& channel) {
    // The order of the tests matters: a fixed origin wins even for the listener's own entity,
    // while a loop of that entity gives null unless its origin is fixed. The remaining channels
    // follow the entity's last recorded origin, so iEntity must be a valid index into
    // entityOrigins.
    if (channel.bFixedOrigin) {
        return &channel.vOrigin;
    }
    if (ListenersOwn(channel)) {
        return nullptr;
    }
    if (channel.bLoopRecord) {
        return &channel.vOrigin;
    }
    return &snd.entityOrigins[channel.iEntity];
}

// The stop has to come first, because OpenAL refuses to change AL_BUFFER on a playing source.
// Setting it to 0 also releases a stream's queue, and a buffer can be deleted only when no source
// holds it.
void StopChannel(sndchannel_t& channel) {
    alApi.alSourceStop(channel.alSourceId);
    alApi.alSourcei(channel.alSourceId, AL_BUFFER, 0);
    channel.pSfx = nullptr;
    channel.bPlaying = 0;
}

bool PlaySource(ALuint source) {
    // Clears an older error, so that the check below reports on this play alone.
    alApi.alGetError();
    alApi.alSourcePlay(source);
    return alApi.alGetError() == AL_NO_ERROR;
}

// Up to four decoded frames into the buffer; the bytes it now holds. A decode that yields nothing while bytes
// are left ends the stream. A voice's frames leave their lip-sync levels in its ring (buffer x 4 + frame).
std::int32_t DecodeIntoStreamBuffer(sndchannel_t& channel, int index) {
    alStreamBuffer_t& buffer = channel.streamBuffers[index];
    // Null for a voice without a level ring and for every other channel, which then decode without
    // writing levels.
    std::int8_t* levels = channel.iEntChannel == CHAN_VOICE ? channel.pSfx->pLipLevels : nullptr;
    std::int32_t fill = 0;
    for (int frame = 0; frame < FRAMES_PER_STREAM_BUFFER && channel.mp3Stream.bytesLeft > 0; ++frame) {
        const std::int32_t written = MP3Stream_DecodeFrame(channel.mp3Stream);
        if (written <= 0) {
            // Marks the stream as used up; otherwise every later refill would ask the decoder
            // again.
            channel.mp3Stream.bytesLeft = 0;
            break;
        }
        if (levels != nullptr) {
            // Example: frame 2 of buffer 3 goes to slot 3 * 4 + 2 = 14. The next decode into the
            // same buffer overwrites it.
            levels[index * FRAMES_PER_STREAM_BUFFER + frame] =
                static_cast<std::int8_t>(S_LipLevelFromAmplitude(*channel.pSfx, channel.mp3Stream.output, written));
        }
        // Bytes of a frame that do not fit are dropped rather than written past the buffer's end.
        const std::int32_t kept = std::min(written, AL_STREAM_BUFFER_BYTES - fill);
        std::memcpy(buffer.pData + fill, channel.mp3Stream.output, static_cast<std::size_t>(kept));
        fill += kept;
        if (fill == AL_STREAM_BUFFER_BYTES) {
            break;
        }
    }
    return fill;
}

// Uploads a stream buffer (zero-padded to its full size) and queues it; true when that went without error.
bool QueueStreamBuffer(sndchannel_t& channel, alStreamBuffer_t& buffer, std::int32_t fill) {
    // Every buffer is uploaded at full length, so sound left from its earlier use must be wiped,
    // or it would be heard after a short fill.
    std::memset(buffer.pData + fill, 0, static_cast<std::size_t>(AL_STREAM_BUFFER_BYTES - fill));
    alApi.alGetError();
    alApi.alBufferData(buffer.alBufferId, AL_FORMAT_MONO16, buffer.pData, AL_STREAM_BUFFER_BYTES, STREAM_RATE);
    alApi.alSourceQueueBuffers(channel.alSourceId, 1, &buffer.alBufferId);
    return alApi.alGetError() == AL_NO_ERROR;
}

// A voice with levels computed ahead starts its clock and shows its first level at once.
void StartVoiceLevels(sndchannel_t& channel) {
    if (channel.iEntChannel != CHAN_VOICE || channel.pSfx->pLipLevels == nullptr) {
        return;
    }
    channel.iPlayStartMs = soundHooks.clock();
    snd.entityLipLevels[channel.iEntity] = S_LipLevelAt(channel.pSfx->pLipLevels, 0);
}

// The samples were uploaded when the sound was loaded, so a start just binds the buffer. If the
// play fails, bPlaying stays 0 and the channel still holds its sound, so the next S_MixFrameAL
// tries again.
void StartPCM(sndchannel_t& channel) {
    alApi.alSourcei(channel.alSourceId, AL_BUFFER, static_cast<ALint>(channel.pSfx->alBufferId));
    channel.bStreaming = 0;
    if (PlaySource(channel.alSourceId)) {
        channel.bPlaying = 1;
    }
    StartVoiceLevels(channel);
}

void StartStream(sndchannel_t& channel) {
    // The channel advances its own copy of the stream state, so the sound's record keeps its
    // starting position and several channels can play it at once.
    channel.mp3Stream = *channel.pSfx->pMP3Record;
    channel.iWindowFill = channel.iWindowStart = 0;
    for (alStreamBuffer_t& buffer : channel.streamBuffers) {
        buffer.iStatus = AL_STREAM_FREE;
    }
    std::int32_t fills[AL_STREAM_BUFFERS] = {};
    int filled = 0;
    while (filled < AL_STREAM_BUFFERS) {
        fills[filled] = DecodeIntoStreamBuffer(channel, filled);
        ++filled;
        // A short fill is taken as the end of the stream. A stream that ends exactly on a buffer's
        // end is noticed one buffer later: the next fill is 0, and that buffer is queued as pure
        // silence, unless all buffers are already full.
        if (fills[filled - 1] < AL_STREAM_BUFFER_BYTES) {
            break;
        }
    }
    // Empties whatever the source held before: a source bound to a whole buffer refuses queued
    // ones, and old queue entries would play first.
    alApi.alSourcei(channel.alSourceId, AL_BUFFER, 0);
    for (int i = 0; i < filled; ++i) {
        if (QueueStreamBuffer(channel, channel.streamBuffers[i], fills[i])) {
            channel.streamBuffers[i].iStatus = AL_STREAM_QUEUED;
        }
    }
    if (PlaySource(channel.alSourceId)) {
        channel.bPlaying = 1;
    }
    channel.bStreaming = 1;
    StartVoiceLevels(channel);
}

// Places a channel that is about to start, gives it its gain and starts its source.
void StartChannel(sndchannel_t& channel) {
    const ALuint source = channel.alSourceId;
    float factor = EffectVolume();
    if (channel.iEntChannel == CHAN_LISTENER) {
        // With the source relative to the listener, (0, 0, -1) is one unit straight ahead, so the
        // sound moves and turns with the listener.
        const float ahead[3] = {0, 0, -1};
        alApi.alSourcefv(source, AL_POSITION, ahead);
        alApi.alSourcei(source, AL_LOOPING, 0);
        alApi.alSourcei(source, AL_SOURCE_RELATIVE, 1);
    } else {
        const float3_t* point = ChannelPoint(channel);
        if (point == nullptr) {
            // The listener's own sounds sit exactly on it: in relative mode (0, 0, 0) follows the
            // listener without any position updates.
            const float here[3] = {0, 0, 0};
            alApi.alSourcei(source, AL_SOURCE_RELATIVE, 1);
            alApi.alSourcefv(source, AL_POSITION, here);
        } else {
            alApi.alSourcei(source, AL_SOURCE_RELATIVE, 0);
            SetPosition(source, *point);
        }
        // Sources are reused, so a looping flag left by StartUnmatchedLoops must be cleared, or a
        // one-shot sound would never end.
        alApi.alSourcei(source, AL_LOOPING, 0);
        const bool voice = channel.iEntChannel == CHAN_VOICE;
        // The larger distance makes voices carry further. With OpenAL's default distance model a
        // voice 1500 units away still has full gain, while another sound there has 300 / 1500 =
        // 0.2 of it.
        alApi.alSourcef(source, AL_REFERENCE_DISTANCE, voice ? VOICE_REFERENCE_DISTANCE : REFERENCE_DISTANCE);
        if (voice) {
            factor = s_cvars.volumeVoice != nullptr ? s_cvars.volumeVoice->number : 1.0f;
        }
    }
    alApi.alSourcef(source, AL_GAIN, SourceGain(channel.iMasterVol, factor));
    UpdateEAXBuffer(channel);
    if (channel.pSfx->pMP3Record == nullptr) {
        StartPCM(channel);
    } else {
        StartStream(channel);
    }
}

// Matched loops come through here on each update, so the gain is sent to OpenAL only when the
// volume differs from the one last set.
void SetLoopGain(sndchannel_t& channel, std::int32_t volume) {
    if (channel.iMasterVol != volume) {
        channel.iMasterVol = volume;
        alApi.alSourcef(channel.alSourceId, AL_GAIN, SourceGain(volume, EffectVolume()));
    }
}

// Keep: a playing loop channel holds on to the records of its sound at its exact place (or at the listener).
void KeepMatchingLoops() {
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        sndchannel_t& channel = snd.channels[c];
        if (!channel.bPlaying || !channel.bLoopRecord) {
            continue;
        }
        for (int r = 0; r < snd.loopCount; ++r) {
            loopentry_t& loop = snd.loopSounds[r];
            if (loop.bMatched || loop.pSfx != channel.pSfx) {
                continue;
            }
            // A record at the listener does not end the search: the same channel also takes later
            // ones of its sound, so they are heard as one loop and the volume set last wins.
            if (AtListener(loop.vOrigin)) {
                if (!loop.bAtListener) {
                    const float here[3] = {0, 0, 0};
                    alApi.alSourcefv(channel.alSourceId, AL_POSITION, here);
                    alApi.alSourcei(channel.alSourceId, AL_SOURCE_RELATIVE, 1);
                    loop.bAtListener = 1;
                }
                SetLoopGain(channel, loop.volume);
                channel.bLoopMatched = loop.bMatched = 1;
                continue;
            }
            // Equality holds for a loop that has not moved, because the channel's origin was
            // copied from such a record.
            if (loop.vOrigin == channel.vOrigin) {
                channel.bLoopMatched = loop.bMatched = 1;
                SetLoopGain(channel, loop.volume);
                break;
            }
        }
    }
}

// Move: an unmatched loop channel follows the first free record of its sound, without restarting.
void MoveUnmatchedLoops() {
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        sndchannel_t& channel = snd.channels[c];
        if (!channel.bPlaying || !channel.bLoopRecord || channel.bLoopMatched) {
            continue;
        }
        for (int r = 0; r < snd.loopCount; ++r) {
            loopentry_t& loop = snd.loopSounds[r];
            if (loop.bMatched || loop.pSfx != channel.pSfx) {
                continue;
            }
            // Example: a loop recorded 50 units away from its last place finds no match in the
            // keep pass; here its channel takes the record over, and the sound goes on from where
            // it was in its buffer.
            channel.vOrigin = loop.vOrigin;
            // A loop that sat at the listener is relative to it; where it moves to is not.
            alApi.alSourcei(channel.alSourceId, AL_SOURCE_RELATIVE, 0);
            SetPosition(channel.alSourceId, channel.vOrigin);
            channel.iMasterVol = loop.volume;
            alApi.alSourcef(channel.alSourceId, AL_GAIN, SourceGain(loop.volume, EffectVolume()));
            UpdateEAXBuffer(channel);
            channel.bLoopMatched = loop.bMatched = 1;
            break;
        }
    }
}

// A loop channel still unmatched after the keep and move passes has no record left. Run any
// earlier, this would cut off loops that had merely moved.
void StopUnmatchedLoops() {
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        sndchannel_t& channel = snd.channels[c];
        if (channel.bPlaying && channel.bLoopRecord && !channel.bLoopMatched) {
            alApi.alSourceStop(channel.alSourceId);
            channel.pSfx = nullptr;
            channel.bPlaying = 0;
        }
    }
}

void StartUnmatchedLoops() {
    for (int r = 0; r < snd.loopCount; ++r) {
        loopentry_t& loop = snd.loopSounds[r];
        // AL_LOOPING repeats what is attached to the source, so a loop needs a whole uploaded
        // buffer. A record without one is skipped and stays unmatched.
        if (loop.bMatched || loop.pSfx == nullptr || loop.pSfx->alBufferId == 0) {
            continue;
        }
        sndchannel_t& channel = *S_PickChannel(0, 0);
        channel.iMasterVol = loop.volume;
        channel.iEntity = loop.iEntity;
        channel.iEntChannel = CHAN_AMBIENT;
        channel.pSfx = loop.pSfx;
        channel.bLoopRecord = 1;
        loop.bAtListener = AtListener(loop.vOrigin) ? 1 : 0;
        // A loop at the listener is held as a fixed point at (0, 0, 0), which stays on the
        // listener because the source is made relative below; other loops keep their place in the
        // world.
        channel.vOrigin = loop.bAtListener ? float3_t{} : loop.vOrigin;
        channel.bFixedOrigin = loop.bAtListener;
        const ALuint source = channel.alSourceId;
        alApi.alSourcei(source, AL_BUFFER, static_cast<ALint>(loop.pSfx->alBufferId));
        SetPosition(source, channel.vOrigin);
        alApi.alSourcei(source, AL_LOOPING, 1);
        alApi.alSourcef(source, AL_REFERENCE_DISTANCE, REFERENCE_DISTANCE);
        alApi.alSourcef(source, AL_GAIN, SourceGain(loop.volume, EffectVolume()));
        alApi.alSourcei(source, AL_SOURCE_RELATIVE, loop.bAtListener);
        UpdateEAXBuffer(channel);
        if (PlaySource(source)) {
            channel.bPlaying = 1;
        }
        channel.bLoopMatched = loop.bMatched = 1;
    }
}

// Unqueues the raw source's played buffers, deleting each and counting its pairs as played.
void ReclaimRawBuffers() {
    const ALuint source = snd.channels[0].alSourceId;
    ALint processed = 0;
    alApi.alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed; ++i) {
        ALuint buffer = 0;
        alApi.alSourceUnqueueBuffers(source, 1, &buffer);
        ALint bytes = 0;
        // The size has to be read before the buffer is deleted. A pair is two 16-bit samples, 4
        // bytes, so a full piece of 16384 bytes moves soundtime on by 4096.
        alApi.alGetBufferi(buffer, AL_SIZE, &bytes);
        alApi.alDeleteBuffers(1, &buffer);
        snd.soundtime += bytes / 4;
    }
}

std::int16_t RingToPCM(std::int32_t value) {
    // Ring values carry 8 extra low bits: 25600 becomes 100, while 16777216 gives 65536 after the
    // shift and is held at 32767.
    return static_cast<std::int16_t>(std::clamp(value >> 8, -32768, 32767));
}

} // namespace

bool S_OpenALDevice() {
    if (!AL_LoadLibrary()) {
        return false;
    }
    al.device = alApi.alcOpenDevice(AL_DeviceName());
    al.context = al.device != nullptr ? alApi.alcCreateContext(al.device, nullptr) : nullptr;
    if (al.context != nullptr) {
        alApi.alcMakeContextCurrent(al.context);
    }
    // The tests run left to right, so alcGetError is asked only about a device that opened. A
    // failure undoes the steps in reverse: the context is released and destroyed, then the device
    // is closed. The library goes last, because those calls go through its table.
    if (al.device == nullptr || al.context == nullptr || alApi.alcGetError(al.device) != 0) {
        if (al.context != nullptr) {
            alApi.alcMakeContextCurrent(nullptr);
            alApi.alcDestroyContext(al.context);
        }
        if (al.device != nullptr) {
            alApi.alcCloseDevice(al.device);
        }
        al.device = nullptr;
        al.context = nullptr;
        AL_UnloadLibrary();
        return false;
    }
    return true;
}

void S_CloseALDevice() {
    // A null entry means that the library is not loaded, so there is nothing to close and no
    // function to call.
    if (alApi.alcGetCurrentContext == nullptr) {
        return;
    }
    // Context and device are asked of OpenAL itself, and both must be fetched before the context
    // stops being current.
    ALCcontext* context = alApi.alcGetCurrentContext();
    ALCdevice* device = context != nullptr ? alApi.alcGetContextsDevice(context) : nullptr;
    alApi.alcMakeContextCurrent(nullptr);
    if (context != nullptr) {
        alApi.alcDestroyContext(context);
    }
    if (device != nullptr) {
        alApi.alcCloseDevice(device);
    }
    al.device = nullptr;
    al.context = nullptr;
    AL_UnloadLibrary();
}

void S_ResetALListener() {
    const float zero[3] = {0, 0, 0};
    // Forward (0, 0, -1), then up (0, 1, 0), in OpenAL axes. The copies in snd have to agree with
    // what OpenAL was given, since AtListener and the channel picker measure against the stored
    // position.
    const float orientation[6] = {0, 0, -1, 0, 1, 0};
    alApi.alListenerfv(AL_POSITION, zero);
    alApi.alListenerfv(AL_VELOCITY, zero);
    alApi.alListenerfv(AL_ORIENTATION, orientation);
    std::memset(snd.alListenerPosition, 0, sizeof(snd.alListenerPosition));
    std::memcpy(snd.alListenerOrientation, orientation, sizeof(orientation));
}

// Takes as many sources as OpenAL grants, up to one per channel, and stops at the first error.
// alSourceCount is then the length of the usable run that begins at channel 0, which is the bound
// for the loops over sources.
void S_CreateALSources() {
    for (sndchannel_t& channel : snd.channels) {
        std::memset(static_cast<void*>(&channel), 0, sizeof(channel));
        channel.iEAXSlot = -1;
    }
    snd.alSourceCount = 0;
    for (sndchannel_t& channel : snd.channels) {
        alApi.alGetError();
        alApi.alGenSources(1, &channel.alSourceId);
        if (alApi.alGetError() != AL_NO_ERROR) {
            channel.alSourceId = 0;
            break;
        }
        alApi.alSourcef(channel.alSourceId, AL_REFERENCE_DISTANCE, REFERENCE_DISTANCE);
        if (alApi.alGetError() != AL_NO_ERROR) {
            // A source that cannot take its first setting is given back, so that the count covers
            // working sources only.
            alApi.alDeleteSources(1, &channel.alSourceId);
            channel.alSourceId = 0;
            break;
        }
        channel.iEAXSlot = -1;
        S_ClearSourceEAXFlags(channel);
        ++snd.alSourceCount;
    }
    // Channel 0 gets no stream buffers, because UpdateRawSamples makes its buffers as they are
    // needed.
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        for (alStreamBuffer_t& buffer : snd.channels[c].streamBuffers) {
            alApi.alGenBuffers(1, &buffer.alBufferId);
            buffer.iStatus = AL_STREAM_FREE;
            buffer.pData = static_cast<std::uint8_t*>(Z_Malloc(AL_STREAM_BUFFER_BYTES, TAG_SND_RAWDATA, true));
        }
    }
}

// Sources go before the stream buffers, since OpenAL will not delete a buffer that a source still
// holds. The count is reset last because both loops depend on it.
void S_DeleteALSources() {
    for (int c = 0; c < snd.alSourceCount; ++c) {
        sndchannel_t& channel = snd.channels[c];
        alApi.alSourceStop(channel.alSourceId);
        if (c == 0) {
            // The names of raw buffers are kept nowhere but in the source's queue, so they must be
            // unqueued and deleted before the queue is emptied.
            ReclaimRawBuffers();
        }
        alApi.alSourcei(channel.alSourceId, AL_BUFFER, 0);
        alApi.alDeleteSources(1, &channel.alSourceId);
        channel.alSourceId = 0;
    }
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        for (alStreamBuffer_t& buffer : snd.channels[c].streamBuffers) {
            alApi.alDeleteBuffers(1, &buffer.alBufferId);
            buffer.alBufferId = 0;
            buffer.iStatus = AL_STREAM_FREE;
            Z_Free(buffer.pData);
            buffer.pData = nullptr;
        }
    }
    snd.alSourceCount = 0;
}

void S_SilenceChannelsAL() {
    for (loopentry_t& loop : snd.loopSounds) {
        // No channel plays after this, and a record still marked as matched would be passed over
        // when loops are started.
        loop.bMatched = 0;
    }
    for (int c = 0; c < snd.alSourceCount; ++c) {
        sndchannel_t& channel = snd.channels[c];
        alApi.alSourceStop(channel.alSourceId);
        if (c == 0) {
            ReclaimRawBuffers(); // stopped buffers count as played; detaching them would lose them
        }
        alApi.alSourcei(channel.alSourceId, AL_BUFFER, 0);
        channel.pSfx = nullptr;
        std::memset(static_cast<void*>(&channel.mp3Stream), 0, sizeof(channel.mp3Stream));
        channel.bLoopRecord = channel.bLoopMatched = channel.bPlaying = channel.bStreaming = 0;
        for (alStreamBuffer_t& buffer : channel.streamBuffers) {
            buffer.iStatus = AL_STREAM_FREE;
        }
    }
}

void S_PlaceListenerAL(const float3_t& origin, const axis3_t& axis, int inWater) {
    ToAL(origin, snd.alListenerPosition);
    // Axis 0 becomes the forward vector and axis 2 the up vector, six floats in the order that
    // AL_ORIENTATION expects.
    ToAL(axis.v[0], snd.alListenerOrientation);
    ToAL(axis.v[2], snd.alListenerOrientation + 3);
    alApi.alListenerfv(AL_POSITION, snd.alListenerPosition);
    alApi.alListenerfv(AL_ORIENTATION, snd.alListenerOrientation);
    snd.listenerOrigin = origin;
    snd.listenerAxis = axis;
    S_PlaceListenerEAX(inWater);
}

void S_UpdateEntityPositionAL(int entity, const float3_t& origin) {
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        sndchannel_t& channel = snd.channels[c];
        // Loops are placed from their records, and CHAN_LISTENER sources are relative to the
        // listener, so an entity's world position would misplace both.
        if (channel.bPlaying && channel.iEntity == entity && !channel.bLoopRecord &&
            channel.iEntChannel != CHAN_LISTENER) {
            SetPosition(channel.alSourceId, origin);
            UpdateEAXBuffer(channel);
        }
    }
}

void S_StopEntityChannelAL(int entity, int entchannel) {
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        sndchannel_t& channel = snd.channels[c];
        if (channel.pSfx == nullptr || channel.iEntity != entity) {
            continue;
        }
        // For CHAN_ALTCHARGE the entity's charge sound on that channel is stopped; for any other
        // value, its sound with "falling" in the name, whichever channel it is on. At most one
        // sound is stopped per call.
        if (entchannel == CHAN_ALTCHARGE) {
            if (channel.iEntChannel == CHAN_ALTCHARGE && std::strstr(channel.pSfx->sName, "altcharge") != nullptr) {
                StopChannel(channel);
                return;
            }
        } else if (std::strstr(channel.pSfx->sName, "falling") != nullptr) {
            StopChannel(channel);
            return;
        }
    }
}

// Tries in turn: the entity's own voice channel (for voices only), a channel without a sound, one
// with the same entity and entchannel (not for ambient sounds or the listener's entity), and at
// last the one farthest from the listener. The result is stopped and stripped of its stream and
// loop state, and the caller must then fill in the new sound.
sndchannel_t* S_PickOpenALChannel(int entity, int entchannel) {
    if (entchannel < 0) {
        Com_RaiseError(ERRLVL_DROP, "S_PickChannel: entchannel<0");
    }
    const bool show = s_cvars.show != nullptr && s_cvars.show->integer == 1;
    sndchannel_t* chosen = nullptr;
    // Keeps channel 1 in the search even when no source exists, so the farthest search has a
    // candidate and chosen is not null after it.
    const int last = std::max(snd.alSourceCount, FIRST_SOUND_CHANNEL + 1);
    if (entchannel == CHAN_VOICE) {
        for (int c = FIRST_SOUND_CHANNEL; c < last && chosen == nullptr; ++c) {
            sndchannel_t& channel = snd.channels[c];
            if (channel.iEntity == entity && channel.iEntChannel == CHAN_VOICE) {
                if (show && channel.pSfx != nullptr) {
                    Com_Print("^3...overrides %s\n", channel.pSfx->sName);
                }
                // The source may still be sounding: bPlaying is left set, and the stop near the
                // end relies on it.
                channel.pSfx = nullptr;
                chosen = &channel;
            }
        }
    }
    for (int c = FIRST_SOUND_CHANNEL; c < last && chosen == nullptr; ++c) {
        if (snd.channels[c].pSfx == nullptr) {
            chosen = &snd.channels[c];
        }
    }
    if (chosen == nullptr && entchannel != CHAN_AMBIENT && entity != snd.listenerEntity) {
        for (int c = FIRST_SOUND_CHANNEL; c < last && chosen == nullptr; ++c) {
            if (snd.channels[c].iEntity == entity && snd.channels[c].iEntChannel == entchannel) {
                chosen = &snd.channels[c];
            }
        }
    }
    if (chosen == nullptr) {
        // Starts below 0 so that a channel at distance 0, such as one of the listener's own, can
        // still be taken when nothing is farther. On a tie the lower channel stays chosen.
        std::int64_t farthest = -1;
        for (int c = FIRST_SOUND_CHANNEL; c < last; ++c) {
            const float3_t* point = ChannelPoint(snd.channels[c]);
            std::int64_t distance = 0;
            if (point != nullptr) {
                float p[3];
                ToAL(*point, p);
                float sum = 0;
                for (int i = 0; i < 3; ++i) {
                    const float d = p[i] - snd.alListenerPosition[i];
                    sum += d * d;
                }
                // Capped below the 64-bit limit of about 9.22e18, because converting a larger
                // float is undefined. Squares are enough for comparing: 300 and 500 units give
                // 90000 and 250000, so the channel at 500 is taken.
                distance = static_cast<std::int64_t>(std::min(sum, 9.0e18f));
            }
            if (distance > farthest) {
                farthest = distance;
                chosen = &snd.channels[c];
            }
        }
    }
    if (chosen->bPlaying) {
        if (show && chosen->pSfx != nullptr) {
            Com_Print("^1***kicking %s\n", chosen->pSfx->sName);
        }
        // StartPCM and StartStream set AL_BUFFER on this source next, which OpenAL accepts only
        // once it has stopped.
        alApi.alSourceStop(chosen->alSourceId);
        chosen->bPlaying = 0;
    }
    std::memset(static_cast<void*>(&chosen->mp3Stream), 0, sizeof(chosen->mp3Stream));
    chosen->bLoopRecord = chosen->bLoopMatched = chosen->bStreaming = 0;
    return chosen;
}

void S_KeepVoiceLevelsAL(sfx_t* sfx) {
    // The name decides, and case counts: "chars" and "CHARS" match, "Chars" does not.
    if (std::strstr(sfx->sName, "chars") != nullptr || std::strstr(sfx->sName, "CHARS") != nullptr) {
        // A ring the stream fills as it decodes.
        sfx->pLipLevels = static_cast<std::int8_t*>(Z_Malloc(16, TAG_SND_RAWDATA, true));
    }
}

void S_UploadSfxAL(sfx_t* sfx) {
    if (sfx->pSoundData == nullptr || sfx->eStorage != SFX_PCM16 || sfx->iSamples <= 0) {
        return;
    }
    if (std::strstr(sfx->sName, "chars") != nullptr || std::strstr(sfx->sName, "CHARS") != nullptr) {
        // One byte per 1000 samples and one for the rest: 22050 samples take 22050 / 1000 + 1 =
        // 23. This has to happen before the upload, after which the samples are freed.
        sfx->pLipLevels = static_cast<std::int8_t*>(Z_Malloc(sfx->iSamples / 1000 + 1, TAG_SND_RAWDATA, true));
        SND_PrecomputeLipLevels(sfx);
    }
    alApi.alGetError();
    ALuint buffer = 0;
    alApi.alGenBuffers(1, &buffer);
    if (alApi.alGetError() != AL_NO_ERROR) {
        return;
    }
    alApi.alBufferData(buffer, AL_FORMAT_MONO16, sfx->pSoundData, sfx->iSamples * 2, STREAM_RATE);
    if (alApi.alGetError() != AL_NO_ERROR) {
        alApi.alDeleteBuffers(1, &buffer);
        return; // the PCM stays in memory
    }
    sfx->alBufferId = buffer;
    // alBufferData made its own copy of the samples, so the zone memory can go. From here the
    // sound is known by its alBufferId.
    Z_Free(sfx->pSoundData);
    sfx->pSoundData = nullptr;
}

void S_ReleaseSfxAL(sfx_t* sfx) {
    if (alApi.alDeleteBuffers == nullptr) {
        return;
    }
    // A source still bound to the buffer would keep it, and a stream would read freed data: stop every user.
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        if (snd.channels[c].pSfx == sfx) {
            StopChannel(snd.channels[c]);
            // StopChannel leaves these two flags alone, and they would go on describing a sound
            // that is gone.
            snd.channels[c].bStreaming = snd.channels[c].bLoopRecord = 0;
        }
    }
    Z_Free(sfx->pLipLevels);
    sfx->pLipLevels = nullptr;
    if (sfx->alBufferId == 0) {
        return;
    }
    alApi.alGetError();
    alApi.alDeleteBuffers(1, &sfx->alBufferId);
    sfx->alBufferId = 0;
}

void S_SetListenerGainAL(float gain) {
    alApi.alListenerf(AL_GAIN, gain);
}

void S_RefillALStreams() {
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        sndchannel_t& channel = snd.channels[c];
        // A match holds for one frame: cleared here for each source, it is set again in
        // S_UpdateALLoops for loops that still have a record.
        channel.bLoopMatched = 0;
        if (!channel.bPlaying || channel.bLoopRecord) {
            continue;
        }
        const ALuint source = channel.alSourceId;
        ALint state = 0;
        if (!channel.bStreaming) {
            alApi.alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED) {
                // Detached, so that releasing the sound can delete its buffer.
                alApi.alSourcei(source, AL_BUFFER, 0);
                channel.pSfx = nullptr;
                channel.bPlaying = 0;
            }
            continue;
        }
        if (channel.pSfx == nullptr || channel.pSfx->pMP3Record == nullptr) {
            continue;
        }
        // Everything is decoded, but queued buffers may still be sounding, so the channel is freed
        // only after the source has stopped.
        if (channel.mp3Stream.bytesLeft == 0) {
            alApi.alGetSourcei(source, AL_SOURCE_STATE, &state);
            if (state == AL_STOPPED) {
                alApi.alSourcei(source, AL_BUFFER, 0);
                channel.pSfx = nullptr;
                channel.bPlaying = 0;
            }
            continue;
        }
        ALint processed = 0;
        alApi.alGetSourcei(source, AL_BUFFERS_PROCESSED, &processed);
        for (ALint i = 0; i < processed; ++i) {
            ALuint name = 0;
            alApi.alSourceUnqueueBuffers(source, 1, &name);
            // OpenAL hands buffers back by name, so each one is looked up among the channel's own
            // to mark it for reuse.
            for (alStreamBuffer_t& buffer : channel.streamBuffers) {
                if (buffer.alBufferId == name) {
                    buffer.iStatus = AL_STREAM_FREE;
                }
            }
        }
        for (int index = 0; index < AL_STREAM_BUFFERS; ++index) {
            alStreamBuffer_t& buffer = channel.streamBuffers[index];
            if (buffer.iStatus != AL_STREAM_FREE || channel.mp3Stream.bytesLeft == 0) {
                continue;
            }
            const std::int32_t fill = DecodeIntoStreamBuffer(channel, index);
            QueueStreamBuffer(channel, buffer, fill);
            buffer.iStatus = AL_STREAM_QUEUED;
            if (fill < AL_STREAM_BUFFER_BYTES) {
                break;
            }
        }
        alApi.alGetSourcei(source, AL_SOURCE_STATE, &state);
        // A source that runs out of buffers stops by itself and does not resume when more are
        // queued. Played buffers were unqueued above, so the restart begins with new sound instead
        // of repeating the old.
        if (state != AL_PLAYING) {
            alApi.alSourcePlay(source);
        }
    }
}

// The order is part of the matching: exact matches first, so that a moving loop cannot take the
// record of one that stayed; then moves, then stops. Starting comes last, when the stop pass has
// freed its channels.
void S_UpdateALLoops() {
    KeepMatchingLoops();
    MoveUnmatchedLoops();
    StopUnmatchedLoops();
    StartUnmatchedLoops();
}

void UpdateRawSamples() {
    // Runs before rawend is read, so that whatever it adds to the ring goes out in the same frame.
    S_MusicFrame();
    ReclaimRawBuffers();
    if (snd.rawend <= snd.paintedtime) {
        return;
    }
    std::int32_t bytes = (snd.rawend - snd.paintedtime) * 4;
    if (bytes > RAW_STAGING_BYTES) {
        Com_DevPrint("UpdateRawSamples :- Raw Sample buffer has overflowed !!!\n");
        bytes = RAW_STAGING_BYTES;
        // Keeps the newest 16384 pairs: with 20000 waiting, the oldest 3616 are skipped and never
        // heard.
        snd.paintedtime = snd.rawend - RAW_STAGING_BYTES / 4;
    }
    std::int32_t pairs = 0;
    for (std::int32_t t = snd.paintedtime; t < snd.rawend; ++t, ++pairs) {
        // The mask wraps the running counter into the ring, which works only while
        // RAW_RING_SAMPLES is a power of two.
        const samplePair_t& pair = snd.rawRing[t & (RAW_RING_SAMPLES - 1)];
        al.rawStaging[pairs * 2] = RingToPCM(pair.left);
        al.rawStaging[pairs * 2 + 1] = RingToPCM(pair.right);
    }
    const ALuint source = snd.channels[0].alSourceId;
    // A source that ran dry counts every queued buffer as processed, new ones too: take the old ones back
    // before queueing, so that the restart plays what comes now.
    ALint state = 0;
    alApi.alGetSourcei(source, AL_SOURCE_STATE, &state);
    const bool dry = state != AL_PLAYING;
    if (dry) {
        ReclaimRawBuffers();
    }
    // Example: 5000 pairs are 20000 bytes, queued as one piece of 16384 and one of 3616. Each
    // piece gets a buffer of its own, which ReclaimRawBuffers deletes once it has played.
    for (std::int32_t at = 0; at < bytes; at += RAW_PIECE_BYTES) {
        ALuint buffer = 0;
        alApi.alGenBuffers(1, &buffer);
        alApi.alBufferData(buffer, AL_FORMAT_STEREO16, reinterpret_cast<const std::uint8_t*>(al.rawStaging) + at,
                           std::min(RAW_PIECE_BYTES, bytes - at), RAW_STREAM_RATE);
        alApi.alSourceQueueBuffers(source, 1, &buffer);
    }
    snd.paintedtime = snd.rawend;
    if (dry) {
        alApi.alSourcePlay(source);
    }
}

void S_MixFrameAL() {
    // Comes first because it frees channels whose sound has ended and clears last frame's loop
    // matches, which S_UpdateALLoops below sets anew.
    S_RefillALStreams();
    for (int c = FIRST_SOUND_CHANNEL; c < snd.alSourceCount; ++c) {
        sndchannel_t& channel = snd.channels[c];
        if (channel.pSfx == nullptr || channel.bPlaying) {
            continue;
        }
        // A sound with neither a buffer nor a stream has nothing to play (a missing file).
        if (channel.pSfx->pMP3Record == nullptr && channel.pSfx->alBufferId == 0) {
            channel.pSfx = nullptr;
            continue;
        }
        StartChannel(channel);
    }
    S_UpdateLipSyncAL();
    S_UpdateALLoops();
    UpdateRawSamples();
}

namespace {

// Without a device, context or clean context error sound stays off, and the start-up ends here: no closing
// lines and no ambient sets.
bool StartOpenAL() {
    if (!S_OpenALDevice()) {
        return false;
    }
    snd.soundStarted = 1;
    snd.soundMuted = 1;
    snd.soundtime = snd.paintedtime = snd.rawend = 0;
    snd.listenerEntity = 0; // never recorded on this path: entity 0 is the listener's
    S_HaltAllSounds();
    S_ResetALListener();
    S_ProbeEAX();
    // Needs the context that S_OpenALDevice made current. It wipes every channel, so nothing
    // stored in one before this point survives.
    S_CreateALSources();
    S_ClearLipLevels();
    dma = snddma_t{};
    // The same format as the raw stream: 22050 Hz, two channels, 16 bits.
    dma.speed = 22050;
    dma.channels = 2;
    dma.samplebits = 16;
    S_SoundInfoCmd();
    // Only the value the sound system reads is clamped; the text stays as the user wrote it.
    for (configVar_t* volume : {s_cvars.volume, s_cvars.volumeVoice, s_cvars.musicVolume}) {
        volume->number = std::clamp(volume->number, 0.0f, 1.0f);
    }
    S_LoadMapEnvironment(Cvar_TextOf("mapname"));
    return true;
}

// The device closes last: deleting sources and buffers needs the current context, and closing
// empties the function table.
void StopOpenAL() {
    S_DeleteALSources();
    S_ShutdownEAX();
    S_CloseALDevice();
    dma = snddma_t{};
}

void Describe() {
    Com_Print("EAX 4.0 %s supported\n", S_EAXPresent() ? "is" : "not");
    Com_Print("Eal file %s loaded\n", S_EALLoaded() ? "is" : "not");
    Com_Print("s_EnvironmentID = %d\n", S_EAXEnvironmentID());
    Com_Print("s_bInWater = %s\n", S_EAXInWater() ? "true" : "false");
}

void ResetRegistry() {
    S_LoadMapEnvironment(Cvar_TextOf("mapname"));
    S_ForgetEAXSlotZones();
}

void SilenceChannels() {
    S_SilenceChannelsAL();
    // With the records gone too, the next loop update cannot start the silenced loops again.
    snd.loopCount = 0;
}

// The raw ring's read position is the paint position here, so both restart with the ring.
void SilenceOutput() {
    snd.paintedtime = snd.soundtime = 0;
}

// The listener's gain scales the whole output, so the sources keep their own gains and unmuting
// needs no recalculation.
void SetListenerMute(int mute) {
    S_SetListenerGainAL(mute ? 0.0f : 1.0f);
}

// The listener's entity is not recorded on this path: it stays entity 0.
void PlaceListener(int, const float3_t& origin, const axis3_t& axis, int inWater) {
    S_PlaceListenerAL(origin, axis, inWater);
}

// Entity 0 is the listener's, placed through the listener alone.
void MoveEntity(int entity, const float3_t& origin) {
    if (entity == 0) {
        return;
    }
    if (snd.soundStarted) {
        S_UpdateEntityPositionAL(entity, origin);
    }
    // Recorded even while sound is off, since ChannelPoint reads it when a sound of this entity
    // starts later.
    snd.entityOrigins[entity] = origin;
}

// Clears the records' side of the matching; the channels' side is cleared in S_RefillALStreams.
void ForgetLoopMatches() {
    for (loopentry_t& loop : snd.loopSounds) {
        loop.bMatched = 0;
    }
}

} // namespace

// Functions in the unnamed namespaces can be reached from other files only through this table, so
// their signatures must stay in step with soundOutputPath_t.
const soundOutputPath_t S_OPENAL_OUTPUT = {
    .start = StartOpenAL,
    .stop = StopOpenAL,
    .describe = Describe,
    .resetRegistry = ResetRegistry,
    .silenceChannels = SilenceChannels,
    .silenceOutput = SilenceOutput,
    .setListenerMute = SetListenerMute,
    .frame = S_MixFrameAL, // the music frame runs inside its raw-sample upload
    .pcmLoaded = S_UploadSfxAL,
    .voiceKeptCompressed = S_KeepVoiceLevelsAL,
    .releasing = S_ReleaseSfxAL,
    .firstFreedSlot = 0, // an OpenAL buffer belongs to the device that is closing
    .pickChannel = S_PickOpenALChannel,
    .beforeStart = S_StopEntityChannelAL,
    .dropsSilentAmbients = true,
    .placeListener = PlaceListener,
    .moveEntity = MoveEntity,
    .droppingLoops = ForgetLoopMatches,
};
