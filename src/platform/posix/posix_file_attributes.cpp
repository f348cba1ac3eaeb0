// File times, copies and attributes on a POSIX host.
#include "platform/sys.h"

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

bool Sys_FileWriteTime(const char* path, std::int64_t* seconds) {
    struct stat info{};
    if (stat(path, &info) != 0) {
        return false;
    }
    *seconds = static_cast<std::int64_t>(info.st_mtime);
    return true;
}

bool Sys_CopyFile(const char* from, const char* to) {
    std::FILE* source = std::fopen(from, "rb");
    if (source == nullptr) {
        return false;
    }
    std::FILE* target = std::fopen(to, "wb");
    bool ok = target != nullptr;
    char block[65536];
    while (ok) {
        const std::size_t got = std::fread(block, 1, sizeof block, source);
        ok = std::fwrite(block, 1, got, target) == got;
        if (got < sizeof block) { // the file has ended, or failed
            ok = ok && std::ferror(source) == 0;
            break;
        }
    }
    std::fclose(source);
    if (target != nullptr && std::fclose(target) != 0) {
        ok = false;
    }
    // The copy keeps the source's last-write time, so that it does not look out of date afterwards.
    struct stat info{};
    if (ok && stat(from, &info) == 0) {
        const utimbuf times{info.st_atime, info.st_mtime};
        utime(to, &times);
    }
    return ok;
}

bool Sys_ClearReadOnly(const char* path) {
    struct stat info{};
    return stat(path, &info) == 0 && chmod(path, info.st_mode | S_IWUSR) == 0;
}

bool Sys_ReplaceFile(const char* from, const char* to) {
    return std::rename(from, to) == 0;
}

bool Sys_FlushToDisk(std::FILE* stream) {
    return std::fflush(stream) == 0 && fsync(fileno(stream)) == 0;
}
