// Zone memory: every dynamic block of the program, tagged and guarded; the hunk is zone memory under two tags.
#pragma once

#include <cstddef>
#include <cstdint>

enum memoryTag_t : std::int8_t {
    TAG_ALL = 0, // argument only: every tag
    TAG_BOTLIB,
    TAG_CLIENTS,
    TAG_BOTGAME,
    TAG_DOWNLOAD,
    TAG_GENERAL,
    TAG_CLIPBOARD,
    TAG_SND_MP3STREAMHDR,
    TAG_SND_DYNAMICMUSIC,
    TAG_BSP_DISKIMAGE,
    TAG_VM,
    TAG_SPECIAL_MEM_TEST,
    TAG_HUNK_MARK1,
    TAG_HUNK_MARK2,
    TAG_EVENT,
    TAG_FILESYS,
    TAG_VESSK2,
    TAG_VESSK2_GORE,
    TAG_LISTFILES,
    TAG_AMBIENTSET,
    TAG_STATIC, // never freed
    TAG_SMALL,
    TAG_MODEL_MD3,
    TAG_MODEL_VKM,
    TAG_MODEL_VKA,
    TAG_TIRNAS,
    TAG_TIRNAS2,
    TAG_TIRNAS3,
    TAG_TIRNAS4,
    TAG_TIRNAS5,
    TAG_SHADERTEXT,
    TAG_SND_RAWDATA,
    TAG_TEMP_WORKSPACE,
    TAG_TEMP_PNG,
    TAG_TEXTPOOL,
    TAG_IMAGE_T,
    TAG_INFLATE,
    TAG_DEFLATE,
    TAG_BSP,
    TAG_GRIDMESH,
    TAG_POINTCACHE,
    TAG_TERRAIN,
    TAG_R_TERRAIN,
    TAG_RESAMPLE,
    TAG_CM_TERRAIN,
    TAG_CM_TERRAIN_TEMP,
    TAG_TEMP_IMAGE,
    TAG_VM_ALLOCATED,
    TAG_TEMP_HUNKALLOC,
    TAG_AVI,
    TAG_COUNT // no tag
};

// The guard word in front of and behind every block's data.
inline constexpr std::int32_t ZONE_MAGIC = 0x21436587;
// The level-memory budget that Hunk_BytesLeft counts down from (nothing enforces it).
inline constexpr std::int32_t HUNK_BUDGET = 64 * 1024 * 1024;

// The private header in front of every block's data. It may grow at 64 bits; the data after it stays 16-aligned.
struct alignas(16) zoneBlockHeader_t {
    std::int32_t magic; // ZONE_MAGIC
    memoryTag_t tag;
    std::int32_t size;       // data bytes the caller asked for
    zoneBlockHeader_t* next; // the next older block (the anchor after the oldest)
    zoneBlockHeader_t* prev; // the next newer block (the anchor before the newest)
};
static_assert(sizeof(zoneBlockHeader_t) % 16 == 0);

// Where the zone turns when the heap is exhausted, what Hunk_Reset stops before it frees level memory, and the
// platform heap itself. The program fills this in at start-up; each default does nothing and reports that
// nothing was freed, so the zone links and works without the subsystems above it.
struct zoneServices_t {
    bool (*freeBspDiskImage)();           // the collision model drops its kept map image (not forced)
    bool (*freeUnusedSounds)();           // the sound system frees every sound the current level does not use
    bool (*rendererReleaseMemory)();      // the renderer's first memory-release entry; false without a renderer
    bool (*rendererReleaseMore)(int);     // its second entry, called with 1; false without a renderer
    bool (*soundIsLoading)();             // true while a sound is being loaded: its old sounds must stay
    std::int32_t (*reclaimOldestSound)(); // frees the oldest sound; the bytes it gave back (0: none left)
    void (*wait)(std::int32_t milliseconds);

    void (*shutdownCgame)(); // Hunk_Reset stops these four first
    void (*shutdownUi)();
    void (*shutdownGame)();
    void (*stopCinematics)();
    void (*rendererClearHunk)(); // after level memory is freed
    void (*releaseVirtualMachines)();

    void* (*heapAllocate)(std::size_t bytes, bool zeroed); // 16-aligned, or null when the heap is exhausted
    void (*heapRelease)(void* memory);
};

// The services in force; they start as the defaults.
extern zoneServices_t zoneServices;

// Registers com_validateZone and the zone_stats and zone_details commands. Blocks taken before it (the
// configuration variables' own) stay counted: the zone works from the first instruction.
void Z_Setup();
// Removes the two commands, then frees every remaining block, saying how many there were.
void Z_ShutdownZone();

// A new block of size bytes (0 gives a shared empty block); never null. A negative size or a tag outside
// 0..49 is a drop error. Alignment is accepted and unused: data is always 16-aligned.
void* Z_Malloc(std::int32_t size, memoryTag_t tag, bool zeroed = false, std::int32_t alignment = 4);
// Z_Malloc under TAG_SMALL, not zeroed: short strings and command records.
void* Z_MallocSmall(std::int32_t size);
// Frees a block; null and TAG_STATIC blocks are ignored; broken guards are fatal.
void Z_Free(void* block);
// The data size of a block in bytes; 0 for TAG_STATIC.
std::int32_t Z_Size(void* block);
// Moves a block, with its bytes and count in the statistics, to another tag.
void Z_MorphMallocTag(void* block, memoryTag_t tag);
// Bytes currently held under a tag (0 for a tag outside 0..49).
std::int32_t Z_TagBytes(memoryTag_t tag);
// Blocks currently held under a tag (0 for a tag outside 0..49).
std::int32_t Z_TagBlocks(memoryTag_t tag);
// Blocks and data bytes in use over every tag, and the peak of the bytes.
std::int32_t Z_BlocksInUse();
std::int32_t Z_BytesInUse();
std::int32_t Z_PeakBytes();
// Frees every block of a tag (every tag for TAG_ALL); TAG_STATIC blocks stay.
void Z_ReleaseTag(memoryTag_t tag);
// With com_validateZone set, checks both guards of every block (fatal when one is broken).
void Z_Validate();
// Z_Validate, then one walk over every block.
void Z_TouchAll();
// A TAG_SMALL copy of the text; "" and "0".."9" give shared static copies that Z_Free ignores.
char* Z_DupString(const char* text);
// The printed name of a tag without "TAG_" ("ALL" .. "AVI"); "?" outside 0..49.
const char* Z_TagName(memoryTag_t tag);

// A zeroed block of level memory under the current hunk tag.
void* Hunk_Grab(std::int32_t size);
// A temporary level block (TAG_TEMP_HUNKALLOC), not zeroed.
void* Hunk_GrabTemp(std::int32_t size);
// Level data allocated from now on is freed by Hunk_ReleaseMark2.
void Hunk_PlaceMark();
// True while the current hunk tag is TAG_HUNK_MARK2.
bool Hunk_Mark2Current();
// True unless the current hunk tag is TAG_HUNK_MARK1 (also before start-up cleared the hunk).
bool Hunk_MarkPlaced();
// Frees what was allocated after the mark.
void Hunk_ReleaseMark2();
// Stops the modules and cinematics, then frees all level memory and the virtual machines' records.
void Hunk_Reset();
// Hunk_Reset for start-up: the hunk tag is set before the modules stop.
void Hunk_StartupClear();
// Frees both hunk tags.
void Z_ReleaseHunkTags();
// HUNK_BUDGET minus the bytes under the two hunk tags; may become negative.
std::int32_t Hunk_BytesLeft();
