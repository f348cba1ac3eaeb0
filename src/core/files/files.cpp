// Seed: loose files under fs_basepath/base, until the full file system stands.
#include "core/files/files.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"

#include <cstdio>
#include <string>

namespace {
struct FileState {
    std::FILE* handles[MAX_FILE_HANDLES];
};
FileState files;

std::string systemPath(const char* path) {
    std::string result = std::string(Cvar_TextOf("fs_basepath")) + "/base/" + path;
    for (char& c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

fshandle_t openAs(const char* path, const char* mode) {
    for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
        if (files.handles[handle] == nullptr) {
            files.handles[handle] = std::fopen(systemPath(path).c_str(), mode);
            return files.handles[handle] ? handle : 0;
        }
    }
    return 0;
}

std::FILE* streamOf(fshandle_t handle) {
    return handle > 0 && handle < MAX_FILE_HANDLES ? files.handles[handle] : nullptr;
}
} // namespace

std::int32_t FS_FOpenFileRead(const char* path, fshandle_t* handle, bool) {
    *handle = openAs(path, "rb");
    std::FILE* stream = streamOf(*handle);
    if (stream == nullptr) {
        return -1;
    }
    std::fseek(stream, 0, SEEK_END);
    const long length = std::ftell(stream);
    std::fseek(stream, 0, SEEK_SET);
    return static_cast<std::int32_t>(length);
}

fshandle_t FS_FOpenFileWrite(const char* path, bool text) {
    return openAs(path, text ? "w" : "wb");
}

std::int32_t FS_Read(void* buffer, std::int32_t length, fshandle_t handle) {
    std::FILE* stream = streamOf(handle);
    return stream && length > 0
               ? static_cast<std::int32_t>(std::fread(buffer, 1, static_cast<std::size_t>(length), stream))
               : 0;
}

std::int32_t FS_Write(const void* buffer, std::int32_t length, fshandle_t handle) {
    std::FILE* stream = streamOf(handle);
    return stream && length >= 0 &&
                   std::fwrite(buffer, 1, static_cast<std::size_t>(length), stream) == static_cast<std::size_t>(length)
               ? length
               : 0;
}

void FS_CloseHandle(fshandle_t handle) {
    if (std::FILE* stream = streamOf(handle)) {
        std::fclose(stream);
        files.handles[handle] = nullptr;
    }
}

std::int32_t FS_ReadFile(const char* path, void** buffer) {
    fshandle_t handle = 0;
    const std::int32_t length = FS_FOpenFileRead(path, &handle, false);
    if (length < 0) {
        if (buffer) {
            *buffer = nullptr;
        }
        return -1;
    }
    if (buffer) {
        auto* data = static_cast<char*>(Z_Malloc(length + 1, TAG_FILESYS));
        const std::int32_t got = FS_Read(data, length, handle);
        data[got] = '\0';
        *buffer = data;
    }
    FS_CloseHandle(handle);
    return length;
}

void FS_FreeFile(void* buffer) {
    Z_Free(buffer);
}

void FS_WriteFile(const char* path, const void* data, std::int32_t length) {
    if (const fshandle_t handle = FS_FOpenFileWrite(path)) {
        FS_Write(data, length, handle);
        FS_CloseHandle(handle);
    }
}

const char* FS_MakeSystemPath(const char* root, const char* gameFolder, const char* gamePath) {
    static char buffers[4][256];
    static int next;
    char* buffer = buffers[next++ & 3];
    const char* folder = gameFolder && *gameFolder ? gameFolder : "base";
    std::snprintf(buffer, sizeof(buffers[0]), "%s/%s/%s", root, folder, gamePath);
    return buffer;
}

std::int32_t FS_Seek(fshandle_t handle, std::int32_t offset, std::int32_t origin) {
    std::FILE* stream = streamOf(handle);
    constexpr int whence[] = {SEEK_CUR, SEEK_END, SEEK_SET};
    if (stream == nullptr || origin < 0 || origin > 2) {
        return -1;
    }
    return std::fseek(stream, offset, whence[origin]) == 0 ? 0 : -1;
}
