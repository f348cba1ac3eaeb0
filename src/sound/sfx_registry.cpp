// The sound-effect registry: 10000 named sounds found through 128 hash chains, loaded on demand and bounded
// by the sound pool.
#include "sound/sfx_registry.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "sound/output_path.h"
#include "sound/sound.h"
#include "sound/sound_channels.h"
#include "sound/sound_loading.h"
#include "sound/sound_state.h"

#include <cstring>

namespace {

// Maps a sound name to a slot in snd.sfxTable, whose index is the handle callers keep.
// S_RegisterSfxName finds or claims the slot, stamps it as used and loads it when it holds no
// data. Memory comes back in two ways: the least recently used sound goes when room is needed, and
// sounds last used on another level go after a level load. Both end in SND_ReleaseSfx, which keeps
// the name and hash link, so a later registration can load the sound again.
constexpr std::int32_t MEGABYTE = 1024 * 1024;

std::int32_t HeldSoundBytes() {
    return Z_TagBytes(TAG_SND_RAWDATA) + Z_TagBytes(TAG_SND_MP3STREAMHDR);
}

bool IsOnChannel(const sfx_t* sfx) {
    for (const sndchannel_t& channel : snd.channels) {
        if (channel.pSfx == sfx) {
            return true;
        }
    }
    return false;
}

bool IsInLoopList(const sfx_t* sfx) {
    for (int i = 0; i < snd.loopCount; ++i) {
        if (snd.loopSounds[i].pSfx == sfx) {
            return true;
        }
    }
    return false;
}

// The least recently used sound that may go: loaded, not spared, not in use, and not touched at this clock.
sfx_t* OldestCandidate(const sfx_t* spared) {
    const std::int32_t now = soundHooks.clock();
    sfx_t* oldest = nullptr;
    for (int i = 1; i < snd.sfxCount; ++i) {
        sfx_t* sfx = &snd.sfxTable[i];
        // SND_TouchSfx stamps clock + 1, so a sound touched at 1000 carries 1001 and cannot go
        // before the clock reads 1002. Sounds registered in the same moment therefore do not push
        // each other out.
        if (sfx == spared || sfx->bMissing || !sfx->bInMemory || sfx->iLastUsedTime >= now) {
            continue;
        }
        if (IsOnChannel(sfx) || IsInLoopList(sfx)) {
            continue;
        }
        if (oldest == nullptr || sfx->iLastUsedTime < oldest->iLastUsedTime) {
            oldest = sfx;
        }
    }
    return oldest;
}

// Channels and loop records that play a sound being released would read freed samples: they stop.
void StopUsersOf(const sfx_t* sfx) {
    for (sndchannel_t& channel : snd.channels) {
        if (channel.pSfx == sfx) {
            S_WipeChannel(&channel);
        }
    }
    // Closes the gaps in place and keeps the order: with loops A, B, A, C, releasing A leaves B, C
    // and a count of 2.
    int kept = 0;
    for (int i = 0; i < snd.loopCount; ++i) {
        if (snd.loopSounds[i].pSfx != sfx) {
            snd.loopSounds[kept++] = snd.loopSounds[i];
        }
    }
    snd.loopCount = kept;
}

} // namespace

int S_HashSfxName(const char* name) {
    // The mask works as a remainder only while SFX_HASH_SIZE is a power of two; with 128, a sum of
    // 300 lands in chain 44.
    return static_cast<int>(Com_NameSum(name, NAMEHASH_PATH) & (SFX_HASH_SIZE - 1));
}

// Returns the slot for a name, claiming one if there is none, and loads nothing. The extension is
// dropped first, so "a.wav" and "a.mp3" share a slot. Bad names are fatal here, which is why
// S_RegisterSfxName tests them beforehand.
sfx_t* S_FindName(const char* name) {
    if (name == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "S_FindName: NULL\n");
    }
    if (name[0] == '\0') {
        Com_RaiseError(ERRLVL_FATAL, "S_FindName: empty name\n");
    }
    if (std::strlen(name) >= MAX_SFX_NAME) {
        Com_RaiseError(ERRLVL_FATAL, "Sound name too long: %s", name);
    }
    char bare[MAX_SFX_NAME];
    Path_RemoveExtension(name, bare, sizeof(bare));
    const int hash = S_HashSfxName(bare);
    for (sfx_t* sfx = snd.sfxHash[hash]; sfx != nullptr; sfx = sfx->pHashNext) {
        if (Str_ICompare(sfx->sName, bare) == 0) {
            return sfx;
        }
    }

    sfx_t* slot = nullptr;
    if (snd.sfxCount < MAX_SFX) {
        slot = &snd.sfxTable[snd.sfxCount++];
    } else {
        // A full table reuses the first sound that failed to load; holders of its old handle are not told.
        for (sfx_t& sfx : snd.sfxTable) {
            if (sfx.bMissing) {
                slot = &sfx;
                break;
            }
        }
        if (slot == nullptr) {
            Com_RaiseError(ERRLVL_FATAL, "S_FindName: out of sfx_t");
        }
        // Unlinks the reused slot before the wipe below clears pHashNext, which would cut off the
        // sounds behind it. The old chain is found from the stored lower-case name, so the hash
        // has to come out the same for either case.
        for (sfx_t** link = &snd.sfxHash[S_HashSfxName(slot->sName)]; *link != nullptr; link = &(*link)->pHashNext) {
            if (*link == slot) {
                *link = slot->pHashNext;
                break;
            }
        }
    }
    *slot = sfx_t{};
    Jx_strncpyz(slot->sName, bare, sizeof(slot->sName));
    Str_ToLower(slot->sName);
    slot->pHashNext = snd.sfxHash[hash];
    snd.sfxHash[hash] = slot;
    return slot;
}

void SND_TouchSfx(sfx_t* sfx) {
    sfx->iLastUsedTime = soundHooks.clock() + 1;
    sfx->iLevelLastUsedOn = soundHooks.mediaLevel();
}

int S_LoadSoundGuarded(sfx_t* sfx) {
    // While this is set, SND_RegisterAudio_LevelLoadEnd returns at once, so a level-end pass
    // reached from inside the load cannot release sounds.
    snd.sfxLoading = 1;
    const int loaded = S_LoadSound(sfx);
    snd.sfxLoading = 0;
    return loaded;
}

int S_EnsureLoaded(sfx_t* sfx) {
    const int loaded = S_LoadSoundGuarded(sfx);
    // Set even after a failure; bMissing then makes S_RegisterSfxName return 0 without another
    // try.
    sfx->bInMemory = 1;
    if (!loaded) {
        sfx->bMissing = 1;
    }
    return loaded;
}

sndhandle_t S_RegisterSfxName(const char* name) {
    if (!snd.soundStarted || name == nullptr) {
        return 0;
    }
    if (std::strlen(name) >= MAX_SFX_NAME) {
        Com_Print("^1Sound name exceeds MAX_JXPATH - %s\n", name);
        return 0;
    }
    if (name[0] == '\0') {
        return 0;
    }
    sfx_t* sfx = S_FindName(name);
    SND_TouchSfx(sfx);
    if (sfx->bMissing) {
        return 0;
    }
    if (sfx->pSoundData == nullptr && sfx->alBufferId == 0) {
        // Stays 0 until the load ends, so OldestCandidate passes over this half-loaded slot if
        // memory is reclaimed meanwhile.
        sfx->bInMemory = 0;
        S_EnsureLoaded(sfx);
        if (sfx->bMissing) {
            return 0;
        }
    }
    return static_cast<sndhandle_t>(sfx - snd.sfxTable);
}

std::int16_t* SND_AllocSampleData(std::int32_t bytes, sfx_t* loading) {
    auto* block = static_cast<std::int16_t*>(Z_Malloc(bytes, TAG_SND_RAWDATA));
    // A value of -32 gives a limit of 33554432 bytes; zero and positive values are not enforced
    // here but at the end of a level load.
    if (s_cvars.soundpoolmegs != nullptr && s_cvars.soundpoolmegs->integer < 0) {
        // A negative pool is a hard limit, kept after every allocation.
        const std::int64_t limit = -static_cast<std::int64_t>(s_cvars.soundpoolmegs->integer) * MEGABYTE;
        // The new block is already counted. When no sound may go, the loop gives up and the block
        // is returned with the pool still above its limit.
        while (HeldSoundBytes() > limit) {
            sfx_t* oldest = OldestCandidate(loading);
            if (oldest == nullptr) {
                break;
            }
            Com_DevPrint("SND_FreeOldestSound: freeing sound %s\n", oldest->sName);
            if (SND_ReleaseSfx(oldest) == 0) {
                break;
            }
        }
    }
    return block;
}

std::int32_t SND_FreeOldestSound(const sfx_t* spared) {
    sfx_t* oldest = OldestCandidate(spared);
    if (oldest == nullptr) {
        return 0;
    }
    Com_DevPrint("SND_FreeOldestSound: freeing sound %s\n", oldest->sName);
    return SND_ReleaseSfx(oldest);
}

std::int32_t SND_ReclaimForZone() {
    return SND_FreeOldestSound(nullptr);
}

bool SND_IsLoading() {
    return snd.sfxLoading != 0;
}

// The order matters: the output is told while the data still exists, then channels and loops stop,
// and only then are the blocks freed. Returns the zone bytes freed. bMissing is left as it was.
std::int32_t SND_ReleaseSfx(sfx_t* sfx) {
    S_Output().releasing(sfx);
    StopUsersOf(sfx);
    std::int32_t freed = 0;
    if (sfx->pSoundData != nullptr) {
        freed += Z_Size(sfx->pSoundData);
        Z_Free(sfx->pSoundData);
        sfx->pSoundData = nullptr;
    }
    if (sfx->pMP3Record != nullptr) {
        freed += Z_Size(sfx->pMP3Record);
        Z_Free(sfx->pMP3Record);
        sfx->pMP3Record = nullptr;
    }
    sfx->eStorage = SFX_PCM16;
    sfx->bInMemory = 0;
    // No samples, no length: a reload that fails must not leave a length over null data.
    sfx->iSamples = 0;
    return freed;
}

// Without sweep, sounds from lower-numbered levels go in slot order, not by age, until the held
// bytes fit the limit: a pool of 25 allows 26214400. With sweep, loaded sounds not used on this
// level go whatever the limit. Slot 0 is passed over both times. Returns 1 only if zone memory was
// freed.
int SND_RegisterAudio_LevelLoadEnd(int sweep) {
    Com_DevPrint("SND_RegisterAudio_LevelLoadEnd():\n");
    if (snd.sfxLoading) {
        Com_DevPrint("(Inside S_LoadSound (z_malloc recovery?), exiting...\n");
        Com_DevPrint("SND_RegisterAudio_LevelLoadEnd(): Ok\n");
        return 0;
    }
    std::int64_t held = HeldSoundBytes();
    const std::int64_t limit =
        s_cvars.soundpoolmegs != nullptr ? static_cast<std::int64_t>(s_cvars.soundpoolmegs->integer) * MEGABYTE : 0;
    const std::int32_t level = soundHooks.mediaLevel();
    bool freedAny = false;
    for (int i = 1; i < snd.sfxCount && (held > limit || sweep); ++i) {
        sfx_t* sfx = &snd.sfxTable[i];
        if (!sfx->bInMemory) {
            continue;
        }
        const bool drop = sweep ? sfx->iLevelLastUsedOn != level : sfx->iLevelLastUsedOn < level;
        if (!drop) {
            continue;
        }
        Com_DevPrint("Dumping sfx_t \"%s\"\n", sfx->sName);
        if (SND_ReleaseSfx(sfx) > 0) {
            freedAny = true;
        }
        held = HeldSoundBytes();
    }
    Com_DevPrint("SND_RegisterAudio_LevelLoadEnd(): Ok\n");
    return freedAny ? 1 : 0;
}

void SND_FreeAllSfx() {
    // The mixer keeps slot 0's samples for the next start (silence at any rate); on OpenAL slot 0 is released
    // too and loads again on its next start.
    for (int i = S_Output().firstFreedSlot; i < snd.sfxCount; ++i) {
        SND_ReleaseSfx(&snd.sfxTable[i]);
    }
}

// Forgets the slots without freeing their blocks, so data has to be released first. Handles and
// sfx_t pointers given out earlier no longer stand for their sounds.
void SND_ClearRegistry() {
    for (sfx_t& sfx : snd.sfxTable) {
        sfx = sfx_t{};
    }
    snd.sfxCount = 0;
    for (sfx_t*& head : snd.sfxHash) {
        head = nullptr;
    }
}
