// Loading a registered sound from its file: the language search for voices, WAV checks and resampling to the
// output rate.
#include "sound/sound_loading.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "sound/mp3_stream.h"
#include "sound/mp3_volume_tag.h"
#include "sound/output_path.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/wav_header.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Longer sounds are refused: 2^26 samples is over 25 minutes at 44100 Hz, and 128 MB of samples.
constexpr std::int64_t MAX_SOUND_SAMPLES = std::int64_t{1} << 26;

// Swaps a three-letter extension in place and writes no terminator, so the length stays valid for
// the next swap: "foo.wav" becomes "foo.mp3". Paths under three characters are left alone.
void SetLastThree(char* path, int length, const char* three) {
    if (length >= 3) {
        std::memcpy(path + length - 3, three, 3);
    }
}

std::int32_t ReadInto(const char* path, void** data) {
    return FS_ReadFile(path, data);
}

// Reads the file for path (64 characters, rewritten to the name that was read): the language folder's voice
// first, then the ".mp3" twin, then the English voice.
int S_ReadSoundFile(char* path, void** data, std::int32_t* size, int length) {
    // The search is case-sensitive, so it relies on S_LoadSound having lowered the path. It
    // matches "chars" anywhere in the path, not just after "sound/".
    char* chars = std::strstr(path, "chars");
    if (chars != nullptr && Cvar_IntegerOf("com_buildScript") != 0) {
        // A build script records every language's files: touch each of them.
        for (const char* folder : {"chr_d", "chr_f", "chr_e"}) {
            // Each folder name has five letters, like "chars", so it can be overwritten without
            // moving the rest of the path.
            std::memcpy(chars, folder, 5);
            fshandle_t handle = 0;
            FS_FOpenFileRead(path, &handle, false);
            if (handle == 0) {
                SetLastThree(path, length, "mp3");
                FS_FOpenFileRead(path, &handle, false);
            }
            if (handle != 0) {
                FS_CloseHandle(handle);
            }
            // Puts the extension back so the next folder, and the real read below, begin with the
            // ".wav" name again.
            SetLastThree(path, length, "wav");
        }
        S_PutChars(chars, "chars");
    }
    // Stays null for English or any unlisted language, which leaves two names to try instead of
    // four.
    const char* folder = nullptr;
    if (chars != nullptr) {
        const char* language = Cvar_TextOf("s_language");
        if (Str_ICompare(language, "DEUTSCH") == 0) {
            folder = "chr_d";
        } else if (Str_ICompare(language, "FRANCAIS") == 0) {
            folder = "chr_f";
        } else if (Str_ICompare(language, "ESPANOL") == 0) {
            folder = "chr_e";
        }
        if (folder != nullptr) {
            std::memcpy(chars, folder, 5);
        }
    }
    *size = ReadInto(path, data);
    if (*data != nullptr) {
        return 1;
    }
    // For "sound/chars/x.wav" in German the order is chr_d/x.wav, chr_d/x.mp3, chars/x.wav,
    // chars/x.mp3. Success is judged by *data alone, so the caller must pass it in as null.
    SetLastThree(path, length, "mp3");
    *size = ReadInto(path, data);
    if (*data != nullptr) {
        return 1;
    }
    if (folder != nullptr) {
        S_PutChars(chars, "chars");
        SetLastThree(path, length, "wav");
        *size = ReadInto(path, data);
        if (*data != nullptr) {
            return 1;
        }
        SetLastThree(path, length, "mp3");
        *size = ReadInto(path, data);
    }
    return *data != nullptr ? 1 : 0;
}

// What the mixer can play: mono PCM of 8 or 16 bits at a real rate with at least one sample.
bool IsPlayableWav(const char* path, const wavinfo_t& info) {
    if (info.channels != 1) {
        Com_Print("%s is a stereo wav file\n", path);
        return false;
    }
    // Format 1 is PCM, and width is in bytes per sample. The rate must be positive because
    // FitsOutputRate divides by it, so this check has to come first.
    if (info.format != 1 || (info.width != 1 && info.width != 2) || info.rate <= 0 || info.samples <= 0) {
        Com_Print("%s: only mono 8- or 16-bit PCM WAV files with samples can be played\n", path);
        return false;
    }
    return true;
}

// Whether the samples, resampled to the output rate, make a sound the mixer can hold; a message when not.
bool FitsOutputRate(const char* path, const wavinfo_t& info) {
    // Doubles keep the product from overflowing. 22050 samples at 11025 Hz become 88200 at an
    // output rate of 44100; a single sample at 44100 Hz becomes 0.5 at 22050 and is refused.
    const double outSamples = static_cast<double>(info.samples) * dma.speed / info.rate;
    if (outSamples < 1.0 || outSamples > static_cast<double>(MAX_SOUND_SAMPLES)) {
        Com_Print("%s: %d samples at %d Hz cannot be played\n", path, info.samples, info.rate);
        return false;
    }
    return true;
}

// Voices under "sound/chars/" stay compressed when that saves memory; anything else is decoded whole.
int S_LoadMp3Image(sfx_t* sfx, const char* path, const std::uint8_t* image, std::int32_t size) {
    if (!MP3Stream_Validate(path, image, size, false)) {
        return 0;
    }
    const std::int32_t unpacked = MP3Stream_UnpackedBytes(path, image, size, false);
    if (unpacked <= 0) {
        return 0;
    }
    // The registered name is tested, not path, because path may by now point into a language
    // folder such as "chr_d". When the sound is not kept compressed, control falls through to the
    // full decode.
    if (S_IsCompressedSoundPath(sfx->sName) &&
        MP3Stream_KeepCompressed(sfx, image, size, path, unpacked + MP3_MAX_OUTPUT_BYTES / 2, false)) {
        S_Output().voiceKeptCompressed(sfx);
        return 1;
    }
    Com_DevPrint("S_LoadSound: Unpacking MP3 file(%i) \"%s\" to wav(%i).\n", size, path, unpacked);
    const std::int32_t capacity = unpacked + 2314;
    auto* pcm = static_cast<std::uint8_t*>(Z_Malloc(capacity, TAG_TEMP_WORKSPACE));
    std::int32_t decoded = MP3Stream_DecodeAll(path, image, size, pcm, capacity, false);
    // A differing size is reported but not fatal; from here on the decoded count is the one used.
    if (decoded != unpacked) {
        Com_Print("^3**** MP3 %s final unpack size %d different to previous value %d\n", path, decoded, unpacked);
    }
    wavinfo_t info{};
    int loaded = 0;
    // The order matters: info is filled before its fields are tested, and the rate is known to be
    // positive before FitsOutputRate divides by it.
    if (decoded > 0 && MP3Stream_DescribeAsWav(path, image, size, decoded, &info, false) && info.rate > 0 &&
        (info.width == 1 || info.width == 2) && info.samples > 0 && FitsOutputRate(path, info)) {
        // The resampler writes into a block of its own, which is why the temporary buffer can be
        // freed below whatever the outcome.
        SND_StoreWav(info, sfx, pcm);
        loaded = sfx->iSamples > 0 ? 1 : 0;
        if (loaded) {
            S_Output().pcmLoaded(sfx);
        }
    }
    Z_Free(pcm);
    return loaded;
}

} // namespace

int S_IsCompressedSoundPath(const char* name) {
    return Str_ICompareN(name, "sound/chars/", 12) == 0 ? 1 : 0;
}

// On entry sfx->iSamples must hold the source count; it is replaced by the output count. At 22050
// Hz into 44100 the step is 0.5, so 1000 samples become 2000 and the position advances by 128,
// reading source samples 0, 0, 1, 1 and so on.
void SND_ResampleToOutput(sfx_t* sfx, std::int32_t rate, std::int32_t width, const std::uint8_t* source) {
    const std::int64_t sourceSamples = sfx->iSamples;
    const float step = static_cast<float>(rate) / static_cast<float>(dma.speed);
    const std::int32_t out = static_cast<std::int32_t>(static_cast<float>(sfx->iSamples) / step);
    sfx->iSamples = out;
    sfx->pSoundData = SND_AllocSampleData(out * 2, sfx);
    sfx->fPeakLevel = 0;

    // Nearest sample, in 8.8 fixed point; 64 bits so that long sounds do not overflow the position.
    const auto fraction = static_cast<std::int64_t>(step * 256.0f);
    std::int64_t position = 0;
    for (std::int32_t i = 0; i < out; ++i) {
        // The clamp keeps rounding from carrying a read past the last source sample.
        const std::int64_t index = std::min(position >> 8, sourceSamples - 1);
        position += fraction;
        std::int32_t sample = 0;
        if (width == 2) {
            const std::uint8_t* at = source + index * 2;
            // Joining the bytes low one first works on any host byte order and alignment; the cast
            // restores the sign, so 0x00 0x80 gives -32768.
            sample = static_cast<std::int16_t>(at[0] | at[1] << 8);
        } else {
            // 8-bit WAV samples are unsigned around 128: 0 becomes -32768, 128 becomes 0 and 255
            // becomes 32512.
            sample = (static_cast<std::int32_t>(source[index]) - 128) * 256;
        }
        sfx->pSoundData[i] = static_cast<std::int16_t>(sample);
        // The peak is kept on an 8-bit scale, from 0 to 128, the top reached by -32768.
        sfx->fPeakLevel = std::fmax(sfx->fPeakLevel, static_cast<float>(std::abs(sample) >> 8));
    }
}

int S_LoadSound(sfx_t* sfx) {
    // The length check also keeps the extension test below inside the string. Names starting with
    // '*' are refused without touching the disk.
    if (std::strlen(sfx->sName) < 5 || sfx->sName[0] == '*') {
        return 0;
    }
    char path[MAX_SFX_NAME];
    Jx_strncpyz(path, sfx->sName, sizeof(path));
    Str_ToLower(path);
    const int nameLength = static_cast<int>(std::strlen(path));
    // A dot four characters from the end counts as an extension; otherwise "sound/foo" is read as
    // "sound/foo.wav".
    if (path[nameLength - 4] != '.') {
        Path_AddDefaultExtension(path, sizeof(path), ".wav");
    }

    void* image = nullptr;
    std::int32_t size = 0;
    if (!S_ReadSoundFile(path, &image, &size, static_cast<int>(std::strlen(path)))) {
        return 0;
    }
    SND_TouchSfx(sfx);
    const auto* bytes = static_cast<const std::uint8_t*>(image);
    const int length = static_cast<int>(std::strlen(path));

    // The decoder is chosen from the name actually read, since a sound registered as ".wav" may
    // have been found as its ".mp3" twin.
    if (length >= 4 && Str_ICompare(path + length - 4, ".mp3") == 0) {
        const int loaded = S_LoadMp3Image(sfx, path, bytes, size);
        // The image is freed whether or not loading worked, so nothing stored in sfx may point
        // into it.
        FS_FreeFile(image);
        return loaded;
    }

    const int loaded = S_LoadWavImage(sfx, path, bytes, size);
    FS_FreeFile(image);
    return loaded;
}

int S_LoadWavImage(sfx_t* sfx, const char* path, const std::uint8_t* image, std::int32_t size) {
    const wavinfo_t info = WAV_ParseHeader(path, image, size);
    if (!IsPlayableWav(path, info)) {
        return 0;
    }
    if (!FitsOutputRate(path, info)) {
        return 0;
    }
    SND_StoreWav(info, sfx, image);
    // The resampler divides in float and truncates, while FitsOutputRate works in double, so a
    // sound right at one sample can still come out empty.
    if (sfx->iSamples <= 0) {
        SND_ReleaseSfx(sfx);
        Com_Print("%s: too short to play at %d Hz\n", path, dma.speed);
        return 0;
    }
    S_Output().pcmLoaded(sfx);
    return 1;
}

// Makes no checks of its own: callers must already have verified width, rate and sample count. The
// source count has to be stored before resampling, which reads it from sfx.
void SND_StoreWav(const wavinfo_t& info, sfx_t* sfx, const std::uint8_t* image) {
    sfx->eStorage = SFX_PCM16;
    sfx->iSamples = info.samples;
    SND_ResampleToOutput(sfx, info.rate, info.width, image + info.dataOffset);
}
