// Feeds arbitrary bytes to the ambient-set parser as the set file, with a few set names marked. Sound is not
// started, so waves register as handle 0 and no file is read; the text is copied into a buffer of exactly its
// size, so any read past it is caught.
#include "core/common/common.h"
#include "core/common/hooks.h"
#include "sound/ambient_sets.h"
#include "sound/sound.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 16) {
        return 0;
    }
    // A clock that leaps a second a call, so that many drops in a row stay drops.
    coreHooks.timeMsec = [] {
        static std::int32_t now = 0;
        return now += 1000;
    };
    const std::vector<char> text(data, data + size);
    AS_Startup();
    AS_MarkSetForLoad("#clear");
    for (const char* name : {"a", "outside", "door"}) {
        AS_MarkSetForLoad(name);
    }
    try {
        AS_ParseSetText(text.data(), static_cast<std::int32_t>(text.size()));
    } catch (const ErrorUnwind&) {
        // a missing set or a wrong header: reported and dropped
    }
    AS_BModelSetWave("door", 0);
    AS_ReleaseAll();
    return 0;
}
