/*
 * Checks how the file system lists names: by folder and extension, by filter, into a caller's
 * buffer, and as the list of mods. Most tests fill packs and directories, call start(), and
 * compare what the search path gives, where packs and directories feed one list without
 * duplicates. Order matters in several of them, since the first source searched decides both the
 * position and the spelling of a name. The last test works on the list helpers directly and also
 * settles who frees the names.
 */
#include "fs_fixture.h"

namespace fstest {
namespace {
class Listings : public GameRoots {
protected:
    std::vector<std::string> collect(const char* path, const char* extension, const char* filter = nullptr) {
        // Starts at -1 so that a call which forgets to store a count fails the comparison, even
        // for an empty result.
        std::int32_t count = -1;
        char** list = FS_CollectFilteredFiles(path, extension, filter, &count);
        std::vector<std::string> names;
        // The list ends with a null pointer, and a null list counts as empty. Names are copied
        // here because the release below frees them.
        for (std::int32_t i = 0; list && list[i]; ++i) {
            names.push_back(list[i]);
        }
        EXPECT_EQ(count, static_cast<std::int32_t>(names.size()));
        FS_ReleaseFileList(list);
        return names;
    }
};

TEST_F(Listings, AFolderListsItsNamesOnceFromPacksAndDirectories) {
    // For "maps" and ".bsp" the members one folder down still count, as x/b.bsp, but x/y/c.bsp and
    // deeper ones do not. mapsfoo shares just the letters, not the folder, and notes.txt has
    // another extension.
    makePack(base / "base" / "pak0.pk3", {{"maps/a.bsp", ""},
                                          {"maps/x/b.bsp", ""},
                                          {"maps/x/y/c.bsp", ""},
                                          {"maps/x/y/z/d.bsp", ""},
                                          {"mapsfoo/e.bsp", ""},
                                          {"maps/notes.txt", ""},
                                          {"MAPS/Shared.BSP", ""}});
    makePack(base / "base" / "pak1.pk3", {{"maps/shared.bsp", ""}});
    writeBytes(base / "base" / "maps" / "a.bsp", "");
    writeBytes(base / "base" / "maps" / "loose.bsp", "");
    start();
    // pak1 is searched first, so its spelling of the shared name is the one kept.
    EXPECT_EQ(collect("maps", ".bsp"), (std::vector<std::string>{"shared.bsp", "a.bsp", "x/b.bsp", "loose.bsp"}));
    // The slash after the folder and the dot before the extension are both optional.
    EXPECT_EQ(collect("maps/", "bsp"), collect("maps", ".bsp"));
    EXPECT_EQ(collect("mapsfoo", "bsp"), (std::vector<std::string>{"e.bsp"}));
    // A path with a parent step gives an empty list.
    EXPECT_TRUE(collect("../base", "bsp").empty());
}

// Sub-folders ("/") come from the members inside them, so a pack needs no entries for its folders; a pack's
// folder entries and a directory's folders name the same folder the same way, once.
TEST_F(Listings, SubFoldersAreFoundInPacksWithAndWithoutFolderEntries) {
    // The folder english is known here only through the file inside it, and deep belongs to
    // strings/german, so it must not show up under strings. stringsx is a neighbour whose name
    // starts the same way.
    makePackWithLibrary(base / "base" / "bare.pk3", {{"strings/english/menus.str", "x"},
                                                     {"strings/german/deep/more.str", "x"},
                                                     {"strings/top.str", "x"},
                                                     {"stringsx/other/a.str", "x"}});
    makePackWithLibrary(
        base / "base" / "zipped.pk3",
        {{"strings/", ""}, {"strings/English/", ""}, {"strings/French/", ""}, {"strings/French/menus.str", "x"}});
    // Holds no files, yet it is listed, because a real directory counts by itself.
    stdfs::create_directories(base / "base" / "strings" / "spanish");
    start();
    // Directory listings hold "." and ".." too, packs keep their names in lower case, and the order is the
    // search path's: compare the folders as sets.
    const auto folders = [&](const char* path) {
        std::vector<std::string> names = collect(path, "/");
        // Dropping names that start with a dot removes "." and "..".
        std::erase_if(names, [](const std::string& folder) { return folder[0] == '.'; });
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(folders("strings"), (std::vector<std::string>{"english", "french", "german", "spanish"}));
    EXPECT_EQ(folders("strings/german"), (std::vector<std::string>{"deep"}));
    EXPECT_EQ(folders(""), (std::vector<std::string>{"strings", "stringsx"}));
}

TEST_F(Listings, UnderAPureListDirectoriesListOnlyEffectFiles) {
    makePack(base / "base" / "pak0.pk3", {{"maps/a.bsp", ""}});
    writeBytes(base / "base" / "maps" / "loose.bsp", "");
    writeBytes(base / "base" / "effects" / "spark.fcf", "");
    start();
    std::int32_t checksum = 0;
    // There is one pack in this test, so the loop ends with its checksum.
    for (const searchentry_t* node = fs.searchPath; node; node = node->next) {
        if (node->pack) {
            checksum = node->pack->checksum;
        }
    }
    // Naming the pack's checksum puts the search under a pure list: the loose map disappears while
    // the loose .fcf file is still listed.
    FS_SetServerPacks(std::to_string(checksum).c_str(), nullptr);
    EXPECT_EQ(collect("maps", "bsp"), (std::vector<std::string>{"a.bsp"}));
    EXPECT_EQ(collect("effects", "fcf"), (std::vector<std::string>{"spark.fcf"}));
}

TEST_F(Listings, AFilterMatchesWholePathsInPacksAndDirectories) {
    makePack(base / "base" / "pak0.pk3", {{"maps/kzdm1.bsp", ""}, {"maps/other.bsp", ""}});
    writeBytes(base / "base" / "maps" / "kzdm2.bsp", "");
    start();
    // Capture starts after start(), so just the command's own output is compared.
    testing::internal::CaptureStdout();
    // The pattern names no folder, yet it matches maps/kzdm1.bsp, because the filter is tried on
    // the whole path and '*' also runs across '/'.
    Cmd_RunLine("fdir *kzdm*");
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_EQ(printed, "---------------\nmaps/kzdm1.bsp\nmaps/kzdm2.bsp\n2 files listed\n");
}

TEST_F(Listings, TheBufferFormStopsAtTheFirstNameThatDoesNotFit) {
    makePack(base / "base" / "pak0.pk3", {{"d/abc", ""}, {"d/defgh", ""}});
    start();
    char buffer[10];
    // The filler shows that the ending zero of the first name was really written.
    std::memset(buffer, '#', sizeof buffer);
    const std::vector<std::string> names = collect("d", ""); // in the zip tool's member order
    ASSERT_EQ(names.size(), 2u);
    // An exact fit is refused too: 4 + 6 bytes would fill all 10, and the second name is still
    // left out.
    EXPECT_EQ(FS_FileListToBuffer("d", "", buffer, 10), 1); // "abc" and "defgh" with their zeros need 10
    EXPECT_STREQ(buffer, names[0].c_str());
    char roomy[64];
    EXPECT_EQ(FS_FileListToBuffer("d", "", roomy, sizeof roomy), 2);
    // Names stand back to back, each with its own zero.
    EXPECT_EQ(std::string(roomy, 10), names[0] + '\0' + names[1] + '\0');
}

TEST_F(Listings, TheModListSkipsBaseHiddenAndEmptyFoldersAndCutsDescriptions) {
    makePack(base / "alpha" / "a.pk3", {{"x", "y"}});
    writeBytes(base / "alpha" / "description.txt", std::string(60, 'D'));
    makePack(home / "beta" / "b.pk3", {{"x", "y"}});
    makePack(base / ".hidden" / "h.pk3", {{"x", "y"}});
    stdfs::create_directories(base / "nopacks");
    makePack(base / "base" / "p.pk3", {{"x", "y"}});
    start();
    char buffer[256];
    const std::int32_t count = FS_FileListToBuffer("$modlist", "", buffer, sizeof buffer);
    // The walk below expects four strings, so a wrong count must stop the test before it runs past
    // the text.
    ASSERT_EQ(count, 2);
    std::vector<std::string> parts;
    // Each mod gives two strings, folder then description, and the step skips the text and its
    // zero. Without a description file the folder name is repeated, as for beta; the 60 letters of
    // alpha are cut to 48.
    for (const char* at = buffer; parts.size() < 4; at += std::strlen(at) + 1) {
        parts.emplace_back(at);
    }
    // The home root is listed first; "alpha" takes its description from the base root.
    EXPECT_EQ(parts, (std::vector<std::string>{"beta", "beta", "alpha", std::string(48, 'D')}));
}

TEST(NameLists, SortSplitAndJoin) {
    // Sorting ignores case and treats '\' as '/'. "bz" comes before "b_x" because letters compare
    // as capitals: 'Z' is 0x5A and '_' is 0x5F, whereas 'z' would come after it.
    char* names[] = {Z_DupString("b_x"), Z_DupString("B\\a"), Z_DupString("bz"), Z_DupString("b/a")};
    FS_SortNames(names, 4);
    EXPECT_STREQ(names[0], "B\\a"); // equal names keep their order
    EXPECT_STREQ(names[1], "b/a");
    EXPECT_STREQ(names[2], "bz");
    EXPECT_STREQ(names[3], "b_x");

    char folder[MAX_OSPATH];
    std::int32_t depth = 0;
    // Both kinds of slash count towards the depth, here 2, and the folder keeps the slashes it was
    // given.
    FS_SplitLastFolder("maps\\x/y.bsp", folder, &depth);
    EXPECT_STREQ(folder, "maps\\x");
    EXPECT_EQ(depth, 2);
    FS_SplitLastFolder("flat", folder, &depth);
    EXPECT_STREQ(folder, "");
    EXPECT_EQ(depth, 0);

    // One slot more than the limit leaves room for the ending null.
    char* list[MAX_FOUND_FILES + 1] = {};
    std::int32_t count = FS_AppendUniqueName("One", list, 0);
    // Differs from "One" in case only, so the count stays at 1 and the first spelling is kept.
    count = FS_AppendUniqueName("one", list, count);
    EXPECT_EQ(count, 1);

    auto** a = static_cast<char**>(Z_Malloc(2 * sizeof(char*), TAG_FILESYS));
    a[0] = list[0];
    a[1] = nullptr;
    auto** c = static_cast<char**>(Z_Malloc(3 * sizeof(char*), TAG_FILESYS));
    c[0] = names[0];
    c[1] = names[1];
    c[2] = nullptr;
    // A null list is skipped. The result takes over the names, giving "One", "B\a", "b/a" and the
    // ending null at index 3; a and c are not used again.
    char** joined = FS_JoinNameLists(a, nullptr, c);
    ASSERT_NE(joined, nullptr);
    EXPECT_STREQ(joined[0], "One");
    EXPECT_STREQ(joined[1], "B\\a");
    EXPECT_EQ(joined[3], nullptr);
    Sys_ReleaseFileList(joined);
    // These two names were put in no list, so releasing the joined list does not free them.
    Z_Free(names[2]);
    Z_Free(names[3]);
}
} // namespace
} // namespace fstest
