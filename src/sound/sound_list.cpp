// The memory report and the "soundlist" command.
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "sound/sfx_registry.h"
#include "sound/sound.h"
#include "sound/sound_state.h"

#include <cctype>
#include <cstring>

namespace {

// Prints what the registered sounds cost in memory, as a listing of the sound table and as a short
// summary. The "soundlist" command walks snd.sfxTable once, drops entries its option filters out,
// adds up those it counts and ends by calling the summary. The summary takes its first figures
// from the zone's tags and its last from the table, so the two reports need not agree. Neither
// changes a sound; both only read the table.
constexpr double MEGABYTES = 1.0 / 1024 / 1024;

enum class listFilter_t { All, ShouldBeMp3, WavOnly, VariantCap };

// "foo3" is capped under N = 2 when "foo1" is registered: a variant beyond the cap.
bool IsVariantCapped(const char* name, int cap) {
    // The test is on the last two characters of the stored name: a digit after a non-digit. With
    // cap 2, "foo3" goes on to the search, while "foo2" is within the cap and "foo13" ends in two
    // digits, so both return false. The casts keep negative char values away from isdigit, where
    // they would be undefined.
    const int length = static_cast<int>(std::strlen(name));
    if (length < 3 || std::isdigit(static_cast<unsigned char>(name[length - 2])) ||
        !std::isdigit(static_cast<unsigned char>(name[length - 1])) || name[length - 1] - '0' <= cap) {
        return false;
    }
    char first[MAX_SFX_NAME];
    Jx_strncpyz(first, name, sizeof(first));
    // Only the final digit changes, so "foo3" looks for "foo1". Without a registered first variant
    // the name merely happens to end in a digit and is not capped.
    first[length - 1] = '1';
    for (int i = 0; i < snd.sfxCount; ++i) {
        if (Str_ICompare(snd.sfxTable[i].sName, first) == 0) {
            return true;
        }
    }
    return false;
}

} // namespace

// Prints nothing when neither sound nor music data is allocated.
void SND_MemoryReport() {
    const std::int32_t audio = Z_TagBytes(TAG_SND_RAWDATA) + Z_TagBytes(TAG_SND_MP3STREAMHDR);
    const std::int32_t music = Z_TagBytes(TAG_SND_DYNAMICMUSIC);
    if (audio == 0 && music == 0) {
        return;
    }
    Com_Print("\n%.2fMB audio data:  ( %.2fMB WAV/MP3 ) + ( %.2fMB Music )\n", (audio + music) * MEGABYTES,
              audio * MEGABYTES, music * MEGABYTES);
    std::int64_t level = 0;
    const std::int32_t current = soundHooks.mediaLevel();
    for (int i = 1; i < snd.sfxCount; ++i) {
        const sfx_t& sfx = snd.sfxTable[i];
        if (sfx.iLevelLastUsedOn != current) {
            continue;
        }
        if (sfx.pSoundData != nullptr) {
            level += Z_Size(sfx.pSoundData);
        }
        if (sfx.pMP3Record != nullptr) {
            level += Z_Size(sfx.pMP3Record);
        }
    }
    Com_Print("%.2fMB in sfx_t alloc data (WAV/MP3) loaded this level\n", static_cast<double>(level) * MEGABYTES);
}

// An unknown single option lists everything without a hint; the hint appears for any argument
// count other than one option.
void S_SoundListCmd() {
    listFilter_t filter = listFilter_t::All;
    int cap = 0;
    if (Cmd_ArgCount() == 2) {
        const char* option = Cmd_ArgAt(1);
        if (Str_ICompare(option, "shouldbeMP3") == 0) {
            filter = listFilter_t::ShouldBeMp3;
        } else if (Str_ICompare(option, "wavonly") == 0) {
            filter = listFilter_t::WavOnly;
        } else if (option[0] >= '1' && option[0] <= '3' && option[1] == '\0') {
            filter = listFilter_t::VariantCap;
            cap = option[0] - '0';
        }
    } else {
        Com_Print("( additional (mutually exclusive) options available:\n'wavonly', 'ShouldBeMP3', '1'/'2'/'3' for "
                  "%%d-variant capping )\n");
    }
    Com_Print("\n");
    Com_Print("                    InMemory?\n");
    Com_Print("                    |\n");
    Com_Print("                    |  LevelLastUsedOn\n");
    Com_Print("                    |  |\n");
    Com_Print("                    |  |\n");
    Com_Print(" Slot   Smpls Type  |  |   Name\n");

    std::int64_t residentSamples = 0;
    std::int64_t bytes = 0;
    // The cvar pointer may still be null here; the limit is then 0 and any loaded sample data
    // exceeds it.
    const std::int32_t overhead = s_cvars.mp3overhead != nullptr ? s_cvars.mp3overhead->integer : 0;
    for (int i = 0; i < snd.sfxCount; ++i) {
        const sfx_t& sfx = snd.sfxTable[i];
        // Keeps sounds held as plain samples whose block is larger than the overhead: with a limit
        // of 1000, a block of 1000 bytes is skipped and one of 1001 is listed.
        if (filter == listFilter_t::ShouldBeMp3 && (sfx.bMissing || sfx.pMP3Record != nullptr ||
                                                    sfx.pSoundData == nullptr || Z_Size(sfx.pSoundData) <= overhead)) {
            continue;
        }
        if (filter == listFilter_t::WavOnly && sfx.eStorage != SFX_PCM16) {
            continue;
        }
        if (sfx.bMissing) {
            Com_Print("%5d Missing file: \"%s\"\n", i, sfx.sName);
            continue;
        }
        const bool capped = filter == listFilter_t::VariantCap && IsVariantCapped(sfx.sName, cap);
        Com_Print("%5d %7i [%s] %s %2d %s%s\n", i, sfx.iSamples, sfx.eStorage == SFX_PCM16 ? "16b" : "mp3",
                  sfx.bInMemory ? "y" : "n", sfx.iLevelLastUsedOn, sfx.sName,
                  capped ? "   ( Skipping, variant capped )" : "");
        // Capped variants are printed but left out of the totals, which shows what the cap would
        // save.
        if (!capped && sfx.bInMemory) {
            residentSamples += sfx.iSamples;
            if (sfx.pSoundData != nullptr) {
                bytes += Z_Size(sfx.pSoundData);
            }
            if (sfx.pMP3Record != nullptr) {
                // A fixed size per record is added here, whereas SND_MemoryReport adds the
                // record's real zone size.
                bytes += MP3_RECORD_OVERHEAD;
            }
        }
    }
    Com_Print(" Slot   Smpls Type  In? Lev  Name\n");
    Com_Print("Total resident samples: %i %s ( not mem usage, see 'meminfo' ).\n", static_cast<int>(residentSamples),
              filter == listFilter_t::WavOnly ? "(WAV only)" : "");
    Com_Print("%d out of %d sfx_t slots used\n", snd.sfxCount, MAX_SFX);
    Com_Print("%.2fMB bytes used when counting sfx_t->pSoundData + MP3 headers (if any)\n",
              static_cast<double>(bytes) * MEGABYTES);
    SND_MemoryReport();
}
