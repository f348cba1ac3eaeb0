// The software mixer: every channel painted into a 32-bit stereo buffer, laid over the raw-sample ring, and
// copied clamped into the output device's buffer.
#pragma once

#include <cstdint>

inline constexpr int PAINT_BUFFER_SIZE = 1024;
inline constexpr int RAW_RING_SAMPLES = 16384;

struct samplePair_t {
    std::int32_t left;
    std::int32_t right; // 16-bit sample units x 256
};

// mixer
void S_MixFrame();
void S_SyncSoundTime();
void S_MixChannels(std::int32_t endTime);
