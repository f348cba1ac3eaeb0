// Listings of one folder and of a filtered tree, against a second, plain model of the ordering.
#include "platform/common/os_layer.h"
#include "platform/sys.h"

#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {
std::vector<std::string> take(char** list, std::int32_t count) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; list && list[i]; ++i) {
        names.emplace_back(list[i]);
    }
    EXPECT_EQ(static_cast<std::int32_t>(names.size()), count);
    Sys_ReleaseFileList(list);
    return names;
}

std::vector<std::string> listed(const std::string& folder, const char* extension, bool wantDirectories = false) {
    std::int32_t count = -1;
    char** list = Sys_ListDirectory(folder.c_str(), extension, nullptr, &count, wantDirectories);
    return take(list, count);
}

// The model: repeated neighbour swaps until none happens, bytes compared as signed values over the shorter
// length; names equal so far keep their order.
std::vector<std::string> descendingByNeighbourSwaps(std::vector<std::string> names) {
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (std::size_t i = 0; i + 1 < names.size(); ++i) {
            const std::string& a = names[i];
            const std::string& b = names[i + 1];
            const std::size_t n = std::min(a.size(), b.size());
            std::size_t k = 0;
            while (k < n && a[k] == b[k]) {
                ++k;
            }
            const bool earlierIsSmaller = k < n && static_cast<signed char>(a[k]) < static_cast<signed char>(b[k]);
            if (earlierIsSmaller) {
                std::swap(names[i], names[i + 1]);
                swapped = true;
            }
        }
    }
    return names;
}

// The names of a folder in the order the system hands them out.
std::vector<std::string> enumerated(const std::string& folder) {
    std::vector<std::string> found;
    Sys_ForEachDirectoryEntry(
        folder.c_str(),
        [](void* context, const char* name, bool) {
            static_cast<std::vector<std::string>*>(context)->emplace_back(name);
            return true;
        },
        &found);
    return found;
}

class Listing : public ::testing::Test {
protected:
    TempFolder root;
    void SetUp() override {
        for (const char* name :
             {"b.pk3", "a.pk3", "C.PK3", "pak10.pk3", "pak1.pk3", "z.txt", "~tilde.pk3", "readme", "x.pk3.bak"}) {
            root.write(name, "x");
        }
        root.makeFolder("maps");
        root.makeFolder("Zeta");
        root.makeFolder("sub.pk3"); // a folder with the extension is no file
    }
};
} // namespace

TEST_F(Listing, FilesByExtensionInDescendingByteOrder) {
    const std::vector<std::string> names = listed(root.path(), ".pk3");
    const std::vector<std::string> expected{"~tilde.pk3", "pak10.pk3", "pak1.pk3", "b.pk3", "a.pk3", "C.PK3"};
    EXPECT_EQ(names, descendingByNeighbourSwaps(expected));
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
              std::set<std::string>(expected.begin(), expected.end()));
}

TEST_F(Listing, AnyExtensionListsFilesOnly) {
    for (const char* extension : {static_cast<const char*>(nullptr), ""}) {
        const std::vector<std::string> names = listed(root.path(), extension);
        EXPECT_EQ(names.size(), 9u);
        EXPECT_EQ(std::count(names.begin(), names.end(), "maps"), 0);
        EXPECT_TRUE(std::is_sorted(names.rbegin(), names.rend()));
    }
}

TEST_F(Listing, SlashListsFoldersWithDotAndDotDot) {
    // "." and ".." tie over the shorter length and stay in the order the system gives them.
    std::vector<std::string> expected{"sub.pk3", "maps", "Zeta"};
    for (const std::string& name : enumerated(root.path())) {
        if (name == "." || name == "..") {
            expected.push_back(name);
        }
    }
    EXPECT_EQ(listed(root.path(), "/"), expected);
    EXPECT_EQ(listed(root.path(), "", true), expected);
    EXPECT_EQ(listed(root.path(), ".pk3", true), std::vector<std::string>{"sub.pk3"});
}

TEST(ListingTies, NamesEqualOverTheShorterLengthKeepTheOrderTheyWereFound) {
    TempFolder root;
    // Two groups made in opposite orders, so that however the system enumerates, one of them comes shorter first.
    for (const char* name : {"base", "base2", "base22", "mod22", "mod2", "mod", "other"}) {
        root.makeFolder(name);
    }
    EXPECT_EQ(listed(root.path(), "/"), descendingByNeighbourSwaps(enumerated(root.path())));
}

TEST_F(Listing, AMissingFolderGivesNothing) {
    std::int32_t count = 7;
    EXPECT_EQ(Sys_ListDirectory((root.path() + "/absent").c_str(), "", nullptr, &count, false), nullptr);
    EXPECT_EQ(count, 0);
    Sys_ReleaseFileList(nullptr);
}

TEST_F(Listing, AFilterWalksTheTreeWithBackslashPaths) {
    root.write("top.cfg", "x");
    root.makeFolder("maps/deep");
    root.write("maps/m.cfg", "x");
    root.write("maps/deep/d.cfg", "x");
    root.makeFolder("cfgdir.cfg");
    std::int32_t count = 0;
    char** list = Sys_ListDirectory(root.path().c_str(), nullptr, "*.cfg", &count, false);
    const std::vector<std::string> names = take(list, count);
    // Only names of the top folder begin with a backslash; a folder is listed too when it matches.
    const std::set<std::string> expected{"\\top.cfg", "maps\\m.cfg", "maps\\deep\\d.cfg", "\\cfgdir.cfg"};
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()), expected);
    EXPECT_EQ(names.size(), expected.size());
}

TEST_F(Listing, AFilteredPathTooLongIsSkippedNotCut) {
    const std::string longFolder(200, 'd');
    root.makeFolder(longFolder);
    root.write(longFolder + "/short.cfg", "x");
    try {
        root.write(longFolder + "/" + std::string(51, 'f') + ".cfg", "x"); // 200 + 1 + 55 = 256 characters
    } catch (const std::exception&) {
        GTEST_SKIP() << "this system holds no path that long";
    }
    // Patterns see only a path's first 63 characters, so "d*" matches both files, and a cut path too.
    std::int32_t count = 0;
    char** list = Sys_ListDirectory(root.path().c_str(), nullptr, "d*", &count, false);
    EXPECT_EQ(take(list, count), std::vector<std::string>{longFolder + "\\short.cfg"});
}

TEST(ListingLimits, The4096thNameIsNotListed) {
    TempFolder root;
    for (int i = 0; i < SYS_MAX_LISTED_NAMES + 1; ++i) {
        root.write("f" + std::to_string(i), "");
    }
    EXPECT_EQ(listed(root.path(), "").size(), static_cast<std::size_t>(SYS_MAX_LISTED_NAMES));
    std::int32_t count = 0;
    char** list = Sys_ListDirectory(root.path().c_str(), nullptr, "*", &count, false);
    EXPECT_EQ(take(list, count).size(), static_cast<std::size_t>(SYS_MAX_LISTED_NAMES));
}
