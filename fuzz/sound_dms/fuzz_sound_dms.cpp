// Feeds arbitrary bytes to the dynamic-music loader as the description file, for a few level names, then asks
// the loaded level what the music would. No music file exists, so every complete level is refused at its file
// check; the parse and the description walk are what is exercised. The text is copied into a buffer of exactly
// its size, so any read past it is caught.
#include "sound/dynamic_music.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    const std::vector<char> text(data, data + size);
    for (const char* level : {"town", "a", ""}) {
        Dms_LoadText(level, text.data(), static_cast<std::int32_t>(text.size()));
        for (int state = -1; state <= MUSIC_FADE + 1; ++state) {
            Dms_TrackPath(state);
        }
        Dms_FindExitNear(20.0f, MUSIC_ACTION);
        Dms_PickEntryMarker(MUSIC_EXPLORE);
        Dms_DescribeLevel();
    }
    return 0;
}
