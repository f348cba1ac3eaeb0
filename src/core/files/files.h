// The virtual file system: one ordered search path over game folders and their ".pk3" zip packs, a fixed
// table of file handles, the pure-server pack bookkeeping and file listings. Game paths are relative
// ("maps/x.bsp", at most 255 characters), ignore case inside packs and accept '\' as well as '/'.
#pragma once

#include "core/common/common.h"

#include <cstdint>
#include <cstdio>

struct vm_t;

// A file handle 1..63; 0 is none. Also handed to the game modules, the renderer and the bot library.
using fshandle_t = std::int32_t;

// The open modes of FSH_FOpenFile; 4 and every number above 7 are refused.
enum fileopenmode_t : std::int32_t {
    FSM_READ = 0,
    FSM_WRITE = 1,
    FSM_APPEND = 2,
    FSM_APPEND_SYNC = 3, // flushed after every write
    FSM_WRITE_TEXT = 5,
    FSM_APPEND_TEXT = 6,
    FSM_APPEND_TEXT_SYNC = 7, // flushed after every write
};

// The origins of FS_Seek.
enum seekorigin_t : std::int32_t {
    FS_SEEK_HERE = 0,
    FS_SEEK_END = 1,
    FS_SEEK_START = 2,
};

// Reference flags of a pack: which kinds of file were opened from it.
enum packReferenceFlags_t : std::int32_t {
    PACKREF_GENERAL = 1, // any file but the exempt kinds (shaders, texts, configurations, menus, levelshots)
    PACKREF_UI = 2,      // the user-interface module
    PACKREF_CGAME = 4,   // the client-game module
    PACKREF_GAME = 8,    // the server game module
};

inline constexpr int MAX_JXPATH = 64;
inline constexpr int MAX_OSPATH = 256;      // system paths and game paths, terminator included
inline constexpr int MAX_FILE_HANDLES = 64; // handle 0 is never handed out
inline constexpr int MAX_MODULE_FILES = 16; // handles one module may hold at once, so the engine keeps the rest
inline constexpr int MAX_FOUND_FILES = 4095;
inline constexpr int MAX_SEARCH_PAKS = 4096; // pure and referenced list entries
inline constexpr int MAX_PAKFILES = 1024;    // packs taken from one game folder

// What the file system needs from the layers above it; app fills these at start-up. The defaults do
// nothing, so the file system works on its own in tests and tools.
struct fsHooks_t {
    void (*silenceSound)(); // before an open that may take long, so the mixer does not stutter
};
extern fsHooks_t fsHooks;

// --- Search path and packs --------------------------------------------------------------------------------

// Start-up at program launch: the command line's file-system settings, the search path and its check that
// "vuruvo_default.cfg" can be read (fatal otherwise).
void FS_FirstInit();
// Builds the search path for a game folder ("base" normally) and registers the variables and commands.
void FS_Startup(const char* gameFolder);
// Restarts with a new checksum feed; back to the last valid folders (and a drop error) when the new ones
// lack "vuruvo_default.cfg".
void FS_Reinitialize(std::int32_t checksumFeed);
// Restarts when fs_game or the feed changed, or reorders for a pure list not yet applied.
void FS_RestartIfNeeded(std::int32_t checksumFeed);
// Closes the packs, the read handles and the search path.
void FS_Teardown();
// 1 once a search path exists.
int FS_IsReady();
// The bucket of a game path in a pack's hash table; size is a power of two. Case, separators and
// everything from the first '.' on do not count.
std::int32_t FS_NameHash(const char* name, std::int32_t hashSize);
// 0 when two game paths name the same file (case and separators ignored), 1 otherwise.
int FS_PathNamesDiffer(const char* a, const char* b);
// -1, 0 or 1: the sorting order of game paths (upper-cased, '\' and ':' as '/').
int FS_PathOrder(const char* a, const char* b);
// root + separator + folder + separator + path in the next of four rotating 256-byte buffers; an empty folder
// means the current game folder. A result that would not fit gives "" (nothing opens under it).
const char* FS_MakeSystemPath(const char* root, const char* gameFolder, const char* gamePath);
// In place: every '/' and '\' becomes the host's separator; runs of separators collapse to one.
void FS_NormalizeSeparators(char* text);
// The one spelling of a game path that a peer, a pack or a module gives, taken before every check and every
// open: '\\' reads as '/'; leading, repeated and trailing separators and "." components go; each component
// loses the trailing dots and spaces that Windows drops when it opens the file. Case is kept: game paths
// compare ignoring it (FS_PathNamesDiffer). False, with `out` empty and the reason in `why`, for a name that
// is no game path: empty, a ".." or other dots-only component, a ':' (drive letters, streams), a control
// character, a device name ("con", "aux.pk3"), or MAX_OSPATH characters or more.
bool FS_CanonicalGamePath(const char* name, char (&out)[MAX_OSPATH], const char** why = nullptr);
// FS_CanonicalGamePath that prints the refusal, naming the operation (`user`) that refused it.
bool FS_TakeGamePath(const char* name, char (&out)[MAX_OSPATH], const char* user);
// 1 when a component of the name is "..": refused as a game path, folder or download name.
int FS_ContainsParentStep(const char* name);
// The "path" console command: prints the search path and the open handles.
void FS_PathCommand();

// --- File handles -----------------------------------------------------------------------------------------

// The lowest free handle 1..63; a drop error when none is free.
fshandle_t FS_HandleForFile();
// Length of the file found through the search path, or -1 with the handle 0. unique gives a pack member a
// private zip reader, so that other opens from the same pack do not move it.
std::int32_t FS_FOpenFileRead(const char* gamePath, fshandle_t* handle, bool unique);
// The modules' opener: by mode, the length (reading), 0 (writing) or -1.
std::int32_t FSH_FOpenFile(const char* gamePath, fshandle_t* handle, fileopenmode_t mode);
// The same for a module's open: the handle belongs to that module, whose file calls reach no other. A mode
// the opener refuses is the module's fault, not the engine's, so it drops the game with "FSH_FOpenFile: bad
// mode <mode>" instead of stopping the program. A module that holds MAX_MODULE_FILES handles opens nothing
// more (-1, handle 0).
std::int32_t FSH_FOpenFileForModule(const vm_t* owner, const char* gamePath, fshandle_t* handle, std::int32_t mode);
// The handle when it is open and that module opened it, else 0, which every file call ignores.
fshandle_t FS_ModuleHandle(const vm_t* owner, fshandle_t handle);
// Closes every handle the module still holds; it is being unloaded.
void FS_CloseModuleHandles(const vm_t* owner);
// A new file home / current game folder / path, written as it goes (logs, journals, demos); 0 on failure.
fshandle_t FS_FOpenFileWrite(const char* gamePath, bool text = false);
// The same for a file that holds a user's data: written aside, it replaces the older file only when the
// handle closes after every write went through. 0 on failure.
fshandle_t FS_FOpenFileReplace(const char* gamePath);
// The same for appending.
fshandle_t FS_FOpenFileAppend(const char* gamePath, bool text = false);
// Length of a file relative to the home, base or CD root (no game folder); 0 with the handle 0 when absent.
std::int32_t FS_SV_FOpenFileRead(const char* name, fshandle_t* handle);
// A new file relative to the home root; 0 on failure.
fshandle_t FS_SV_FOpenFileWrite(const char* name);
// The same, written aside like FS_FOpenFileReplace.
fshandle_t FS_SV_FOpenFileReplace(const char* name);
// Closes a handle and frees its record; other values are ignored.
void FS_CloseHandle(fshandle_t handle);
// FS_CloseHandle for a file that was written: true when every byte written through the handle reached the
// file (and, written aside, replaced the older one). False after a failed write, flush, close or rename,
// with a warning naming the file; a file written aside then leaves the older one as it was.
bool FS_CloseWrittenFile(fshandle_t handle);

// Bytes read (0 for a bad handle or length).
std::int32_t FS_Read(void* buffer, std::int32_t length, fshandle_t handle);
// FS_Read for handles that may be streamed (modules and the bot library).
std::int32_t FS_ReadStreamed(void* buffer, std::int32_t length, fshandle_t handle);
// length, or 0 on failure.
std::int32_t FS_Write(const void* buffer, std::int32_t length, fshandle_t handle);
// Pack members: the offset reached (forward only, FS_SEEK_END is fatal); loose files: 0 on success.
std::int32_t FS_Seek(fshandle_t handle, std::int32_t offset, seekorigin_t origin);
// The current position; inside the member for pack handles.
std::int32_t FS_HandleOffset(fshandle_t handle);
// The stream of a loose-file handle; a drop error for others.
std::FILE* FS_FileForHandle(fshandle_t handle);
void FS_FlushHandle(fshandle_t handle);
// Switches a stream to unbuffered writing (the console log).
void FS_MakeUnbuffered(fshandle_t handle);
// Formats into 4096 characters and writes the text.
void FS_PrintToHandle(fshandle_t handle, const char* format, ...) VV_PRINTF(2, 3);

// --- Whole files and utilities ----------------------------------------------------------------------------

// The most FS_ReadFile reads into one block; a larger file is refused with a warning. Maps, the largest files
// a game reads whole, are bounded the same.
inline constexpr std::int32_t FS_MAX_WHOLE_FILE_BYTES = 256 * 1024 * 1024;
// The file's length, or -1; with a buffer, the contents in a new block with a zero byte after them (freed
// with FS_FreeFile), or -1 and no block when it is larger than FS_MAX_WHOLE_FILE_BYTES. Reads of
// configuration files go through the event journal.
std::int32_t FS_ReadFile(const char* gamePath, void** buffer);
// FS_ReadFile of a file that may well be absent (an optional companion, a cache): its absence prints nothing.
std::int32_t FS_ReadOptionalFile(const char* gamePath, void** buffer);
// While one lives, a file that is not found prints no "Can't find" line (a file that may well be absent).
struct FS_QuietMissing {
    FS_QuietMissing();
    ~FS_QuietMissing();
    FS_QuietMissing(const FS_QuietMissing&) = delete;
    FS_QuietMissing& operator=(const FS_QuietMissing&) = delete;

private:
    bool before;
};
void FS_FreeFile(void* buffer);
// Writes a whole file under the home path, replacing an older one only once all is written.
void FS_WriteFile(const char* gamePath, const void* buffer, std::int32_t length);
// 1 when the file under home / current game folder opens for reading.
int FS_HomeFileExists(const char* gamePath);
// 1 when the file under the home root opens for reading.
int FS_HomeRootFileExists(const char* name);
void FS_DeleteHomeFile(const char* gamePath);
// Renames inside the home root; when that fails, copies and removes the source only after a good copy.
void FS_SV_Rename(const char* from, const char* to);
// Creates every folder of a system path: 0 on success, 1 when refused or impossible.
int FS_CreatePath(const char* systemPath);
// Copies one system file to another.
void FS_Copyfiles(const char* from, const char* to);
// 1 when the two files' last-write times differ by more than 2 seconds.
int Sys_FileOutOfDate(const char* file, const char* reference);

// --- Pure servers and references --------------------------------------------------------------------------

// The client's pure list from the server's checksum and name texts (up to 4096 each).
void FS_SetServerPacks(const char* checksums, const char* names);
// The referenced-pack list from the server's checksum and name texts.
void FS_SetServerReferencedPacks(const char* checksums, const char* names);
// Moves the pure list's packs to the front of the search path, in the list's order.
void FS_ApplyServerPackOrder();
// 1 and the pure checksum of the first permitted pack holding the file, else -1.
int FS_PackHoldsFile(const char* gamePath, std::int32_t* pureChecksum);
// Clears these reference flags on every pack; 0 clears all.
void FS_ResetPackReferences(std::int32_t flags);
// Texts of the packs in search order, in static 8192-byte buffers overwritten by the next call of the same.
const char* FS_PackSumList();
const char* FS_PackNameList();
const char* FS_PackPureSumList();
const char* FS_ReferencedPackSumList();
const char* FS_ReferencedPackNameList();
// The client's proof of the packs it used.
const char* FS_ReferencedPackPureSumList();
// The referenced packs this client lacks, as download text or readable lines; 1 when any.
int FS_ListMissingPacks(char* buffer, std::int32_t size, bool downloadForm);
// 1 when the name is game + "/assets" + one digit 0..8.
int FS_IsAssetPack(const char* name, const char* game);
// The "touchFile" console command.
void FS_TouchCommand();

// --- Listings ---------------------------------------------------------------------------------------------

// Names below path with the extension, or matching the filter, across the search path; each name once,
// at most 4095. A null-terminated zone list (null when empty) for FS_ReleaseFileList.
char** FS_CollectFilteredFiles(const char* path, const char* extension, const char* filter, std::int32_t* count);
char** FS_CollectFiles(const char* path, const char* extension, std::int32_t* count);
void FS_ReleaseFileList(char** list);
// The names one after another, each with its zero byte, while they fit; the number copied. The path
// "$modlist" gives the mod list.
std::int32_t FS_FileListToBuffer(const char* path, const char* extension, char* buffer, std::int32_t size);
// Mod folders with their descriptions as name, zero, description, zero; the number copied.
std::int32_t FS_ModListToBuffer(char* buffer, std::int32_t size);
// Sorts ascending by FS_PathOrder; equal names keep their order.
void FS_SortNames(char** list, std::int32_t count);
// Adds a zone copy unless the name is there already (ignoring case) or the list is full; the new count.
std::int32_t FS_AppendUniqueName(const char* name, char** list, std::int32_t count);
// Copies the path up to its last separator (folder holds MAX_OSPATH) and counts its separators.
void FS_SplitLastFolder(const char* path, char* folder, std::int32_t* depth);
// One new list of a, b and c in this order; the three are freed.
char** FS_JoinNameLists(char** a, char** b, char** c);
