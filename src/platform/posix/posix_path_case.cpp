// Game paths ignore case, and the POSIX host's file system does not: a path that does not open as written is
// matched component by component against the folders' entries.
#include "platform/common/os_layer.h"
#include "platform/sys.h"

#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>

namespace {
bool exists(const char* path) {
    struct stat info{};
    return stat(path, &info) == 0;
}

// Replaces the component at path[start, end) by the first entry of its folder that equals it ignoring case.
bool matchComponent(char* path, std::size_t start, std::size_t end) {
    struct Match {
        std::string wanted;
        std::string entry;
    };
    Match match{std::string(path + start, end - start), {}};
    const auto visit = [](void* context, const char* name, bool) {
        auto* found = static_cast<Match*>(context);
        if (std::strlen(name) == found->wanted.size() &&
            strncasecmp(name, found->wanted.c_str(), found->wanted.size()) == 0) {
            found->entry = name;
            return false;
        }
        return true;
    };
    const char saved = path[start];
    path[start] = '\0';
    Sys_ForEachDirectoryEntry(start == 0 ? "." : path, visit, &match);
    path[start] = saved;
    if (match.entry.empty()) {
        return false;
    }
    std::memcpy(path + start, match.entry.data(), match.entry.size());
    return true;
}
} // namespace

bool Sys_ResolvePathCase(char* path) {
    if (path[0] == '\0' || exists(path)) {
        return path[0] != '\0';
    }
    for (std::size_t start = path[0] == '/' ? 1 : 0; path[start] != '\0';) {
        std::size_t end = start;
        while (path[end] != '\0' && path[end] != '/') {
            ++end;
        }
        const char saved = path[end];
        path[end] = '\0';
        const bool present = exists(path) || matchComponent(path, start, end);
        path[end] = saved;
        if (!present) {
            return false;
        }
        start = saved == '\0' ? end : end + 1;
    }
    return true;
}
