// A started, unmuted sound system on the memory device over a scratch game folder, with a clock the test
// drives, and WAV files built byte by byte.
#pragma once

#include "support/core_environment.h"
#include "support/table_guard.h"

#include "core/console/cvar.h"
#include "sound/al_output.h"
#include "sound/ambient_sets.h"
#include "sound/background_music.h"
#include "sound/eax_environment.h"
#include "sound/lip_sync.h"
#include "sound/mp3_volume_tag.h"
#include "sound/output_path.h"
#include "sound/sfx_registry.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_loading.h"
#include "sound/sound_mixer.h"
#include "sound/sound_state.h"
#include "sound/wav_header.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The WAV cases name only the fields that differ from a plain file; the rest keep their defaults.
#if defined(__GNUC__)
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#endif

namespace soundtest {

inline std::int32_t testClock = 1000;
inline std::int32_t testMediaLevel = 1;

// A RIFF image: one "fmt " chunk with the given fields, optional chunks before "data", and the data chunk
// (whose declared length may differ from the bytes that follow).
struct WavSpec {
    int format = 1;
    int channels = 1;
    int rate = 22050;
    int bits = 16;
    std::string extraChunks;
    std::string data;
    std::int64_t declaredLength = -1; // -1: the data's own length
    bool withData = true;
};

inline void Put16(std::string& out, int value) {
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}
inline void Put32(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

inline std::string MakeWav(const WavSpec& spec) {
    std::string body = "WAVE";
    body += "fmt ";
    Put32(body, 16);
    Put16(body, spec.format);
    Put16(body, spec.channels);
    Put32(body, static_cast<std::uint32_t>(spec.rate));
    Put32(body, static_cast<std::uint32_t>(spec.rate * spec.channels * spec.bits / 8));
    Put16(body, spec.channels * spec.bits / 8);
    Put16(body, spec.bits);
    body += spec.extraChunks;
    if (spec.withData) {
        body += "data";
        Put32(body, static_cast<std::uint32_t>(spec.declaredLength < 0 ? spec.data.size() : spec.declaredLength));
        body += spec.data;
    }
    std::string image = "RIFF";
    Put32(image, static_cast<std::uint32_t>(body.size()));
    return image + body;
}

inline std::string Pcm16(const std::vector<std::int16_t>& samples) {
    std::string out;
    for (std::int16_t s : samples) {
        Put16(out, s);
    }
    return out;
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
        s_cvars = soundCvars_t{};
        testClock = 1000;
        testMediaLevel = 1;
        soundHooks.clock = [] { return testClock; };
        soundHooks.mediaLevel = [] { return testMediaLevel; };
        soundHooks.realTime = [] { return testClock; };
        SNDDMA_Memory().refuseLock = false;
        Cvar_Assign("s_khz", "22");
        S_InitSoundSystem();
        S_ResetSoundRegistry();
    }
    void TearDown() override {
        S_ShutdownSoundSystem();
        std::memset(static_cast<void*>(&snd), 0, sizeof(snd));
    }

    sndhandle_t Register(const std::string& gamePath, const std::string& bytes) {
        env.writeGameFile(gamePath, bytes);
        std::string name = gamePath.substr(0, gamePath.rfind('.'));
        return S_RegisterSfxName(name.c_str());
    }

    // Device bytes as 16-bit stereo pairs, from sample frame `from` on (wrapping).
    std::vector<std::int16_t> DeviceLeft(std::int32_t from, std::int32_t frames) const {
        std::vector<std::int16_t> out;
        const std::uint8_t* bytes = SNDDMA_Memory().bytes;
        const std::int32_t pairs = dma.samples / 2;
        for (std::int32_t t = from; t < from + frames; ++t) {
            const std::uint8_t* at = bytes + (t & (pairs - 1)) * 4;
            out.push_back(static_cast<std::int16_t>(at[0] | at[1] << 8));
        }
        return out;
    }

    TableGuard tables; // first, so that it puts the tables back after the sound system is down
    testsupport::CoreEnvironment env;
};

} // namespace soundtest
