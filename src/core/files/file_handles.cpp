// The handle table: finding files through the search path and opening files for writing.
#include "core/files/fs_local.h"

#include "core/common/common.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <system_error>

namespace {
// openForWriting and closeStream both build the temporary name from this suffix and must agree on
// it, or the rename would not find the file. The length leaves out the terminator, so it is 4.
constexpr char kAsideSuffix[] = ".tmp";
constexpr std::size_t kAsideSuffixLength = sizeof kAsideSuffix - 1;

// The system's text for an error code.
std::string errorText(int error) {
    return std::generic_category().message(error);
}

// Text that does not fit is cut, and the result is terminated either way. Callers for whom a cut
// name would mean another file must check the length beforehand.
void copyText(char (&target)[MAX_OSPATH], const char* text) {
    std::snprintf(target, sizeof target, "%s", text);
}

// A slot counts as free when both its stream and its reader are null, so resetting the record
// frees it. Nothing is closed here; the caller must have closed or copied what the record held.
void clearRecord(fshandle_t handle) {
    fs.handles[handle] = openfile_t{};
}

// The stream's length with the position back at the start; -1 when it is no readable file or too large
// for a handle.
std::int32_t streamLength(std::FILE* stream) {
    if (std::fseek(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const std::int64_t end = std::ftell(stream);
    std::fseek(stream, 0, SEEK_SET);
    // Lengths travel as signed 32-bit numbers with -1 for failure, so 2147483646 is the largest
    // length accepted.
    return end >= 0 && end < INT32_MAX ? static_cast<std::int32_t>(end) : -1;
}

bool isNativeLibrary(const char* name) {
    return FS_EndsWithNoCase(name, ".dll");
}

// Opens a member of a pack into the record; the member's size, or -1 to go on with the walk.
// The configuration files that start-up runs. A server can make the client download a pack holding them, and
// they would then run at every later start and land in the user's own settings: only folders and the game's
// asset packs, which are never downloaded, may supply them.
constexpr const char* STARTUP_CONFIGS[] = {"vuruvo_default.cfg", "vuruvo.cfg", "autoexec.cfg"};

// Names other than the start-up configurations pass at once. For those, the pack itself is judged
// by its game folder and base name joined with a slash, in the form "base/name".
bool mayHoldStartupConfig(const packarchive_t* pack, const char* gamePath) {
    const bool startupConfig = std::any_of(std::begin(STARTUP_CONFIGS), std::end(STARTUP_CONFIGS),
                                           [&](const char* name) { return !FS_PathNamesDiffer(gamePath, name); });
    if (!startupConfig) {
        return true;
    }
    char name[2 * MAX_OSPATH];
    std::snprintf(name, sizeof(name), "%s/%s", pack->gameName, pack->baseName);
    return FS_IsAssetPack(name, "base") || FS_IsAssetPack(name, "missionpack");
}

// The record is filled in only after every check has passed. A pack that fails leaves its stream
// and reader null, so FS_FOpenFileRead can hand the same record to the next entry of the search
// path.
std::int32_t openFromPack(packarchive_t* pack, const char* gamePath, openfile_t* file) {
    if (!FS_PackIsPermitted(pack) || !mayHoldStartupConfig(pack, gamePath)) {
        return -1;
    }
    const packentry_t* entry = FS_FindPackEntry(pack, gamePath);
    if (entry == nullptr) {
        return -1;
    }
    FS_MarkPackReference(pack, gamePath);
    unzFile reader = pack->reader;
    // A minizip reader has one current member at a time, so two files read in turn through the
    // shared reader would disturb each other. A unique reader has its own position, and must be
    // closed together with the file.
    if (file->uniqueReader) {
        reader = unzOpen64(pack->fileName);
        if (reader == nullptr) {
            Com_RaiseError(ERRLVL_FATAL, "Couldn't reopen %s", pack->fileName);
        }
    }
    unz_file_info64 info{};
    // The stored position leads straight to the member's directory entry without a search by name.
    // If the jump fails, the info is not read and described stays false.
    const bool described = unzSetOffset64(reader, entry->position) == UNZ_OK &&
                           unzGetCurrentFileInfo64(reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) == UNZ_OK;
    // The size is a 64-bit number taken from the pack, so it is checked before the cast to 32 bits
    // at the end, where a larger one could turn negative or wrap.
    const bool fits = described && info.uncompressed_size < INT32_MAX && FS_MemberSizesFit(pack, info);
    if (described && !fits) {
        Com_Print("WARNING: %s in %s claims %llu bytes that the pack cannot hold; it is not read\n", gamePath,
                  pack->fileName, static_cast<unsigned long long>(info.uncompressed_size));
    }
    const bool opened = fits && unzOpenCurrentFile(reader) == UNZ_OK;
    if (!opened) {
        Com_DevPrint("FS_FOpenFileRead: damaged member %s in %s\n", gamePath, pack->fileName);
        // Just a reader opened above is closed. The shared one belongs to the pack and serves its
        // other members.
        if (file->uniqueReader) {
            unzClose(reader);
        }
        return -1;
    }
    file->reader = reader;
    file->entryPosition = entry->position;
    file->inArchive = true;
    copyText(file->gamePath, gamePath);
    if (fs.debug->integer) {
        Com_Print("FS_FOpenFileRead: %s (found in '%s')\n", gamePath, pack->fileName);
    }
    return static_cast<std::int32_t>(info.uncompressed_size);
}

// Use keeps the stream that is already open, Skip passes on to the next search path entry, and
// Rewalk starts again at the head of the search path so that a fresh base-path copy can be found.
enum class CdRule { Use, Skip, Rewalk };

// With fs_copyfiles set, a base-path file older than its CD copy is passed over, and a CD file is copied
// to the base path.
CdRule applyCdPathRules(const gamedir_t* dir, const char* gamePath, const char* systemPath) {
    const std::int32_t mode = fs.copyFiles->integer;
    if (mode == 0) {
        return CdRule::Use;
    }
    // Mode 2 mirrors files in subfolders, while a file directly in the game folder needs
    // com_buildScript set: "maps/a.bsp" qualifies by its slash, "a.cfg" does not.
    const bool mirrorsAll = Cvar_IntegerOf("com_buildScript") != 0 || std::strchr(gamePath, '/') != nullptr;
    if (!Str_ICompare(dir->path, fs.basePath->value)) {
        // Passing over the stale base-path file lets the walk go on to the CD path, where the
        // branch further down copies the newer file across.
        if (mode == 2 && fs.cdPath->value[0] && mirrorsAll &&
            Sys_FileOutOfDate(systemPath, FS_MakeSystemPath(fs.cdPath->value, dir->gamedir, gamePath))) {
            return CdRule::Skip;
        }
        return CdRule::Use;
    }
    // A folder on neither the base path nor the CD path, such as one under the home path, takes no
    // part in the copying.
    if (Str_ICompare(dir->path, fs.cdPath->value) != 0) {
        return CdRule::Use;
    }
    char target[MAX_OSPATH];
    copyText(target, FS_MakeSystemPath(fs.basePath->value, dir->gamedir, gamePath));
    if (target[0] == '\0') {
        return CdRule::Use;
    }
    if (mode == 2 && mirrorsAll) {
        Com_Print("fs_copyfiles(2), Copying: %s to %s\n", systemPath, target);
        FS_CreatePath(target);
        bool copied = Sys_CopyFile(systemPath, target);
        // An existing read-only target can make the first copy fail, so the attribute is cleared
        // and the copy is tried once more.
        if (!copied) {
            Sys_ClearReadOnly(target);
            copied = Sys_CopyFile(systemPath, target);
        }
        // When both attempts fail, the CD file that is already open is used, so a failed copy does
        // not make the file unavailable.
        return copied ? CdRule::Rewalk : CdRule::Use;
    }
    // This serves the other nonzero modes, and mode 2 for names it does not mirror. The file is
    // still read from the CD path this time.
    FS_Copyfiles(systemPath, target);
    return CdRule::Use;
}

// Opens a loose file of a game folder into the record; its length, or -1 to go on with the walk.
std::int32_t openFromDirectory(const gamedir_t* dir, const char* gamePath, openfile_t* file, bool* rewalk) {
    // While a list of pure checksums is in force, loose files are limited to the names
    // FS_DirectoryAllowedForName accepts; other names have to come from packs.
    if (fs.pure.checksumCount > 0 && !FS_DirectoryAllowedForName(gamePath)) {
        return -1;
    }
    const char* systemPath = FS_MakeSystemPath(dir->path, dir->gamedir, gamePath);
    if (systemPath[0] == '\0') {
        return -1;
    }
    std::FILE* stream = FS_OpenSystemFileForReading(systemPath);
    if (stream == nullptr) {
        return -1;
    }
    const std::int32_t length = streamLength(stream);
    if (length < 0) {
        std::fclose(stream);
        return -1;
    }
    // With pure checksums set, such a name has already been turned away above, so this is reached
    // when the list is empty. It runs before the CD rules, so a skipped file clears the word as
    // well.
    if (!FS_DirectoryAllowedForName(gamePath)) {
        fs.dirFileWord = 0;
    }
    // The record does not own the stream yet, so the paths that give the file up must close it
    // themselves.
    switch (applyCdPathRules(dir, gamePath, systemPath)) {
    case CdRule::Skip: std::fclose(stream); return -1;
    case CdRule::Rewalk:
        std::fclose(stream);
        *rewalk = true;
        return -1;
    case CdRule::Use: break;
    }
    file->stream = stream;
    file->inArchive = false;
    copyText(file->gamePath, gamePath);
    if (fs.debug->integer) {
        Com_Print("FS_FOpenFileRead: %s (found in '%s%c%s')\n", gamePath, dir->path, SYS_PATH_SEPARATOR, dir->gamedir);
    }
    return length;
}

// Direct opens the target itself, so "wb" empties the old file at once. Replace leaves the target
// alone until closeStream renames the finished file over it.
enum class WriteMode { Direct, Replace };

// Opens a system path for writing or appending into a new handle. A replacing handle writes aside and
// renames over the file when it closes, so a failed write never leaves a damaged file.
fshandle_t openForWriting(const char* gamePath, const char* systemPath, const char* mode,
                          WriteMode how = WriteMode::Direct) {
    // The check sits in the function that the write, append and replace openers all go through, so
    // none of them can skip it.
    if (isNativeLibrary(gamePath)) {
        Com_Print("WARNING: refusing to write native library \"%s\"\n", gamePath);
        return 0;
    }
    if (systemPath[0] == '\0' || FS_CreatePath(systemPath) != 0) {
        return 0;
    }
    const bool replaces = how == WriteMode::Replace;
    char openPath[MAX_OSPATH];
    if (replaces) {
        // A cut name would lack its suffix and could even be the target itself. The suffix takes 4
        // characters and the terminator 1, so the longest path accepted is MAX_OSPATH - 5
        // characters.
        if (std::strlen(systemPath) + kAsideSuffixLength >= MAX_OSPATH) {
            return 0;
        }
        std::snprintf(openPath, sizeof openPath, "%s%s", systemPath, kAsideSuffix);
    } else {
        copyText(openPath, systemPath);
    }
    // The slot is found before the file is opened because a full table raises an error and does
    // not return. Opened first, the stream would leak and a "wb" file would already be emptied.
    const fshandle_t handle = FS_HandleForFile();
    std::FILE* stream = std::fopen(openPath, mode);
    if (stream == nullptr) {
        return 0;
    }
    openfile_t& file = fs.handles[handle];
    // Fields of the slot's last user must go: a leftover replaceTarget would make closeStream
    // treat a direct file as one written aside.
    file = openfile_t{};
    file.stream = stream;
    copyText(file.gamePath, gamePath);
    // A replaceTarget that is not empty is the sign by which closeStream knows that a rename is
    // due.
    if (replaces) {
        copyText(file.replaceTarget, systemPath);
    }
    return handle;
}

// Closes a loose file; true when every byte written through it reached the file. A file written aside
// replaces its target only then, and otherwise goes, leaving the older file as it was. The record is a
// copy that is no longer in the table, so that the warnings printed here cannot write through it.
bool closeStream(openfile_t& file) {
    const bool replaces = file.replaceTarget[0] != '\0';
    // An error met during earlier writes decides the outcome from the start: the flush is then
    // skipped and the rename does not happen.
    int error = file.writeError;
    // Written aside, the bytes go to the disk before the rename, or a crash of the machine could leave the
    // new name on an empty file.
    if (error == 0 && replaces && !Sys_FlushToDisk(file.stream)) {
        // EIO stands in when the call left errno at zero, because an error of zero would count as
        // success.
        error = errno != 0 ? errno : EIO;
    }
    // Closing flushes the C library's buffer, so a full disk may show up only here. The close is
    // the first operand, so it runs even after an earlier error, and the first error is the one
    // kept.
    if (std::fclose(file.stream) != 0 && error == 0) {
        error = errno != 0 ? errno : EIO;
    }
    if (!replaces) {
        // A failure already recorded in writeError gets no second warning here, just the false
        // result.
        if (error != 0 && file.writeError == 0) {
            Com_Print("WARNING: could not write all of %s: %s\n", file.gamePath, errorText(error).c_str());
        }
        return error == 0;
    }
    char aside[MAX_OSPATH + kAsideSuffixLength];
    std::snprintf(aside, sizeof aside, "%s%s", file.replaceTarget, kAsideSuffix);
    if (error != 0) {
        Com_Print("WARNING: %s was not written (%s); the old file is kept\n", file.gamePath, errorText(error).c_str());
        std::remove(aside);
        return false;
    }
    // The rename comes after the close because Windows refuses to rename a file that is still open
    // in the ordinary way.
    if (!Sys_ReplaceFile(aside, file.replaceTarget)) {
        Com_Print("WARNING: could not replace %s (%s); the old file is kept\n", file.replaceTarget,
                  errorText(errno).c_str());
        std::remove(aside);
        return false;
    }
    return true;
}

// Both FS_SV writers come through here. The path is the home path plus the given name, without the
// current game folder that FS_FOpenFileWrite puts between them.
fshandle_t openHomeRootForWriting(const char* given, WriteMode how) {
    FS_RequireReady();
    char name[MAX_OSPATH];
    if (!FS_TakeGamePath(given, name, "FS_SV_FOpenFileWrite")) {
        return 0;
    }
    const char* systemPath = FS_RootPath(fs.homePath->value, name);
    if (fs.debug->integer) {
        Com_Print("FS_SV_FOpenFileWrite: %s\n", systemPath);
    }
    if (systemPath[0] == '\0' || FS_CreatePath(systemPath) != 0) {
        return 0;
    }
    Com_DevPrint("writing to: %s\n", systemPath);
    return openForWriting(name, systemPath, "wb", how);
}
} // namespace

// Handle 0 means "no file", so the valid range is 1 to MAX_FILE_HANDLES - 1. A free slot also
// gives null, which lets callers pass the result of a failed open or a closed handle.
openfile_t* FS_OpenRecord(fshandle_t handle) {
    if (handle < 1 || handle >= MAX_FILE_HANDLES) {
        return nullptr;
    }
    openfile_t* file = &fs.handles[handle];
    return file->stream || file->reader ? file : nullptr;
}

// Four static buffers are used in turn, so a result lasts until the fourth later call. Callers
// must copy a path they want to keep longer.
const char* FS_RootPath(const char* root, const char* name) {
    static char results[4][MAX_OSPATH];
    static int next = 0;
    char* result = results[next];
    next = (next + 1) & 3;
    std::snprintf(result, MAX_OSPATH, "%s", FS_MakeSystemPath(root, name, ""));
    // The empty third part leaves a separator at the end, which is cut: "root/a.cfg/" becomes
    // "root/a.cfg". An empty path stays empty, since there is no last character to cut.
    if (const std::size_t length = std::strlen(result); length > 0) {
        result[length - 1] = '\0';
    }
    return result;
}

// Finding a slot does not reserve it: a second call returns the same number until a stream or
// reader is stored there. The search starts at 1 to keep 0 free as the failure value.
fshandle_t FS_HandleForFile() {
    for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
        if (fs.handles[handle].stream == nullptr && fs.handles[handle].reader == nullptr) {
            return handle;
        }
    }
    Com_RaiseError(ERRLVL_DROP, "FS_HandleForFile: none free");
}

// Walks the search path in order and takes the first pack member or loose file that opens. The
// result is the length, with 0 for an empty file, or -1 with the handle set to 0 when nothing was
// found.
std::int32_t FS_FOpenFileRead(const char* gamePath, fshandle_t* handle, bool unique) {
    FS_RequireReady();
    if (handle == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "FS_FOpenFileRead: NULL 'file' parameter passed\n");
    }
    if (gamePath == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "FS_FOpenFileRead: NULL 'filename' parameter passed\n");
    }
    *handle = 0;
    char canonical[MAX_OSPATH];
    if (!FS_TakeGamePath(gamePath, canonical, "FS_FOpenFileRead")) {
        return -1;
    }
    // From here on only the checked copy of the name is used, for the lookups as well as the
    // messages.
    gamePath = canonical;
    const fshandle_t taken = FS_HandleForFile();
    openfile_t& file = fs.handles[taken];
    file = openfile_t{};
    file.uniqueReader = unique;

    bool rewalk = true;
    // A second walk happens only after a CD file was copied to the base path. The limit of two
    // keeps a copy that is made but still not found from repeating the search forever.
    for (int walk = 0; rewalk && walk < 2; ++walk) {
        rewalk = false;
        for (searchentry_t* node = fs.searchPath; node != nullptr && !rewalk; node = node->next) {
            const std::int32_t length = node->pack ? openFromPack(node->pack, gamePath, &file)
                                                   : openFromDirectory(node->dir, gamePath, &file, &rewalk);
            if (length >= 0) {
                *handle = taken;
                return length;
            }
        }
    }
    // Free the slot before printing: the print may open the console log, which would take this very slot.
    clearRecord(taken);
    if (!fs.quietMissing) {
        Com_DevPrint("Can't find %s\n", gamePath);
    }
    return -1;
}

// Reading gives the length; the writing modes give 0 for success. A failure of either kind gives
// -1 and handle 0.
std::int32_t FSH_FOpenFile(const char* gamePath, fshandle_t* handle, fileopenmode_t mode) {
    std::int32_t result = -1;
    fshandle_t opened = 0;
    bool sync = false;
    switch (mode) {
    // Reading asks for a reader of its own, so a long streamed read from a pack is not disturbed
    // by other reads from that pack.
    case FSM_READ: result = FS_FOpenFileRead(gamePath, &opened, true); break;
    case FSM_WRITE: opened = FS_FOpenFileWrite(gamePath, false); break;
    case FSM_APPEND_SYNC: sync = true; [[fallthrough]];
    case FSM_APPEND: opened = FS_FOpenFileAppend(gamePath, false); break;
    case FSM_WRITE_TEXT: opened = FS_FOpenFileWrite(gamePath, true); break;
    case FSM_APPEND_TEXT_SYNC: sync = true; [[fallthrough]];
    case FSM_APPEND_TEXT: opened = FS_FOpenFileAppend(gamePath, true); break;
    default: Com_RaiseError(ERRLVL_FATAL, "FSH_FOpenFile: bad mode");
    }
    if (mode != FSM_READ) {
        result = opened ? 0 : -1;
    }
    if (handle != nullptr) {
        *handle = opened;
    } else if (opened) {
        // A read without a handle still returns the length, so it can serve as a test for the
        // file's presence and size. A write without one counts as failed, though the file has been
        // opened and closed.
        FS_CloseHandle(opened); // nobody could ever close it
        return mode == FSM_READ ? result : -1;
    }
    // A failed open leaves handle 0, for which there is no record, so nothing is stored. For the
    // writing modes fileSize becomes 0, the result set above.
    if (openfile_t* file = FS_OpenRecord(opened)) {
        file->baseOffset = file->inArchive ? unztell64(file->reader) : std::ftell(file->stream);
        file->fileSize = result;
        file->sync = sync;
        file->streamed = mode == FSM_READ;
    }
    return result;
}

namespace {
// Counting the table afresh means that closing a file needs no counter to be kept in step. Slots
// that are not open are left out whatever owner they hold.
int handlesHeldBy(const vm_t* owner) {
    int held = 0;
    for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
        held += FS_OpenRecord(handle) != nullptr && fs.handles[handle].owner == owner;
    }
    return held;
}
} // namespace

// The mode comes from a module as a plain number, so it is checked before the cast. A bad one
// drops here, where FSH_FOpenFile would raise a fatal error.
std::int32_t FSH_FOpenFileForModule(const vm_t* owner, const char* gamePath, fshandle_t* handle, std::int32_t mode) {
    switch (mode) {
    case FSM_READ:
    case FSM_WRITE:
    case FSM_APPEND:
    case FSM_APPEND_SYNC:
    case FSM_WRITE_TEXT:
    case FSM_APPEND_TEXT:
    case FSM_APPEND_TEXT_SYNC: break;
    default: Com_RaiseError(ERRLVL_DROP, "FSH_FOpenFile: bad mode %i", mode);
    }
    // The limit is tested before opening, so a refused module neither takes a slot nor creates or
    // empties a file.
    if (handlesHeldBy(owner) >= MAX_MODULE_FILES) {
        Com_Print("^3FSH_FOpenFile: %s: the module has %i files open already\n", gamePath, MAX_MODULE_FILES);
        if (handle != nullptr) {
            *handle = 0;
        }
        return -1;
    }
    const std::int32_t result = FSH_FOpenFile(gamePath, handle, static_cast<fileopenmode_t>(mode));
    // The owner is set after the open, because the openers reset the whole record. Without a
    // handle pointer the file is closed already and there is nothing to mark.
    if (handle != nullptr && *handle != 0) {
        fs.handles[*handle].owner = owner;
    }
    return result;
}

// Turns a handle given by a module into one that may be used: the same number when the module owns
// the open file, else 0. A null owner matches nothing, so files opened without an owner cannot be
// reached this way.
fshandle_t FS_ModuleHandle(const vm_t* owner, fshandle_t handle) {
    const openfile_t* record = FS_OpenRecord(handle);
    return record != nullptr && owner != nullptr && record->owner == owner ? handle : 0;
}

// Closes what a module left open. A null owner closes nothing, as it would otherwise match the
// files that belong to no module.
void FS_CloseModuleHandles(const vm_t* owner) {
    for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
        if (owner != nullptr && FS_OpenRecord(handle) != nullptr && fs.handles[handle].owner == owner) {
            FS_CloseHandle(handle);
        }
    }
}

// Files go below the home path in the current game folder, and an existing one is emptied on
// opening. In text mode the Windows C library writes each newline as a carriage return and a
// newline; "wb" keeps the bytes as given.
fshandle_t FS_FOpenFileWrite(const char* name, bool text) {
    FS_RequireReady();
    char gamePath[MAX_OSPATH];
    if (!FS_TakeGamePath(name, gamePath, "FS_FOpenFileWrite")) {
        return 0;
    }
    const char* systemPath = FS_MakeSystemPath(fs.homePath->value, fs.currentGameFolder, gamePath);
    if (fs.debug->integer) {
        Com_Print("FS_FOpenFileWrite: %s\n", systemPath);
    }
    return openForWriting(gamePath, systemPath, text ? "w" : "wb");
}

// Uses the same location as FS_FOpenFileWrite, but the old contents stay readable until the handle
// is closed. Callers that need to know whether the new file took its place should close with
// FS_CloseWrittenFile.
fshandle_t FS_FOpenFileReplace(const char* name) {
    FS_RequireReady();
    char gamePath[MAX_OSPATH];
    if (!FS_TakeGamePath(name, gamePath, "FS_FOpenFileWrite")) {
        return 0;
    }
    const char* systemPath = FS_MakeSystemPath(fs.homePath->value, fs.currentGameFolder, gamePath);
    if (fs.debug->integer) {
        Com_Print("FS_FOpenFileWrite: %s\n", systemPath);
    }
    return openForWriting(gamePath, systemPath, "wb", WriteMode::Replace);
}

fshandle_t FS_FOpenFileAppend(const char* name, bool text) {
    FS_RequireReady();
    char gamePath[MAX_OSPATH];
    if (!FS_TakeGamePath(name, gamePath, "FS_FOpenFileAppend")) {
        return 0;
    }
    fsHooks.silenceSound(); // opening may take long
    const char* systemPath = FS_MakeSystemPath(fs.homePath->value, fs.currentGameFolder, gamePath);
    if (fs.debug->integer) {
        Com_Print("FS_FOpenFileAppend: %s\n", systemPath);
    }
    // Append modes create a missing file and put each write at its end.
    return openForWriting(gamePath, systemPath, text ? "a" : "ab");
}

// Looks below the home, base and CD paths in that order, without the search path or packs. Both a
// missing and an empty file give 0, so callers must test the handle to tell them apart. The handle
// pointer must not be null.
std::int32_t FS_SV_FOpenFileRead(const char* given, fshandle_t* handle) {
    FS_RequireReady();
    fsHooks.silenceSound();
    *handle = 0;
    char name[MAX_OSPATH];
    if (!FS_TakeGamePath(given, name, "FS_SV_FOpenFileRead")) {
        return 0;
    }
    struct Root {
        const char* path;
        const char* trace;
    };
    // The base path is replaced by null when it equals the home path apart from case, so the same
    // folder is not tried twice.
    const Root roots[] = {
        {fs.homePath->value, "FS_SV_FOpenFileRead (fs_homepath): %s\n"},
        {Str_ICompare(fs.homePath->value, fs.basePath->value) ? fs.basePath->value : nullptr,
         "FS_SV_FOpenFileRead (fs_basepath): %s\n"},
        {fs.cdPath->value, "FS_SV_FOpenFileRead (fs_cdpath) : %s\n"},
    };
    for (const Root& root : roots) {
        if (root.path == nullptr || root.path[0] == '\0') {
            continue;
        }
        const char* systemPath = FS_RootPath(root.path, name);
        if (fs.debug->integer) {
            Com_Print(root.trace, systemPath);
        }
        std::FILE* stream = FS_OpenSystemFileForReading(systemPath);
        if (stream == nullptr) {
            continue;
        }
        const std::int32_t length = streamLength(stream);
        if (length < 0) {
            std::fclose(stream);
            continue;
        }
        const fshandle_t taken = FS_HandleForFile();
        openfile_t& file = fs.handles[taken];
        file = openfile_t{};
        file.stream = stream;
        copyText(file.gamePath, name);
        *handle = taken;
        return length;
    }
    return 0;
}

fshandle_t FS_SV_FOpenFileWrite(const char* name) {
    return openHomeRootForWriting(name, WriteMode::Direct);
}

fshandle_t FS_SV_FOpenFileReplace(const char* name) {
    return openHomeRootForWriting(name, WriteMode::Replace);
}

// minizip compares the checksum here, and only if the member was read to its end, so true after a
// partial read says nothing about the rest. The record is left as it is; the caller has to clear
// it.
bool FS_CloseMember(openfile_t* file) {
    const bool intact = unzCloseCurrentFile(file->reader) == UNZ_OK;
    if (file->uniqueReader) {
        unzClose(file->reader);
    }
    return intact;
}

// For callers with no use for the outcome. A failed write is still handled as in
// FS_CloseWrittenFile, but the result is dropped.
void FS_CloseHandle(fshandle_t handle) {
    FS_CloseWrittenFile(handle);
}

// Gives false for a handle that is not open, so closing twice does no harm while the slot stays
// free. For a pack member the result is true whatever the checksum says, since nothing was
// written.
bool FS_CloseWrittenFile(fshandle_t handle) {
    FS_RequireReady();
    openfile_t* record = FS_OpenRecord(handle);
    if (record == nullptr) {
        return false;
    }
    if (record->inArchive) {
        FS_CloseMember(record);
        clearRecord(handle);
        return true;
    }
    // The copy takes over the stream before the slot is cleared; in the other order the stream
    // would be lost and the file left open.
    openfile_t file = *record;
    clearRecord(handle);
    return closeStream(file);
}
