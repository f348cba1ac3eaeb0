/*
 * Checks what happens when a server dictates which packs may be used. The tests build packs, start
 * the file system, hand over checksum and name lists with FS_SetServerPacks or
 * FS_SetServerReferencedPacks, and look at what can still be read, in which order packs are
 * searched, and which text goes back to the server. Opening files marks their pack as referenced,
 * and the reference lists depend on those marks, so the reads before a list is asked for are part
 * of the test. Checksums are taken from the live search path, so they can be asked for only after
 * start().
 */
#include "fs_fixture.h"

#include <cstring>

namespace fstest {
namespace {
class PureServer : public GameRoots {
protected:
    std::int32_t checksumOf(const char* baseName) {
        for (const searchentry_t* node = fs.searchPath; node; node = node->next) {
            if (node->pack && !std::strcmp(node->pack->baseName, baseName)) {
                return node->pack->checksum;
            }
        }
        // Marks the test as failed but lets it go on, so the name of the missing pack is reported.
        ADD_FAILURE() << "no pack " << baseName;
        return 0;
    }
    // The pointer belongs to the search path and must not be freed by the test.
    packarchive_t* packNamed(const char* baseName) {
        for (const searchentry_t* node = fs.searchPath; node; node = node->next) {
            if (node->pack && !std::strcmp(node->pack->baseName, baseName)) {
                return node->pack;
            }
        }
        return nullptr;
    }
    std::vector<std::string> packOrder() {
        std::vector<std::string> order;
        for (const searchentry_t* node = fs.searchPath; node; node = node->next) {
            // Directories stand in the same chain and are left out here.
            if (node->pack) {
                order.push_back(node->pack->baseName);
            }
        }
        return order;
    }
};

TEST_F(PureServer, OnlyListedPacksAndConfigurationLikeLooseFilesAreSearched) {
    makePack(base / "base" / "allowed.pk3", {{"maps/a.bsp", "allowed"}});
    makePack(base / "base" / "zother.pk3", {{"maps/a.bsp", "other"}, {"maps/b.bsp", "other b"}});
    writeBytes(base / "base" / "autoexec.cfg", "loose cfg");
    writeBytes(base / "base" / "maps" / "c.bsp", "loose map");
    start();
    // Without a list zother is searched first, as later names come before earlier ones.
    EXPECT_EQ(readGameFile("maps/a.bsp"), "other");
    // The numbers 111 and 222 are extra entries for packs this client does not have; they must not
    // disturb the one that matches.
    const std::string list = std::to_string(checksumOf("allowed")) + " 111 222";
    FS_SetServerPacks(list.c_str(), "base/allowed x y");
    EXPECT_EQ(readGameFile("maps/a.bsp"), "allowed");
    EXPECT_EQ(readGameFile("maps/b.bsp"), "<missing>");
    EXPECT_EQ(readGameFile("autoexec.cfg"), "loose cfg");
    // A loose map is hidden by the list although a loose .cfg file is still read.
    EXPECT_EQ(readGameFile("maps/c.bsp"), "<missing>");

    testing::internal::CaptureStdout();
    FS_PathCommand();
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("zother.pk3 (2 files)\n    not on the pure list\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("allowed.pk3 (1 files)\n    on the pure list\n"), std::string::npos) << printed;
}

TEST_F(PureServer, PacksMoveToTheFrontInTheListsOrderAndDroppingTheListRestarts) {
    for (const char* name : {"a", "b", "c", "d"}) {
        makePack(base / "base" / (std::string(name) + ".pk3"), {{std::string(name) + ".txt", name}});
    }
    start();
    EXPECT_EQ(packOrder(), (std::vector<std::string>{"d", "c", "b", "a"}));
    const std::string list = std::to_string(checksumOf("a")) + " " + std::to_string(checksumOf("b"));
    FS_SetServerPacks(list.c_str(), nullptr);
    // The feed is unchanged, and the call is still needed: after it the listed packs stand in
    // front.
    FS_RestartIfNeeded(fs.checksumFeed);
    EXPECT_TRUE(fs.reordered);
    // The head (the home directory) stays; the listed packs follow it in the list's order.
    EXPECT_NE(fs.searchPath->dir, nullptr);
    EXPECT_EQ(packOrder(), (std::vector<std::string>{"a", "b", "d", "c"}));
    EXPECT_EQ(readGameFile("a.txt"), "a");
    // An empty list ends pure mode and restores the normal order at once, with no further call.
    FS_SetServerPacks("", nullptr);
    EXPECT_FALSE(fs.reordered);
    EXPECT_EQ(packOrder(), (std::vector<std::string>{"d", "c", "b", "a"}));
}

TEST_F(PureServer, ReferenceFlagsFollowWhatWasOpened) {
    makePack(base / "base" / "p.pk3", {{"scripts/a.shader", "s"},
                                       {"levelshots/m.tga", "l"},
                                       {"maps/m.bsp", "m"},
                                       {"vm/vuruvo_cgame.jxvm", "c"},
                                       {"mp/vuruvo_uix86.dll", "u"},
                                       {"vm/vuruvo_game.jxvm", "g"}});
    start();
    packarchive_t* pack = packNamed("p");
    ASSERT_NE(pack, nullptr);
    readGameFile("scripts/a.shader");
    readGameFile("levelshots/m.tga");
    // Shaders and level pictures do not mark a pack, so merely looking through them does not make
    // it needed.
    EXPECT_EQ(pack->referenced, 0);
    readGameFile("maps/m.bsp");
    EXPECT_EQ(pack->referenced, PACKREF_GENERAL);
    readGameFile("vm/vuruvo_cgame.jxvm");
    readGameFile("mp/vuruvo_uix86.dll");
    readGameFile("vm/vuruvo_game.jxvm");
    // Each open adds its own bit and keeps the earlier ones.
    EXPECT_EQ(pack->referenced, PACKREF_GENERAL | PACKREF_CGAME | PACKREF_UI | PACKREF_GAME);
    FS_ResetPackReferences(PACKREF_CGAME | PACKREF_UI);
    EXPECT_EQ(pack->referenced, PACKREF_GENERAL | PACKREF_GAME);
    // Zero clears all the marks rather than none.
    FS_ResetPackReferences(0);
    EXPECT_EQ(pack->referenced, 0);
}

TEST_F(PureServer, ProofTextListsModulePacksThenGeneralOnesAndTheEncodedCount) {
    makePack(base / "base" / "a.pk3", {{"maps/a.bsp", "a"}});
    makePack(base / "base" / "b.pk3", {{"vm/vuruvo_cgame.jxvm", "c"}, {"maps/b.bsp", "b"}});
    makePack(base / "base" / "c.pk3", {{"scripts/x.shader", "x"}});
    // Set before start(); the feed goes into the closing number of the proof text.
    fs.checksumFeed = 4242;
    start();
    const std::int32_t a = packNamed("a")->pureChecksum;
    const std::int32_t b = packNamed("b")->pureChecksum;
    // With nothing referenced the module part is empty, and the number is the feed combined by XOR
    // with a count of 0.
    EXPECT_EQ(std::string(FS_ReferencedPackPureSumList()), "@ " + std::to_string(4242 ^ 0) + " ");
    readGameFile("maps/a.bsp");
    readGameFile("maps/b.bsp");
    readGameFile("vm/vuruvo_cgame.jxvm");
    // This opens a file in c, but a shader leaves no mark, so c is absent from the text below.
    readGameFile("scripts/x.shader");
    // Pack b stands before the '@' for its module and again after it for its map, yet it enters
    // the XOR once; 2 is the number of general packs. They follow in search order, b before a.
    const std::string expected = std::to_string(b) + " @ " + std::to_string(b) + " " + std::to_string(a) + " " +
                                 std::to_string(4242 ^ b ^ a ^ 2) + " ";
    EXPECT_EQ(std::string(FS_ReferencedPackPureSumList()), expected);
    // The feed is global, so it is put back for the tests that follow.
    fs.checksumFeed = 0;
}

TEST_F(PureServer, ServerListsNameEveryPackAndTheReferencedOnes) {
    makePack(base / "base" / "a.pk3", {{"x.bsp", "a"}});
    makePack(base / "base" / "b.pk3", {{"y.txt", "b"}});
    stdfs::create_directories(base / "mod");
    makePack(base / "mod" / "m.pk3", {{"z.txt", "m"}});
    // The game folder must be chosen before start(), which builds the search path: mod packs
    // first, then those of base.
    Cvar_Assign("fs_game", "mod");
    start();
    readGameFile("x.bsp");
    const std::string a = std::to_string(packNamed("a")->checksum);
    const std::string b = std::to_string(packNamed("b")->checksum);
    const std::string m = std::to_string(packNamed("m")->checksum);
    EXPECT_EQ(std::string(FS_PackSumList()), m + " " + b + " " + a + " ");
    EXPECT_EQ(std::string(FS_PackNameList()), "m b a");
    // The mod pack counts as referenced for its folder; b was never used.
    EXPECT_EQ(std::string(FS_ReferencedPackSumList()), m + " " + a + " ");
    EXPECT_EQ(std::string(FS_ReferencedPackNameList()), "mod/m  base/a");
    std::int32_t pure = 0;
    // A hit answers 1 and stores the pure checksum of the pack; a file in no pack answers -1.
    // Neither b nor y.txt had to be opened for this.
    EXPECT_EQ(FS_PackHoldsFile("y.txt", &pure), 1);
    EXPECT_EQ(pure, packNamed("b")->pureChecksum);
    EXPECT_EQ(FS_PackHoldsFile("nothing.txt", &pure), -1);
}

TEST_F(PureServer, MissingPacksSkipAssetsHostileNamesAndPacksWeHave) {
    makePack(base / "base" / "have.pk3", {{"x", "y"}});
    start();
    const std::string have = std::to_string(checksumOf("have"));
    // Sums and names pair up by position. base/assets3 is dropped as an asset pack and base/have
    // because its sum matches; "../evil", "mod/a@b" and "c:/x" are dropped for their names. That
    // leaves extra (3), local (7) and z (255).
    FS_SetServerReferencedPacks(("1 " + have + " 3 4 5 6 7 255").c_str(),
                                "base/assets3 base/have mod/extra ../evil mod/a@b c:/x mod/local mod/z");
    // Written after start(), so the pack is not in the search path, but its name is taken on disk.
    // The download therefore gets the checksum in its local name: 7 becomes 00000007.
    writeBytes(home / "mod" / "local.pk3", "old");
    char buffer[512];
    EXPECT_EQ(FS_ListMissingPacks(buffer, sizeof buffer, true), 1);
    // Each entry is '@' and the remote name, then '@' and the local name. A name that itself held
    // '@' would read as two fields.
    EXPECT_STREQ(buffer, "@mod/extra.pk3@mod/extra.pk3@mod/local.pk3@mod/local.00000007.pk3@mod/z.pk3@mod/z.pk3");
    EXPECT_EQ(FS_ListMissingPacks(buffer, sizeof buffer, false), 1);
    EXPECT_STREQ(buffer, "mod/extra.pk3\nmod/local.pk3 (local file exists with wrong checksum)\nmod/z.pk3\n");
    // A buffer that cannot take the second entry ends the download text after the first.
    char small[40];
    // The first entry takes 28 characters and the second 37, which 40 bytes cannot hold. It is
    // left out whole, not cut, and the answer is still 1.
    EXPECT_EQ(FS_ListMissingPacks(small, sizeof small, true), 1);
    EXPECT_STREQ(small, "@mod/extra.pk3@mod/extra.pk3");
    // Empty lists clear the server's demands, so nothing is missing any more.
    FS_SetServerReferencedPacks("", "");
    EXPECT_EQ(FS_ListMissingPacks(buffer, sizeof buffer, true), 0);
}

TEST(AssetPacks, NamesAreTheGameAndAssetsWithOneDigit) {
    EXPECT_EQ(FS_IsAssetPack("base/assets0", "base"), 1);
    // Case and the kind of slash do not matter, and 8 is the highest digit that counts.
    EXPECT_EQ(FS_IsAssetPack("BASE\\ASSETS8", "base"), 1);
    EXPECT_EQ(FS_IsAssetPack("base/assets9", "base"), 0);
    EXPECT_EQ(FS_IsAssetPack("missionpack/assets1", "base"), 0);
    // The digit must end the name, so "assets10" is an ordinary pack.
    EXPECT_EQ(FS_IsAssetPack("base/assets10", "base"), 0);
}
} // namespace
} // namespace fstest
