// Feeds arbitrary bytes to the string-file reader as the file of an English, a French and another language.
#include "core/text/string_package.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    constexpr std::string_view PATHS[] = {"strings/english/menus.str", "strings/french/menus.str",
                                          "strings/japanese/x.ste", "noslash"};
    const std::string_view path = PATHS[data[0] % 4];
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    CStringPackage package;
    package.BeginLanguage();
    package.ParseFile(path, text);
    package.ParseFile(path, text); // a second file of the same language sees the first one's state
    return 0;
}
