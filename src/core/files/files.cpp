// Seed: loose files under fs_basepath/base, until the full file system stands.
#include "core/files/files.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {
// Serves loose files below fs_basepath/base through a small table of C streams. A handle is the
// index of its stream in files.handles, where a null slot is free and slot 0 is never used, so 0
// can mean failure. openAs fills a slot, streamOf turns a handle back into its stream or null, and
// FS_CloseHandle frees the slot again. The whole-file helpers and the directory listing are built
// on these and on zone memory.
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

// A failed fopen stores null, which leaves the slot free. A full table also gives 0, so the caller
// can't tell the two apart.
fshandle_t openAs(const char* path, const char* mode) {
    for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
        if (files.handles[handle] == nullptr) {
            files.handles[handle] = std::fopen(systemPath(path).c_str(), mode);
            return files.handles[handle] ? handle : 0;
        }
    }
    return 0;
}

// Handles that are 0, negative, too large or closed give null here, and the functions below rely
// on that instead of checking ranges themselves.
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
    // The length is found by going to the end; the way back is needed so that the first read
    // starts at byte 0.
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

// A short write counts as a failure and returns 0, even though some bytes may have gone out.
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
        // Clearing the slot makes it available again and turns a second close of the same handle
        // into a no-op, until openAs hands that number out anew.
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
    // Without a buffer the call just asks for the length.
    if (buffer) {
        auto* data = static_cast<char*>(Z_Malloc(length + 1, TAG_FILESYS));
        const std::int32_t got = FS_Read(data, length, handle);
        // The zero goes after the bytes really read, so the text ends properly even when fewer
        // than length arrived.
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

char** FS_CollectFiles(const char* path, const char* extension, std::int32_t* count) {
    *count = 0;
    std::vector<std::string> names;
    std::error_code error;
    // With the error argument, a folder that can't be opened gives an empty loop instead of an
    // exception, and so a null list with count 0.
    for (const auto& entry : std::filesystem::directory_iterator(systemPath(path), error)) {
        const std::string name = entry.path().filename().string();
        const std::string ext = extension ? extension : "";
        // The size test must come first, as the subtraction below it is unsigned. For "a.bsp" and
        // ".bsp" the comparison starts at 5 - 4 = 1, and case counts.
        if (entry.is_regular_file(error) && name.size() >= ext.size() &&
            name.compare(name.size() - ext.size(), ext.size(), ext) == 0 && names.size() < 4095) {
            names.push_back(name);
        }
    }
    if (names.empty()) {
        return nullptr;
    }
    // Directory order is unspecified, so sorting makes the listing repeatable.
    std::sort(names.begin(), names.end());
    auto** list =
        static_cast<char**>(Z_Malloc(static_cast<std::int32_t>((names.size() + 1) * sizeof(char*)), TAG_FILESYS, true));
    for (std::size_t i = 0; i < names.size(); ++i) {
        list[i] = static_cast<char*>(Z_Malloc(static_cast<std::int32_t>(names[i].size() + 1), TAG_FILESYS));
        std::memcpy(list[i], names[i].c_str(), names[i].size() + 1);
    }
    *count = static_cast<std::int32_t>(names.size());
    return list;
}

void FS_ReleaseFileList(char** list) {
    if (list == nullptr) {
        return;
    }
    // The walk ends at the null entry, so a list passed in must have one after its last name.
    for (char** name = list; *name != nullptr; ++name) {
        Z_Free(*name);
    }
    Z_Free(list);
}
