// Whole files: reading into one block (through the event journal), writing, copying, renaming, folders.
#include "core/files/fs_local.h"

#include "core/common/common.h"
#include "core/common/events.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <cstring>
#include <vector>

namespace {
// Reads and writes files in one piece and handles system files under the home path. FS_ReadFile is
// the centre: it opens a file through the search path, and readWhole turns the handle into one
// block with a zero byte at its end. Config files also pass through the event journal, where a
// recording run stores what it read and a replaying run takes it from there instead of from disk.
// Copies are written to a file aside and moved into place, so a failed write does not leave a
// half-written target.
enum JournalMode : std::int32_t { JOURNAL_OFF = 0, JOURNAL_RECORD = 1, JOURNAL_REPLAY = 2 };

// Matches ".cfg" anywhere in the name, so "a.cfg.bak" counts too. Recording and replay must use
// this same test, or the journal falls out of step with the reads.
bool isConfigFile(const char* gamePath) {
    return std::strstr(gamePath, ".cfg") != nullptr;
}

// Stores the low byte first on any machine: 258 becomes 2, 1, 0, 0. readJournalWord puts the bytes
// together in the same order.
void writeJournalWord(fshandle_t journal, std::int32_t value) {
    std::uint8_t bytes[4];
    for (int i = 0; i < 4; ++i) {
        bytes[i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value) >> (8 * i));
    }
    FS_Write(bytes, 4, journal);
}

bool readJournalWord(fshandle_t journal, std::int32_t* value) {
    std::uint8_t bytes[4];
    // Fewer than four bytes means that the journal has ended, so no value is set.
    if (FS_Read(bytes, 4, journal) != 4) {
        return false;
    }
    *value = static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                       std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
    return true;
}

// Bytes left to read behind a handle, or -1 when unknown.
std::int64_t bytesLeft(fshandle_t handle) {
    openfile_t* file = FS_OpenRecord(handle);
    if (file == nullptr) {
        return -1;
    }
    if (file->inArchive) {
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(file->reader, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            return -1;
        }
        // For a packed file the remainder is counted in unpacked bytes, as the reads are.
        return static_cast<std::int64_t>(info.uncompressed_size) - static_cast<std::int64_t>(unztell64(file->reader));
    }
    const std::int64_t here = std::ftell(file->stream);
    std::fseek(file->stream, 0, SEEK_END);
    const std::int64_t end = std::ftell(file->stream);
    // The position is put back, so the next read continues where the caller was.
    std::fseek(file->stream, here, SEEK_SET);
    return end - here;
}

// Takes the next record, whatever file it was written for; gamePath is only printed. A replay must
// therefore ask for config files in the recorded order, and with a buffer exactly where the
// recording had one.
std::int32_t replayFromJournal(const char* gamePath, void** buffer, fshandle_t journal) {
    Com_DevPrint("Loading %s from journal file.\n", gamePath);
    std::int32_t length = 0;
    if (!readJournalWord(journal, &length) || length < 0) {
        if (buffer) {
            *buffer = nullptr;
        }
        return -1;
    }
    if (length == 0) {
        if (buffer == nullptr) {
            return 1;
        }
        *buffer = nullptr;
        return -1;
    }
    // A recording without a buffer wrote the length alone, so no data has to be skipped here.
    if (buffer == nullptr) {
        return length;
    }
    // The recorded length is only believed when the journal holds that much.
    if (length > bytesLeft(journal)) {
        // An unknown remainder of -1 ends here too, because the length is above zero at this
        // point.
        Com_RaiseError(ERRLVL_FATAL, "Read from journalDataFile failed");
    }
    auto* data = static_cast<char*>(Hunk_GrabTemp(length + 1));
    if (FS_Read(data, length, journal) != length) {
        Com_RaiseError(ERRLVL_FATAL, "Read from journalDataFile failed");
    }
    data[length] = '\0';
    *buffer = data;
    return length;
}

// Reads all of an open handle into a new block; -1 and no block when the data is short or damaged.
std::int32_t readWhole(fshandle_t handle, std::int32_t length, void** buffer) {
    openfile_t* file = FS_OpenRecord(handle);
    char gamePath[MAX_OSPATH];
    // The name is copied because the record is reset before the last warning prints it.
    std::snprintf(gamePath, sizeof gamePath, "%s", file->gamePath);
    // A member's size has been checked against its archive when it was opened; this bounds what is true too.
    if (length > FS_MAX_WHOLE_FILE_BYTES) {
        Com_Print("WARNING: %s holds %d bytes, more than a file read whole may (%d); it is not read\n", gamePath,
                  length, FS_MAX_WHOLE_FILE_BYTES);
        FS_CloseHandle(handle);
        return -1;
    }
    // One byte more than the file, for the zero that lets callers treat the block as text.
    auto* data = static_cast<char*>(Z_Malloc(length + 1, TAG_FILESYS));
    const std::int32_t got = FS_Read(data, length, handle);
    bool intact = got == length;
    if (file->inArchive) {
        char extra = 0;
        intact = intact && unzReadCurrentFile(file->reader, &extra, 1) == 0; // the member ends where it said
        // FS_CloseMember stands first so that it runs even when the data was already found bad;
        // its own result counts as well.
        intact = FS_CloseMember(file) && intact;
        *file = openfile_t{};
    } else {
        FS_CloseHandle(handle);
    }
    if (!intact) {
        Com_Print("WARNING: could not read all of %s\n", gamePath);
        // The block is freed here, so on failure the caller has nothing to release.
        Z_Free(data);
        return -1;
    }
    data[length] = '\0';
    *buffer = data;
    return length;
}

// Copies one system file to another through a file written aside; false when nothing was copied.
bool copyFile(const char* from, const char* to) {
    Com_Print("copy %s to %s\n", from, to);
    // Any source path that contains one of these names is left alone, and the caller is told that
    // nothing was copied.
    if (std::strstr(from, "journal.dat") || std::strstr(from, "journaldata.dat")) {
        Com_Print("Ignoring journal files\n");
        return false;
    }
    std::FILE* source = std::fopen(from, "rb");
    if (source == nullptr) {
        return false;
    }
    std::vector<char> data;
    char block[65536];
    // A short block is the last: the file has ended or failed, which ferror tells apart.
    for (std::size_t got = sizeof block; got == sizeof block;) {
        // A file of exactly 65536 bytes takes two passes: the first fills the block and the second
        // gets 0 and ends the loop.
        got = std::fread(block, 1, sizeof block, source);
        data.insert(data.end(), block, block + got);
    }
    const bool readFailed = std::ferror(source) != 0;
    std::fclose(source);
    // Checked before the target is touched, so a failed read leaves the old target as it was.
    if (readFailed) {
        Com_RaiseError(ERRLVL_FATAL, "Short read in FS_Copyfiles()\n");
    }
    if (FS_CreatePath(to) != 0) {
        return false;
    }
    // Four characters more than a path, for ".tmp".
    char aside[MAX_OSPATH + 4];
    std::snprintf(aside, sizeof aside, "%s.tmp", to);
    std::FILE* target = std::fopen(aside, "wb");
    if (target == nullptr) {
        return false;
    }
    // The data is flushed to disk before the rename; otherwise a crash could leave the final name
    // on an incomplete file.
    const bool wrote = std::fwrite(data.data(), 1, data.size(), target) == data.size() && Sys_FlushToDisk(target);
    // fclose comes first in the test so that the stream is closed even after a failed write, and
    // because closing can itself report a write error.
    if (std::fclose(target) != 0 || !wrote) {
        std::remove(aside);
        Com_RaiseError(ERRLVL_FATAL, "Short write in FS_Copyfiles()\n");
    }
    // When the move fails, the file aside is removed and the old target stays.
    if (!Sys_ReplaceFile(aside, to)) {
        std::remove(aside);
        return false;
    }
    return true;
}

// Existence is tested by opening, so a file that cannot be opened counts as absent.
bool fileOpens(const char* systemPath) {
    std::FILE* stream = FS_OpenSystemFileForReading(systemPath);
    if (stream == nullptr) {
        return false;
    }
    std::fclose(stream);
    return true;
}
} // namespace

// Remembers the earlier setting instead of assuming false, so nested guards restore the right
// value.
FS_QuietMissing::FS_QuietMissing() : before(fs.quietMissing) {
    fs.quietMissing = true;
}

FS_QuietMissing::~FS_QuietMissing() {
    fs.quietMissing = before;
}

std::int32_t FS_ReadOptionalFile(const char* gamePath, void** buffer) {
    const FS_QuietMissing quiet; // restored however the read ends: a damaged file raises an error through here
    return FS_ReadFile(gamePath, buffer);
}

// Returns the length, or -1 when the file is missing or damaged, in which case *buffer is null.
// With a null buffer it reports only the length. A block it reads from disk belongs to the caller
// and goes back through FS_FreeFile.
std::int32_t FS_ReadFile(const char* gamePath, void** buffer) {
    FS_RequireReady();
    if (gamePath == nullptr || gamePath[0] == '\0') {
        Com_RaiseError(ERRLVL_FATAL, "FS_ReadFile with empty name\n");
    }
    const bool config = isConfigFile(gamePath);
    const fshandle_t journal = Com_JournalDataHandle();
    // Without a journal handle the mode is off, whatever Com_JournalMode would say.
    const std::int32_t mode = journal ? Com_JournalMode() : JOURNAL_OFF;
    if (mode == JOURNAL_REPLAY && config) {
        return replayFromJournal(gamePath, buffer, journal);
    }
    const bool recording = mode == JOURNAL_RECORD && config;

    fshandle_t handle = 0;
    const std::int32_t length = FS_FOpenFileRead(gamePath, &handle, false);
    // The handle, not the length, tells whether the file was found.
    if (handle == 0) {
        if (buffer) {
            *buffer = nullptr;
        }
        if (recording) {
            Com_DevPrint("Writing zero for %s to journal file.\n", gamePath);
            // A length of zero stands for the missing file, so that a replay with a buffer also
            // reports it as missing.
            writeJournalWord(journal, 0);
            FS_FlushHandle(journal);
        }
        return -1;
    }
    if (buffer == nullptr) {
        if (recording) {
            Com_DevPrint("Writing len for %s to journal file.\n", gamePath);
            // Only the length is written, which is what a replay without a buffer expects to find.
            writeJournalWord(journal, length);
            FS_FlushHandle(journal);
        }
        FS_CloseHandle(handle);
        return length;
    }
    if (readWhole(handle, length, buffer) < 0) {
        *buffer = nullptr;
        return -1;
    }
    if (recording) {
        Com_DevPrint("Writing %s to journal file.\n", gamePath);
        // The length goes before the data, since replayFromJournal needs it to know how much to
        // read.
        writeJournalWord(journal, length);
        FS_Write(*buffer, length, journal);
        FS_FlushHandle(journal);
    }
    return length;
}

void FS_FreeFile(void* buffer) {
    FS_RequireReady();
    if (buffer == nullptr) {
        // Freeing null is treated as a mistake of the caller, not ignored.
        Com_RaiseError(ERRLVL_FATAL, "FS_FreeFile( NULL )");
    }
    Z_Free(buffer);
}

// When the file cannot be opened a message is printed and the call returns; the caller gets no
// result to test.
void FS_WriteFile(const char* gamePath, const void* buffer, std::int32_t length) {
    FS_RequireReady();
    if (gamePath == nullptr || buffer == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "FS_WriteFile: NULL parameter");
    }
    const fshandle_t handle = FS_FOpenFileReplace(gamePath);
    if (handle == 0) {
        Com_Print("Failed to open %s\n", gamePath);
        return;
    }
    FS_Write(buffer, length, handle);
    FS_CloseHandle(handle);
}

// Looks only in the current game folder under the home path, not in packs or other roots.
int FS_HomeFileExists(const char* gamePath) {
    FS_RequireReady();
    if (FS_IsHostileName(gamePath)) {
        return 0;
    }
    return fileOpens(FS_MakeSystemPath(fs.homePath->value, fs.currentGameFolder, gamePath)) ? 1 : 0;
}

// The name is relative to the home path itself, so it carries its game folder, as in
// "base/pak5.pk3".
int FS_HomeRootFileExists(const char* name) {
    FS_RequireReady();
    if (FS_IsHostileName(name)) {
        return 0;
    }
    return fileOpens(FS_RootPath(fs.homePath->value, name)) ? 1 : 0;
}

void FS_DeleteHomeFile(const char* gamePath) {
    FS_RequireReady();
    if (FS_IsHostileName(gamePath)) {
        Com_Print("WARNING: refusing to delete \"%s\"\n", gamePath);
        return;
    }
    // An empty path means that none could be made, and nothing is deleted.
    if (const char* systemPath = FS_MakeSystemPath(fs.homePath->value, fs.currentGameFolder, gamePath); systemPath[0]) {
        std::remove(systemPath);
    }
}

// Moves a file within the home path, first by replacing the target directly and otherwise by
// copying and deleting. Both names are checked, and a target ending in ".dll" is refused, so a
// rename cannot turn a file into a library.
void FS_SV_Rename(const char* from, const char* to) {
    FS_RequireReady();
    fsHooks.silenceSound();
    if (FS_IsHostileName(from) || FS_IsHostileName(to) || FS_EndsWithNoCase(to, ".dll")) {
        Com_Print("WARNING: refusing to rename \"%s\" to \"%s\"\n", from, to);
        return;
    }
    char source[MAX_OSPATH];
    // The first path is copied out before FS_RootPath is called again, so a shared result buffer
    // could not overwrite it.
    std::snprintf(source, sizeof source, "%s", FS_RootPath(fs.homePath->value, from));
    const char* target = FS_RootPath(fs.homePath->value, to);
    if (fs.debug->integer) {
        Com_Print("FS_SV_Rename: %s --> %s\n", source, target);
    }
    if (source[0] == '\0' || target[0] == '\0' || Sys_ReplaceFile(source, target)) {
        return;
    }
    // Reached when the direct move fails, for example between two volumes. copyFile also creates
    // the target's folders, and the source is deleted only once the copy is in place.
    if (copyFile(source, target)) {
        std::remove(source);
    }
}

// Returns 0 on success and 1 on failure, so callers must not read it as a truth value.
int FS_CreatePath(const char* systemPath) {
    if (FS_IsHostileName(systemPath)) {
        Com_Print("WARNING: refusing to create relative path \"%s\"\n", systemPath);
        return 1;
    }
    char path[MAX_OSPATH];
    std::snprintf(path, sizeof path, "%s", systemPath);
    FS_NormalizeSeparators(path);
    // Folders near the root (a drive, a folder we may not list) need not be creatable; the file's own
    // folder must exist at the end.
    bool made = true;
    // Cuts the path at each separator in turn: "/a/b/f.cfg" makes "/a" and then "/a/b". The file
    // name has no separator after it and is never made into a folder. The search begins at the
    // second character so that a leading separator does not give an empty name.
    for (char* cursor = std::strchr(path + 1, SYS_PATH_SEPARATOR); cursor != nullptr;
         cursor = std::strchr(cursor + 1, SYS_PATH_SEPARATOR)) {
        *cursor = '\0';
        // Each pass overwrites the result, so only the folder that will hold the file decides.
        made = Sys_MakeDirectory(path) != 0;
        *cursor = SYS_PATH_SEPARATOR;
    }
    if (!made) {
        // A peer or a module can name such a path, so it fails the open rather than the program.
        Com_Print("WARNING: FS_CreatePath: failed to create path \"%s\"\n", systemPath);
        return 1;
    }
    return 0;
}

// The result is dropped: a copy that was skipped is not reported, while a failed read or write
// raises an error inside copyFile.
void FS_Copyfiles(const char* from, const char* to) {
    copyFile(from, to);
}

// Two files count as different when their times are more than 2 apart in either direction: a
// difference of 2 gives 0, while 3 or -3 gives 1. An older file is thus treated like a newer one,
// and if either time is unavailable the answer is 0.
int Sys_FileOutOfDate(const char* file, const char* reference) {
    std::int64_t fileTime = 0;
    std::int64_t referenceTime = 0;
    const bool haveFile = Sys_FileWriteTime(file, &fileTime);
    const bool haveReference = Sys_FileWriteTime(reference, &referenceTime);
    if (haveFile && haveReference) {
        const std::int64_t difference = fileTime - referenceTime;
        return difference > 2 || difference < -2 ? 1 : 0;
    }
    if (!haveReference && Cvar_IntegerOf("developer")) {
        Com_Print("Sys_FileOutOfDate: reading %s but it's not on the net!\n", file);
    }
    return 0;
}
