// Lip-sync levels: the loudness of each voice channel graded every frame into -1 (quiet) .. 4 (loudest)
// per entity, against thresholds scaled by the sound's peak.
#include "sound/lip_sync.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "sound/sfx_registry.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_state.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int LIP_SAMPLES = 10;         // samples taken per measurement
constexpr int LIP_SAMPLE_SPACING = 100; // apart
// Counted on the same clock as snd.soundtime; within this span the software path reuses its cached
// levels instead of measuring again.
constexpr std::int32_t LIP_HOLD_SAMPLES = 800;

// A threshold whose cvar is not registered counts as 0, and since an energy is never negative,
// that step of the grading never matches.
float Threshold(int n) {
    return s_cvars.threshold[n] != nullptr ? s_cvars.threshold[n]->number : 0.0f;
}

} // namespace

// Takes the mean square of the samples' top bytes, so 0 to 16384. The first threshold above the
// energy decides, which needs the four in rising order. With peak 100 and thresholds 1, 3, 6 and
// 9, an energy of 450 passes 100 and 300 but is below 600, giving 2. It never returns 0, which the
// callers keep for "nothing measured".
int S_GradeLipLevel(std::int32_t energy, float peak) {
    const auto e = static_cast<float>(energy);
    if (Threshold(0) * peak > e) {
        return -1;
    }
    if (Threshold(1) * peak > e) {
        return 1;
    }
    if (Threshold(2) * peak > e) {
        return 2;
    }
    if (Threshold(3) * peak > e) {
        return 3;
    }
    return 4;
}

namespace {

// The top byte of the sound's sample at a position: PCM from the sound itself, a compressed sound from what the
// channel has decoded of it (0 outside that window).
std::int32_t LipSampleAt(const sndchannel_t& channel, const sfx_t& sfx, std::int64_t position) {
    if (position < 0) {
        return 0;
    }
    // Only the lower bound was tested above; the caller has to keep the position below iSamples.
    if (sfx.eStorage == SFX_PCM16) {
        return sfx.pSoundData != nullptr ? sfx.pSoundData[position] >> 8 : 0;
    }
    if (sfx.eStorage == SFX_MP3) {
        // The window is addressed in bytes and a sample takes two: position 1000 with a window
        // starting at byte 1152 lands on byte 848.
        const std::int64_t byte = 2 * position - channel.iWindowStart;
        if (byte < 0 || byte + 2 > channel.iWindowFill) {
            return 0;
        }
        // Low byte first; the cast to 16 bits brings back the sign before the shift.
        const auto sample = static_cast<std::int16_t>(channel.mp3Window[byte] | channel.mp3Window[byte + 1] << 8);
        return sample >> 8;
    }
    return 0;
}

} // namespace

int S_ChannelLipLevel(const sndchannel_t& channel, std::int32_t t) {
    const int entity = channel.iEntity;
    // A voice starting exactly at t is measured at once, so it does not inherit the level cached
    // for the entity's previous sound.
    if (t != channel.iStartSample && snd.nextLipTime >= snd.soundtime) {
        return snd.entityLipCache[entity];
    }
    const sfx_t& sfx = *channel.pSfx;
    const std::int64_t offset = static_cast<std::int64_t>(t) - channel.iStartSample;
    std::int32_t sum = 0;
    int count = 0;
    // Near the end fewer samples are averaged: from offset 4750 of 5000 only 4750, 4850 and 4950
    // are read. Positions before the start count as silence.
    for (std::int64_t position = offset; count < LIP_SAMPLES && position < sfx.iSamples;
         position += LIP_SAMPLE_SPACING) {
        const std::int32_t sample = LipSampleAt(channel, sfx, position);
        sum += sample * sample;
        ++count;
    }
    // Past the end of the sound the cache is left as it was.
    if (count == 0) {
        return 0;
    }
    const int level = S_GradeLipLevel(sum / count, sfx.fPeakLevel);
    snd.entityLipCache[entity] = level;
    return level;
}

void S_UpdateLipSyncDMA(std::int32_t t) {
    std::fill(std::begin(snd.entityLipLevels), std::end(snd.entityLipLevels), 0);
    for (int i = 0; i < MAX_SOUND_CHANNELS; ++i) {
        const sndchannel_t& channel = snd.channels[i];
        if (channel.pSfx == nullptr || channel.bLooping || channel.iEntChannel != CHAN_VOICE) {
            continue;
        }
        const int level = S_ChannelLipLevel(channel, t);
        // If an entity has several voice channels, the highest-numbered one wins.
        snd.entityLipLevels[channel.iEntity] = level;
        if (s_cvars.show != nullptr && s_cvars.show->integer == 3) {
            Com_Print("(%i)%i %s vol = %i\n", channel.iEntity, i, channel.pSfx->sName, level);
        }
    }
    // Moved on only after the loop, so that all channels of one frame share the same choice
    // between measuring and reusing. Measuring at soundtime 10000 sets 10800, and the next
    // measurement comes once soundtime is past that.
    if (snd.nextLipTime < snd.soundtime) {
        snd.nextLipTime = snd.soundtime + LIP_HOLD_SAMPLES;
    }
}

// Resets the published levels only; the per-entity cache and the next measuring time stay.
void S_ClearLipLevels() {
    std::fill(std::begin(snd.entityLipLevels), std::end(snd.entityLipLevels), 0);
}

namespace {

// The grade of the spaced samples [from, to) of 16-bit data: every 100th, as the software path measures.
template <typename Sample>
int GradeSpan(Sample sample, std::int32_t count, float peak) {
    std::int32_t sum = 0;
    int taken = 0;
    // A partial last step still counts: 576 samples give six readings, at 0 to 500.
    for (std::int32_t position = 0; position < count; position += LIP_SAMPLE_SPACING) {
        const std::int32_t value = sample(position) >> 8;
        sum += value * value;
        ++taken;
    }
    return taken > 0 ? S_GradeLipLevel(sum / taken, peak) : 0;
}

} // namespace

void SND_PrecomputeLipLevels(sfx_t* sfx) {
    if (sfx->pLipLevels == nullptr || sfx->pSoundData == nullptr) {
        return;
    }
    constexpr std::int32_t GROUP = LIP_SAMPLES * LIP_SAMPLE_SPACING;
    std::int32_t byte = 0;
    // 2500 samples fill three bytes, the last graded from the remaining 500 samples.
    for (std::int32_t first = 0; first < sfx->iSamples; first += GROUP, ++byte) {
        const std::int32_t count = std::min(GROUP, sfx->iSamples - first);
        const std::int16_t* data = sfx->pSoundData + first;
        sfx->pLipLevels[byte] = static_cast<std::int8_t>(
            GradeSpan([data](std::int32_t i) { return static_cast<std::int32_t>(data[i]); }, count, sfx->fPeakLevel));
    }
}

int S_LipLevelFromAmplitude(const sfx_t& sfx, const std::uint8_t* pcm, std::int32_t bytes) {
    return GradeSpan(
        [pcm](std::int32_t i) {
            return static_cast<std::int32_t>(static_cast<std::int16_t>(pcm[2 * i] | pcm[2 * i + 1] << 8));
        },
        bytes / 2, sfx.fPeakLevel);
}

void S_UpdateLipSyncAL() {
    const std::int32_t now = soundHooks.clock();
    std::fill(std::begin(snd.entityLipLevels), std::end(snd.entityLipLevels), 0);
    // Channel 0 is not looked at here.
    for (int c = 1; c < snd.alSourceCount; ++c) {
        const sndchannel_t& channel = snd.channels[c];
        if (channel.pSfx == nullptr || !channel.bPlaying || channel.iEntChannel != CHAN_VOICE) {
            continue;
        }
        const sfx_t& sfx = *channel.pSfx;
        // Widened: ms x 22050 passes 32 bits after 97 s.
        const std::int64_t s = static_cast<std::int64_t>(now - channel.iPlayStartMs) * 22050 / 1000;
        // Outside the sound's length there is no stored level to read, so the entity keeps the 0
        // set above.
        if (sfx.pLipLevels == nullptr || s < 0 || s >= sfx.iSamples) {
            continue;
        }
        // With an MP3 record the levels form a ring of 16, one per 576-sample frame: sample 10000
        // is frame 17 and reads entry 1. Otherwise there is one per 1000 samples, here entry 10.
        const std::int64_t index = sfx.pMP3Record != nullptr ? (s / 576) & 15 : s / 1000;
        const int level = S_LipLevelAt(sfx.pLipLevels, index);
        snd.entityLipLevels[channel.iEntity] = level;
        if (s_cvars.show != nullptr && s_cvars.show->integer == 3) {
            Com_Print("(%i)%i %s vol = %i\n", channel.iEntity, c, sfx.sName, level);
        }
    }
}
