// A scratch game folder and a synthesised terrain of 64 x 64 squares over 4096 x 4096 x 2550 units.
#pragma once

#include "support/core_environment.h"
#include "support/table_guard.h"

#include "core/console/cvar.h"
#include "world/terrain.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

class RandomMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        env = std::make_unique<testsupport::CoreEnvironment>();
        Cvar_Assign("dedicated", "0");
    }
    void TearDown() override {
        CM_DestroyTerrain();
        env.reset();
    }

    CCollisionTerrain& acquireTerrain(const std::string& seed = "7", const std::string& def = "test") {
        const std::string info = "\\heightMap\\random_test\\numPatches\\16\\terxels\\16\\minx\\0\\miny\\0\\minz\\0"
                                 "\\maxx\\4096\\maxy\\4096\\maxz\\2550\\seed\\" +
                                 seed + "\\terrainDef\\" + def;
        CCollisionTerrain* terrain = CM_AcquireTerrain(info.c_str(), 0);
        EXPECT_NE(terrain, nullptr);
        return *terrain;
    }

    TableGuard tables; // puts back every table a test or a derived fixture fills
    std::unique_ptr<testsupport::CoreEnvironment> env;
};
