// Names from peers, packs and modules: every spelling of a game path becomes the one name it really is, as
// Windows would open it, or is refused; the pack lists a server sends are read by those names.
#include "fs_fixture.h"

#include <string>

namespace fstest {
namespace {

struct spelling_t {
    std::string given;
    const char* canonical; // null: refused
};

TEST(GamePaths, EachSpellingIsTheNameItReallyIsOrIsRefused) {
    const std::string longest(255, 'x');
    const spelling_t cases[] = {
        {"maps/a.bsp", "maps/a.bsp"},
        {"/maps/a.bsp", "maps/a.bsp"},
        {"\\maps\\a.bsp", "maps/a.bsp"},
        {"maps//a.bsp", "maps/a.bsp"},
        {"./base/assets0", "base/assets0"},
        {"base/./assets0", "base/assets0"},
        {"base//assets0", "base/assets0"},
        {"Base\\Assets0", "Base/Assets0"}, // case is kept; comparisons ignore it
        {"base/assets0.pk3.", "base/assets0.pk3"},
        {"base. /assets0.pk3 . ", "base/assets0.pk3"},
        {"base/", "base"},
        {"console.pk3", "console.pk3"},
        {"a..b/c", "a..b/c"},
        {std::string(300, '/') + "x", "x"},
        {longest, longest.c_str()},
        {"..", nullptr},
        {"../evil.pk3", nullptr},
        {"base/../x", nullptr},
        {"base\\..\\x", nullptr},
        {"base/.../x", nullptr},
        {"base/ /x", nullptr},
        {"base/. ./x", nullptr},
        {"", nullptr},
        {"/", nullptr},
        {"./.", nullptr},
        {"C:evil.pk3", nullptr},
        {"c:/x", nullptr},
        {"base/a.pk3:stream", nullptr},
        {"base/con.pk3", nullptr},
        {"AUX", nullptr},
        {"base/lpt1 .txt", nullptr},
        {"base/a\nb", nullptr},
        {longest + "y", nullptr},
        {std::string(200, 'a') + "/" + std::string(60, 'b'), nullptr},
    };
    for (const spelling_t& c : cases) {
        SCOPED_TRACE(c.given);
        char out[MAX_OSPATH];
        const char* why = nullptr;
        const bool taken = FS_CanonicalGamePath(c.given.c_str(), out, &why);
        if (c.canonical != nullptr) {
            EXPECT_TRUE(taken) << why;
            EXPECT_STREQ(out, c.canonical);
        } else {
            EXPECT_FALSE(taken) << out;
            EXPECT_STREQ(out, "");
            EXPECT_NE(why, nullptr);
        }
    }
}

TEST(GamePaths, AnAliasOfAnAssetPackIsTheAssetPack) {
    for (const char* name : {"./base/assets0", "base//assets0", "base/./assets0", "BASE\\ASSETS8.", "/base/assets3 "}) {
        EXPECT_EQ(FS_IsAssetPack(name, "base"), 1) << name;
    }
    for (const char* name : {"base/assets0x", "base/../base/assets0", "base/sub/assets0", "c:base/assets0"}) {
        EXPECT_EQ(FS_IsAssetPack(name, "base"), 0) << name;
    }
}

class HostilePackNames : public GameRoots {};

// Each name a server may list as a referenced pack, and the download text the client makes of it: nothing
// for the game's own packs and for names that are no game path, else the pack by its real name.
TEST_F(HostilePackNames, MissingPacksGoByTheirRealNamesAndNeverByTheGamesOwn) {
    start();
    const std::string longName = "mod/" + std::string(240, 'x');
    const spelling_t cases[] = {
        {"./base/assets0", nullptr},
        {"base//assets0", nullptr},
        {"base/./assets0", nullptr},
        {"BASE\\ASSETS1.", nullptr},
        {"missionpack/./assets2", nullptr},
        {"../evil", nullptr},
        {"mod/../../evil", nullptr},
        {"c:/evil", nullptr},
        {"mod/aux", nullptr},
        {"mod/a@b", nullptr},
        {longName, nullptr},
        {"mod\\extra", "@mod/extra.pk3@mod/extra.pk3"},
        {"./mod//extra.", "@mod/extra.pk3@mod/extra.pk3"},
        {"/Mod/Extra", "@Mod/Extra.pk3@Mod/Extra.pk3"},
    };
    for (const spelling_t& c : cases) {
        SCOPED_TRACE(c.given);
        FS_SetServerReferencedPacks("77", c.given.c_str());
        char buffer[1024] = "untouched";
        testing::internal::CaptureStdout();
        const int missing = FS_ListMissingPacks(buffer, sizeof buffer, true);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(missing, c.canonical != nullptr ? 1 : 0);
        EXPECT_STREQ(buffer, c.canonical != nullptr ? c.canonical : "");
        // The game's own packs are passed over quietly; a name that is no game path is refused aloud.
        const bool ownPack = FS_IsAssetPack(c.given.c_str(), "base") || FS_IsAssetPack(c.given.c_str(), "missionpack");
        EXPECT_EQ(printed.find("Invalid download name") != std::string::npos, c.canonical == nullptr && !ownPack)
            << printed;
    }
}

// A module's or a configuration's file names open the file they really name, and start-up still takes its
// configurations from folders only, however the name is written.
TEST_F(HostilePackNames, OpensGoByTheRealNameWhateverTheSpelling) {
    makePack(home / "base" / "zz_server.pk3", {{"autoexec.cfg", "bind w quit"}, {"maps/a.bsp", "downloaded"}});
    writeBytes(home / "base" / "vuruvo.cfg", "seta name mine");
    start();
    for (const char* name : {"autoexec.cfg", "./autoexec.cfg", "\\AUTOEXEC.CFG.", "x/../autoexec.cfg"}) {
        EXPECT_EQ(readGameFile(name), "<missing>") << name;
    }
    for (const char* name : {"vuruvo.cfg", "./vuruvo.cfg", "//Vuruvo.cfg ", "base/../vuruvo.cfg"}) {
        EXPECT_EQ(readGameFile(name),
                  std::string(name).find("..") == std::string::npos ? "seta name mine" : "<missing>")
            << name;
    }
    EXPECT_EQ(readGameFile("maps//a.bsp."), "downloaded");
    // Written names are taken the same way: never a device, never above the home folder.
    EXPECT_EQ(FS_FOpenFileWrite("aux.cfg"), 0);
    EXPECT_EQ(FS_FOpenFileWrite("../outside.cfg"), 0);
    const fshandle_t written = FS_FOpenFileWrite("./notes//kept.txt. ");
    ASSERT_NE(written, 0);
    FS_CloseHandle(written);
    EXPECT_TRUE(stdfs::exists(home / "base" / "notes" / "kept.txt"));
}
} // namespace
} // namespace fstest
