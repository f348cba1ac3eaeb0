// Arbitrary text through the readers of outside text in the string utilities: info strings (peers' user and
// server info), the shared tokenizer and script compactor (game data), and the wildcard match (patterns typed
// or sent by a peer).
#include "core/common/common.h"
#include "core/strings/strings.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void infoStrings(const std::string& text) {
    try {
        Info_ValueForKey(text.c_str(), "name");
        const char* cursor = text.c_str();
        char key[64];
        char value[64];
        while (*cursor != '\0') {
            Info_ReadPair(&cursor, key, sizeof(key), value, sizeof(value));
        }
        char normal[INFO_STRING_CHARS] = {};
        std::strncpy(normal, text.c_str(), sizeof(normal) - 1);
        Info_SetValueForKey(normal, "name", text.substr(0, 64).c_str());
        Info_RemoveKey(normal, "rate");
        char big[BIG_INFO_STRING] = {};
        std::strncpy(big, text.c_str(), sizeof(big) - 1);
        Info_SetValueInBigString(big, text.substr(0, 32).c_str(), "v");
        Info_RemoveKey_Big(big, "x");
    } catch (const ErrorUnwind&) {
        // Oversize strings are drop errors: the expected answer to hostile input.
    }
}

void tokens(const std::string& text) {
    const char* cursor = text.c_str();
    for (int i = 0; cursor != nullptr && i < 100000; ++i) {
        Text_ReadToken(&cursor, (i & 1) != 0);
    }
    cursor = text.c_str();
    Text_SkipBracedBlock(&cursor);
    std::string script = text;
    Text_CompressScript(script.data());
}

void patterns(const std::string& text) {
    const std::size_t half = text.size() / 2;
    const std::string pattern = text.substr(0, half);
    const std::string name = text.substr(half);
    Com_MatchPattern(pattern.c_str(), name.c_str(), false);
    Com_MatchPathPattern(pattern.c_str(), name.c_str(), true);
    char stripped[256] = {};
    std::strncpy(stripped, text.c_str(), sizeof(stripped) - 1);
    Str_StripColors(stripped);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    infoStrings(text.c_str()); // up to the first zero byte, as a C string arrives
    tokens(text.c_str());
    patterns(text.c_str());
    return 0;
}
