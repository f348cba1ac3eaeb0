// Directory listings: one folder by extension, or a whole tree by a wildcard filter. The per-OS layer only
// enumerates; matching, ordering and limits are decided here, the same on every system.
#include "platform/common/os_layer.h"

#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {
// Names gathered before they become a zone list.
struct NameCollector {
    char* names[SYS_MAX_LISTED_NAMES];
    std::int32_t count = 0;

    bool full() const { return count >= SYS_MAX_LISTED_NAMES; }
    void add(const char* name) { names[count++] = Z_DupString(name); }
};

bool endsWithCaseBlind(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && Str_ICompareN(name.data() + name.size() - suffix.size(), suffix.data(),
                                                         static_cast<int>(suffix.size())) == 0;
}

// Descending byte order, bytes read as signed values, over the shorter name's length: a name that begins
// with another ("base2" and "base") ties with it, and a stable sort keeps the two as they were found.
bool comesBefore(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b) {
        const auto ca = static_cast<signed char>(*a);
        const auto cb = static_cast<signed char>(*b);
        if (ca != cb) {
            return ca > cb;
        }
    }
    return false;
}

// Insertion sort: stable, so tied names stay as they were found, and at most 4095 names.
void sortKeepingTies(NameCollector& collector) {
    for (std::int32_t i = 1; i < collector.count; ++i) {
        char* name = collector.names[i];
        std::int32_t at = i;
        for (; at > 0 && comesBefore(name, collector.names[at - 1]); --at) {
            collector.names[at] = collector.names[at - 1];
        }
        collector.names[at] = name;
    }
}

char** toZoneList(NameCollector& collector, std::int32_t* count) {
    *count = collector.count;
    if (collector.count == 0) {
        return nullptr;
    }
    auto** list =
        static_cast<char**>(Z_Malloc(static_cast<std::int32_t>(sizeof(char*)) * (collector.count + 1), TAG_FILESYS));
    std::copy_n(collector.names, collector.count, list);
    list[collector.count] = nullptr;
    return list;
}

// Formats a path, refusing (never cutting) one that does not fit.
template <typename... Args>
bool formatPath(char (&path)[SYS_MAX_PATH], const char* format, Args... args) {
    const int length = std::snprintf(path, sizeof(path), format, args...);
    return length >= 0 && length < SYS_MAX_PATH;
}

// One folder ---------------------------------------------------------------------------------------------

struct FolderListing {
    NameCollector* names;
    std::string_view extension;
    bool directories; // take directories, else files
};

bool takeFolderEntry(void* context, const char* name, bool isDirectory) {
    auto& listing = *static_cast<FolderListing*>(context);
    if (listing.names->full()) {
        return false;
    }
    if (isDirectory == listing.directories && endsWithCaseBlind(name, listing.extension)) {
        listing.names->add(name);
    }
    return true;
}

// The filtered tree --------------------------------------------------------------------------------------

struct TreeWalk {
    NameCollector* names;
    const char* base;
    const char* filter;
};

void Sys_WalkFilteredTree(TreeWalk& walk, const char* subdirectory);

struct TreeLevel {
    TreeWalk* walk;
    const char* subdirectory;
};

bool takeTreeEntry(void* context, const char* name, bool isDirectory) {
    auto& level = *static_cast<TreeLevel*>(context);
    TreeWalk& walk = *level.walk;
    if (walk.names->full()) {
        return false;
    }
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        return true;
    }
    char relative[SYS_MAX_PATH];
    const bool top = *level.subdirectory == '\0';
    // A path too long for the buffer is skipped with everything below it: a cut one would name another file.
    if (isDirectory && formatPath(relative, top ? "%s%s" : "%s\\%s", level.subdirectory, name)) {
        Sys_WalkFilteredTree(walk, relative);
    }
    if (!walk.names->full() && formatPath(relative, "%s\\%s", level.subdirectory, name) &&
        Com_MatchPathPattern(walk.filter, relative, false)) {
        walk.names->add(relative);
    }
    return true;
}

void Sys_WalkFilteredTree(TreeWalk& walk, const char* subdirectory) {
    if (walk.names->full()) {
        return;
    }
    char folder[SYS_MAX_PATH];
    const bool fits =
        *subdirectory ? formatPath(folder, "%s/%s", walk.base, subdirectory) : formatPath(folder, "%s", walk.base);
    if (!fits) {
        return;
    }
    for (char* c = folder; *c; ++c) {
        *c = *c == '\\' ? '/' : *c;
    }
    TreeLevel level{&walk, subdirectory};
    Sys_ForEachDirectoryEntry(folder, takeTreeEntry, &level);
}
} // namespace

char** Sys_ListDirectory(const char* directory, const char* extension, const char* filter, std::int32_t* count,
                         bool wantDirectories) {
    NameCollector names;
    if (filter != nullptr) {
        TreeWalk walk{&names, directory, filter};
        Sys_WalkFilteredTree(walk, "");
        return toZoneList(names, count);
    }
    std::string_view suffix = extension ? extension : "";
    bool directories = wantDirectories;
    if (suffix == "/") {
        suffix = "";
        directories = true;
    }
    FolderListing listing{&names, suffix, directories};
    Sys_ForEachDirectoryEntry(directory, takeFolderEntry, &listing);
    sortKeepingTies(names);
    return toZoneList(names, count);
}

void Sys_ReleaseFileList(char** list) {
    if (list == nullptr) {
        return;
    }
    for (char** name = list; *name; ++name) {
        Z_Free(*name);
    }
    Z_Free(static_cast<void*>(list));
}
