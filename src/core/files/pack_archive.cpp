// Indexing a ".pk3" zip archive: a hash table of its lower-cased member names and its two checksums.
#include "core/files/fs_local.h"

#include "core/common/md4.h"
#include "core/memory/zone.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

namespace {
constexpr std::int32_t kLargePackHashSize = 2048;

// The most a deflate stream can expand: 1032 output bytes for one input byte, plus the stream's ends.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kDeflateEnds = 64;
constexpr std::uint64_t kStored = 0, kDeflated = 8;

// The archive's size on disk; the largest size when it cannot be told (a file past what ftell reports).
std::uint64_t archiveFileBytes(const char* systemPath) {
    std::FILE* stream = FS_OpenSystemFileForReading(systemPath);
    if (stream == nullptr) {
        return UINT64_MAX;
    }
    const long end = std::fseek(stream, 0, SEEK_END) == 0 ? std::ftell(stream) : -1L;
    std::fclose(stream);
    return end < 0 ? UINT64_MAX : static_cast<std::uint64_t>(end);
}

std::int32_t hashSizeFor(std::int32_t entryCount) {
    if (entryCount >= 1024) {
        return kLargePackHashSize;
    }
    std::int32_t size = 1;
    while (size <= entryCount) {
        size <<= 1;
    }
    return size;
}

enum class EntryInfo { Unreadable, Usable, Unnamable };

// The current member's record and name. A name that does not fit a game path, or hides a zero byte, would
// be cut into another name, so such a member is left out of the index (its CRC still counts).
EntryInfo readEntryInfo(unzFile reader, char (&name)[MAX_OSPATH], unz_file_info64* info) {
    if (unzGetCurrentFileInfo64(reader, info, name, sizeof name - 1, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return EntryInfo::Unreadable;
    }
    name[sizeof name - 1] = '\0';
    const bool fits = info->size_filename < sizeof name && std::strlen(name) == info->size_filename;
    return fits ? EntryInfo::Usable : EntryInfo::Unnamable;
}

// First pass: how many members can be read, and how much room their names take.
void measureEntries(unzFile reader, std::int32_t* count, std::size_t* nameBytes) {
    char name[MAX_OSPATH];
    unz_file_info64 info;
    *count = 0;
    *nameBytes = 0;
    for (int status = unzGoToFirstFile(reader); status == UNZ_OK; status = unzGoToNextFile(reader)) {
        const EntryInfo read = readEntryInfo(reader, name, &info);
        if (read == EntryInfo::Unreadable) {
            break;
        }
        if (read == EntryInfo::Usable) {
            *nameBytes += std::strlen(name) + 1;
            ++*count;
        }
    }
}

void lowerInPlace(char* text) {
    for (; *text != '\0'; ++text) {
        if (*text >= 'A' && *text <= 'Z') {
            *text = static_cast<char>(*text + ('a' - 'A'));
        }
    }
}

void setBaseName(packarchive_t* pack, const char* fileName) {
    std::snprintf(pack->baseName, sizeof pack->baseName, "%s", fileName);
    const std::size_t length = std::strlen(pack->baseName);
    if (length > 4 && FS_EndsWithNoCase(pack->baseName, ".pk3")) {
        pack->baseName[length - 4] = '\0';
    }
}

// Second pass: fill the entry block and the buckets; collect the CRC-32 of every non-empty member.
void indexEntries(unzFile reader, packarchive_t* pack, std::int32_t count, std::vector<std::uint8_t>* words) {
    char* names = reinterpret_cast<char*>(pack->entries + count);
    char name[MAX_OSPATH];
    unz_file_info64 info;
    std::int32_t indexed = 0;
    for (int status = unzGoToFirstFile(reader); status == UNZ_OK; status = unzGoToNextFile(reader)) {
        const EntryInfo read = readEntryInfo(reader, name, &info);
        if (read == EntryInfo::Unreadable) {
            break;
        }
        if (info.uncompressed_size > 0) {
            for (int shift = 0; shift < 32; shift += 8) {
                words->push_back(static_cast<std::uint8_t>(info.crc >> shift));
            }
        }
        if (read == EntryInfo::Unnamable || indexed == count) {
            continue;
        }
        lowerInPlace(name);
        packentry_t* entry = &pack->entries[indexed++];
        entry->name = names;
        std::strcpy(names, name);
        names += std::strlen(name) + 1;
        entry->position = unzGetOffset64(reader);
        const std::int32_t bucket = FS_NameHash(entry->name, pack->hashSize);
        entry->next = pack->hashTable[bucket];
        pack->hashTable[bucket] = entry;
    }
    pack->entryCount = indexed;
}
} // namespace

packarchive_t* FS_OpenPackArchive(const char* systemPath, const char* fileName) {
    unzFile reader = unzOpen64(systemPath);
    if (reader == nullptr) {
        return nullptr;
    }
    std::int32_t count = 0;
    std::size_t nameBytes = 0;
    measureEntries(reader, &count, &nameBytes);
    if (count * sizeof(packentry_t) + nameBytes > INT32_MAX / 2) {
        unzClose(reader); // no archive that the zip format can describe is this large
        return nullptr;
    }
    fs.packedFileCount += count;

    const std::int32_t hashSize = hashSizeFor(count);
    void* block =
        Z_Malloc(static_cast<std::int32_t>(sizeof(packarchive_t) + hashSize * sizeof(packentry_t*)), TAG_FILESYS, true);
    auto* pack = new (block) packarchive_t{};
    pack->hashSize = hashSize;
    pack->hashTable = reinterpret_cast<packentry_t**>(pack + 1);
    pack->entries = static_cast<packentry_t*>(
        Z_Malloc(static_cast<std::int32_t>(count * sizeof(packentry_t) + nameBytes), TAG_FILESYS, true));
    pack->reader = reader;
    pack->fileBytes = archiveFileBytes(systemPath);
    std::snprintf(pack->fileName, sizeof pack->fileName, "%s", systemPath);
    setBaseName(pack, fileName);

    std::vector<std::uint8_t> words;
    indexEntries(reader, pack, count, &words);
    pack->checksum = Com_DigestChecksum(words);
    pack->pureChecksum = Com_DigestChecksumKeyed(words, fs.checksumFeed);
    return pack;
}

bool FS_MemberSizesFit(const packarchive_t* pack, const unz_file_info64& info) {
    if (info.compressed_size > pack->fileBytes) {
        return false;
    }
    if (info.compression_method == kStored) {
        return info.uncompressed_size == info.compressed_size;
    }
    return info.compression_method == kDeflated &&
           info.uncompressed_size <= info.compressed_size * kMaxInflateRatio + kDeflateEnds;
}

void FS_ClosePackArchive(packarchive_t* pack) {
    unzClose(pack->reader);
    Z_Free(pack->entries);
    Z_Free(pack);
}

packentry_t* FS_FindPackEntry(const packarchive_t* pack, const char* gamePath) {
    for (packentry_t* entry = pack->hashTable[FS_NameHash(gamePath, pack->hashSize)]; entry != nullptr;
         entry = entry->next) {
        if (!FS_PathNamesDiffer(entry->name, gamePath)) {
            return entry;
        }
    }
    return nullptr;
}
