// Directories and file attributes on a POSIX host.
#include "platform/sys.h"

#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>
#include <vector>

namespace {
constexpr std::size_t kMaxListed = 4095;
constexpr std::size_t kMaxPath = 256;

// stat follows symbolic links, so a link to a folder counts as a folder. A path that cannot be
// examined, such as a dangling link, counts as not a folder.
bool isDirectory(const std::string& path) {
    struct stat info{};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An empty suffix matches every name. The size test must come first: with a shorter name the
// subtraction would wrap around and substr would throw.
bool endsWith(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// Names in descending byte order, bytes compared as signed values over the shorter length; names equal
// over that length keep their order.
void sortDescending(std::vector<std::string>& names) {
    const auto compare = [](const std::string& a, const std::string& b) {
        const std::size_t n = a.size() < b.size() ? a.size() : b.size();
        for (std::size_t i = 0; i < n; ++i) {
            // Signedness decides where non-ASCII names land: byte 0xE9 becomes -23, below 'a' at
            // 97, so in descending order it comes after the ASCII letters.
            const auto ca = static_cast<signed char>(a[i]);
            const auto cb = static_cast<signed char>(b[i]);
            if (ca != cb) {
                return ca > cb ? -1 : 1;
            }
        }
        return 0;
    };
    std::vector<std::size_t> order(names.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const int c = compare(names[a], names[b]);
        return c != 0 ? c < 0 : a < b;
    });
    std::vector<std::string> sorted;
    sorted.reserve(names.size());
    for (const std::size_t i : order) {
        sorted.push_back(std::move(names[i]));
    }
    names = std::move(sorted);
}

// The count is stored before the empty test, so an empty result gives null together with 0. One
// slot beyond the names holds the null at which Sys_ReleaseFileList stops: three names take four
// pointers.
char** toZoneList(const std::vector<std::string>& names, std::int32_t* count) {
    *count = static_cast<std::int32_t>(names.size());
    if (names.empty()) {
        return nullptr;
    }
    auto** list =
        static_cast<char**>(Z_Malloc(static_cast<std::int32_t>((names.size() + 1) * sizeof(char*)), TAG_FILESYS, true));
    for (std::size_t i = 0; i < names.size(); ++i) {
        list[i] = Z_DupString(names[i].c_str());
    }
    list[names.size()] = nullptr;
    return list;
}

// Collects the paths below base that match the filter, sub-folders first; relative paths use '\'.
void walkFilteredTree(const std::string& base, const std::string& subdirectory, const char* filter,
                      std::vector<std::string>& found) {
    // Once the list is full, each further recursive call ends here before it opens a folder.
    if (found.size() >= kMaxListed) {
        return;
    }
    std::string folder = base;
    if (!subdirectory.empty()) {
        folder += '/';
        // The sub-folder is carried with '\' for matching but the host needs '/': "a\b" opens base
        // + "/a/b".
        for (const char c : subdirectory) {
            folder += c == '\\' ? '/' : c;
        }
    }
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr) {
        return;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        // An entry directly in base gets a leading '\', as "\name", because subdirectory is empty
        // there; one level down the result is "sub\name".
        const std::string relative = subdirectory + "\\" + name;
        // Both the reported path and the host path must stay below 256 bytes; the extra 1 is the
        // joining '/'. Because the test precedes the recursion, skipping an over-long folder skips
        // its contents too.
        if (relative.size() >= kMaxPath || folder.size() + name.size() + 1 >= kMaxPath) {
            continue; // an over-long path is skipped, never cut
        }
        // Entering "." or ".." would walk the same folders again. They are kept out of the
        // recursion only; the filter below still sees them.
        if (name != "." && name != ".." && isDirectory(folder + "/" + name)) {
            walkFilteredTree(base, subdirectory.empty() ? name : subdirectory + "\\" + name, filter, found);
        }
        // The recursion may have filled the shared list, so the limit is tested again before the
        // folder's own name is added.
        if (found.size() >= kMaxListed) {
            break;
        }
        if (Com_MatchPathPattern(filter, relative.c_str(), false)) {
            found.push_back(relative);
        }
    }
    closedir(dir);
}
} // namespace

char** Sys_ListDirectory(const char* directory, const char* extension, const char* filter, std::int32_t* count,
                         bool wantSubfolders) {
    std::vector<std::string> names;
    // With a filter, the extension and the sub-folder flag play no part, and the names stay in the
    // order of the walk, unsorted.
    if (filter != nullptr) {
        walkFilteredTree(directory, "", filter, names);
        return toZoneList(names, count);
    }
    std::string_view suffix = extension ? extension : "";
    bool subfolders = wantSubfolders;
    if (suffix == "/") {
        subfolders = true;
        suffix = "";
    }
    DIR* dir = opendir(directory);
    if (dir == nullptr) {
        *count = 0;
        return nullptr;
    }
    while (const dirent* entry = readdir(dir)) {
        if (names.size() >= kMaxListed) {
            break;
        }
        const std::string name = entry->d_name;
        // "." and ".." are folders as well, so a sub-folder listing includes them when the suffix
        // matches.
        if (isDirectory(std::string(directory) + "/" + name) != subfolders) {
            continue;
        }
        if (endsWith(name, suffix)) {
            names.push_back(name);
        }
    }
    closedir(dir);
    sortDescending(names);
    return toZoneList(names, count);
}

void Sys_ReleaseFileList(char** list) {
    if (list == nullptr) {
        return;
    }
    // Names go first, since the loop still reads the array that holds them.
    for (char** name = list; *name != nullptr; ++name) {
        Z_Free(*name);
    }
    Z_Free(list);
}

std::int32_t Sys_MakeDirectory(const char* path) {
    // EEXIST alone is not enough: a plain file of that name also causes it, and then the answer is
    // 0. Missing parent folders are not created.
    return mkdir(path, 0777) == 0 || (errno == EEXIST && isDirectory(path)) ? 1 : 0;
}

const char* Sys_CurrentDirPath() {
    static char current[kMaxPath];
    // A working directory that does not fit with its terminator makes getcwd fail, and the result
    // is then an empty string, not a cut path.
    if (getcwd(current, sizeof current) == nullptr) {
        current[0] = '\0';
    }
    return current;
}

const char* Sys_UserHomePath() {
    return nullptr;
}

const char* Sys_EmptyCDPath() {
    return "";
}

bool Sys_FileWriteTime(const char* path, std::int64_t* seconds) {
    struct stat info{};
    if (stat(path, &info) != 0) {
        return false;
    }
    *seconds = static_cast<std::int64_t>(info.st_mtime);
    return true;
}

bool Sys_CopyFile(const char* from, const char* to) {
    std::FILE* source = std::fopen(from, "rb");
    if (source == nullptr) {
        return false;
    }
    std::FILE* target = std::fopen(to, "wb");
    // When the target does not open, the loop is skipped but the source is still closed below.
    bool ok = target != nullptr;
    char block[65536];
    while (ok) {
        const std::size_t got = std::fread(block, 1, sizeof block, source);
        // Zero bytes means either the end or a read error, and ferror tells them apart. An empty
        // source therefore copies successfully to an empty file.
        if (got == 0) {
            ok = std::ferror(source) == 0;
            break;
        }
        ok = std::fwrite(block, 1, got, target) == got;
    }
    std::fclose(source);
    // Closing flushes what stdio still buffers, so a full disk may show up only here.
    if (target != nullptr && std::fclose(target) != 0) {
        ok = false;
    }
    // The copy keeps the source's last-write time, so that it does not look out of date afterwards.
    struct stat info{};
    // The times are set after the target is closed, because a later flush would stamp it with the
    // current time again.
    if (ok && stat(from, &info) == 0) {
        const utimbuf times{info.st_atime, info.st_mtime};
        utime(to, &times);
    }
    return ok;
}

bool Sys_ClearReadOnly(const char* path) {
    struct stat info{};
    // Only the owner's write bit is added; the other permission bits stay as they were.
    return stat(path, &info) == 0 && chmod(path, info.st_mode | S_IWUSR) == 0;
}
