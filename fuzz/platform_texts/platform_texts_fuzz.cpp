// Texts from outside that the platform layer reshapes: localised messages that receive a number, and
// clipboard contents cut to their first line.
#include "platform/common/system_services.h"

#include <cstdint>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size); // a terminated copy, cut at any zero byte
    char out[64];
    Sys_SubstituteNumber(out, sizeof(out), text.c_str(), static_cast<std::int32_t>(size) - 1000);
    if (std::strlen(out) >= sizeof(out)) {
        __builtin_trap();
    }
    std::string clipboard = text;
    Sys_CutClipboardLine(clipboard.data());
    return 0;
}
