// Any bytes as a game path from outside: the canonical form holds no separator but single '/' between
// components, no "." or ".." component, no ':' or control character, fits MAX_OSPATH, and is its own
// canonical form; a refused name gives an empty result and a reason.
#include "core/files/files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {
void check(bool holds) {
    if (!holds) {
        std::abort();
    }
}

void checkComponents(std::string_view path) {
    check(!path.empty() && path.front() != '/' && path.back() != '/');
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        check(!component.empty() && component.find_last_not_of(". ") != std::string_view::npos);
        check(component.back() != '.' && component.back() != ' ');
        start = end + 1;
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), strnlen(reinterpret_cast<const char*>(data), size));
    char canonical[MAX_OSPATH];
    const char* why = nullptr;
    if (!FS_CanonicalGamePath(name.c_str(), canonical, &why)) {
        check(canonical[0] == '\0' && why != nullptr);
        return 0;
    }
    const std::string_view path = canonical;
    check(path.size() < MAX_OSPATH);
    for (const char c : path) {
        check(c != '\\' && c != ':' && static_cast<unsigned char>(c) >= ' ');
    }
    checkComponents(path);
    char again[MAX_OSPATH];
    check(FS_CanonicalGamePath(canonical, again) && std::strcmp(again, canonical) == 0);
    return 0;
}
