// Listings across the search path (packs and directories together, each name once) and the mod list.
#include "core/files/fs_local.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {
// Gathers file names for the engine and its console commands. FS_CollectFilteredFiles walks
// fs.searchPath from front to back and feeds names from packs and directories into one
// NameCollector, whose zone copies are then handed out as a null-terminated list that the caller
// releases. The mod list takes another way: it joins the folder listings of the home, base and CD
// roots and keeps the folders that hold packs. The buffer functions flatten such lists into
// zero-separated text and stop at the first entry that does not fit.
constexpr std::int32_t kDescriptionBytes = 48;

// The names of one listing, each once ignoring case. The set keeps a listing of n names linear in n.
struct NameCollector {
    // Only the first count entries are set; the array is not cleared, so nothing may read past
    // them.
    char* names[MAX_FOUND_FILES + 1];
    std::int32_t count = 0;
    std::unordered_set<std::string> seen;

    // The key is lower-cased for A to Z only, but the name is kept as first spelled: after
    // "Maps/A.bsp", a later "maps/a.bsp" is dropped. As the search path is walked in order, the
    // earlier entry's spelling wins. Once the list is full, further names are ignored without a
    // message.
    void add(const char* name) {
        if (count >= MAX_FOUND_FILES) {
            return;
        }
        std::string key = name;
        for (char& c : key) {
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
        }
        if (seen.insert(std::move(key)).second) {
            // The copy is needed because callers pass names that die soon, such as a temporary
            // string or a directory list about to be released.
            names[count++] = Z_DupString(name);
        }
    }
};

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

std::int32_t countSeparators(std::string_view text) {
    return static_cast<std::int32_t>(std::count_if(text.begin(), text.end(), isSeparator));
}

// The part of a pack member's name that a listing of path with extension shows, or null when it shows
// none: members in path's folder and up to two folders below it.
const char* listedPart(const char* member, std::string_view path, std::int32_t pathDepth, const char* extension) {
    const std::string_view name = member;
    // The depth test counts separators over the whole member name. For path "maps" the depth is 0,
    // so maps/x/a.bsp with 2 passes and maps/x/y/a.bsp with 3 does not.
    if (countSeparators(name) - pathDepth > 2) {
        return nullptr;
    }
    if (!path.empty()) {
        // "maps" lists maps/a.bsp, never mapsfoo/a.bsp.
        if (name.size() <= path.size() || !isSeparator(name[path.size()]) ||
            Str_ICompareN(member, path.data(), static_cast<int>(path.size())) != 0) {
            return nullptr;
        }
    }
    if (!FS_EndsWithNoCase(name, extension)) {
        return nullptr;
    }
    // The result points into the pack's own name table, one character past the separator, so it
    // lives as long as the pack's entries do.
    return path.empty() ? member : member + path.size() + 1;
}

// The folder right below path that a pack member lies in, or empty. Packs need not hold entries for their
// folders (ours have none, common zip tools write them), so a folder is known from the members inside it and
// is named as a directory listing names it, without a trailing separator.
std::string_view folderBelow(const char* member, std::string_view path) {
    std::string_view name = member;
    if (!path.empty()) {
        if (name.size() <= path.size() || !isSeparator(name[path.size()]) ||
            Str_ICompareN(member, path.data(), static_cast<int>(path.size())) != 0) {
            return {};
        }
        name.remove_prefix(path.size() + 1);
    }
    // The name must go on after the folder: for path "maps", maps/x/a.bsp gives "x", while
    // maps/a.bsp has no further separator and gives nothing. An entry for "maps/" itself leaves an
    // empty rest and gives nothing either.
    const std::size_t end = std::find_if(name.begin(), name.end(), isSeparator) - name.begin();
    return end < name.size() ? name.substr(0, end) : std::string_view{};
}

void collectFromPack(const packarchive_t* pack, std::string_view path, std::int32_t pathDepth, const char* extension,
                     const char* filter, NameCollector* found) {
    // The extension "/" asks for folders instead of files. A filter takes precedence, and then the
    // extension plays no part for packs.
    if (filter == nullptr && std::string_view(extension) == "/") {
        for (std::int32_t i = 0; i < pack->entryCount; ++i) {
            if (const std::string_view folder = folderBelow(pack->entries[i].name, path); !folder.empty()) {
                // The view has no terminator of its own, hence the temporary string. A folder with
                // many members is offered once for each of them, and the collector keeps one.
                found->add(std::string(folder).c_str());
            }
        }
        return;
    }
    for (std::int32_t i = 0; i < pack->entryCount; ++i) {
        const char* member = pack->entries[i].name;
        // A filter is matched against the full member name and lists that full name, whereas a
        // path listing shows the name relative to the path.
        const char* listed = filter ? (Com_MatchPathPattern(filter, member, false) ? member : nullptr)
                                    : listedPart(member, path, pathDepth, extension);
        if (listed) {
            found->add(listed);
        }
    }
}

void collectFromDirectory(const gamedir_t* dir, const char* path, const char* extension, const char* filter,
                          NameCollector* found) {
    const char* systemPath = FS_MakeSystemPath(dir->path, dir->gamedir, path);
    // An empty system path means the parts did not fit together, so this directory adds nothing.
    if (systemPath[0] == '\0') {
        return;
    }
    std::int32_t listed = 0;
    char** names = Sys_ListDirectory(systemPath, extension, filter, &listed, false);
    for (std::int32_t i = 0; i < listed; ++i) {
        found->add(names[i]);
    }
    Sys_ReleaseFileList(names);
}

char** copyList(char** names, std::int32_t count) {
    // Only the pointers are copied; the strings now belong to the new list. The extra slot holds
    // the null that marks its end.
    auto** list = static_cast<char**>(Z_Malloc(static_cast<std::int32_t>((count + 1) * sizeof(char*)), TAG_FILESYS));
    std::copy(names, names + count, list);
    list[count] = nullptr;
    return list;
}

std::int32_t listLength(char** list) {
    std::int32_t length = 0;
    while (list && list[length]) {
        ++length;
    }
    return length;
}

bool folderHoldsPacks(const char* root, const char* folder) {
    // A root that is not set is an empty string, and must not be listed as if it were a path.
    if (root[0] == '\0') {
        return false;
    }
    std::int32_t count = 0;
    char** packs = Sys_ListDirectory(FS_RootPath(root, folder), ".pk3", nullptr, &count, false);
    Sys_ReleaseFileList(packs);
    return count > 0;
}

// The first 48 bytes of a mod's description.txt, or its folder name.
void readDescription(const char* folder, char (&description)[kDescriptionBytes + 1]) {
    char name[MAX_OSPATH];
    std::snprintf(name, sizeof name, "%s/description.txt", folder);
    fshandle_t handle = 0;
    const std::int32_t length = FS_SV_FOpenFileRead(name, &handle);
    // The handle, not the length, tells whether the file was there, since an empty file also has
    // length 0. An empty description.txt therefore gives an empty description, not the folder
    // name.
    if (handle == 0) {
        std::snprintf(description, sizeof description, "%s", folder);
        return;
    }
    // At most 48 bytes are read into an array of 49, so the terminator fits: a file of 300 bytes
    // ends with the zero at index 48.
    const std::int32_t got = FS_Read(description, std::min(length, kDescriptionBytes), handle);
    description[got] = '\0';
    FS_CloseHandle(handle);
}
} // namespace

char** FS_CollectFilteredFiles(const char* path, const char* extension, const char* filter, std::int32_t* count) {
    FS_RequireReady();
    *count = 0;
    if (path == nullptr || FS_ContainsParentStep(path)) {
        return nullptr;
    }
    if (extension == nullptr) {
        extension = "";
    }
    std::string_view folder = path;
    // listedPart and folderBelow expect the separator right after the path. With "maps/" left as
    // it is, they would look for it at index 5 of maps/a.bsp, find 'a' and refuse the member.
    if (!folder.empty() && isSeparator(folder.back())) {
        folder.remove_suffix(1);
    }
    const std::int32_t depth = countSeparators(folder);

    NameCollector found;
    for (const searchentry_t* node = fs.searchPath; node != nullptr; node = node->next) {
        if (node->pack) {
            if (FS_PackIsPermitted(node->pack)) {
                collectFromPack(node->pack, folder, depth, extension, filter, &found);
            }
        } else if (fs.pure.checksumCount == 0 || !Str_ICompare(extension, "fcf")) {
            // Loose directories take part while no pure checksums are set; once there are some,
            // only a listing for "fcf" still reaches them.
            collectFromDirectory(node->dir, path, extension, filter, &found);
        }
    }
    *count = found.count;
    return found.count > 0 ? copyList(found.names, found.count) : nullptr;
}

char** FS_CollectFiles(const char* path, const char* extension, std::int32_t* count) {
    return FS_CollectFilteredFiles(path, extension, nullptr, count);
}

void FS_ReleaseFileList(char** list) {
    FS_RequireReady();
    Sys_ReleaseFileList(list);
}

// The list needs a free slot at index count, and no null is written after the new name. The search
// is linear, so building a list this way costs the square of its length.
std::int32_t FS_AppendUniqueName(const char* name, char** list, std::int32_t count) {
    if (count >= MAX_FOUND_FILES) {
        return count;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        if (!Str_ICompare(name, list[i])) {
            return count;
        }
    }
    list[count] = Z_DupString(name);
    return count + 1;
}

// With count 0 the list is not touched, so the null of an empty listing may be passed.
void FS_SortNames(char** list, std::int32_t count) {
    // Sorting positions along with the names keeps equal names in their order.
    std::vector<std::pair<char*, std::int32_t>> keyed;
    keyed.reserve(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i) {
        keyed.emplace_back(list[i], i);
    }
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        const int order = FS_PathOrder(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    for (std::int32_t i = 0; i < count; ++i) {
        list[i] = keyed[static_cast<std::size_t>(i)].first;
    }
}

// "maps/x/a.bsp" gives the folder "maps/x" and depth 2; "a.bsp" gives an empty folder and depth 0.
// The folder is cut at 255 characters to leave room for the terminator.
void FS_SplitLastFolder(const char* path, char* folder, std::int32_t* depth) {
    const std::string_view text = path;
    *depth = countSeparators(text);
    const std::size_t last = text.find_last_of("/\\");
    const std::size_t length = last == std::string_view::npos ? 0 : std::min<std::size_t>(last, MAX_OSPATH - 1);
    std::memcpy(folder, path, length);
    folder[length] = '\0';
}

char** FS_JoinNameLists(char** a, char** b, char** c) {
    const std::int32_t total = listLength(a) + listLength(b) + listLength(c);
    auto** joined = static_cast<char**>(Z_Malloc(static_cast<std::int32_t>((total + 1) * sizeof(char*)), TAG_FILESYS));
    std::int32_t at = 0;
    for (char** list : {a, b, c}) {
        for (std::int32_t i = 0; list && list[i]; ++i) {
            joined[at++] = list[i];
        }
        // Just the array is freed here; its strings live on in the joined list.
        Z_Free(static_cast<void*>(list));
    }
    joined[at] = nullptr;
    return joined;
}

std::int32_t FS_FileListToBuffer(const char* path, const char* extension, char* buffer, std::int32_t size) {
    if (size > 0) {
        buffer[0] = '\0';
    }
    if (!Str_ICompare(path, "$modlist")) {
        return FS_ModListToBuffer(buffer, size);
    }
    std::int32_t count = 0;
    char** names = FS_CollectFiles(path, extension, &count);
    std::int32_t copied = 0;
    std::int32_t used = 0;
    for (; copied < count; ++copied) {
        const auto length = static_cast<std::int32_t>(std::strlen(names[copied])) + 1;
        // One byte is kept spare beyond the name and its zero. With size 16 and names of 5
        // characters, the tests see 7, 13 and then 19, so two names are copied.
        if (used + length + 1 >= size) {
            break;
        }
        std::memcpy(buffer + used, names[copied], static_cast<std::size_t>(length));
        used += length;
    }
    FS_ReleaseFileList(names);
    return copied;
}

std::int32_t FS_ModListToBuffer(char* buffer, std::int32_t size) {
    std::int32_t count = 0;
    // Each call overwrites count and nobody reads it afterwards; the joined list is walked to its
    // null instead. A root that is not set gives null, which the join counts as empty.
    const auto subfolders = [&count](const char* root) {
        return root[0] ? Sys_ListDirectory(root, nullptr, nullptr, &count, true) : nullptr;
    };
    char** folders =
        FS_JoinNameLists(subfolders(fs.homePath->value), subfolders(fs.basePath->value), subfolders(fs.cdPath->value));

    std::int32_t written = 0;
    std::int32_t used = 0;
    for (std::int32_t i = 0; folders[i] != nullptr; ++i) {
        const char* folder = folders[i];
        // A mod folder present under several roots appears once per root in the joined list, so
        // each folder is compared with those before it.
        const bool seenBefore =
            std::any_of(folders, folders + i, [folder](const char* earlier) { return !Str_ICompare(earlier, folder); });
        if (seenBefore || !Str_ICompare(folder, "base") || folder[0] == '.' || FS_ContainsParentStep(folder)) {
            continue;
        }
        // The folder may have been found under one root and hold its packs under another, so all
        // three are asked until one answers yes.
        if (!folderHoldsPacks(fs.basePath->value, folder) && !folderHoldsPacks(fs.cdPath->value, folder) &&
            !folderHoldsPacks(fs.homePath->value, folder)) {
            continue;
        }
        char description[kDescriptionBytes + 1];
        readDescription(folder, description);
        const auto nameLength = static_cast<std::int32_t>(std::strlen(folder)) + 1;
        const auto descriptionLength = static_cast<std::int32_t>(std::strlen(description)) + 1;
        // Name and description go in together or not at all. "ctf" with "Capture" takes 4 + 8
        // bytes and needs a size of at least 15 when the buffer is empty.
        if (used + nameLength + descriptionLength + 2 >= size) {
            break;
        }
        std::memcpy(buffer + used, folder, static_cast<std::size_t>(nameLength));
        std::memcpy(buffer + used + nameLength, description, static_cast<std::size_t>(descriptionLength));
        used += nameLength + descriptionLength;
        ++written;
    }
    Sys_ReleaseFileList(folders);
    return written;
}

void FS_DirCommand() {
    if (Cmd_ArgCount() < 2 || Cmd_ArgCount() > 3) {
        Com_Print("usage: dir <directory> [extension]\n");
        return;
    }
    const char* folder = Cmd_ArgAt(1);
    const char* extension = Cmd_ArgCount() == 3 ? Cmd_ArgAt(2) : "";
    Com_Print("Directory of %s %s\n", folder, extension);
    Com_Print("---------------\n");
    std::int32_t count = 0;
    char** names = FS_CollectFilteredFiles(folder, extension, nullptr, &count);
    for (std::int32_t i = 0; i < count; ++i) {
        Com_Print("%s\n", names[i]);
    }
    FS_ReleaseFileList(names);
}

void FS_FdirCommand() {
    if (Cmd_ArgCount() < 2) {
        Com_Print("usage: fdir <filter>\n");
        Com_Print("example: fdir *kzdm*.bsp\n");
        return;
    }
    Com_Print("---------------\n");
    std::int32_t count = 0;
    char** names = FS_CollectFilteredFiles("", "", Cmd_ArgAt(1), &count);
    FS_SortNames(names, count);
    for (std::int32_t i = 0; i < count; ++i) {
        // The names are the listing's own copies, so they can be changed in place. FS_PathOrder
        // already treats these characters as '/', so the sorted order still holds afterwards.
        for (char* c = names[i]; *c; ++c) {
            if (*c == '\\' || *c == ':') {
                *c = '/';
            }
        }
        Com_Print("%s\n", names[i]);
    }
    Com_Print("%d files listed\n", count);
    FS_ReleaseFileList(names);
}
