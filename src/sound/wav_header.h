// The header of a WAV image: its format and where its samples lie, checked against the image's length.
#pragma once

#include <cstdint>

struct wavinfo_t {
    std::int32_t format; // 1 = PCM
    std::int32_t rate;   // Hz
    std::int32_t width;  // bytes per sample
    std::int32_t channels;
    std::int32_t samples;    // sample frames in the data chunk, clamped to the image
    std::int32_t dataOffset; // of the first sample byte from the image start
};
static_assert(sizeof(wavinfo_t) == 24);

wavinfo_t WAV_ParseHeader(const char* name, const std::uint8_t* image, std::int32_t length);
