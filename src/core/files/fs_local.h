// The file system's records and state, shared by its own source files only.
#pragma once

#include "core/console/cvar.h"
#include "core/files/files.h"

#include <cstdint>
#include <cstdio>
#include <string_view>
#include <unzip.h>

// One member of a pack: its lower-cased name and where the zip reader finds it again.
struct packentry_t {
    char* name;             // inside the pack's entry block
    std::uint64_t position; // directory position, as the zip reader reports it
    packentry_t* next;      // next entry of the same hash bucket
};

// An indexed ".pk3" archive. The record and its hash table are one zone block, the entries and their names
// a second one.
struct packarchive_t {
    char fileName[MAX_OSPATH]; // full system path of the archive
    char baseName[MAX_OSPATH]; // file name without ".pk3"
    char gameName[MAX_OSPATH]; // the game folder it was found in
    unzFile reader;            // shared by the handles opened without a private reader
    std::uint64_t fileBytes;   // the archive's size on disk when it was opened, the most a member can hold
    std::int32_t checksum;
    std::int32_t pureChecksum;
    std::int32_t entryCount;
    std::int32_t referenced; // packReferenceFlags_t bits
    std::int32_t hashSize;   // a power of two
    packentry_t** hashTable; // hashSize bucket heads, right after the record
    packentry_t* entries;    // the entry block
};

// A game folder of one root.
struct gamedir_t {
    char path[MAX_OSPATH];    // the root directory
    char gamedir[MAX_OSPATH]; // the game folder name
};

// A node of the search path: a pack or a directory.
struct searchentry_t {
    searchentry_t* next;
    packarchive_t* pack;
    gamedir_t* dir;
};

// A file handle's record; free when it has neither stream nor reader.
struct openfile_t {
    std::FILE* stream;           // a loose file
    unzFile reader;              // a pack member
    bool uniqueReader;           // the reader is the handle's own, closed with it
    bool sync;                   // flush after every write
    std::int64_t baseOffset;     // position right after FSH_FOpenFile opened it
    std::int32_t fileSize;       // FSH_FOpenFile's result; 0 for handles opened otherwise
    std::uint64_t entryPosition; // directory position of the member
    bool inArchive;
    bool streamed; // opened for reading by FSH_FOpenFile
    char gamePath[MAX_OSPATH];
    char replaceTarget[MAX_OSPATH]; // written aside: renamed over this system path when closed
    std::int32_t writeError;        // the system's error code of the first write that came up short, else 0
    const vm_t* owner;              // the module that opened it; null for the engine's own
};

inline constexpr int MAX_PURE_NAMES = MAX_SEARCH_PAKS;

// A pack list received from a server: checksums and names.
struct serverPackList_t {
    std::int32_t checksums[MAX_SEARCH_PAKS];
    std::int32_t checksumCount;
    char* names[MAX_SEARCH_PAKS]; // zone copies
    std::int32_t nameCount;
};

struct FileSystemState {
    searchentry_t* searchPath;
    char currentGameFolder[MAX_OSPATH];
    std::int32_t checksumFeed;
    char lastValidBase[MAX_OSPATH];
    char lastValidGame[MAX_OSPATH];
    std::int32_t packedFileCount;

    configVar_t* debug;
    configVar_t* copyFiles;
    configVar_t* cdPath;
    configVar_t* basePath;
    configVar_t* baseGame;
    configVar_t* homePath;
    configVar_t* game;
    configVar_t* dirBeforePak;

    openfile_t handles[MAX_FILE_HANDLES];

    serverPackList_t pure;       // empty when the server is not pure
    serverPackList_t referenced; // what the server used
    bool reordered;              // the search path was reordered for the pure list
    // Kept 0: a loose file would otherwise add a random word to the proof text, which the server rejects.
    std::int32_t dirFileWord;
    bool quietMissing; // a missing file is expected (FS_ReadOptionalFile): no "Can't find" line
};
extern FileSystemState fs;

// Fatal when the search path does not exist yet.
void FS_RequireReady();
// The record of an open handle, or null for a value outside 1..63 or a free record.
openfile_t* FS_OpenRecord(fshandle_t handle);
// 1 when a name contains ".." or "::", the test every game path and system path passes first.
bool FS_IsHostileName(std::string_view name);
// true when the name ends with the suffix, ignoring case.
bool FS_EndsWithNoCase(std::string_view name, std::string_view suffix);
// Adds a game folder of one root: its directory and its packs, at the head of the search path.
void FS_AddGameFolder(const char* root, const char* folder);
// A pack's index: null when the archive cannot be opened.
packarchive_t* FS_OpenPackArchive(const char* systemPath, const char* fileName);
// Closes a pack's reader and frees its blocks.
void FS_ClosePackArchive(packarchive_t* pack);
// The member of a pack that a game path names, or null.
packentry_t* FS_FindPackEntry(const packarchive_t* pack, const char* gamePath);
// Whether a member's sizes, as the archive's directory states them, fit in the archive: its stored bytes
// within the file, and as many bytes unpacked as they can give (stored: the same; deflated: at most the most
// deflate expands). Every size that a reader allocates from has passed this.
bool FS_MemberSizesFit(const packarchive_t* pack, const unz_file_info64& info);
// 1 when no pure list is set or the pack's checksum is on it.
int FS_PackIsPermitted(const packarchive_t* pack);
// 1 when a loose file of this name may be read while a pure list is set.
bool FS_DirectoryAllowedForName(const char* name);
// Sets a pack's reference flags for an opened member.
void FS_MarkPackReference(packarchive_t* pack, const char* gamePath);
// Opens a system file for reading ("rb"); a path that does not open as written is matched ignoring case, as
// game paths are. Null when nothing opens.
std::FILE* FS_OpenSystemFileForReading(const char* systemPath);
// The system path of a name directly under a root (no game folder); "" when too long.
const char* FS_RootPath(const char* root, const char* name);
// Closes a pack member's reader; false when its data failed the CRC check or was cut short.
bool FS_CloseMember(openfile_t* file);
// The console commands of the listings.
void FS_DirCommand();
void FS_FdirCommand();
// Forgets the pure list without restarting.
void FS_ClearPureList();
