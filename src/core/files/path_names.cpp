// Game-path comparison, ordering and system-path forming.
#include "core/files/fs_local.h"

#include "core/common/common.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

namespace {
// Game paths compare upper-cased with '\' and ':' read as '/'.
char foldPathChar(char c) {
    // The shift is plain ASCII arithmetic, so bytes above 127 stay as they are and the result does
    // not depend on the locale.
    if (c >= 'a' && c <= 'z') {
        return static_cast<char>(c - ('a' - 'A'));
    }
    return c == '\\' || c == ':' ? '/' : c;
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

char lowerChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// The size test comes first because this form of std::equal reads as many characters from b as a
// holds.
bool equalNoCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerChar(x) == lowerChar(y); });
}

// Names that Windows opens as a device whatever folder and extension they carry ("aux.pk3" is the device).
constexpr std::string_view kDeviceNames[] = {"con",  "prn",  "aux",  "nul",  "com1", "com2", "com3", "com4",
                                             "com5", "com6", "com7", "com8", "com9", "lpt1", "lpt2", "lpt3",
                                             "lpt4", "lpt5", "lpt6", "lpt7", "lpt8", "lpt9"};

// Takes the stem up to the first dot and drops its trailing spaces, so "aux.tar.pk3" and "nul
// .txt" both match, while "console" does not.
bool isDeviceName(std::string_view component) {
    std::string_view stem = component.substr(0, component.find('.'));
    while (!stem.empty() && stem.back() == ' ') {
        stem.remove_suffix(1);
    }
    return std::any_of(std::begin(kDeviceNames), std::end(kDeviceNames),
                       [&](std::string_view device) { return equalNoCase(stem, device); });
}

// The reason a component cannot be part of a game path, or null.
const char* componentFault(std::string_view component) {
    for (const char c : component) {
        // Without the cast, bytes above 127 would be negative where char is signed and would count
        // as control characters.
        if (static_cast<unsigned char>(c) < ' ') {
            return "it holds a control character";
        }
        if (c == ':') {
            return "it holds a drive or stream mark ':'";
        }
    }
    // Refusing these here also guarantees that FS_CanonicalGamePath finds a character to keep when
    // it trims trailing dots and spaces.
    if (component.find_last_not_of(". ") == std::string_view::npos) {
        return component == ".." ? "it steps up a folder" : "a folder or file name is only dots and spaces";
    }
    return isDeviceName(component) ? "it names a device" : nullptr;
}
} // namespace

// Rebuilds the name component by component: separator runs become one '/', "." components vanish
// and case is kept. "/maps\.//q3dm1.bsp. " gives "maps/q3dm1.bsp". On refusal out is empty and
// why, if given, points to a constant text; on success why is left untouched. A null name counts
// as empty.
bool FS_CanonicalGamePath(const char* name, char (&out)[MAX_OSPATH], const char** why) {
    const char* fault = nullptr;
    std::size_t length = 0;
    out[0] = '\0';
    for (const char* cursor = name != nullptr ? name : ""; fault == nullptr && *cursor != '\0';) {
        while (isSeparator(*cursor)) {
            ++cursor;
        }
        const char* start = cursor;
        while (*cursor != '\0' && !isSeparator(*cursor)) {
            ++cursor;
        }
        std::string_view component(start, static_cast<std::size_t>(cursor - start));
        // A trailing separator leaves an empty component; the loop then ends at the terminator.
        if (component.empty() || component == ".") {
            continue;
        }
        fault = componentFault(component);
        if (fault != nullptr) {
            break;
        }
        // Windows opens "assets0.pk3. " as "assets0.pk3", so that is the name.
        component = component.substr(0, component.find_last_not_of(". ") + 1);
        const std::size_t separator = length > 0 ? 1 : 0;
        // Using >= keeps one byte free for the terminator.
        if (length + separator + component.size() >= MAX_OSPATH) {
            fault = "it is longer than 255 characters";
            break;
        }
        if (separator != 0) {
            out[length++] = '/';
        }
        std::memcpy(out + length, component.data(), component.size());
        length += component.size();
        out[length] = '\0';
    }
    if (fault == nullptr && length == 0) {
        fault = "it is empty";
    }
    if (fault != nullptr) {
        // Components before the faulty one are already in out, and a caller must not be left with
        // that shortened name.
        out[0] = '\0';
        if (why != nullptr) {
            *why = fault;
        }
        return false;
    }
    return true;
}

// The result holds at most 83 characters: 80 from the name plus "...". Line breaks become dots
// too, so a name cannot spread over several console lines. The name must not be null.
std::string FS_PrintableName(const char* name) {
    constexpr std::size_t kShown = 80;
    std::string shown;
    for (const char* c = name; *c != '\0' && shown.size() < kShown; ++c) {
        shown += static_cast<unsigned char>(*c) < ' ' ? '.' : *c;
    }
    if (std::strlen(name) > kShown) {
        shown += "...";
    }
    return shown;
}

bool FS_TakeGamePath(const char* name, char (&out)[MAX_OSPATH], const char* user) {
    const char* why = nullptr;
    if (FS_CanonicalGamePath(name, out, &why)) {
        return true;
    }
    // why is set here, since every refusal by FS_CanonicalGamePath fills it.
    Com_Print("^3WARNING: %s: refusing the name \"%s\": %s\n", user,
              FS_PrintableName(name != nullptr ? name : "").c_str(), why);
    return false;
}

// Compares as unsigned bytes, so characters above 127 sort after ASCII, and a name sorts before
// any longer one it begins. Because letters fold to upper case, '_' (95) comes after them.
int FS_PathOrder(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const auto ca = static_cast<unsigned char>(foldPathChar(*a));
        const auto cb = static_cast<unsigned char>(foldPathChar(*b));
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
}

int FS_PathNamesDiffer(const char* a, const char* b) {
    return FS_PathOrder(a, b) != 0 ? 1 : 0;
}

// The mask works only for a power of two: size 8 keeps the low three bits, size 1 always gives
// bucket 0. Names that FS_PathNamesDiffer calls equal must share a bucket, or FS_FindPackEntry
// misses them.
std::int32_t FS_NameHash(const char* name, std::int32_t hashSize) {
    return Com_MixNameSum(Com_NameSum(name, NAMEHASH_PATH)) & (hashSize - 1);
}

// Works in place, as the text never grows. A separator is dropped when the last one written is
// also a separator; the out == text test avoids reading before the buffer.
void FS_NormalizeSeparators(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (isSeparator(*in)) {
            if (out == text || out[-1] != SYS_PATH_SEPARATOR) {
                *out++ = SYS_PATH_SEPARATOR;
            }
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

// Matches whole components only: "maps/../x" gives 1 but "a..b" gives 0, unlike FS_IsHostileName,
// which refuses both.
int FS_ContainsParentStep(const char* name) {
    const std::string_view text = name;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = start;
        while (end < text.size() && !isSeparator(text[end])) {
            ++end;
        }
        if (text.substr(start, end - start) == "..") {
            return 1;
        }
        start = end + 1;
    }
    return 0;
}

bool FS_IsHostileName(std::string_view name) {
    return name.find("..") != std::string_view::npos || name.find("::") != std::string_view::npos;
}

bool FS_EndsWithNoCase(std::string_view name, std::string_view suffix) {
    // Keeps the subtraction below from wrapping around.
    if (name.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (lowerChar(tail[i]) != lowerChar(suffix[i])) {
            return false;
        }
    }
    return true;
}

// Results rotate through four static buffers, so a returned path lasts only until the fourth call
// after it. Copy it to keep it longer.
const char* FS_MakeSystemPath(const char* root, const char* gameFolder, const char* gamePath) {
    static char results[4][MAX_OSPATH];
    static int next = 0;
    char* result = results[next];
    next = (next + 1) & 3;

    if (gameFolder == nullptr || gameFolder[0] == '\0') {
        gameFolder = fs.currentGameFolder;
    }
    char tail[MAX_OSPATH];
    const std::size_t rootLength = std::strlen(root);
    // The 2 counts the slashes before the folder and before the game path.
    const std::size_t tailLength = std::strlen(gameFolder) + std::strlen(gamePath) + 2;
    // A cut path would name another file, so an over-long one names none.
    if (rootLength + tailLength >= MAX_OSPATH) {
        Com_DevPrint("FS_MakeSystemPath: path too long: %s/%s/%s\n", root, gameFolder, gamePath);
        result[0] = '\0';
        return result;
    }
    std::snprintf(tail, sizeof tail, "/%s/%s", gameFolder, gamePath);
    // Only the tail is normalized, so a root beginning with two separators keeps both. The tail
    // can only shrink, so the length check still holds.
    FS_NormalizeSeparators(tail);
    std::snprintf(result, MAX_OSPATH, "%s%s", root, tail);
    return result;
}

std::FILE* FS_OpenSystemFileForReading(const char* systemPath) {
    // An empty path is how FS_MakeSystemPath reports one that was too long.
    if (systemPath[0] == '\0') {
        return nullptr;
    }
    if (std::FILE* stream = std::fopen(systemPath, "rb")) {
        return stream;
    }
    char resolved[MAX_OSPATH];
    if (std::strlen(systemPath) >= sizeof(resolved)) {
        return nullptr;
    }
    // The case lookup works on a copy because it rewrites the path in place, and the caller's text
    // is const.
    std::strcpy(resolved, systemPath);
    return Sys_ResolvePathCase(resolved) ? std::fopen(resolved, "rb") : nullptr;
}
