// Game paths ignore case, and the POSIX host's file system does not: a path that does not open as written is
// matched component by component against the folders' entries.
#include "platform/sys.h"

#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

namespace {
bool exists(const char* path) {
    struct stat info{};
    return stat(path, &info) == 0;
}

// Replaces the component at path[start, end) by the first entry of its folder that equals it ignoring case.
bool matchComponent(char* path, std::size_t start, std::size_t end) {
    const char saved = path[start];
    path[start] = '\0';
    DIR* folder = opendir(start == 0 ? "." : path);
    path[start] = saved;
    if (folder == nullptr) {
        return false;
    }
    const std::size_t length = end - start;
    bool found = false;
    while (const dirent* entry = readdir(folder)) {
        if (std::strlen(entry->d_name) == length && strncasecmp(entry->d_name, path + start, length) == 0) {
            std::memcpy(path + start, entry->d_name, length);
            found = true;
            break;
        }
    }
    closedir(folder);
    return found;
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
