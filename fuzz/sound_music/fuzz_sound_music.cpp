// Feeds arbitrary bytes to music playback as a file in the game folder. The first byte picks the kind (MP3 or
// WAV) and a seek target; the rest is the file. It plays as explicit music, streamed, for a bounded number of
// frames with the device cursor moved on each time, then opens whole and is sought and played as a dynamic
// piece is.
#include "../core_support/scratch_core.h"

#include "sound/background_music.h"
#include "sound/music_tracks.h"
#include "sound/snd_dma.h"
#include "sound/sound.h"

#include <cstddef>
#include <cstdint>
#include <fstream>

namespace {

const std::string& Started() {
    static const std::string root = [] {
        const std::string& made = fuzzsupport::startScratchCore("0", "music");
        Cvar_Assign("s_khz", "22");
        S_InitSoundSystem();
        S_ResetSoundRegistry();
        return made;
    }();
    return root;
}

void Frames(int count) {
    for (int i = 0; i < count; ++i) {
        S_FrameUpdate();
        SNDDMA_AdvanceMemoryCursor(2205);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1 || size > 1 << 18) {
        return 0;
    }
    const std::string& root = Started();
    const bool wav = (data[0] & 1) != 0;
    const char* name = wav ? "music/fuzz.wav" : "music/fuzz.mp3";
    {
        std::ofstream out(root + "/base/" + name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    S_StartBackgroundTrack(name, name, 0);
    Frames(8);
    S_EndBackgroundTrack();
    if (!wav && S_OpenMusicStream(MUSIC_EXPLORE, 1, name, name)) {
        S_SeekMusicTrack(MUSIC_EXPLORE, static_cast<float>(data[0] >> 1) / 8.0f);
        S_StreamMusicSamples(MUSIC_EXPLORE, 1, 1.0f);
        S_RewindMusicTrack(MUSIC_EXPLORE);
        S_StreamMusicSamples(MUSIC_EXPLORE, 1, 1.0f);
    }
    S_FreeMusicTracks();
    return 0;
}
