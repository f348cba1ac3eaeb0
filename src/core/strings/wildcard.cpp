// Substring search and the wildcard match of console listings and file patterns.
#include "core/strings/strings.h"

#include <cstring>
#include <string_view>

namespace {

constexpr int PATH_PATTERN_CHARS = 63;

constexpr char fold(char c, bool caseSensitive) {
    return !caseSensitive && c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// The first place in text where find stands, or null.
const char* findRun(const char* text, std::string_view find, bool caseSensitive) {
    for (const char* start = text; *start != '\0'; ++start) {
        std::size_t i = 0;
        while (i < find.size() && start[i] != '\0' && fold(start[i], caseSensitive) == fold(find[i], caseSensitive)) {
            ++i;
        }
        if (i == find.size()) {
            return start;
        }
    }
    return find.empty() ? text : nullptr;
}

// A '[' class starting after the '['. On a member matching c, the position after the class; else null.
const char* matchClass(const char* pattern, char c, bool caseSensitive) {
    const char name = fold(c, caseSensitive);
    bool matched = false;
    const char* p = pattern;
    while (*p != '\0') {
        if (p[0] == ']' && p[1] != ']') {
            return matched ? p + 1 : nullptr;
        }
        // "]]" is a literal ']' and "[[" a literal '['.
        const char low = p[0];
        p += (p[0] == ']' || p[0] == '[') && p[1] == p[0] ? 2 : 1;
        char high = low;
        if (p[0] == '-' && p[1] != '\0' && p[1] != ']') {
            high = p[1];
            p += 2;
        }
        if (!matched && name >= fold(low, caseSensitive) && name <= fold(high, caseSensitive)) {
            matched = true;
        }
    }
    // The pattern ended inside the class.
    return matched ? p : nullptr;
}

void copyAsPath(const char* in, char (&out)[PATH_PATTERN_CHARS + 1]) {
    int i = 0;
    for (; i < PATH_PATTERN_CHARS && in[i] != '\0'; ++i) {
        out[i] = in[i] == ':' || in[i] == '\\' ? '/' : in[i];
    }
    out[i] = '\0';
}

} // namespace

const char* Com_FindSubstring(const char* text, const char* find, bool caseSensitive) {
    return findRun(text, find, caseSensitive);
}

bool Com_MatchPattern(const char* pattern, const char* name, bool caseSensitive) {
    const char* p = pattern;
    const char* n = name;
    while (*p != '\0') {
        switch (*p) {
        case '*': {
            ++p;
            const std::size_t run = std::strcspn(p, "*?");
            if (run > 0) {
                const char* found = findRun(n, std::string_view(p, run), caseSensitive);
                if (found == nullptr) {
                    return false;
                }
                n = found + run;
                p += run;
            }
            break;
        }
        case '?':
            ++p;
            if (*n != '\0') {
                ++n;
            }
            break;
        case '[': {
            const char* after = matchClass(p + 1, *n, caseSensitive);
            if (after == nullptr || *n == '\0') {
                return false;
            }
            ++n;
            p = after;
            break;
        }
        default:
            if (fold(*p, caseSensitive) != fold(*n, caseSensitive) || *n == '\0') {
                return false;
            }
            ++p;
            ++n;
        }
    }
    return true;
}

bool Com_MatchPathPattern(const char* pattern, const char* path, bool caseSensitive) {
    char patternCopy[PATH_PATTERN_CHARS + 1];
    char pathCopy[PATH_PATTERN_CHARS + 1];
    copyAsPath(pattern, patternCopy);
    copyAsPath(path, pathCopy);
    return Com_MatchPattern(patternCopy, pathCopy, caseSensitive);
}
