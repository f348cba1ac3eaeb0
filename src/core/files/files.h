// The virtual file system over game folders and zip packs. Game paths ignore case and accept '\'.
#pragma once

#include <cstdint>

// A file handle 1..63; 0 is none.
using fshandle_t = std::int32_t;

enum fileopenmode_t : std::int32_t {
    FS_OPEN_READ = 0,
    FS_OPEN_WRITE = 1,
    FS_OPEN_APPEND = 2,
    FS_OPEN_APPEND_SYNC = 3,
    FS_OPEN_WRITE_TEXT = 5,
    FS_OPEN_APPEND_TEXT = 6,
    FS_OPEN_APPEND_TEXT_SYNC = 7,
};

enum seekorigin_t : std::int32_t {
    FS_SEEK_CUR = 0,
    FS_SEEK_END = 1,
    FS_SEEK_SET = 2,
};

inline constexpr int MAX_JXPATH = 64;
inline constexpr int MAX_FILE_HANDLES = 64;

// The file's length, or -1; with a buffer, the contents in a new zone block with a zero byte after them.
std::int32_t FS_ReadFile(const char* path, void** buffer);
// Frees a buffer of FS_ReadFile.
void FS_FreeFile(void* buffer);
// Writes a whole file under the home path.
void FS_WriteFile(const char* path, const void* data, std::int32_t length);
// The file's length, or -1 with the handle 0; unique gives a pack member its own reader.
std::int32_t FS_FOpenFileRead(const char* path, fshandle_t* handle, bool unique);
// A new file under the home path and current game folder; 0 on failure.
fshandle_t FS_FOpenFileWrite(const char* path, bool text = false);
// Bytes read.
std::int32_t FS_Read(void* buffer, std::int32_t length, fshandle_t handle);
// length, or 0 on failure.
std::int32_t FS_Write(const void* buffer, std::int32_t length, fshandle_t handle);
void FS_CloseHandle(fshandle_t handle);

// The names (relative to path) of the files under a game folder with the extension, in a null-ended zone list;
// null and a count of 0 when there are none. At most 4095 names.
char** FS_CollectFiles(const char* path, const char* extension, std::int32_t* count);
// Frees a list of FS_CollectFiles; null is ignored.
void FS_ReleaseFileList(char** list);
