// Folders on Windows: enumeration, creation and the working directory.
#include "platform/common/os_layer.h"

#include <windows.h>

#include <cstdio>

bool Sys_ForEachDirectoryEntry(const char* directory, sysEntryVisitor_t visit, void* context) {
    char pattern[SYS_MAX_PATH];
    const int length = std::snprintf(pattern, sizeof(pattern), "%s\\*", directory);
    if (length < 0 || length >= SYS_MAX_PATH) {
        return false;
    }
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA(pattern, &found);
    if (search == INVALID_HANDLE_VALUE) {
        return false;
    }
    do {
        if (!visit(context, found.cFileName, (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)) {
            break;
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return true;
}

std::int32_t Sys_MakeDirectory(const char* path) {
    if (CreateDirectoryA(path, nullptr)) {
        return 1;
    }
    // "Already exists" is success only when what exists is a folder, not a file of that name.
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

const char* Sys_CurrentDirPath() {
    static char current[SYS_MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof(current), current);
    if (length == 0 || length >= sizeof(current)) {
        current[0] = '\0';
    }
    return current;
}
