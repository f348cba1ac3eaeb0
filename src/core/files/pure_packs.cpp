// Pure servers: the pack lists a client receives, the reference flags that record which packs were used,
// and the texts that server and client exchange about them.
#include "core/files/fs_local.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/memory/zone.h"
#include "core/net/protocol.h"
#include "core/strings/strings.h"

#include <array>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {
// Keeps the two pack lists a server sends, fs.pure and fs.referenced, and answers questions from
// them and from the packs on fs.searchPath. List text is split into tokens and stored by position,
// so checksums[i] is read together with names[i]. The pure list decides which packs may serve
// files and moves them forward in the search order; the referenced list decides which packs are
// reported as missing. In the other direction, FS_MarkPackReference sets flags on a pack, and the
// list functions walk the search path and print packs as text. Each list function returns its own
// static buffer, overwritten by its next call.
constexpr int kListTextSize = 8192;
// Used as a C string below, so the constant behind it must end in a zero byte.
constexpr const char* kDemoEnding = DEMO_FILE_ENDING.data();

// A module name kept out of the program's plain text: every character lowered by a small amount.
struct ScrambledPattern {
    std::int32_t flag;
    std::uint8_t amount;
    // Holds at most 23 characters; the zero byte after them is what ends the loop in
    // containsPattern.
    std::array<char, 24> text;
};

// Takes the amount from each character: with amount 3, 'v' (118) is stored as 's' (115). No
// character may equal the amount, because it would be stored as zero and end the text early. The
// copy stops at 23 characters so that a terminator remains.
constexpr ScrambledPattern scramble(std::int32_t flag, std::uint8_t amount, std::string_view plain) {
    ScrambledPattern pattern{flag, amount, {}};
    for (std::size_t i = 0; i < plain.size() && i + 1 < pattern.text.size(); ++i) {
        pattern.text[i] = static_cast<char>(plain[i] - amount);
    }
    return pattern;
}

// Which modules were loaded from a pack: the server game, the client game, the user interface.
constexpr ScrambledPattern kModulePatterns[] = {
    scramble(PACKREF_GAME, 3, "vuruvo_gamex86.dll"),   scramble(PACKREF_GAME, 5, "vuruvo_game.jxvm"),
    scramble(PACKREF_CGAME, 2, "vuruvo_cgamex86.dll"), scramble(PACKREF_CGAME, 4, "vuruvo_cgame.jxvm"),
    scramble(PACKREF_UI, 6, "vuruvo_uix86.dll"),       scramble(PACKREF_UI, 1, "vuruvo_ui.jxvm"),
};

constexpr const char* kUnreferencedEndings[] = {".shader", ".txt", ".str",    ".cfg", ".fcf",
                                                ".config", ".bot", ".kolvat", ".menu"};
constexpr const char* kLooseEndings[] = {".cfg", ".fcf", ".menu", ".game", kDemoEnding, ".dat"};

// Adds the amount back into a local copy and looks for the result anywhere in the name, so a
// folder in front of the module name does not matter. Letter case does matter here, unlike in
// containsNoCase.
bool containsPattern(const char* name, const ScrambledPattern& pattern) {
    char plain[sizeof pattern.text];
    std::size_t i = 0;
    for (; pattern.text[i] != '\0'; ++i) {
        plain[i] = static_cast<char>(pattern.text[i] + pattern.amount);
    }
    plain[i] = '\0';
    return std::strstr(name, plain) != nullptr;
}

// Tries the part at each position of the text. An empty text never matches, since the loop body
// does not run.
bool containsNoCase(const char* text, const char* part) {
    const std::size_t length = std::strlen(part);
    for (; *text != '\0'; ++text) {
        if (Str_ICompareN(text, part, static_cast<int>(length)) == 0) {
            return true;
        }
    }
    return false;
}

// Splits a list text on white space, honouring quotes and ending at a "//" comment; at most 4096 tokens.
std::vector<std::string> splitTokens(const char* text) {
    std::vector<std::string> tokens;
    if (text == nullptr) {
        return tokens;
    }
    const char* cursor = text;
    // This cap is the only bound on what takeChecksums and takeNames store, so it must not exceed
    // the arrays in serverPackList_t.
    while (tokens.size() < MAX_SEARCH_PAKS) {
        // The cast keeps bytes above 127 from being negative where char is signed, which would
        // make them count as white space.
        while (*cursor != '\0' && static_cast<unsigned char>(*cursor) <= ' ') {
            ++cursor;
        }
        // A comment is recognised only where a token would start; "a//b" stays one token.
        if (*cursor == '\0' || (cursor[0] == '/' && cursor[1] == '/')) {
            break;
        }
        std::string token;
        if (*cursor == '"') {
            // A quoted token may hold spaces or be empty, and an unclosed quote takes the rest of
            // the text.
            for (++cursor; *cursor != '\0' && *cursor != '"'; ++cursor) {
                token += *cursor;
            }
            if (*cursor == '"') {
                ++cursor;
            }
        } else {
            // The terminating zero is not above ' ', so this loop also stops at the end of the
            // text.
            for (; static_cast<unsigned char>(*cursor) > ' '; ++cursor) {
                token += *cursor;
            }
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

// The list owns its names as zone copies. Clearing the pointers and the count together makes a
// second call harmless.
void freeNames(serverPackList_t* list) {
    for (std::int32_t i = 0; i < list->nameCount; ++i) {
        Z_Free(list->names[i]);
        list->names[i] = nullptr;
    }
    list->nameCount = 0;
}

// Replaces the old checksums; a null text gives a count of zero, which for fs.pure means that
// there is no restriction.
void takeChecksums(serverPackList_t* list, const char* text) {
    const std::vector<std::string> tokens = splitTokens(text);
    list->checksumCount = static_cast<std::int32_t>(tokens.size());
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        // A token that does not start with a number becomes 0, but keeps its place so that later
        // checksums still line up with their names.
        list->checksums[i] = static_cast<std::int32_t>(std::strtol(tokens[i].c_str(), nullptr, 10));
    }
}

// Frees the old names first, because the new ones overwrite the same slots. A null text therefore
// leaves an empty list.
void takeNames(serverPackList_t* list, const char* text) {
    freeNames(list);
    if (text == nullptr) {
        return;
    }
    for (const std::string& token : splitTokens(text)) {
        list->names[list->nameCount++] = Z_DupString(token.c_str());
    }
}

// A text built in a static buffer, cut at 8191 characters.
struct ListText {
    char* buffer;
    std::size_t length = 0;

    explicit ListText(char* storage) : buffer(storage) { buffer[0] = '\0'; }
    void append(const char* format, ...) VV_PRINTF(2, 3) {
        // Once 8191 characters are stored, later appends do nothing.
        if (length + 1 >= kListTextSize) {
            return;
        }
        va_list args;
        va_start(args, format);
        const int wrote = std::vsnprintf(buffer + length, kListTextSize - length, format, args);
        va_end(args);
        if (wrote > 0) {
            // vsnprintf returns the length it wanted, not what it stored. At length 8190,
            // appending "12 " returns 3, and 8193 is brought down to 8191, where the terminator
            // stands.
            length = std::min(length + static_cast<std::size_t>(wrote), std::size_t{kListTextSize - 1});
        }
    }
};

template <typename Visit>
void forEachPack(Visit visit) {
    // Visits packs in search order and skips folders. Lists built with the same condition
    // therefore agree position by position.
    for (searchentry_t* node = fs.searchPath; node != nullptr; node = node->next) {
        if (node->pack) {
            visit(node->pack);
        }
    }
}

// A pack whose game folder does not begin with "base", in any letter case, counts as referenced
// even when no flag was set on it.
bool isReferencedPack(const packarchive_t* pack) {
    return pack->referenced != 0 || Str_ICompareN(pack->gameName, "base", 4) != 0;
}

// Compares content checksums, not names, so a renamed copy of a pack still counts as loaded.
bool packWithChecksumLoaded(std::int32_t checksum) {
    bool found = false;
    forEachPack([&](const packarchive_t* pack) { found = found || pack->checksum == checksum; });
    return found;
}

// Room a pack name needs beyond itself in a download: the checksum a local name may take and ".pk3.tmp".
constexpr std::size_t kDownloadNameRoom = sizeof ".01234567.pk3.tmp" - 1;

// The canonical form of a server-given pack name that may be downloaded: false for one that is no game path,
// would confuse the download text ('@'), or leaves no room for the names the download gives its files.
bool downloadableName(const char* name, char (&canonical)[MAX_OSPATH]) {
    // The room is 17 characters: 9 for the dot and checksum, 4 for ".pk3" and 4 for ".tmp". The
    // canonical name plus 17 must stay below MAX_OSPATH, so the names built from it later are not
    // cut.
    return FS_CanonicalGamePath(name, canonical) && std::strchr(canonical, '@') == nullptr &&
           std::strlen(canonical) + kDownloadNameRoom < MAX_OSPATH;
}
} // namespace

// An empty pure list permits every pack; otherwise the pack's checksum must be on it.
int FS_PackIsPermitted(const packarchive_t* pack) {
    if (fs.pure.checksumCount == 0) {
        return 1;
    }
    for (std::int32_t i = 0; i < fs.pure.checksumCount; ++i) {
        if (fs.pure.checksums[i] == pack->checksum) {
            return 1;
        }
    }
    return 0;
}

// Judges the ending alone, not the folder or whether the file exists.
bool FS_DirectoryAllowedForName(const char* name) {
    for (const char* ending : kLooseEndings) {
        if (FS_EndsWithNoCase(name, ending)) {
            return true;
        }
    }
    return false;
}

// The exemption holds back only PACKREF_GENERAL; module flags are decided separately.
// "vm/vuruvo_cgame.jxvm" sets both PACKREF_GENERAL and PACKREF_CGAME, while "levelshots/a.tga"
// sets neither.
void FS_MarkPackReference(packarchive_t* pack, const char* gamePath) {
    bool exempt = containsNoCase(gamePath, "levelshots");
    for (const char* ending : kUnreferencedEndings) {
        exempt = exempt || FS_EndsWithNoCase(gamePath, ending);
    }
    if (!exempt) {
        pack->referenced |= PACKREF_GENERAL;
    }
    for (const ScrambledPattern& pattern : kModulePatterns) {
        if (containsPattern(gamePath, pattern)) {
            pack->referenced |= pattern.flag;
        }
    }
}

// Removes the restriction without touching the current search order; the order changes only when
// the path is rebuilt.
void FS_ClearPureList() {
    fs.pure.checksumCount = 0;
    freeNames(&fs.pure);
}

// The checksums go in before anything else, because a restart from here applies the order again
// from fs.pure.
void FS_SetServerPacks(const char* checksums, const char* names) {
    takeChecksums(&fs.pure, checksums);
    if (fs.pure.checksumCount > 0) {
        Com_DevPrint("Connected to a pure server.\n");
    } else if (fs.reordered) {
        Com_DevPrint("FS search reorder is required\n");
        // The server sent no checksums but the path still has an earlier server's order.
        // Rebuilding restores the normal order, since FS_ApplyServerPackOrder then finds nothing
        // to move.
        FS_Reinitialize(fs.checksumFeed);
        return;
    }
    takeNames(&fs.pure, names);
}

void FS_SetServerReferencedPacks(const char* checksums, const char* names) {
    takeChecksums(&fs.referenced, checksums);
    takeNames(&fs.referenced, names);
}

// Moves each listed pack up behind the ones already placed, leaving the head of the path where it
// is. With path H, A, B, C and checksums for C then A, the result is H, C, A, B. Checksums without
// a loaded pack are passed over, and packs not listed keep their order at the end.
void FS_ApplyServerPackOrder() {
    searchentry_t* insertAfter = fs.searchPath;
    if (insertAfter == nullptr) {
        return;
    }
    for (std::int32_t i = 0; i < fs.pure.checksumCount; ++i) {
        for (searchentry_t *previous = insertAfter, *node = insertAfter->next; node != nullptr;
             previous = node, node = node->next) {
            if (node->pack && node->pack->checksum == fs.pure.checksums[i]) {
                // The node is unlinked before its new successor is read. When it already follows
                // insertAfter, the other order would make it point to itself.
                previous->next = node->next;
                node->next = insertAfter->next;
                insertAfter->next = node;
                // The next search starts behind this node, so a pack already placed is not moved
                // again.
                insertAfter = node;
                fs.reordered = true;
                break;
            }
        }
    }
}

// Returns 1 or -1, never 0, so the result cannot be tested as a plain truth value. Folders and
// packs that are not permitted are passed over, and pureChecksum is left unchanged when nothing is
// found.
int FS_PackHoldsFile(const char* gamePath, std::int32_t* pureChecksum) {
    FS_RequireReady();
    for (searchentry_t* node = fs.searchPath; node != nullptr; node = node->next) {
        if (node->pack && FS_PackIsPermitted(node->pack) && FS_FindPackEntry(node->pack, gamePath)) {
            if (pureChecksum) {
                *pureChecksum = node->pack->pureChecksum;
            }
            return 1;
        }
    }
    return -1;
}

// Zero clears all flags; other values clear just the named bits, so 5 with flags 4 becomes 1.
void FS_ResetPackReferences(std::int32_t flags) {
    forEachPack([flags](packarchive_t* pack) { pack->referenced = flags == 0 ? 0 : pack->referenced & ~flags; });
}

const char* FS_PackSumList() {
    static char storage[kListTextSize];
    ListText text(storage);
    forEachPack([&](const packarchive_t* pack) { text.append("%i ", pack->checksum); });
    return storage;
}

const char* FS_PackNameList() {
    static char storage[kListTextSize];
    ListText text(storage);
    // The separator goes before each name except the first, so the text has no trailing space,
    // unlike the checksum lists.
    forEachPack([&](const packarchive_t* pack) { text.append(text.length ? " %s" : "%s", pack->baseName); });
    return storage;
}

const char* FS_PackPureSumList() {
    static char storage[kListTextSize];
    ListText text(storage);
    forEachPack([&](const packarchive_t* pack) { text.append("%i ", pack->pureChecksum); });
    return storage;
}

// Uses the same test and order as FS_ReferencedPackNameList, so the n-th checksum belongs to the
// n-th name there.
const char* FS_ReferencedPackSumList() {
    static char storage[kListTextSize];
    ListText text(storage);
    forEachPack([&](const packarchive_t* pack) {
        if (isReferencedPack(pack)) {
            text.append("%i ", pack->checksum);
        }
    });
    return storage;
}

const char* FS_ReferencedPackNameList() {
    static char storage[kListTextSize];
    ListText text(storage);
    forEachPack([&](const packarchive_t* pack) {
        // Readers split on white space, so the runs of spaces this makes do no harm.
        if (text.length > 0) {
            text.append(" ");
        }
        if (isReferencedPack(pack)) {
            text.append("%s/%s", pack->gameName, pack->baseName);
        }
    });
    return storage;
}

// The text has two parts around "@ ": first the packs that supplied the client game and the user
// interface, then the generally referenced packs and a closing check number.
const char* FS_ReferencedPackPureSumList() {
    static char storage[kListTextSize];
    ListText text(storage);
    for (const std::int32_t flag : {PACKREF_CGAME, PACKREF_UI}) {
        const packarchive_t* first = nullptr;
        forEachPack([&](const packarchive_t* pack) {
            // Only the first pack in search order counts for each flag. One pack that carries both
            // flags is printed twice.
            if (first == nullptr && (pack->referenced & flag)) {
                first = pack;
            }
        });
        if (first) {
            text.append("%i ", first->pureChecksum);
        }
    }
    if (fs.dirFileWord != 0) {
        text.append("%i ", fs.dirFileWord);
    }
    text.append("@ ");
    // Starts from the checksum feed, so the same packs give a different closing number under
    // another feed.
    std::int32_t encoded = fs.checksumFeed;
    std::int32_t count = 0;
    forEachPack([&](const packarchive_t* pack) {
        if (pack->referenced & PACKREF_GENERAL) {
            text.append("%i ", pack->pureChecksum);
            encoded ^= pack->pureChecksum;
            ++count;
        }
    });
    if (fs.dirFileWord != 0) {
        text.append("%i ", fs.dirFileWord);
    }
    // With feed 10 and two packs of 3 and 5: 10 ^ 3 is 9, 9 ^ 5 is 12, and 12 ^ 2 packs gives 14,
    // so this part reads "3 5 14 " when dirFileWord is 0.
    text.append("%i ", encoded ^ count);
    return storage;
}

int FS_IsAssetPack(const char* name, const char* game) {
    // "./base//assets0" and "BASE\\assets0." are the game's own pack as much as "base/assets0" is.
    char canonical[MAX_OSPATH];
    if (!FS_CanonicalGamePath(name, canonical)) {
        return 0;
    }
    // Nine names count, assets0 to assets8; assets9 is treated like any other pack.
    for (int digit = 0; digit <= 8; ++digit) {
        char asset[MAX_OSPATH];
        std::snprintf(asset, sizeof asset, "%s/assets%d", game, digit);
        if (!FS_PathNamesDiffer(canonical, asset)) {
            return 1;
        }
    }
    return 0;
}

// Walks the referenced list and writes the packs that are not loaded, either as "@remote@local"
// pairs for the download or as lines for a person. Returns 1 when something was written. On the
// early return the buffer is not touched.
int FS_ListMissingPacks(char* buffer, std::int32_t size, bool downloadForm) {
    if (fs.referenced.nameCount == 0 || buffer == nullptr || size < 1) {
        return 0;
    }
    buffer[0] = '\0';
    std::size_t length = 0;
    const auto append = [&](const char* format, auto... args) {
        if (length + 1 < static_cast<std::size_t>(size)) {
            const int wrote = std::snprintf(buffer + length, static_cast<std::size_t>(size) - length, format, args...);
            length = std::min(length + static_cast<std::size_t>(wrote > 0 ? wrote : 0), std::size_t(size - 1));
        }
    };
    for (std::int32_t i = 0; i < fs.referenced.nameCount; ++i) {
        const char* given = fs.referenced.names[i];
        // The server may send fewer checksums than names; the surplus names get 0.
        const std::int32_t checksum = i < fs.referenced.checksumCount ? fs.referenced.checksums[i] : 0;
        // The game's own asset packs are never listed, so they are neither reported nor
        // downloaded.
        if (given[0] == '\0' || FS_IsAssetPack(given, "base") || FS_IsAssetPack(given, "missionpack")) {
            continue;
        }
        // From here on the pack goes by the name it really has, so the download lands where the checks looked.
        char name[MAX_OSPATH];
        if (!downloadableName(given, name)) {
            Com_Print("WARNING: Invalid download name %s\n", FS_PrintableName(given).c_str());
            continue;
        }
        if (packWithChecksumLoaded(checksum)) {
            continue;
        }
        char localName[MAX_OSPATH];
        std::snprintf(localName, sizeof localName, "%s.pk3", name);
        const bool localExists = FS_HomeRootFileExists(localName) != 0;
        if (downloadForm) {
            const std::size_t before = length;
            append("@%s.pk3@", name);
            // A file of that name already exists but its pack is not loaded, so the download gets
            // the checksum in its name instead of replacing it. For "base/pak5" and 0x1a2b the
            // pair is "@base/pak5.pk3@base/pak5.00001a2b.pk3".
            if (localExists) {
                append("%s.%08x.pk3", name, static_cast<std::uint32_t>(checksum));
            } else {
                append("%s.pk3", name);
            }
            // A full buffer may have cut the pair, so the whole pair is taken back and the list
            // ends with the last complete one. The readable form has no such step and may end in
            // the middle of a line.
            if (length >= static_cast<std::size_t>(size) - 1) {
                length = before;
                buffer[length] = '\0';
                break;
            }
        } else {
            append("%s.pk3%s\n", name, localExists ? " (local file exists with wrong checksum)" : "");
        }
    }
    return buffer[0] != '\0' ? 1 : 0;
}

void FS_TouchCommand() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("Usage: touchFile <file>\n");
        return;
    }
    // Opens the file and closes it without reading. The handle stays 0 when the file is not found.
    fshandle_t handle = 0;
    FS_FOpenFileRead(Cmd_ArgAt(1), &handle, false);
    if (handle) {
        FS_CloseHandle(handle);
    }
}
