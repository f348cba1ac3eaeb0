// Folders of the POSIX host: enumeration, creation and the working directory.
#include "platform/common/os_layer.h"

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
bool isDirectoryEntry(const char* folder, const dirent* entry) {
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) {
        return entry->d_type == DT_DIR;
    }
    char path[SYS_MAX_PATH * 2];
    std::snprintf(path, sizeof(path), "%s/%s", folder, entry->d_name);
    struct stat info{};
    return stat(path, &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

bool Sys_ForEachDirectoryEntry(const char* directory, sysEntryVisitor_t visit, void* context) {
    DIR* folder = opendir(directory);
    if (folder == nullptr) {
        return false;
    }
    // readdir is safe on a stream of our own; only sharing one DIR between threads is not.
    while (const dirent* entry = readdir(folder)) { // NOLINT(concurrency-mt-unsafe)
        if (!visit(context, entry->d_name, isDirectoryEntry(directory, entry))) {
            break;
        }
    }
    closedir(folder);
    return true;
}

std::int32_t Sys_MakeDirectory(const char* path) {
    if (mkdir(path, 0777) == 0) {
        return 1;
    }
    struct stat info{};
    return errno == EEXIST && stat(path, &info) == 0 && S_ISDIR(info.st_mode) ? 1 : 0;
}

const char* Sys_CurrentDirPath() {
    static char current[SYS_MAX_PATH];
    if (getcwd(current, sizeof(current)) == nullptr) {
        current[0] = '\0';
    }
    return current;
}
