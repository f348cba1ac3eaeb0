// Seed: bounded copies and comparisons, until the full string utilities stand.
#include "core/strings/strings.h"

#include "core/common/common.h"

#include <cctype>
#include <cstring>

void Jx_strncpyz(char* dest, const char* src, int destsize) {
    if (dest == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "Jx_strncpyz: NULL dest");
    }
    if (src == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "Jx_strncpyz: NULL src");
    }
    if (destsize < 1) {
        Com_RaiseError(ERRLVL_FATAL, "Jx_strncpyz: destsize < 1");
    }
    std::strncpy(dest, src, static_cast<std::size_t>(destsize) - 1);
    dest[destsize - 1] = '\0';
}

void Jx_strcat(char* dest, int size, const char* src) {
    const int length = static_cast<int>(std::strlen(dest));
    if (length >= size) {
        Com_RaiseError(ERRLVL_FATAL, "Jx_strcat: already overflowed");
    }
    Jx_strncpyz(dest + length, src, size - length);
}

namespace {
int compare(const char* a, const char* b, int n, bool fold) {
    if (a == nullptr) {
        return b == nullptr ? 0 : -1;
    }
    if (b == nullptr) {
        return 1;
    }
    for (int i = 0; i < n; ++i) {
        signed char ca = static_cast<signed char>(a[i]);
        signed char cb = static_cast<signed char>(b[i]);
        if (ca != cb && fold) {
            if (ca >= 'a' && ca <= 'z') {
                ca = static_cast<signed char>(ca - ('a' - 'A'));
            }
            if (cb >= 'a' && cb <= 'z') {
                cb = static_cast<signed char>(cb - ('a' - 'A'));
            }
        }
        if (ca != cb) {
            return ca < cb ? -1 : 1;
        }
        if (ca == 0) {
            return 0;
        }
    }
    return 0;
}
} // namespace

int Str_ICompareN(const char* a, const char* b, int n) {
    return compare(a, b, n, true);
}
int Str_CompareN(const char* a, const char* b, int n) {
    return compare(a, b, n, false);
}
int Str_ICompare(const char* a, const char* b) {
    return a && b ? compare(a, b, 99999, true) : -1;
}

namespace {
char pathChar(char c, bool caseSensitive) {
    if (c == ':' || c == '\\') {
        return '/';
    }
    return caseSensitive ? c : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool matchFrom(const char* pattern, const char* path, bool caseSensitive) {
    for (; *pattern; ++pattern) {
        if (*pattern == '*') {
            for (const char* rest = path;; ++rest) {
                if (matchFrom(pattern + 1, rest, caseSensitive)) {
                    return true;
                }
                if (*rest == '\0') {
                    return false;
                }
            }
        }
        if (*path == '\0') {
            return false;
        }
        if (*pattern != '?' && pathChar(*pattern, caseSensitive) != pathChar(*path, caseSensitive)) {
            return false;
        }
        ++path;
    }
    return *path == '\0';
}
} // namespace

int Com_MatchPathPattern(const char* pattern, const char* path, int caseSensitive) {
    return matchFrom(pattern, path, caseSensitive != 0) ? 1 : 0;
}
