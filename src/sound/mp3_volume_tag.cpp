// "mp3_calcvols": walks a folder tree and writes into every MP3 file an ID3v1 tag that records its decoded
// size and its loudest sample, which the loader reads back as the sound's peak.
#include "sound/mp3_volume_tag.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "sound/mp3_stream.h"
#include "sound/sfx_registry.h"
#include "sound/sound.h"
#include "sound/sound_loading.h"
#include "sound/wav_header.h"

#include <cstring>
#include <string>

namespace {

// Rewrites MP3 files so that their last 128 bytes record decoded size and peak. S_CalcVolsCmd
// reads the options into calc, then S_TagMP3Tree goes through the subfolders before it handles a
// folder's own files. TagOneFile reads a file whole, leaves it alone when its tag already has both
// values, and otherwise checks, decodes, measures and writes it again. Options, counters and the
// scratch sound are shared through calc, so scans cannot overlap.
constexpr int TAG_BYTES = 128;
constexpr int FOLDER_CHARS = 128;
constexpr const char* USAGE = "Usage: mp3_calcvols [-rescan] <startdir>\ne.g. mp3_calcvols sound/chars";

struct calcVolsState_t {
    bool rescan;
    bool stereo;
    int found;
    int updated;
    int errors;
    std::string badFiles;
    sfx_t* scratch; // "reserved_for_mp3", registered once a run of the program
};

calcVolsState_t calc;

// Owns the list for one scope. Copying is deleted because two copies would release the same list
// twice.
struct fileList_t {
    char** names = nullptr;
    std::int32_t count = 0;
    fileList_t(const char* folder, const char* extension) { names = FS_CollectFiles(folder, extension, &count); }
    ~fileList_t() { FS_ReleaseFileList(names); }
    fileList_t(const fileList_t&) = delete;
    fileList_t& operator=(const fileList_t&) = delete;
};

struct fileImage_t {
    void* data = nullptr;
    std::int32_t length = 0;
    explicit fileImage_t(const char* path) { length = FS_ReadFile(path, &data); }
    ~fileImage_t() { FS_FreeFile(data); }
    fileImage_t(const fileImage_t&) = delete;
    fileImage_t& operator=(const fileImage_t&) = delete;
    const std::uint8_t* bytes() const { return static_cast<const std::uint8_t*>(data); }
};

void AddBadFile(const char* format, const char* path) {
    char line[FOLDER_CHARS + 64];
    Com_sprintf(line, sizeof(line), format, path);
    calc.badFiles += line;
}

bool JoinPath(char* out, const char* folder, const char* entry) {
    // The first test only notices a full buffer; the second decides from the real lengths. A
    // folder of 100 characters with an entry of 26 makes 127 and fits with its terminator, while
    // an entry of 27 makes 128 and is skipped.
    if (Com_sprintf(out, FOLDER_CHARS, "%s\\%s", folder, entry) >= FOLDER_CHARS - 1 &&
        std::strlen(folder) + 1 + std::strlen(entry) >= static_cast<std::size_t>(FOLDER_CHARS)) {
        Com_Print("\n*********** Path too long, skipped: \"%s\\%s\"\n", folder, entry);
        ++calc.errors;
        return false;
    }
    return true;
}

// The loudest sample of the decoded file at the output rate, as the loader measures it.
float MeasurePeak(const char* path, const fileImage_t& file, std::int32_t* size) {
    // The ten spare bytes let a decode that runs past the counted size show up as a difference
    // below; with exactly *size bytes it would be cut off and look equal.
    auto* pcm = static_cast<std::uint8_t*>(Z_Malloc(*size + 10, TAG_TEMP_WORKSPACE));
    struct blockGuard_t {
        void* block;
        ~blockGuard_t() { Z_Free(block); }
    } guard{pcm};
    const std::int32_t decoded = MP3Stream_DecodeAll(path, file.bytes(), file.length, pcm, *size + 10, false);
    if (decoded != *size) {
        Com_RaiseError(ERRLVL_DROP, "******* Whoah! MP3 %s unpacked to %d bytes, but size calc said %d!\n", path,
                       decoded, *size);
    }
    wavinfo_t info{};
    float peak = 128;
    if (MP3Stream_DescribeAsWav(path, file.bytes(), file.length, decoded, &info, false) && info.rate > 0 &&
        (info.width == 1 || info.width == 2)) {
        calc.scratch->eStorage = SFX_PCM16;
        calc.scratch->iSamples = info.samples;
        SND_ResampleToOutput(calc.scratch, info.rate, info.width, pcm);
        peak = calc.scratch->fPeakLevel;
        // Frees the resampled data, so the one scratch slot starts empty for the next file.
        // bMissing is cleared because S_FindName gives a missing slot to another name when the
        // table is full.
        SND_ReleaseSfx(calc.scratch);
        calc.scratch->bMissing = 0;
    }
    *size = decoded;
    return peak;
}

// Fills the fixed ID3v1 fields. Each text field is zeroed first because S_PutChars adds no
// terminator and a longer old text would show through. A size of 1234567 gives "#UNCOMP 1234567",
// 15 characters followed by 15 zero bytes. Bytes 125 to 127 are left as they came in.
void FillTag(std::uint8_t* tag, const char* path, float peak, std::int32_t size) {
    S_PutChars(tag, "TAG");
    char title[31];
    Jx_strncpyz(title, Path_SkipDirectories(S_StripExtension(path)), sizeof(title));
    std::memset(tag + 3, 0, 30);
    S_PutChars(tag + 3, title);
    std::memset(tag + 33, 0, 30);
    S_PutChars(tag + 33, "Ostrel Software");
    char text[64];
    Com_sprintf(text, 30, "%s %d", "#UNCOMP", size);
    std::memset(tag + 63, 0, 30);
    S_PutChars(tag + 63, text);
    S_PutChars(tag + 93, "2002");
    Com_sprintf(text, 28, "%s %g", "#MAXVOL", static_cast<double>(peak));
    std::memset(tag + 97, 0, 28);
    S_PutChars(tag + 97, text);
}

void TagOneFile(const char* path, bool firstOfFolder) {
    Com_Print("%sFound file: %s", firstOfFolder ? "\n" : "", path);
    ++calc.found;
    const fileImage_t file(path);
    if (file.data == nullptr) {
        Com_Print(" ( unreadable )\n");
        ++calc.errors;
        return;
    }
    // The length test comes first, so the compare never reads before the start of a short file.
    const bool hasTag = file.length >= TAG_BYTES && std::memcmp(file.bytes() + file.length - TAG_BYTES, "TAG", 3) == 0;
    // A tag that lacks either value counts as out of date, as does any tag under -rescan.
    if (hasTag && !calc.rescan && MP3Stream_ReadVolumeTag(file.bytes(), file.length, nullptr, nullptr)) {
        Com_Print(" ( OK )\n");
        return;
    }
    Com_Print(" ( Updating )\n");
    if (calc.scratch == nullptr) {
        calc.scratch = S_FindName("reserved_for_mp3");
    }
    if (!MP3Stream_Validate(path, file.bytes(), file.length, calc.stereo)) {
        Com_Print("*********** File was not a valid MP3!: \"%s\"\n", path);
        ++calc.errors;
        AddBadFile("Not game-legal MP3 format: \"%s\"\n", path);
        return;
    }
    std::int32_t size = MP3Stream_UnpackedBytes(path, file.bytes(), file.length, calc.stereo);
    if (size == 0) {
        Com_RaiseError(ERRLVL_DROP, "******* This MP3 should be deleted: \"%s\"\n", path);
    }
    // A stereo run records the fixed peak 128, since MeasurePeak decodes with stereo off.
    const float peak = calc.stereo ? 128.0f : MeasurePeak(path, file, &size);

    // Written aside: the old file is replaced only when every byte went through.
    const fshandle_t out = FS_FOpenFileReplace(path);
    if (out == 0) {
        Com_Print("*********** Failed to re-open for write \"%s\"!\n", path);
        ++calc.errors;
        AddBadFile("Failed to re-open for write: \"%s\"\n", path);
        return;
    }
    std::uint8_t tag[TAG_BYTES] = {};
    // Leaves an old tag out of the body so that it is replaced, not followed by a second one: a
    // tagged file of 50000 bytes is written as 49872 plus 128, an untagged one grows to 50128.
    const std::int32_t body = hasTag ? file.length - TAG_BYTES : file.length;
    // Carries over the old bytes that FillTag does not set.
    if (hasTag) {
        std::memcpy(tag, file.bytes() + body, TAG_BYTES);
    }
    FillTag(tag, path, peak, size);
    if (FS_Write(file.bytes(), body, out) == body && FS_Write(tag, TAG_BYTES, out) == TAG_BYTES) {
        ++calc.updated;
    } else {
        Com_Print("*********** Failed write to file \"%s\"!\n", path);
        ++calc.errors;
        AddBadFile("Failed to write: \"%s\"\n", path);
    }
    FS_CloseHandle(out);
}

void S_TagMP3Tree(const char* folder) {
    Com_Print(".");
    {
        const fileList_t folders(folder, "/");
        for (std::int32_t i = 0; i < folders.count; ++i) {
            const char* entry = folders.names[i];
            // Following these entries would walk the same folders again under ever longer paths.
            if (std::strcmp(entry, ".") == 0 || std::strcmp(entry, "..") == 0) {
                continue;
            }
            char path[FOLDER_CHARS];
            if (JoinPath(path, folder, entry)) {
                S_TagMP3Tree(path);
            }
        }
    }
    const fileList_t files(folder, ".mp3");
    for (std::int32_t i = 0; i < files.count; ++i) {
        char path[FOLDER_CHARS];
        if (JoinPath(path, folder, files.names[i])) {
            TagOneFile(path, i == 0);
        }
    }
}

} // namespace

// Each call overwrites the last result, so it must be used or copied before the next call, as
// FillTag does.
const char* S_StripExtension(const char* path) {
    static char stripped[FOLDER_CHARS];
    Path_RemoveExtension(path, stripped, sizeof(stripped));
    return stripped;
}

void S_CalcVolsCmd() {
    const int arguments = Cmd_ArgCount() - 1;
    if (arguments < 1 || arguments > 3) {
        Com_Print("%s", USAGE);
        return;
    }
    S_HaltAllSounds();
    calc.rescan = calc.stereo = false;
    calc.found = calc.updated = calc.errors = 0;
    calc.badFiles.clear();
    // Stands when only options are given, as in "mp3_calcvols -rescan"; with no arguments the
    // usage is printed instead. A folder name longer than 63 characters is cut, and of several the
    // last one counts.
    char folder[64] = "sound";
    for (int i = 1; i <= arguments; ++i) {
        const char* argument = Cmd_ArgAt(i);
        if (argument[0] != '-') {
            Jx_strncpyz(folder, argument, sizeof(folder));
        } else if (Str_ICompare(argument, "-rescan") == 0) {
            calc.rescan = true;
        } else if (Str_ICompare(argument, "-stereo") == 0) {
            calc.stereo = true;
        } else {
            Com_Print("%s", USAGE);
            return;
        }
    }
    Com_Print("Starting Scan for Updates in Dir: %s\n", folder);
    S_TagMP3Tree(folder);
    Com_Print("\n%d files found/scanned, %d files updated      ( %d errors total)\n", calc.found, calc.updated,
              calc.errors);
    if (calc.errors > 0) {
        Com_Print("\nBad Files:\n%s\n", calc.badFiles.c_str());
    }
}
