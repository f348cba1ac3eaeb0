// Reading, writing and positioning through handles.
#include "core/files/fs_local.h"

#include "core/common/common.h"
#include "platform/sys.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <system_error>

namespace {
// Moves bytes and positions through open handles, each a record in fs.handles that stands either
// for a pack member, read with the unzip reader, or for a loose file behind a C stream. FS_Read
// and FS_Seek look the record up and branch on inArchive, while writing and flushing go through
// FS_FileForHandle, which raises an error for anything but an open loose file. FS_ReadStreamed and
// FS_Seek lower a streamed handle's flag around the call that serves it. Write failures stay in
// the record's writeError.
constexpr std::int32_t kSkipPiece = 65536;

// Forward in a pack member costs reading it; the bytes go to one scratch area.
std::int32_t skipMemberBytes(openfile_t* file, std::int32_t offset) {
    // The skipped bytes are never looked at, so all calls can share this buffer. An offset of
    // 100000 takes a read of 65536 and one of 34464.
    static char scratch[kSkipPiece];
    std::int32_t left = offset;
    while (left > 0) {
        const std::int32_t piece = left < kSkipPiece ? left : kSkipPiece;
        const int got = unzReadCurrentFile(file->reader, scratch, static_cast<unsigned>(piece));
        // Zero is the member's end and a negative number a read error; without this stop the loop
        // would not finish.
        if (got <= 0) {
            break;
        }
        left -= got;
    }
    return offset;
}

std::int32_t seekMember(openfile_t* file, std::int32_t offset, seekorigin_t origin) {
    if (offset < 0 || origin == FS_SEEK_END) {
        Com_RaiseError(ERRLVL_FATAL,
                       "Negative offsets and FS_SEEK_END not implemented for FS_Seek on pk3 file contents");
    }
    switch (origin) {
    case FS_SEEK_START:
        // A compressed member can't be entered in the middle, so an absolute position means
        // closing it, putting the reader back on its entry and reopening it at byte 0. The skip
        // then counts from there.
        unzCloseCurrentFile(file->reader);
        if (unzSetOffset64(file->reader, file->entryPosition) != UNZ_OK || unzOpenCurrentFile(file->reader) != UNZ_OK) {
            return -1;
        }
        return skipMemberBytes(file, offset);
    case FS_SEEK_HERE: return skipMemberBytes(file, offset);
    default: Com_RaiseError(ERRLVL_FATAL, "Bad origin in FS_Seek");
    }
}

std::int32_t seekStream(openfile_t* file, std::int32_t offset, seekorigin_t origin) {
    switch (origin) {
    case FS_SEEK_HERE: return std::fseek(file->stream, offset, SEEK_CUR);
    case FS_SEEK_END: return std::fseek(file->stream, offset, SEEK_END);
    case FS_SEEK_START: return std::fseek(file->stream, offset, SEEK_SET);
    default: Com_RaiseError(ERRLVL_FATAL, "Bad origin in FS_Seek\n");
    }
}

// A read that yields nothing gets another try after the stream's end and error marks are cleared.
// That try is granted once per call: a file of 10 bytes asked for 16 gives 10, then 0, then 0, and
// the result is 10.
std::int32_t readStream(std::FILE* stream, char* buffer, std::int32_t length) {
    std::int32_t done = 0;
    bool retried = false;
    while (done < length) {
        const std::size_t got = std::fread(buffer + done, 1, static_cast<std::size_t>(length - done), stream);
        if (got == 0) {
            if (retried) {
                break;
            }
            retried = true;
            std::clearerr(stream);
            continue;
        }
        done += static_cast<std::int32_t>(got);
    }
    return done;
}
} // namespace

std::int32_t FS_Read(void* buffer, std::int32_t length, fshandle_t handle) {
    FS_RequireReady();
    openfile_t* file = FS_OpenRecord(handle);
    if (file == nullptr || buffer == nullptr || length <= 0) {
        return 0;
    }
    if (file->inArchive) {
        const int got = unzReadCurrentFile(file->reader, buffer, static_cast<unsigned>(length));
        return got > 0 ? got : 0; // a damaged member reads as its end
    }
    return readStream(file->stream, static_cast<char*>(buffer), length);
}

std::int32_t FS_ReadStreamed(void* buffer, std::int32_t length, fshandle_t handle) {
    FS_RequireReady();
    openfile_t* file = FS_OpenRecord(handle);
    if (file == nullptr) {
        return 0;
    }
    if (!file->streamed) {
        return FS_Read(buffer, length, handle);
    }
    // With the flag lowered, a call that comes back here for the same handle takes the plain
    // FS_Read path.
    file->streamed = false;
    const std::int32_t got = FS_ReadBlocks(buffer, length, 1, handle);
    file->streamed = true;
    return got;
}

namespace {
// A write that came up short, reported once: a full disk would otherwise print at every write that follows,
// and the console log that the print goes to may be the file that failed.
void noteWriteError(openfile_t* file, int error) {
    if (file->writeError != 0) {
        return;
    }
    // The field is set before the print, so a print that lands in the same failing file finds it
    // set and returns. EIO stands in for an errno of 0, because a stored 0 means no error yet.
    file->writeError = error != 0 ? error : EIO;
    Com_Print("WARNING: could not write %s: %s\n", file->gamePath,
              std::generic_category().message(file->writeError).c_str());
}
} // namespace

std::int32_t FS_Write(const void* buffer, std::int32_t length, fshandle_t handle) {
    FS_RequireReady();
    if (handle == 0) {
        return 0;
    }
    // This rejects numbers outside the table, pack members and closed records, so it has to run
    // before the record is indexed.
    std::FILE* stream = FS_FileForHandle(handle);
    openfile_t* file = &fs.handles[handle];
    if (buffer == nullptr || length < 0) {
        return 0;
    }
    const auto* bytes = static_cast<const char*>(buffer);
    std::int32_t done = 0;
    bool retried = false;
    while (done < length) {
        const std::size_t wrote = std::fwrite(bytes + done, 1, static_cast<std::size_t>(length - done), stream);
        // errno is taken at once, since the clearing and printing below may change it.
        const int error = wrote == 0 ? errno : 0;
        if (wrote == 0) {
            if (!retried) {
                retried = true;
                std::clearerr(stream);
                continue;
            }
            if (file->writeError == 0) {
                Com_Print("FS_Write: 0 bytes written\n");
            }
            noteWriteError(file, error);
            // The result is all or nothing: bytes from earlier rounds may already be in the stream
            // when 0 is returned.
            return 0;
        }
        done += static_cast<std::int32_t>(wrote);
    }
    if (file->sync && std::fflush(stream) != 0) {
        noteWriteError(file, errno);
        return 0;
    }
    return length;
}

std::int32_t FS_Seek(fshandle_t handle, std::int32_t offset, seekorigin_t origin) {
    FS_RequireReady();
    openfile_t* file = FS_OpenRecord(handle);
    if (file == nullptr) {
        return -1;
    }
    if (file->streamed) {
        // An FS_Seek made on this handle during the relay goes straight to the member or stream
        // instead of relaying again.
        file->streamed = false;
        const std::int32_t result = FS_SeekRelay(handle, offset, origin);
        file->streamed = true;
        return result;
    }
    return file->inArchive ? seekMember(file, offset, origin) : seekStream(file, offset, origin);
}

std::int32_t FS_HandleOffset(fshandle_t handle) {
    const openfile_t* file = FS_OpenRecord(handle);
    if (file == nullptr) {
        return -1;
    }
    const std::int64_t position = file->inArchive ? static_cast<std::int64_t>(unztell64(file->reader))
                                                  : static_cast<std::int64_t>(std::ftell(file->stream));
    return static_cast<std::int32_t>(position);
}

std::FILE* FS_FileForHandle(fshandle_t handle) {
    if (handle < 1 || handle >= MAX_FILE_HANDLES) {
        Com_RaiseError(ERRLVL_DROP, "FS_FileForHandle: out of reange");
    }
    const openfile_t& file = fs.handles[handle];
    if (file.inArchive) {
        Com_RaiseError(ERRLVL_DROP, "FS_FileForHandle: can't get FILE on zip file");
    }
    if (file.stream == nullptr) {
        Com_RaiseError(ERRLVL_DROP, "FS_FileForHandle: NULL");
    }
    return file.stream;
}

void FS_FlushHandle(fshandle_t handle) {
    if (std::fflush(FS_FileForHandle(handle)) != 0) {
        noteWriteError(&fs.handles[handle], errno);
    }
}

void FS_MakeUnbuffered(fshandle_t handle) {
    std::setvbuf(FS_FileForHandle(handle), nullptr, _IONBF, 0);
}

void FS_PrintToHandle(fshandle_t handle, const char* format, ...) {
    char text[MAX_PRINT_MSG];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof text, format, args);
    va_end(args);
    // strlen leaves the terminator out, so no zero byte is written to the file.
    FS_Write(text, static_cast<std::int32_t>(std::strlen(text)), handle);
}
