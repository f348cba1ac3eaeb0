// Game paths ignore case on every host, loose files included.
#include "core/files/files.h"
#include "support/core_environment.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// A negative length means the file was not found and there is nothing to free; otherwise the bytes
// are copied before the buffer is released.
std::string readGameFile(const char* gamePath) {
    void* data = nullptr;
    const std::int32_t length = FS_ReadFile(gamePath, &data);
    if (length < 0) {
        return "<missing>";
    }
    std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(length));
    FS_FreeFile(data);
    return bytes;
}
} // namespace

TEST(PathCase, LooseFilesOpenWhateverTheCaseOfThePath) {
    const testsupport::CoreEnvironment core;
    core.writeGameFile("Ext_Data/RMG/Small.Mission", "mission");
    core.writeGameFile("maps/arena.bsp", "map");
    EXPECT_EQ(readGameFile("ext_data/rmg/small.mission"), "mission");
    EXPECT_EQ(readGameFile("EXT_DATA\\rmg\\SMALL.MISSION"), "mission");
    EXPECT_EQ(readGameFile("Maps/Arena.BSP"), "map");
    // Ignoring case must not loosen the match: a name one letter short misses, and so does a path
    // that treats a file as a folder.
    EXPECT_EQ(readGameFile("maps/arena.bs"), "<missing>");
    EXPECT_EQ(readGameFile("ext_data/rmg/small.mission/x"), "<missing>");
}
