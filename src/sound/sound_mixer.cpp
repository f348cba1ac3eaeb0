// The software mixer: every channel painted into a 32-bit stereo pass over the raw-sample ring, then clamped
// into the device buffer a little ahead of the play cursor.
#include "sound/sound_mixer.h"

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "core/console/cvar.h"
#include "sound/lip_sync.h"
#include "sound/mp3_stream.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_state.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// 2^30 sample frames, half of the positive 32-bit range, or about 6.7 hours at 44100 Hz.
// S_SyncSoundTime compares it with paintedtime when the play cursor wraps.
constexpr std::int32_t CLOCK_CUT_BACK = 0x40000000;

bool Capturing() {
    return soundHooks.aviRecording();
}

// The shift takes out the 256 scale of the paint values before the clamp, so a loud sum of
// 10,000,000 becomes 39062 and then 32767.
std::int32_t Clamp16(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value >> 8, -32768, 32767));
}

// Paint values are sample x volume x 256 >> 8; 64-bit products, as a volume above 1 would overflow 32 bits.
std::int32_t Scaled(std::int32_t sample, std::int64_t volume) {
    const std::int64_t value = (static_cast<std::int64_t>(sample) * volume) >> 8;
    // One value is held to 1/64 of the 32-bit range, about 33.5 million, which leaves room to add
    // up many channels. That is still far above the 16-bit limit after Clamp16's shift, so
    // clipping sounds the same.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min() / 64,
                                                              std::numeric_limits<std::int32_t>::max() / 64));
}

// Adds to the paint buffer and never clears it, so PaintRawSamples must have filled the pass
// first. The offset is counted from the start of the pass. A sample of 16384 at channel volume 255
// and mixVolume 256 gives 16384 x 65280 >> 8 = 4177920, which Clamp16 later turns into 16320.
void S_PaintPCMChannel(const sndchannel_t& channel, const sfx_t& sfx, int count, std::int32_t firstSample, int offset) {
    const std::int64_t left = static_cast<std::int64_t>(channel.iLeftVol) * snd.mixVolume;
    const std::int64_t right = static_cast<std::int64_t>(channel.iRightVol) * snd.mixVolume;
    const std::int16_t* samples = sfx.pSoundData + firstSample;
    samplePair_t* paint = snd.paintBuffer + offset;
    // Up to full volume (255 x 256) every product fits 32 bits and 33 sums cannot overflow.
    constexpr std::int64_t FAST_LIMIT = 65536;
    // The largest product here is 32768 x 65535 = 2147450880, just inside 32 bits. Negative or
    // larger volumes take the 64-bit loop at the end.
    if (left >= 0 && right >= 0 && left < FAST_LIMIT && right < FAST_LIMIT) {
        const auto left32 = static_cast<std::int32_t>(left);
        const auto right32 = static_cast<std::int32_t>(right);
        // Blocks of a fixed length, which the compiler turns into vector code (the paint buffer and the samples
        // never overlap), then the rest one by one.
        constexpr int BLOCK = 8;
        int i = 0;
        // A count of 20 runs blocks at 0 and 8, and leaves 16 to 19 for the single loop.
        for (; i + BLOCK <= count; i += BLOCK) {
            samplePair_t* __restrict out = paint + i;
            const std::int16_t* __restrict in = samples + i;
            for (int k = 0; k < BLOCK; ++k) {
                out[k].left += (in[k] * left32) >> 8;
                out[k].right += (in[k] * right32) >> 8;
            }
        }
        for (; i < count; ++i) {
            paint[i].left += (samples[i] * left32) >> 8;
            paint[i].right += (samples[i] * right32) >> 8;
        }
        return;
    }
    for (int i = 0; i < count; ++i) {
        paint[i].left += Scaled(samples[i], left);
        paint[i].right += Scaled(samples[i], right);
    }
}

// Decodes the wanted window into scratch, then paints it as PCM through a copy of the sfx record,
// so the caller's record keeps its own data pointer. The window already begins at firstSample,
// hence the 0 passed on. PaintChannel never asks for more than one pass, so count stays within
// PAINT_BUFFER_SIZE. The scratch is shared by all calls and must be painted before the next
// decode.
void S_PaintMP3Channel(sndchannel_t& channel, const sfx_t& sfx, int count, std::int32_t firstSample, int offset) {
    static std::int16_t scratch[PAINT_BUFFER_SIZE];
    MP3Stream_FillChannelWindow(channel, firstSample, count, reinterpret_cast<std::uint8_t*>(scratch), false);
    sfx_t decoded = sfx;
    decoded.pSoundData = scratch;
    S_PaintPCMChannel(channel, decoded, count, 0, offset);
}

// Must come first in a pass: it assigns where the channels add, and so wipes the previous pass.
// With paintedtime 1000, rawend 1300 and passEnd 2024, it copies 300 pairs and zeroes the other
// 724.
void PaintRawSamples(std::int32_t passEnd) {
    const int passLength = passEnd - snd.paintedtime;
    int copied = 0;
    if (snd.rawend >= snd.paintedtime) {
        const std::int32_t stop = std::min(passEnd, snd.rawend);
        for (std::int32_t t = snd.paintedtime; t < stop; ++t) {
            // The mask works because the ring size is a power of two: time 16390 reads slot 6.
            snd.paintBuffer[copied++] = snd.rawRing[t & (RAW_RING_SAMPLES - 1)];
        }
    }
    std::fill(snd.paintBuffer + copied, snd.paintBuffer + passLength, samplePair_t{});
}

// Finds the place in the sound from the clock alone and keeps no play position in the channel, so
// the same stretch of time can be painted again with the same result.
void PaintChannel(sndchannel_t& channel, std::int32_t passEnd) {
    const sfx_t& sfx = *channel.pSfx;
    if (sfx.pSoundData == nullptr || sfx.iSamples <= 0) {
        return;
    }
    std::int32_t t = snd.paintedtime;
    do {
        // A loop takes its phase from the clock, not from its start. With 300 samples and t = 1000
        // it begins at sample 100, paints 200, then goes on from sample 0 until the pass is full.
        std::int32_t first = channel.bLooping ? t % sfx.iSamples : t - channel.iStartSample;
        // A clock that stepped back (a capture ended) puts the start ahead of the paint position.
        first = std::max(first, 0);
        // Zero or less means that a one-shot sound has already run out.
        const std::int32_t count = std::min(passEnd - t, sfx.iSamples - first);
        if (count <= 0) {
            break;
        }
        if (sfx.eStorage == SFX_MP3) {
            S_PaintMP3Channel(channel, sfx, count, first, t - snd.paintedtime);
        } else {
            S_PaintPCMChannel(channel, sfx, count, first, t - snd.paintedtime);
        }
        t += count;
    } while (channel.bLooping && t < passEnd);
}

// Pairs of paint values as 16-bit little-endian left, right: each value >> 8, clamped.
void S_ClampPairs(const samplePair_t* source, std::int32_t pairs, std::uint8_t* out) {
    for (std::int32_t i = 0; i < pairs; ++i) {
        const std::int32_t left = Clamp16(source[i].left);
        const std::int32_t right = Clamp16(source[i].right);
        // Writing single bytes fixes the order whatever the host's endianness: -2 is stored as FE
        // FF.
        out[i * 4 + 0] = static_cast<std::uint8_t>(left & 0xFF);
        out[i * 4 + 1] = static_cast<std::uint8_t>((left >> 8) & 0xFF);
        out[i * 4 + 2] = static_cast<std::uint8_t>(right & 0xFF);
        out[i * 4 + 3] = static_cast<std::uint8_t>((right >> 8) & 0xFF);
    }
}

void S_CopyToOutput(std::uint8_t* buffer, std::int32_t end) {
    const std::int32_t pairs = dma.samples / 2;
    std::int32_t t = snd.paintedtime;
    const samplePair_t* source = snd.paintBuffer;
    while (t < end) {
        // The device buffer is a ring whose length in pairs must be a power of two for this mask.
        // With 16384 pairs, painting 16000 to 17024 takes two runs: 384 pairs up to the end, then
        // 640 from the start.
        const std::int32_t position = t & (pairs - 1);
        const std::int32_t run = std::min(pairs - position, end - t);
        auto* out = buffer + static_cast<std::ptrdiff_t>(position) * 4;
        S_ClampPairs(source, run, out);
        if (Capturing()) {
            soundHooks.aviAddAudio(out, run * 4);
        }
        source += run;
        t += run;
    }
}

void TransferOther(std::uint8_t* buffer, std::int32_t passEnd) {
    const std::int32_t count = (passEnd - snd.paintedtime) * dma.channels;
    // Stereo steps by 1 and takes left and right in turn; mono steps by 2 and takes the left value
    // of each pair.
    const int step = 3 - dma.channels;
    const std::int32_t* values = &snd.paintBuffer[0].left;
    const std::int32_t mask = dma.samples - 1;
    std::int32_t out = (snd.paintedtime * dma.channels) & mask;
    for (std::int32_t i = 0; i < count; ++i) {
        const std::int32_t c = Clamp16(values[i * step]);
        if (dma.samplebits == 16) {
            buffer[out * 2] = static_cast<std::uint8_t>(c & 0xFF);
            buffer[out * 2 + 1] = static_cast<std::uint8_t>((c >> 8) & 0xFF);
        } else {
            // Eight-bit output is unsigned with silence at 128: -32768 becomes 0 and 32767 becomes
            // 255.
            buffer[out] = static_cast<std::uint8_t>((c >> 8) + 128);
        }
        out = (out + 1) & mask;
    }
}

// Besides the optional tone, this is the step that moves each finished pass into the device
// buffer, so it has to run after all channels are painted.
void S_PaintTestTone(std::int32_t passEnd) {
    if (s_cvars.testsound != nullptr && s_cvars.testsound->integer != 0) {
        for (std::int32_t i = 0; i < passEnd - snd.paintedtime; ++i) {
            // The tone replaces the mix. Its phase comes from the sample clock, so it runs on
            // smoothly between passes, with a period of about 63 samples.
            const auto value = static_cast<std::int32_t>(std::sin((snd.paintedtime + i) * 0.1) * 20000 * 256);
            snd.paintBuffer[i] = {value, value};
        }
    }
    if (dma.buffer == nullptr) {
        return; // the device could not be locked: nothing to write into
    }
    if (dma.samplebits == 16 && dma.channels == 2) {
        S_CopyToOutput(dma.buffer, passEnd);
    } else {
        TransferOther(dma.buffer, passEnd);
    }
}

bool DeviceUsable() {
    return snd.soundStarted && dma.samples > 0 && dma.channels > 0 && dma.speed > 0;
}

} // namespace

void S_SyncSoundTime() {
    if (Capturing()) {
        // The capture's clock, one video frame a step. The paint position stays where the last pass ended, so
        // each frame paints (and hands to the capture) only the samples that this frame adds.
        const std::int32_t rate = std::max(soundHooks.aviFrameRate(), 1);
        // Rounded up, so the sound never falls behind the video: 22050 Hz at 60 frames a second
        // steps 368 samples, not 367.5.
        snd.soundtime += static_cast<std::int32_t>(std::ceil(static_cast<double>(dma.speed) / rate));
        return;
    }
    const std::int32_t full = dma.samples / dma.channels;
    const std::int32_t cursor = SNDDMA_PlayPosition();
    // A cursor lower than last time means the ring has wrapped. This counts one wrap per call, so
    // the function must run at least once per turn of the buffer or the clock loses a turn.
    if (cursor < snd.lastPlayPosition) {
        ++snd.bufferWraps;
        // Restarting the clock makes the start times held by channels meaningless, so the music
        // and the channels are stopped along with it.
        if (snd.paintedtime > CLOCK_CUT_BACK) {
            snd.bufferWraps = 0;
            snd.paintedtime = full;
            S_EndBackgroundTrack();
            S_SilenceChannels();
        }
    }
    snd.lastPlayPosition = cursor;
    // The cursor counts single samples, the clock counts frames. One wrap of a 16384-frame stereo
    // buffer with the cursor at 1000 gives 16384 + 500 = 16884.
    snd.soundtime = snd.bufferWraps * full + cursor / dma.channels;
    if (dma.submission_chunk >= 256) {
        // Paint time is pulled back to just ahead of the cursor, so sound mixed last frame but not
        // yet played is painted again. A new sound is thus heard after this short lead and not
        // after the whole mixahead span.
        snd.paintedtime = snd.soundtime + dma.submission_chunk;
    } else {
        const double ahead = s_cvars.mixPreStep != nullptr ? s_cvars.mixPreStep->number : 0.05;
        snd.paintedtime = Math_TruncateToInt(snd.soundtime + dma.speed * ahead);
    }
}

// Works in passes of at most PAINT_BUFFER_SIZE frames. The helpers read paintedtime as the start
// of the pass, so it moves on only after the transfer. Nothing is painted if endTime is not ahead
// of it.
void S_MixChannels(std::int32_t endTime) {
    // The settings may hold any finite number; the products saturate rather than wrap.
    const std::int32_t effectVolume = Math_TruncateToInt(s_cvars.volume->number * 256.0);
    const std::int32_t voiceVolume = Math_TruncateToInt(s_cvars.volumeVoice->number * 256.0);
    while (snd.paintedtime < endTime) {
        const std::int32_t passEnd = std::min(endTime, snd.paintedtime + PAINT_BUFFER_SIZE);
        PaintRawSamples(passEnd);
        for (sndchannel_t& channel : snd.channels) {
            // A silent channel costs nothing and still keeps its place, since PaintChannel works
            // from the clock.
            if (channel.pSfx == nullptr || (channel.iLeftVol <= 0 && channel.iRightVol <= 0)) {
                continue;
            }
            // S_PaintPCMChannel reads this shared value, so it must be set before each channel is
            // painted.
            snd.mixVolume = channel.iEntChannel == CHAN_VOICE ? voiceVolume : effectVolume;
            PaintChannel(channel, passEnd);
        }
        S_PaintTestTone(passEnd);
        snd.paintedtime = passEnd;
    }
}

void S_MixFrame() {
    if (!DeviceUsable()) {
        return;
    }
    S_SyncSoundTime();
    // Taken before S_MixChannels moves paintedtime on, so the lip-sync gets the start of the newly
    // painted stretch.
    const std::int32_t lipTime = snd.paintedtime;
    S_StartPendingChannels();

    const double ahead = s_cvars.mixahead != nullptr ? s_cvars.mixahead->number : 0.2;
    auto end = Math_TruncateToInt(snd.soundtime + dma.speed * ahead);
    const std::int32_t chunk = std::max(dma.submission_chunk, 1);
    // Rounds up to a whole chunk, which must be a power of two: 10000 with a chunk of 512 becomes
    // 10240.
    end = (end + chunk - 1) & ~(chunk - 1);
    const std::int32_t full = dma.samples >> (dma.channels - 1);
    // Painting more than one full buffer ahead would overwrite sound not yet played. The unsigned
    // compare also catches an end that lies before soundtime.
    if (static_cast<std::uint32_t>(end - snd.soundtime) > static_cast<std::uint32_t>(full)) {
        end = snd.soundtime + full;
    }

    SNDDMA_BeginPainting();
    // Locking may have failed, or the device may have been released under us.
    if (DeviceUsable()) {
        S_MixChannels(end);
        SNDDMA_UnlockBuffer();
        S_UpdateLipSyncDMA(lipTime);
    }
}

// Resamples count source frames to the device rate and appends them at rawend, for PaintRawSamples
// to pick up when the paint clock reaches them.
void S_RawSamples(int count, int rate, int width, int channels, const std::uint8_t* data, float volume, int overwrite) {
    if (!snd.soundStarted || snd.soundMuted || data == nullptr || count <= 0 || rate <= 0 || dma.speed <= 0) {
        return;
    }
    // Frames behind the clock would never be heard, so a stream that has run dry starts again at
    // the present.
    if (snd.rawend < snd.soundtime) {
        Com_DevPrint("S_RawSamples: resetting minimum: %i < %i\n", snd.rawend, snd.soundtime);
        snd.rawend = snd.soundtime;
    }
    // Source frames per output frame. 22050 Hz into 44100 Hz gives 0.5, so the loop reads frames
    // 0, 0, 1, 1 and so on, with no interpolation.
    const float scale = static_cast<float>(rate) / static_cast<float>(dma.speed);
    const auto v = static_cast<std::int64_t>(std::clamp(volume, -1024.0f, 1024.0f) * 256);
    // Widened and bounded, so that no volume can overflow the ring's sums.
    auto put = [overwrite](std::int64_t wideLeft, std::int64_t wideRight) {
        constexpr std::int64_t limit = std::numeric_limits<std::int32_t>::max() / 64;
        const auto left = static_cast<std::int32_t>(std::clamp(wideLeft, -limit, limit));
        const auto right = static_cast<std::int32_t>(std::clamp(wideRight, -limit, limit));
        samplePair_t& pair = snd.rawRing[snd.rawend & (RAW_RING_SAMPLES - 1)];
        // Zero adds to whatever the slot holds, so it suits positions that already carry sound for
        // the same moment.
        if (overwrite) {
            pair = {left, right};
        } else {
            pair.left += left;
            pair.right += right;
        }
        ++snd.rawend;
    };
    auto sample16 = [data](std::int64_t index) {
        // The cast to 16 bits restores the sign: bytes FE FF give -2.
        return static_cast<std::int32_t>(static_cast<std::int16_t>(data[index * 2] | data[index * 2 + 1] << 8));
    };
    const bool known = (channels == 1 || channels == 2) && (width == 1 || width == 2);
    if (!known) {
        return;
    }
    for (std::int64_t n = 0;; ++n) {
        // Equal rates bypass the float, which holds whole numbers exactly only up to 2^24.
        const std::int64_t i = scale == 1.0f ? n : static_cast<std::int64_t>(static_cast<float>(n) * scale);
        if (i >= count) {
            break;
        }
        if (channels == 2 && width == 2) {
            put(v * sample16(2 * i), v * sample16(2 * i + 1));
        } else if (channels == 2) {
            // Eight-bit WAV data is unsigned, stereo as well as mono.
            put(v * 256 * (data[2 * i] - 128), v * 256 * (data[2 * i + 1] - 128));
        } else if (width == 2) {
            const std::int64_t value = v * sample16(i);
            put(value, value);
        } else {
            // Centred on 128 and widened to the 16-bit range: 255 at volume 1 gives 256 x 256 x
            // 127 = 8323072, or 32512 at the output.
            const std::int64_t value = v * 256 * (data[i] - 128);
            put(value, value);
        }
    }
    // The ring reaches 16384 frames past soundtime, about 0.37 seconds at 44100 Hz; writes beyond
    // that land on slots still waiting to be played.
    if (snd.rawend > snd.soundtime + RAW_RING_SAMPLES) {
        Com_DevPrint("S_RawSamples: overflowed %i > %i\n", snd.rawend, snd.soundtime);
    }
}
