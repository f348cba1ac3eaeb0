// The Sys_ interface: what the engine needs of the operating system. Written once per OS under posix/ and
// win32/; the policy above it lives in common/.
#pragma once

#include <cstdint>

// Milliseconds since the time base was set.
std::int32_t Sys_TimeMsec();
// Shows a fatal error and ends the process with a non-zero code; never returns.
[[noreturn]] void Sys_FatalError(const char* format, ...);
// Text for the platform console (stdout on POSIX, the console window on Windows).
void Sys_ConsoleWindowPrint(const char* text);

// The separator of the host's system paths; game paths accept '/' and '\' and are normalized to this.
#if defined(_WIN32)
inline constexpr char SYS_PATH_SEPARATOR = '\\';
#else
inline constexpr char SYS_PATH_SEPARATOR = '/';
#endif

// Lists a directory. Without a filter: its files whose names end with the extension (null: all), or with
// wantSubfolders or the extension "/" only its sub-folders; sorted in descending byte order. With a filter:
// every path below the directory that the wildcard pattern matches, each starting with '\'. At most 4095
// names; a TAG_FILESYS block of zone-copied names ending with a null entry, or null (count 0) when none.
char** Sys_ListDirectory(const char* directory, const char* extension, const char* filter, std::int32_t* count,
                         bool wantSubfolders);
// Frees a list of Sys_ListDirectory; null does nothing.
void Sys_ReleaseFileList(char** list);
// 1 when the folder was created or already exists, 0 otherwise.
std::int32_t Sys_MakeDirectory(const char* path);
// The working directory (at most 255 characters), the default base path.
const char* Sys_CurrentDirPath();
// The user's home path, or null when the platform keeps none apart from the base path.
const char* Sys_UserHomePath();
// The default CD path: "".
const char* Sys_EmptyCDPath();
// The file's last-write time in seconds since 1970; false when it cannot be read.
bool Sys_FileWriteTime(const char* path, std::int64_t* seconds);
// Copies one file over another (replacing it); false on failure.
bool Sys_CopyFile(const char* from, const char* to);
// Makes a file writable again; false when it cannot.
bool Sys_ClearReadOnly(const char* path);
// The read callback of streamed files: FS_Read of size x count bytes.
std::int32_t FS_ReadBlocks(void* buffer, std::int32_t size, std::int32_t count, std::int32_t handle);
// The seek callback of streamed files: FS_Seek with streaming switched off.
std::int32_t FS_SeekRelay(std::int32_t handle, std::int32_t offset, std::int32_t origin);
