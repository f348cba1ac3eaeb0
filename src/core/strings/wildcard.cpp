// Substring search and the wildcard match of console listings and file patterns.
#include "core/strings/strings.h"

#include <cstring>
#include <string_view>

namespace {

// How two characters are compared: case folded unless case-sensitive, and for paths ':' and '\' read as '/'.
struct Folding {
    bool caseSensitive;
    bool path;
};

constexpr char fold(char c, Folding how) {
    if (how.path && (c == ':' || c == '\\')) {
        return '/';
    }
    return !how.caseSensitive && c >= 'a' && c <= 'z' ? static_cast<char>(c - ('a' - 'A')) : c;
}

// The first place in text where find stands, or null.
const char* findRun(const char* text, std::string_view find, Folding how) {
    for (const char* start = text; *start != '\0'; ++start) {
        std::size_t i = 0;
        while (i < find.size() && start[i] != '\0' && fold(start[i], how) == fold(find[i], how)) {
            ++i;
        }
        if (i == find.size()) {
            return start;
        }
    }
    return find.empty() ? text : nullptr;
}

// A '[' class starting after the '['. On a member matching c, the position after the class; else null.
const char* matchClass(const char* pattern, char c, Folding how) {
    const char name = fold(c, how);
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
        if (!matched && name >= fold(low, how) && name <= fold(high, how)) {
            matched = true;
        }
    }
    // The pattern ended inside the class.
    return matched ? p : nullptr;
}

bool match(const char* pattern, const char* name, Folding how) {
    const char* p = pattern;
    const char* n = name;
    while (*p != '\0') {
        switch (*p) {
        case '*': {
            ++p;
            const std::size_t run = std::strcspn(p, "*?");
            if (run > 0) {
                const char* found = findRun(n, std::string_view(p, run), how);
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
            const char* after = matchClass(p + 1, *n, how);
            if (after == nullptr || *n == '\0') {
                return false;
            }
            ++n;
            p = after;
            break;
        }
        default:
            if (fold(*p, how) != fold(*n, how) || *n == '\0') {
                return false;
            }
            ++p;
            ++n;
        }
    }
    return true;
}

} // namespace

const char* Com_FindSubstring(const char* text, const char* find, bool caseSensitive) {
    return findRun(text, find, {caseSensitive, false});
}

bool Com_MatchPattern(const char* pattern, const char* name, bool caseSensitive) {
    return match(pattern, name, {caseSensitive, false});
}

bool Com_MatchPathPattern(const char* pattern, const char* path, bool caseSensitive) {
    // Compared in place rather than on cut copies, so a long path neither loses nor gains a match.
    return match(pattern, path, {caseSensitive, true});
}
