// Loading a registered sound from its file: WAV images resampled to the output rate, MP3 images decoded
// whole or, for voices, kept compressed.
#pragma once

#include "sound/sfx_registry.h"
#include "sound/wav_header.h"

#include <cstdint>

int S_LoadSound(sfx_t* sfx);
// 1 when the name begins with "sound/chars/" (any case): voices that may stay compressed.
int S_IsCompressedSoundPath(const char* name);
// Checks a WAV image (mono 8- or 16-bit PCM with samples) and stores it resampled in sfx; 1 when it loaded.
int S_LoadWavImage(sfx_t* sfx, const char* path, const std::uint8_t* image, std::int32_t size);
void SND_StoreWav(const wavinfo_t& info, sfx_t* sfx, const std::uint8_t* image);
void SND_ResampleToOutput(sfx_t* sfx, std::int32_t rate, std::int32_t width, const std::uint8_t* source);
