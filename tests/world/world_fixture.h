// A scratch game folder for map files, and loading of built maps through the file system.
#pragma once

#include "map_builder.h"

#include "support/core_environment.h"
#include "support/table_guard.h"

#include "core/console/cvar.h"
#include "support/temp_folder.h"
#include "world/collision.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

class WorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<testsupport::CoreEnvironment>();
        root = env->gameFolder().parent_path().string();
        std::filesystem::create_directories(root + "/base/maps");
        std::filesystem::create_directories(root + "/base/shaders");
        Cvar_Assign("dedicated", "0");
    }
    void TearDown() override {
        CM_ReleaseWorld();
        env.reset();
    }

    // Writes the map under maps/<name>.bsp and returns its game path.
    std::string writeMap(const mapDescription_t& map, const std::string& name = "test") {
        const std::string path = "maps/" + name + ".bsp";
        EXPECT_TRUE(MB_WriteBsp(map, root + "/base/" + path));
        return path;
    }
    void writeFile(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(root + "/base/" + path).parent_path());
        std::FILE* f = std::fopen((root + "/base/" + path).c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    std::int32_t loadWorld(const mapDescription_t& map, const std::string& name = "test") {
        std::int32_t checksum = 0;
        CM_LoadWorldMap(writeMap(map, name).c_str(), 0, &checksum);
        return checksum;
    }

    TableGuard tables; // puts back every table a test or a derived fixture fills
    std::unique_ptr<testsupport::CoreEnvironment> env;
    std::string root;
};
