/*
 * Builds game folders and packs on disk, starts the file system on them and checks which source
 * answers for a name. The central test compares the engine with an independent model of the
 * priority order over random layouts, and the others pin down single rules: refused names and
 * folders, broken packs, counts and listings. The last part calls the helpers directly for
 * hashing, path order, pack checksums and system paths. Cvars that shape the search path are set
 * before start() or followed by restart(), because the path is built there.
 */
#include "fs_fixture.h"

#include "core/common/md4.h"

#include <algorithm>
#include <random>
#include <vector>

namespace fstest {
namespace {
// A source that can hold a game path: a pack or a directory of one game folder under one root.
struct Source {
    stdfs::path root;
    std::string folder;
    std::string pack; // empty: the directory itself
    // Maps each game path to its whole content, which is what a read has to return.
    std::map<std::string, std::string> files;
};

// Game-path order: upper case, '\' and ':' as '/'. Written apart from the engine's comparison.
std::string sortKey(std::string name) {
    for (char& c : name) {
        // The cast matters because std::toupper is undefined for negative values, which a plain
        // char may hold.
        c = c == '\\' || c == ':' ? '/' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return name;
}

// The whole priority order, highest first, as the search path should read: mod folder, base-game folder,
// "base"; inside each the home, base and CD roots; inside each the packs from the latest name down and
// the directory after them (or before them).
std::vector<const Source*> expectedOrder(const std::vector<Source>& sources, const std::vector<std::string>& folders,
                                         const std::vector<stdfs::path>& roots, bool dirBeforePak) {
    // The result points into the sources vector, so that vector must stay alive and must not grow
    // while the order is in use.
    std::vector<const Source*> order;
    for (const std::string& folder : folders) {
        for (const stdfs::path& root : roots) {
            std::vector<const Source*> packs;
            const Source* dir = nullptr;
            for (const Source& source : sources) {
                if (source.root != root || source.folder != folder) {
                    continue;
                }
                if (source.pack.empty()) {
                    // Stays null when no directory was listed for this root and folder, and then
                    // the order holds the packs alone.
                    dir = &source;
                } else {
                    packs.push_back(&source);
                }
            }
            // Descending order puts the latest name first. After folding, '_' is 95, 'B' is 66,
            // '1' is 49 and '0' is 48, so the four names used below rank PAK_a, pakB, pak1, pak0.
            std::sort(packs.begin(), packs.end(),
                      [](const Source* a, const Source* b) { return sortKey(a->pack) > sortKey(b->pack); });
            // The switch moves the directory only within its own root and folder. A loose file in
            // "base" still loses to any pack of the mod folder.
            if (dirBeforePak && dir) {
                order.push_back(dir);
            }
            order.insert(order.end(), packs.begin(), packs.end());
            if (!dirBeforePak && dir) {
                order.push_back(dir);
            }
        }
    }
    return order;
}

class SearchPath : public GameRoots {};

TEST_F(SearchPath, EachNameComesFromTheSourceABruteForceOrderPicks) {
    const std::vector<stdfs::path> roots = {home, base, cd};
    const std::vector<std::string> folders = {"mod", "extra", "base"};
    const std::vector<std::string> packNames = {"pak0.pk3", "pak1.pk3", "PAK_a.pk3", "pakB.pk3"};
    // The fixed seed makes a failing layout repeatable. The generator runs on from the first pass
    // into the second, so the two settings are tried on different layouts.
    std::mt19937 random(20261229);
    for (const bool dirBeforePak : {false, true}) {
        std::vector<Source> sources;
        for (const stdfs::path& root : roots) {
            for (const std::string& folder : folders) {
                // The directory is listed for each root and folder, while each pack below is
                // present with a chance of one half. That gives 9 directories and up to 36 packs.
                sources.push_back({root, folder, "", {}});
                for (const std::string& pack : packNames) {
                    if (random() % 2) {
                        sources.push_back({root, folder, pack, {}});
                    }
                }
            }
        }
        for (int name = 0; name < 40; ++name) {
            for (std::size_t s = 0; s < sources.size(); ++s) {
                // Each source holds a name with a chance of one in five, so a name usually has
                // several competing holders and may also have none.
                if (random() % 5 == 0) {
                    // The content carries the index of its source, so a failed comparison tells
                    // which source answered and which should have.
                    sources[s].files["data/file" + std::to_string(name) + ".txt"] = "from source " + std::to_string(s);
                }
            }
        }
        for (const Source& source : sources) {
            const stdfs::path folder = source.root / source.folder;
            stdfs::create_directories(folder);
            if (source.pack.empty()) {
                for (const auto& [name, bytes] : source.files) {
                    writeBytes(folder / name, bytes);
                }
            } else {
                // A pack that drew no files gets one empty member, because the zip reader refuses
                // an archive without any. The name "x" is not among those asked for, so the
                // expected results stay the same.
                makePack(folder / source.pack,
                         source.files.empty() ? std::map<std::string, std::string>{{"x", ""}} : source.files);
            }
        }
        // These settings must match the lists given to the model: fs_game supplies the first
        // folder, fs_basegame the second, and "base" comes last without being set.
        Cvar_Assign("fs_cdpath", cd.string().c_str());
        Cvar_Assign("fs_basegame", "extra");
        Cvar_Assign("fs_game", "mod");
        Cvar_Assign("fs_dirbeforepak", dirBeforePak ? "1" : "0");
        start();

        const std::vector<const Source*> order = expectedOrder(sources, folders, roots, dirBeforePak);
        for (int name = 0; name < 40; ++name) {
            const std::string gamePath = "data/file" + std::to_string(name) + ".txt";
            std::string expected = "<missing>";
            // The first source in the order that holds the name decides, and later ones are
            // shadowed. With no holder the expectation stays "<missing>", the text readGameFile
            // gives for an absent file.
            for (const Source* source : order) {
                if (auto found = source->files.find(gamePath); found != source->files.end()) {
                    expected = found->second;
                    break;
                }
            }
            EXPECT_EQ(readGameFile(gamePath.c_str()), expected) << gamePath << " dirbeforepak " << dirBeforePak;
        }
        // The packs must be closed before their folders can be removed on every platform. The
        // removal itself is needed too, since files left from the first pass would answer for
        // names that the second layout lacks.
        FS_Teardown();
        for (const std::string& folder : folders) {
            for (const stdfs::path& root : roots) {
                stdfs::remove_all(root / folder);
            }
        }
    }
}

TEST_F(SearchPath, ALaterPackBeatsAnEarlierOneAndBothBeatTheDirectory) {
    makePack(base / "base" / "pak0.pk3", {{"maps/a.bsp", "pak0"}});
    makePack(base / "base" / "pak1.pk3", {{"maps/a.bsp", "pak1"}});
    writeBytes(base / "base" / "maps" / "a.bsp", "loose");
    start();
    EXPECT_EQ(readGameFile("maps/a.bsp"), "pak1");
    EXPECT_EQ(readGameFile("MAPS\\A.BSP"), "pak1"); // pack names ignore case and take '\'
    Cvar_Assign("fs_dirbeforepak", "1");
    // The path built by start() still has the packs first, so it is built again to take in the new
    // setting.
    restart();
    EXPECT_EQ(readGameFile("maps/a.bsp"), "loose");
}

TEST_F(SearchPath, StartupConfigurationsComeOnlyFromFoldersAndTheGamesAssetPacks) {
    // A pack a server had the client download lands in the home folder, where it beats every other source.
    const std::map<std::string, std::string> hostile = {{"autoexec.cfg", "bind w quit"},
                                                        {"vuruvo.cfg", "seta name hostile"},
                                                        {"VURUVO_DEFAULT.CFG", "set hostile 1"},
                                                        {"maps/a.bsp", "downloaded"},
                                                        {"ui.cfg", "downloaded"}};
    // The upper-case name in this pack checks that the refusal ignores case just as the lookup
    // does; otherwise it would answer for vuruvo_default.cfg.
    makePack(home / "base" / "zz_server.pk3", hostile);
    makePack(base / "base" / "assets0.pk3", {{"vuruvo_default.cfg", "// installed"}});
    writeBytes(home / "base" / "vuruvo.cfg", "seta name mine");
    start();
    EXPECT_EQ(readGameFile("vuruvo_default.cfg"), "// installed");
    EXPECT_EQ(readGameFile("vuruvo.cfg"), "seta name mine");
    void* text = nullptr;
    // The downloaded pack is the one place holding autoexec.cfg, so refusing it there leaves the
    // name missing: the length is -1 and the buffer pointer stays null.
    EXPECT_EQ(FS_ReadFile("autoexec.cfg", &text), -1);
    EXPECT_EQ(text, nullptr);
    // Everything else in the pack is served as ever.
    EXPECT_EQ(readGameFile("maps/a.bsp"), "downloaded");
    // The refusal goes by the particular file name and not by the extension, so another .cfg in
    // the same pack is still served.
    EXPECT_EQ(readGameFile("ui.cfg"), "downloaded");
}

TEST_F(SearchPath, AModFolderNamedBaseIsNotAddedTwice) {
    Cvar_Assign("fs_game", "base");
    start();
    int directories = 0;
    for (const searchentry_t* node = fs.searchPath; node; node = node->next) {
        // The comparison adds 1 for a directory entry and 0 for a pack. Adding "base" twice would
        // give 4 with these two roots.
        directories += node->dir != nullptr;
    }
    EXPECT_EQ(directories, 2); // base and home roots
}

TEST_F(SearchPath, AGameFolderThatStepsUpIsRefused) {
    // This file lies outside the base folder, so reading it would show that the parent step had
    // been followed.
    writeBytes(top / "secret.txt", "outside");
    Cvar_Assign("fs_game", "..");
    start();
    for (const searchentry_t* node = fs.searchPath; node; node = node->next) {
        ASSERT_TRUE(node->dir) << "no packs expected";
        EXPECT_STREQ(node->dir->gamedir, "base");
    }
    EXPECT_EQ(readGameFile("secret.txt"), "<missing>");
    EXPECT_EQ(FS_ContainsParentStep(".."), 1);
    EXPECT_EQ(FS_ContainsParentStep("a/../b"), 1);
    EXPECT_EQ(FS_ContainsParentStep("a\\.."), 1);
    // Two dots count as a parent step only when they make up a whole path component, with either
    // slash as the separator. Inside a longer name they are ordinary characters.
    EXPECT_EQ(FS_ContainsParentStep("a..b/c"), 0);
}

TEST_F(SearchPath, AFileThatIsNoZipArchiveIsSkipped) {
    writeBytes(base / "base" / "broken.pk3", "this is not a zip archive at all");
    makePack(base / "base" / "good.pk3", {{"a.txt", "good"}});
    start();
    EXPECT_EQ(readGameFile("a.txt"), "good");
    // Counting the packs shows that the broken file leaves no entry behind, besides not stopping
    // the good one from loading.
    int packs = 0;
    for (const searchentry_t* node = fs.searchPath; node; node = node->next) {
        packs += node->pack != nullptr;
    }
    EXPECT_EQ(packs, 1);
}

TEST_F(SearchPath, TheFileCountCountsOnlyThePacksNowLoaded) {
    makePack(base / "base" / "a.pk3", {{"1", "x"}, {"2", "y"}, {"3", "z"}});
    start();
    EXPECT_EQ(fs.packedFileCount, 3);
    // The pack is replaced while nothing holds it: Windows refuses to replace a file that is open.
    FS_Teardown();
    makePack(base / "base" / "a.pk3", {{"1", "x"}});
    testing::internal::CaptureStdout();
    start();
    const std::string printed = testing::internal::GetCapturedStdout();
    // A count carried over from the first start would read 4 here, 3 old files and 1 new one.
    EXPECT_EQ(fs.packedFileCount, 1);
    EXPECT_NE(printed.find("1 files in pk3 files\n"), std::string::npos) << printed;
}

TEST_F(SearchPath, PathCommandListsPacksDirectoriesAndHandles) {
    makePack(base / "base" / "pak0.pk3", {{"a.txt", "x"}, {"b.txt", "y"}});
    start();
    // Handle numbers start at 1, as the expected listing below shows, so 0 can serve as the value
    // for no open file.
    fshandle_t handle = 0;
    FS_FOpenFileRead("a.txt", &handle, true);
    testing::internal::CaptureStdout();
    FS_PathCommand();
    const std::string printed = testing::internal::GetCapturedStdout();
    // The handle is closed after the listing has been captured, because the command shows handles
    // that are open at that moment.
    FS_CloseHandle(handle);
    // The listing follows the search priority: the home directory comes first, then the pack of
    // the base root, then that root's own directory. A blank line separates the open handles.
    const std::string expected = "Current search path:\n" + (home / "base").string() + "\n" +
                                 (base / "base" / "pak0.pk3").string() + " (2 files)\n" + (base / "base").string() +
                                 "\n\nhandle 1: a.txt\n";
    EXPECT_EQ(printed, expected);
}

TEST(PackIndex, NameHashIgnoresCaseSeparatorsAndEverythingFromTheFirstDot) {
    // The sizes are powers of two because the hash is masked with size - 1. With size 1 the mask
    // is 0, so every name falls into the single bucket 0.
    for (const std::int32_t size : {1, 64, 1024, 2048}) {
        EXPECT_EQ(FS_NameHash("maps/test.bsp", size), FS_NameHash("MAPS\\test.xyz", size));
        EXPECT_EQ(FS_NameHash("a.b/c", size), FS_NameHash("a", size)); // a dot inside a folder ends it too
        EXPECT_GE(FS_NameHash("maps/test.bsp", size), 0);
        EXPECT_LT(FS_NameHash("maps/test.bsp", size), size);
    }
    // h = sum of c * (i + 119) = 'a'*119 + 'b'*120 = 11543 + 11760; then folded and masked.
    const std::int32_t h = 97 * 119 + 98 * 120;
    EXPECT_EQ(FS_NameHash("ab", 1 << 30), (h ^ (h >> 10) ^ (h >> 20)) & ((1 << 30) - 1));
}

TEST(PackIndex, PathOrderFoldsCaseAndSeparators) {
    EXPECT_EQ(FS_PathOrder("maps/A.bsp", "MAPS\\a.BSP"), 0);
    EXPECT_EQ(FS_PathOrder("a:b", "a/b"), 0);
    // This holds because letters are folded to upper case: 'Z' is 90 and '_' is 95. Folding to
    // lower case would make 'z' 122 and turn the order round.
    EXPECT_EQ(FS_PathOrder("pakz", "pak_"), -1); // '_' sorts after every letter
    // When one name is the beginning of the other, the shorter one sorts first.
    EXPECT_EQ(FS_PathOrder("pak", "pak0"), -1);
    EXPECT_EQ(FS_PathOrder("b", "A"), 1);
    EXPECT_EQ(FS_PathNamesDiffer("x/Y", "X\\y"), 0);
    EXPECT_EQ(FS_PathNamesDiffer("x/Y", "X\\z"), 1);
}

class PackIndexSizes : public GameRoots {};

TEST_F(PackIndexSizes, HashSizeAndChecksumsFollowTheMembers) {
    // Each pair is a member count and the table size expected for it, a power of two with room for
    // all members: 1000 fits in 1024, but 1500 needs 2048. An empty index still gets one bucket.
    const std::pair<int, std::int32_t> cases[] = {{0, 1}, {1000, 1024}, {1500, 2048}};
    for (const auto& [members, hashSize] : cases) {
        const stdfs::path pack = top / ("p" + std::to_string(members) + ".pk3");
        if (members == 0) {
            // The zip reader refuses an empty archive, so make one whose only directory record is unreadable.
            makePack(pack, {{"lost", "data"}});
            std::string bytes = readBytes(pack);
            const std::size_t record = bytes.find("PK\x01\x02");
            ASSERT_NE(record, std::string::npos);
            // This overwrites the last byte of the signature that opens a central directory
            // record. The end record still announces one member, so the archive opens, but no
            // entry can be read and the index must come out empty.
            bytes[record + 3] = '\x7f';
            writeBytes(pack, bytes);
        } else {
            std::map<std::string, std::string> files;
            for (int i = 0; i < members; ++i) {
                // Each third member is empty, 334 of the 1000 in the second case. Empty members
                // still count as entries, although they add nothing to the checksum.
                files["f/" + std::to_string(i)] = i % 3 ? std::to_string(i) : "";
            }
            makePack(pack, files);
        }
        packarchive_t* index = FS_OpenPackArchive(pack.string().c_str(), pack.filename().string().c_str());
        ASSERT_NE(index, nullptr) << members;
        EXPECT_EQ(index->entryCount, members);
        EXPECT_EQ(index->hashSize, hashSize);
        EXPECT_STREQ(index->baseName, pack.stem().string().c_str());
        if (members == 0) {
            EXPECT_EQ(index->checksum, Com_DigestChecksum({})); // all empty: the empty input
        }
        FS_ClosePackArchive(index);
    }
}

TEST_F(PackIndexSizes, ChecksumIsTheDigestOfTheNonEmptyMembersCrcs) {
    if (!haveZipTools()) {
        GTEST_SKIP() << "the zip tool's listing is the oracle here";
    }
    const stdfs::path pack = top / "c.pk3";
    makePack(pack, {{"a", "alpha"}, {"b", ""}, {"c", "gamma"}});
    // The CRC-32 values as unzip reports them, in directory order: an oracle outside the engine.
    const std::string listing =
        run("unzip -Z -v " + quoted(pack) + " | grep -E 'file name|32-bit CRC|uncompressed size'");
    // Collects the digest input as bytes, four for each non-empty member.
    std::vector<std::uint8_t> words;
    std::istringstream lines(listing);
    std::string line;
    std::uint32_t crc = 0;
    while (std::getline(lines, line)) {
        if (line.find("32-bit CRC value") != std::string::npos) {
            // The value is kept until the size line of the same member arrives, since that line
            // decides whether it is used. This relies on the listing giving the CRC before the
            // uncompressed size.
            crc = static_cast<std::uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16));
        } else if (line.find("uncompressed size") != std::string::npos) {
            if (std::stoul(line.substr(line.find(':') + 1)) > 0) {
                // The low byte goes first whatever the host's byte order: 0x12345678 is stored as
                // 78 56 34 12.
                for (int shift = 0; shift < 32; shift += 8) {
                    words.push_back(static_cast<std::uint8_t>(crc >> shift));
                }
            }
        }
    }
    // "a" and "c" give four bytes each and the empty "b" gives none. Any other size means the
    // listing was not understood, and the comparison below would prove nothing.
    ASSERT_EQ(words.size(), 8u) << listing;
    // The feed must be set before the pack is opened, because the keyed checksum is worked out
    // during opening from the global value.
    fs.checksumFeed = 777;
    packarchive_t* index = FS_OpenPackArchive(pack.string().c_str(), "c.pk3");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->checksum, Com_DigestChecksum(words));
    EXPECT_EQ(index->pureChecksum, Com_DigestChecksumKeyed(words, 777));
    FS_ClosePackArchive(index);
    fs.checksumFeed = 0;
}

TEST(SystemPaths, FormsNormalizesAndRefusesOverlongPaths) {
    // Both separators become the host's, and runs of them one.
    std::string expected = "/r/base/maps/x/y.bsp";
    // The replacement starts at index 2, after "/r", because the root is expected back just as it
    // was passed in.
    std::replace(expected.begin() + 2, expected.end(), '/', SYS_PATH_SEPARATOR);
    EXPECT_STREQ(FS_MakeSystemPath("/r", "base", "maps\\\\x//y.bsp"), expected.c_str());
    const std::string longName(300, 'a');
    EXPECT_STREQ(FS_MakeSystemPath("/r", "base", longName.c_str()), "");
    // The prefix "/r/base/" takes 8 characters, so 247 more make 255, the longest path accepted.
    // One more character gives an empty string and not a shortened path.
    const std::string exact(255 - std::string("/r/base/").size(), 'b');
    EXPECT_EQ(std::string(FS_MakeSystemPath("/r", "base", exact.c_str())).size(), 255u);
    const std::string over = exact + "c";
    EXPECT_STREQ(FS_MakeSystemPath("/r", "base", over.c_str()), "");
}
} // namespace
} // namespace fstest
