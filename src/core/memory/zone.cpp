// Zone memory: tagged, guarded heap blocks on one doubly linked list, counted per tag.
#include "core/memory/zone.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

namespace {

// The header is 32 bytes with 8-byte pointers, and its 16-byte alignment pads it to 32 with 4-byte
// ones too. Being a multiple of 16, it keeps the data behind it as aligned as the block itself.
constexpr std::size_t HEADER_BYTES = sizeof(zoneBlockHeader_t);
constexpr std::size_t TAIL_BYTES = sizeof(std::int32_t);
constexpr std::int32_t RECLAIM_WAIT_MS = 1000;

// Indexed by memoryTag_t, so the order must follow the enum entry for entry. The assertion below
// notices a missing name, but not two names that are swapped.
constexpr const char* TAG_NAMES[TAG_COUNT] = {
    "ALL",
    "BOTLIB",
    "CLIENTS",
    "BOTGAME",
    "DOWNLOAD",
    "GENERAL",
    "CLIPBOARD",
    "SND_MP3STREAMHDR",
    "SND_DYNAMICMUSIC",
    "BSP_DISKIMAGE",
    "VM",
    "SPECIAL_MEM_TEST",
    "HUNK_MARK1",
    "HUNK_MARK2",
    "EVENT",
    "FILESYS",
    "VESSK2",
    "VESSK2_GORE",
    "LISTFILES",
    "AMBIENTSET",
    "STATIC",
    "SMALL",
    "MODEL_MD3",
    "MODEL_VKM",
    "MODEL_VKA",
    "TIRNAS",
    "TIRNAS2",
    "TIRNAS3",
    "TIRNAS4",
    "TIRNAS5",
    "SHADERTEXT",
    "SND_RAWDATA",
    "TEMP_WORKSPACE",
    "TEMP_PNG",
    "TEXTPOOL",
    "IMAGE_T",
    "INFLATE",
    "DEFLATE",
    "BSP",
    "GRIDMESH",
    "POINTCACHE",
    "TERRAIN",
    "R_TERRAIN",
    "RESAMPLE",
    "CM_TERRAIN",
    "CM_TERRAIN_TEMP",
    "TEMP_IMAGE",
    "VM_ALLOCATED",
    "TEMP_HUNKALLOC",
    "AVI",
};
static_assert(TAG_NAMES[TAG_COUNT - 1] != nullptr, "every tag has its printed name");

// A block that lives in static storage: a TAG_STATIC header, room for a short text and its tail guard.
struct alignas(16) StaticBlock {
    // The header must come directly before the data, as in a heap block: headerOf() steps back
    // exactly one header from the data pointer, whichever kind of block it was given.
    zoneBlockHeader_t header;
    char data[16];
};

// The text may have at most 11 characters, since its zero byte and the 4 guard bytes share the 16
// bytes of data. For "7" the size becomes 2: data[0] is '7', data[1] is the zero byte and the
// guard fills data[2] to data[5].
constexpr StaticBlock makeStaticBlock(const char* text) {
    StaticBlock block{{ZONE_MAGIC, TAG_STATIC, 0, nullptr, nullptr}, {}};
    std::int32_t length = 0;
    while (text[length] != '\0') {
        block.data[length] = text[length];
        ++length;
    }
    block.header.size = length + 1;
    // The tail guard, byte by byte in the machine's order (little-endian on every target).
    for (int i = 0; i < 4; ++i) {
        block.data[length + 1 + i] = static_cast<char>((static_cast<std::uint32_t>(ZONE_MAGIC) >> (8 * i)) & 0xff);
    }
    return block;
}

bool reportNothing() {
    return false;
}
bool reportNothingWith(int) {
    return false;
}
// Zero means no sound was left to free, which ends the loop in reclaimMemory() on its first pass.
std::int32_t reclaimNothing() {
    return 0;
}
void doNothing() {}
void waitFor(std::int32_t milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The 64-bit heaps of every target (glibc, the Windows x64 runtime) already align to 16 bytes, and plain malloc
// is markedly faster than an aligned request; the 32-bit Windows heap aligns to 8 only.
constexpr bool HEAP_ALIGNS_TO_16 = sizeof(void*) == 8;

// Failure must come back as null and not as an exception, because Z_Malloc() answers null by
// reclaiming memory and trying again.
void* heapAllocate(std::size_t bytes, bool zeroed) {
    if constexpr (HEAP_ALIGNS_TO_16) {
        return zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
    }
    void* memory = ::operator new(bytes, std::align_val_t{16}, std::nothrow);
    if (memory != nullptr && zeroed) {
        std::memset(memory, 0, bytes);
    }
    return memory;
}
// Has to take the same branch as heapAllocate(): memory from malloc or calloc goes back through
// free, and memory from the aligned operator new through the matching aligned delete.
void heapRelease(void* memory) {
    if constexpr (HEAP_ALIGNS_TO_16) {
        std::free(memory);
    } else {
        ::operator delete(memory, std::align_val_t{16});
    }
}

// The entries are positional and follow the member order of zoneServices_t. Several neighbours
// share one signature, so the compiler would accept them in the wrong order. With these defaults
// reclaimMemory() returns false, and a failed allocation becomes fatal without any wait.
constexpr zoneServices_t DEFAULT_SERVICES = {
    reportNothing,  reportNothing, reportNothing, reportNothingWith, reportNothing,
    reclaimNothing, waitFor,       doNothing,     doNothing,         doNothing,
    doNothing,      doNothing,     doNothing,     heapAllocate,      heapRelease,
};

struct ZoneState {
    // The list anchor: its next is the newest block, its prev the oldest; the list is a ring through it, so
    // linking and unlinking never test for an end.
    zoneBlockHeader_t anchor;
    std::int32_t blocksInUse;
    // Sums the sizes callers asked for; headers and tail guards are not included, so the heap
    // holds more than this.
    std::int32_t bytesInUse;
    std::int32_t peakBytes;
    std::int32_t tagBytes[TAG_COUNT];
    std::int32_t tagBlocks[TAG_COUNT];
    configVar_t* validateZone; // null until Z_Setup
};

// Constant-initialised, so blocks taken before Z_Setup (or by static constructors) are counted from the start.
constinit ZoneState zone{
    {ZONE_MAGIC, TAG_STATIC, 0, &zone.anchor, &zone.anchor}, 0, 0, 0, {}, {}, nullptr,
};

// The static blocks are not on the zone's list and not in its counters. Their TAG_STATIC header is
// what lets Z_Free(), Z_Size() and Z_MorphMallocTag() accept them like other blocks.
constinit StaticBlock emptyBlock = makeStaticBlock("");
constinit StaticBlock digitBlocks[10] = {
    makeStaticBlock("0"), makeStaticBlock("1"), makeStaticBlock("2"), makeStaticBlock("3"), makeStaticBlock("4"),
    makeStaticBlock("5"), makeStaticBlock("6"), makeStaticBlock("7"), makeStaticBlock("8"), makeStaticBlock("9"),
};

zoneBlockHeader_t* headerOf(void* data) {
    return static_cast<zoneBlockHeader_t*>(data) - 1;
}
void* dataOf(zoneBlockHeader_t* header) {
    return header + 1;
}

// The guard sits right behind the data, at an odd offset when the size is odd: 5 data bytes put it
// at offsets 5 to 8. Hence the memcpy, since a direct int32 read could be misaligned.
std::int32_t tailOf(const zoneBlockHeader_t* header) {
    std::int32_t tail = 0;
    std::memcpy(&tail, reinterpret_cast<const char*>(header + 1) + header->size, sizeof(tail));
    return tail;
}
void writeTail(zoneBlockHeader_t* header) {
    const std::int32_t tail = ZONE_MAGIC;
    std::memcpy(reinterpret_cast<char*>(header + 1) + header->size, &tail, sizeof(tail));
}

bool validTag(std::int32_t tag) {
    return tag >= 0 && tag < TAG_COUNT;
}

// The counters are int32 as the statistics print them; past 2 GiB at 64 bits they wrap rather than overflow.
void addTo(std::int32_t& counter, std::int32_t amount) {
    counter = static_cast<std::int32_t>(static_cast<std::uint32_t>(counter) + static_cast<std::uint32_t>(amount));
}

// The tag indexes the per-tag arrays, so it must have passed validTag() first, and size must
// already be set.
void countIn(const zoneBlockHeader_t* header) {
    addTo(zone.blocksInUse, 1);
    addTo(zone.bytesInUse, header->size);
    addTo(zone.tagBlocks[header->tag], 1);
    addTo(zone.tagBytes[header->tag], header->size);
    if (zone.bytesInUse > zone.peakBytes) {
        zone.peakBytes = zone.bytesInUse;
    }
}
// Reads tag and size from the header, so it has to run before the block is released or its tag is
// changed. The peak is left as it is.
void countOut(const zoneBlockHeader_t* header) {
    addTo(zone.blocksInUse, -1);
    addTo(zone.bytesInUse, -header->size);
    addTo(zone.tagBlocks[header->tag], -1);
    addTo(zone.tagBytes[header->tag], -header->size);
}

// The old newest block must get its new prev before anchor.next is overwritten, or it could no
// longer be reached from there. On an empty ring anchor.next is the anchor itself, so the same
// lines also set anchor.prev.
void linkNewest(zoneBlockHeader_t* header) {
    header->next = zone.anchor.next;
    header->prev = &zone.anchor;
    zone.anchor.next->prev = header;
    zone.anchor.next = header;
}
void unlink(zoneBlockHeader_t* header) {
    header->prev->next = header->next;
    header->next->prev = header->prev;
}

void releaseBlock(zoneBlockHeader_t* header) {
    countOut(header);
    unlink(header);
    zoneServices.heapRelease(header);
}

// The recovery steps of an exhausted heap, in order; true as soon as one of them gave memory back.
bool reclaimMemory(std::size_t wanted) {
    const zoneServices_t& services = zoneServices;
    if (services.freeBspDiskImage()) {
        return true;
    }
    if (services.freeUnusedSounds()) {
        return true;
    }
    // Both renderer calls are made before either result is tested, so the second one runs even
    // when the first has already released something.
    const bool rendererFirst = services.rendererReleaseMemory();
    const bool rendererSecond = services.rendererReleaseMore(1);
    if (rendererFirst || rendererSecond) {
        return true;
    }
    // Giving up here makes Z_Malloc() fail fatally, as the old sounds may not be touched during a
    // load.
    if (services.soundIsLoading()) {
        return false;
    }
    // Frees the oldest sounds until their sum reaches the request. For 1000 wanted bytes, sounds
    // of 600 and 500 stop the loop at 1100. A smaller sum still counts as success, because the
    // caller retries the heap and comes back here if that fails.
    std::size_t freed = 0;
    for (;;) {
        const std::int32_t bytes = services.reclaimOldestSound();
        if (bytes <= 0) {
            break;
        }
        freed += static_cast<std::size_t>(bytes);
        if (freed >= wanted) {
            break;
        }
    }
    return freed > 0;
}

void printDetails();

// The tag must be valid, as it indexes TAG_NAMES. The statistics are printed before the error is
// raised because control does not come back from it.
[[noreturn]] void failAllocation(std::int32_t size, memoryTag_t tag) {
    Com_Print("^1Z_Malloc(): Failed to alloc %d bytes (TAG_%s) !!!!!\n", size, TAG_NAMES[tag]);
    printDetails();
    Com_RaiseError(ERRLVL_FATAL, "(Repeat): Z_Malloc(): Failed to alloc %d bytes (TAG_%s) !!!!!\n", size,
                   TAG_NAMES[tag]);
}

// The pointer must not be null and must be the start of a block's data: the header is read from
// the memory just below it.
zoneBlockHeader_t* checkedHeader(void* data, const char* message) {
    zoneBlockHeader_t* header = headerOf(data);
    if (header->magic != ZONE_MAGIC) {
        Com_RaiseError(ERRLVL_FATAL, "%s", message);
    }
    return header;
}

void printStats() {
    Com_Print("\nThe zone is using %d bytes (%.2fMB) in %d memory blocks\n", zone.bytesInUse,
              static_cast<double>(zone.bytesInUse) / 1048576.0, zone.blocksInUse);
    Com_Print("The zone peaked at %d bytes (%.2fMB)\n", zone.peakBytes,
              static_cast<double>(zone.peakBytes) / 1048576.0);
}

void printDetails() {
    constexpr const char* DASHES = "---------------------------------------------------------------------------\n";
    Com_Print("%s", DASHES);
    Com_Print("%20s %9s\n", "Zone Tag", "Bytes");
    Com_Print("%20s %9s\n", "--------", "-----");
    for (int tag = 0; tag < TAG_COUNT; ++tag) {
        const std::int32_t blocks = zone.tagBlocks[tag];
        // Skips tags that hold nothing, which also keeps the average below from dividing by zero.
        if (blocks <= 0) {
            continue;
        }
        const std::int64_t bytes = zone.tagBytes[tag];
        const std::int64_t megabytes = bytes / 1048576;
        // Whole megabytes and hundredths are cut off, not rounded. 1572864 bytes give 1 megabyte
        // and a remainder of 524288, which becomes 50, printed as 1.50MB.
        const std::int64_t hundredths = (bytes % 1048576) * 100 / 1048576;
        Com_Print("%20s %9d (%2d.%02dMB) in %6d blocks (%9d average)\n", TAG_NAMES[tag],
                  static_cast<std::int32_t>(bytes), static_cast<std::int32_t>(megabytes),
                  static_cast<std::int32_t>(hundredths), blocks, static_cast<std::int32_t>(bytes / blocks));
    }
    Com_Print("%s", DASHES);
    printStats();
}

} // namespace

// Constant-initialised like the zone itself: the first allocation may come before main.
constinit zoneServices_t zoneServices = DEFAULT_SERVICES;

void Z_Setup() {
    // The anchor and counters are already set up statically; clearing them here would orphan the blocks that
    // the configuration variables took before this call.
    zone.anchor.magic = ZONE_MAGIC;
    // The default "0" leaves validation off. Until this pointer is set, Z_Malloc() and
    // Z_Validate() take null to mean off as well.
    zone.validateZone = Cvar_Get("com_validateZone", "0", 0);
    Cmd_AddCommand("zone_stats", printStats);
    Cmd_AddCommand("zone_details", printDetails);
}

void Z_ShutdownZone() {
    Cmd_DropCommand("zone_stats");
    Cmd_DropCommand("zone_details");
    if (zone.blocksInUse > 0) {
        Com_Print("Automatically freeing %d blocks making up %d bytes\n", zone.blocksInUse, zone.bytesInUse);
        Z_ReleaseTag(TAG_ALL);
    }
}

// The tag is tested before the size because the later messages look up its name. A size of 0
// returns before anything is allocated or counted, and every such caller gets the same static
// block.
void* Z_Malloc(std::int32_t size, memoryTag_t tag, bool zeroed, std::int32_t) {
    if (!validTag(tag)) {
        Com_RaiseError(ERRLVL_DROP, "Z_Malloc(): bad tag %d", static_cast<int>(tag));
    }
    if (size == 0) {
        return dataOf(&emptyBlock.header);
    }
    if (size < 0) {
        Com_RaiseError(ERRLVL_DROP, "Z_Malloc(): negative size %d (TAG_%s)", size, TAG_NAMES[tag]);
    }
    // The caller's bytes plus both guards: a request for 100 bytes takes 32 + 100 + 4 = 136 from
    // the heap.
    const std::size_t bytes = HEADER_BYTES + static_cast<std::size_t>(size) + TAIL_BYTES;
    void* memory = zoneServices.heapAllocate(bytes, zeroed);
    // Each round needs reclaimMemory() to have freed something; then it waits a second and tries
    // again. The loop ends with memory or with the fatal error, so null is never returned.
    while (memory == nullptr) {
        if (!reclaimMemory(bytes)) {
            failAllocation(size, tag);
        }
        zoneServices.wait(RECLAIM_WAIT_MS);
        memory = zoneServices.heapAllocate(bytes, zeroed);
    }
    auto* header = static_cast<zoneBlockHeader_t*>(memory);
    header->magic = ZONE_MAGIC;
    header->tag = tag;
    // The size must be stored before writeTail() and countIn(), which use it to place the guard
    // and to add up the bytes.
    header->size = size;
    linkNewest(header);
    writeTail(header);
    countIn(header);
    // Comes after the tail is written: the new block is already on the list, and the walk would
    // report its missing guard as corruption.
    if (zone.validateZone != nullptr && zone.validateZone->integer != 0) {
        Z_Validate();
    }
    return dataOf(header);
}

void* Z_MallocSmall(std::int32_t size) {
    return Z_Malloc(size, TAG_SMALL, false);
}

void Z_Free(void* block) {
    if (block == nullptr) {
        return;
    }
    zoneBlockHeader_t* header = checkedHeader(block, "Z_Free(): Corrupt zone header!");
    // Shared blocks from Z_DupString() or a zero-size request end here, so callers can free them
    // like any other block.
    if (header->tag == TAG_STATIC) {
        return;
    }
    if (tailOf(header) != ZONE_MAGIC) {
        Com_RaiseError(ERRLVL_FATAL, "Z_Free(): Corrupt zone tail!");
    }
    releaseBlock(header);
}

std::int32_t Z_Size(void* block) {
    const zoneBlockHeader_t* header = checkedHeader(block, "Z_Size(): Not a valid zone header!");
    // The static blocks do have a size in their header, 2 for "7", but 0 is reported for them.
    return header->tag == TAG_STATIC ? 0 : header->size;
}

void Z_MorphMallocTag(void* block, memoryTag_t tag) {
    zoneBlockHeader_t* header = checkedHeader(block, "Z_MorphMallocTag(): Not a valid zone header!");
    if (!validTag(tag)) {
        Com_RaiseError(ERRLVL_DROP, "Z_MorphMallocTag(): bad tag %d", static_cast<int>(tag));
    }
    if (header->tag == TAG_STATIC) {
        return; // the shared static blocks are counted nowhere and must not move
    }
    // The block must leave the old tag's counters before the tag changes, or the wrong tag would
    // be reduced. The totals end where they began, so the peak does not rise. A block moved to
    // TAG_STATIC is from then on skipped by Z_Free() and Z_ReleaseTag(), and cannot be moved back.
    countOut(header);
    header->tag = tag;
    countIn(header);
}

std::int32_t Z_TagBytes(memoryTag_t tag) {
    // TAG_ALL is no wildcard here: it reads the counter of tag 0 alone. The total over all tags
    // comes from Z_BytesInUse().
    return validTag(tag) ? zone.tagBytes[tag] : 0;
}
std::int32_t Z_TagBlocks(memoryTag_t tag) {
    return validTag(tag) ? zone.tagBlocks[tag] : 0;
}
std::int32_t Z_BlocksInUse() {
    return zone.blocksInUse;
}
std::int32_t Z_BytesInUse() {
    return zone.bytesInUse;
}
std::int32_t Z_PeakBytes() {
    return zone.peakBytes;
}

void Z_ReleaseTag(memoryTag_t tag) {
    zoneBlockHeader_t* header = zone.anchor.next;
    while (header != &zone.anchor) {
        // Taken before the release, since the header and its links are gone once the block is back
        // in the heap.
        zoneBlockHeader_t* older = header->next;
        if (header->tag != TAG_STATIC && (tag == TAG_ALL || header->tag == tag)) {
            releaseBlock(header);
        }
        header = older;
    }
}

void Z_Validate() {
    if (zone.validateZone == nullptr || zone.validateZone->integer == 0) {
        return;
    }
    for (const zoneBlockHeader_t* header = zone.anchor.next; header != &zone.anchor; header = header->next) {
        if (header->magic != ZONE_MAGIC) {
            Com_RaiseError(ERRLVL_FATAL, "Z_Validate(): Corrupt zone header!");
        }
        if (tailOf(header) != ZONE_MAGIC) {
            Com_RaiseError(ERRLVL_FATAL, "Z_Validate(): Corrupt zone tail!");
        }
    }
}

void Z_TouchAll() {
    Z_Validate();
    // Volatile keeps the compiler from dropping the loop as useless, so every header is really
    // read.
    volatile std::int32_t touched = 0;
    for (const zoneBlockHeader_t* header = zone.anchor.next; header != &zone.anchor; header = header->next) {
        touched = touched + header->size;
    }
}

char* Z_DupString(const char* text) {
    if (text[0] == '\0') {
        // The result is writable by type but shared by every caller that duplicates an empty text,
        // so it must not be changed. The same holds for the digit blocks.
        return emptyBlock.data;
    }
    // Only a text of exactly one digit matches: "7" returns digitBlocks[7], while "10" fails the
    // test of text[1] and gets its own heap copy.
    if (text[0] >= '0' && text[0] <= '9' && text[1] == '\0') {
        return digitBlocks[text[0] - '0'].data;
    }
    const std::size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(Z_Malloc(static_cast<std::int32_t>(length + 1), TAG_SMALL, false));
    std::memcpy(copy, text, length + 1);
    return copy;
}

const char* Z_TagName(memoryTag_t tag) {
    return validTag(tag) ? TAG_NAMES[tag] : "?";
}
