// Navigation files rewritten on a full disk: the write reports failure and the older file stays whole.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_route.h"
#include "botlib/random_maze.h"
#include "botlib/route_fixture.h"

namespace botlibtest {
namespace {

class AasFullDisk : public RouteFixture {
protected:
    AasFullDisk() : world(RandomMaze(12, 5, 4)) {}

    std::filesystem::path mapFile(const char* name) const { return env.gameFolder() / "maps" / name; }
    std::string contents(const char* name) const {
        std::ifstream in(mapFile(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Points the file written aside at /dev/full, where every write fails as on a full disk.
    void fillDiskFor(const char* name) const {
        std::filesystem::create_symlink("/dev/full", mapFile(name).string() + ".tmp");
    }
    bool asideGone(const char* name) const {
        return !std::filesystem::exists(std::filesystem::symlink_status(mapFile(name).string() + ".tmp"));
    }

    CellWorld world;
};

TEST_F(AasFullDisk, TheRouteCacheKeepsTheOlderFile) {
    load(world);
    env.writeGameFile("maps/cells.rcd", "an older route cache");
    fillDiskFor("cells.rcd");
    EXPECT_FALSE(AAS_WriteRouteCacheFile());
    EXPECT_TRUE(Printed("couldn't write maps/cells.rcd"));
    EXPECT_EQ(contents("cells.rcd"), "an older route cache");
    EXPECT_TRUE(asideGone("cells.rcd"));
}

TEST_F(AasFullDisk, TheNavigationWorldKeepsTheOlderFile) {
    load(world);
    const std::string before = contents("cells.aas");
    ASSERT_FALSE(before.empty());
    fillDiskFor("cells.aas");
    EXPECT_FALSE(AAS_WriteWorldFile("maps/cells.aas"));
    EXPECT_TRUE(Printed("error writing maps/cells.aas"));
    EXPECT_EQ(contents("cells.aas"), before);
    EXPECT_TRUE(asideGone("cells.aas"));
}

} // namespace
} // namespace botlibtest
