/*
 * Starts, re-initializes and restarts the file system against real folders, then checks which
 * files are found, which base folder is remembered and which checksum feed is in force. Settings
 * are made through cvars before the call under test. The global fs outlives a single test, so the
 * fixture clears the remembered folders and the feed before the base class cleans up.
 */
#include "fs_fixture.h"

namespace fstest {
namespace {
class Restarts : public GameRoots {
protected:
    void TearDown() override {
        fs.lastValidBase[0] = '\0';
        fs.lastValidGame[0] = '\0';
        fs.checksumFeed = 0;
        GameRoots::TearDown();
    }
};

TEST_F(Restarts, FirstStartNeedsTheDefaultConfiguration) {
    stdfs::remove(base / "base" / "vuruvo_default.cfg");
    // No last valid folder is recorded yet, so the failure ends the process and needs a death
    // test. The next test has one recorded and gets an ErrorUnwind instead.
    EXPECT_DEATH(FS_FirstInit(), "Couldn't load vuruvo_default.cfg");
}

TEST_F(Restarts, AFolderWithoutTheDefaultConfigurationFallsBackToTheLastValidOne) {
    makePack(base / "base" / "pak0.pk3", {{"a.txt", "base"}});
    FS_FirstInit();
    EXPECT_STREQ(fs.lastValidBase, base.string().c_str());

    const stdfs::path elsewhere = top / "nowhere";
    stdfs::create_directories(elsewhere / "base");
    Cvar_Assign("fs_basepath", elsewhere.string().c_str());
    // The call throws and yet leaves a working file system: the old base path is back in the cvar,
    // a.txt can be read, and the feed passed in, 5, is kept.
    EXPECT_THROW(FS_Reinitialize(5), ErrorUnwind);
    EXPECT_STREQ(Cvar_TextOf("fs_basepath"), base.string().c_str());
    EXPECT_EQ(readGameFile("a.txt"), "base");
    EXPECT_EQ(fs.checksumFeed, 5);
}

TEST_F(Restarts, RestartIfNeededActsOnANewModFolderOrFeed) {
    stdfs::create_directories(base / "mod");
    makePack(base / "mod" / "m.pk3", {{"a.txt", "mod"}});
    makePack(base / "base" / "b.pk3", {{"a.txt", "base"}});
    FS_FirstInit();
    EXPECT_EQ(readGameFile("a.txt"), "base");

    Cvar_Assign("fs_game", "base"); // the same folder as none: no restart
    const searchentry_t* before = fs.searchPath;
    FS_RestartIfNeeded(0);
    EXPECT_EQ(fs.searchPath, before);
    // The change counts as handled although nothing was rebuilt, so a later call does not see it
    // again.
    EXPECT_EQ(fs.game->modified, 0);

    Cvar_Assign("fs_game", "mod");
    FS_RestartIfNeeded(0);
    EXPECT_EQ(readGameFile("a.txt"), "mod");

    // The head of the list is the mod directory under the home root, so the entry after it is
    // expected to be m.pk3.
    const std::int32_t oldPure = fs.searchPath->next->pack ? fs.searchPath->next->pack->pureChecksum : 0;
    FS_RestartIfNeeded(99);
    EXPECT_EQ(fs.checksumFeed, 99);
    ASSERT_NE(fs.searchPath->next->pack, nullptr);
    EXPECT_NE(fs.searchPath->next->pack->pureChecksum, oldPure); // the feed keys the pure checksums
}

TEST_F(Restarts, CdPathFilesAreCopiedToTheBasePathWhenAsked) {
    Cvar_Assign("fs_cdpath", cd.string().c_str());
    writeBytes(cd / "base" / "maps" / "cd.bsp", "from cd");
    start();
    Cvar_Assign("fs_copyfiles", "1");
    EXPECT_EQ(readGameFile("maps/cd.bsp"), "from cd");
    EXPECT_EQ(readBytes(base / "base" / "maps" / "cd.bsp"), "from cd");

    // Mirror mode: an out-of-date base copy is passed over and replaced from the CD.
    Cvar_Assign("fs_copyfiles", "2");
    writeBytes(cd / "base" / "maps" / "cd.bsp", "newer on cd");
    // Both writes can fall within one tick of the file clock, so the base copy is set back a whole
    // hour to be plainly the older one.
    stdfs::last_write_time(base / "base" / "maps" / "cd.bsp",
                           stdfs::last_write_time(cd / "base" / "maps" / "cd.bsp") - std::chrono::hours(1));
    EXPECT_EQ(readGameFile("maps/cd.bsp"), "newer on cd");
    EXPECT_EQ(readBytes(base / "base" / "maps" / "cd.bsp"), "newer on cd");
}
} // namespace
} // namespace fstest
