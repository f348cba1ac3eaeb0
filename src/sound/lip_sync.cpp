// Lip-sync levels: the loudness of each voice channel graded every frame into -1 (quiet) .. 4 (loudest)
// per entity, against thresholds scaled by the sound's peak.
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "sound/snd_local.h"

#include <algorithm>
#include <iterator>

namespace {

constexpr int LIP_SAMPLES = 10;         // samples taken per measurement
constexpr int LIP_SAMPLE_SPACING = 100; // apart
constexpr std::int32_t LIP_HOLD_SAMPLES = 800;

float Threshold(int n) {
    return s_cvars.threshold[n] != nullptr ? s_cvars.threshold[n]->number : 0.0f;
}

} // namespace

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

int S_ChannelLipLevel(const sndchannel_t& channel, std::int32_t t) {
    const int entity = channel.iEntity;
    if (t != channel.iStartSample && snd.nextLipTime >= snd.soundtime) {
        return snd.entityLipCache[entity];
    }
    const sfx_t& sfx = *channel.pSfx;
    const std::int64_t offset = static_cast<std::int64_t>(t) - channel.iStartSample;
    std::int32_t sum = 0;
    int count = 0;
    for (std::int64_t position = offset; count < LIP_SAMPLES && position < sfx.iSamples;
         position += LIP_SAMPLE_SPACING) {
        std::int32_t sample = 0;
        if (position >= 0 && sfx.eStorage == SFX_PCM16 && sfx.pSoundData != nullptr) {
            sample = sfx.pSoundData[position] >> 8;
        }
        sum += sample * sample;
        ++count;
    }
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
        snd.entityLipLevels[channel.iEntity] = level;
        if (s_cvars.show != nullptr && s_cvars.show->integer == 3) {
            Com_Print("(%i)%i %s vol = %i\n", channel.iEntity, i, channel.pSfx->sName, level);
        }
    }
    if (snd.nextLipTime < snd.soundtime) {
        snd.nextLipTime = snd.soundtime + LIP_HOLD_SAMPLES;
    }
}

void S_ClearLipLevels() {
    std::fill(std::begin(snd.entityLipLevels), std::end(snd.entityLipLevels), 0);
}
