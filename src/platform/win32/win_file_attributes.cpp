// File times, copies and attributes on Windows.
#include "platform/sys.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

bool Sys_FileWriteTime(const char* path, std::int64_t* seconds) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data)) {
        return false;
    }
    // FILETIME counts 100 ns steps since 1601; 11644473600 s separate that from 1970.
    const std::uint64_t ticks =
        (std::uint64_t{data.ftLastWriteTime.dwHighDateTime} << 32) | data.ftLastWriteTime.dwLowDateTime;
    *seconds = static_cast<std::int64_t>(ticks / 10000000u) - 11644473600;
    return true;
}

bool Sys_CopyFile(const char* from, const char* to) {
    return CopyFileA(from, to, FALSE) != 0;
}

bool Sys_ClearReadOnly(const char* path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES &&
           SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY) != 0;
}

bool Sys_ReplaceFile(const char* from, const char* to) {
    // The C library's rename refuses an existing target; removing it first would leave a moment with no file.
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool Sys_FlushToDisk(std::FILE* stream) {
    return std::fflush(stream) == 0 && _commit(_fileno(stream)) == 0;
}
