// Game-path comparison, ordering and system-path forming.
#include "core/files/fs_local.h"

#include "core/common/common.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <cstring>
#include <string_view>

namespace {
// Game paths compare upper-cased with '\' and ':' read as '/'.
char foldPathChar(char c) {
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
} // namespace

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

std::int32_t FS_NameHash(const char* name, std::int32_t hashSize) {
    return Com_MixNameSum(Com_NameSum(name, NAMEHASH_PATH)) & (hashSize - 1);
}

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
    const std::size_t tailLength = std::strlen(gameFolder) + std::strlen(gamePath) + 2;
    // A cut path would name another file, so an over-long one names none.
    if (rootLength + tailLength >= MAX_OSPATH) {
        Com_DevPrint("FS_MakeSystemPath: path too long: %s/%s/%s\n", root, gameFolder, gamePath);
        result[0] = '\0';
        return result;
    }
    std::snprintf(tail, sizeof tail, "/%s/%s", gameFolder, gamePath);
    FS_NormalizeSeparators(tail);
    std::snprintf(result, MAX_OSPATH, "%s%s", root, tail);
    return result;
}

std::FILE* FS_OpenSystemFileForReading(const char* systemPath) {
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
    std::strcpy(resolved, systemPath);
    return Sys_ResolvePathCase(resolved) ? std::fopen(resolved, "rb") : nullptr;
}
