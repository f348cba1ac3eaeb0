// Texts the server makes for clients and for its own console.
#include "server/sv_local.h"

#include "core/strings/strings.h"

#include <string>

std::string SV_StringRef(std::string_view key) {
    return Str_FormatTemp("@@@%s", std::string(key).c_str());
}

// A newline becomes a backslash and an n. The width is checked before appending, so the result
// never exceeds 1021 characters and an escape is never cut in half.
std::string SV_PrintableCommand(std::string_view text) {
    constexpr std::size_t LIMIT = 1021;
    std::string printable;
    for (const char c : text) {
        const std::size_t width = c == '\n' ? 2 : 1;
        if (printable.size() + width > LIMIT) {
            break;
        }
        printable += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return printable;
}
