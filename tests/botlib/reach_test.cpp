// The reachability computation over box-room worlds: the links each builder makes, their times, where they
// end, the stepping through frames, and the written file read back without recomputing.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "arena_map.h"
#include "botlib/aas/aas_best_area.h"
#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_move.h"
#include "botlib/aas/aas_reach.h"
#include "botlib/aas/aas_reach_builders.h"
#include "botlib/aas/aas_reach_candidates.h"
#include "botlib/aas/aas_reach_geometry.h"
#include "botlib/aas/aas_sample.h"
#include "botlib/libvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "reach_world.h"

namespace botlibtest {
namespace {

// A corridor of rooms along x, floors (player origins) at the given heights: 0 -> 1 level, 1 -> 2 a step of
// 16, 2 -> 3 a barrier of 24, 3 -> 4 a wall of 40.
mbAasMap_t StairRooms() {
    mbAasMap_t map;
    const float floors[] = {24, 24, 40, 64, 104};
    for (int i = 0; i < 5; ++i) {
        map.areas.push_back(Box(i * 128.0f, 0, floors[i], (i + 1) * 128.0f, 128, 200));
    }
    return map;
}

class ReachTest : public ReachFixture {};

TEST_F(ReachTest, StepsBarriersAndDropsGetTheirKindsAndTimes) {
    ASSERT_TRUE(loadAndComplete(StairRooms()));
    struct {
        std::int32_t from, to, kind, time;
    } const expected[] = {
        {1, 2, TRAVELKIND_WALK, 1},          {2, 1, TRAVELKIND_WALK, 1},
        {2, 3, TRAVELKIND_WALK, 0},          {3, 2, TRAVELKIND_WALK, 1},
        {3, 4, TRAVELKIND_BARRIERJUMP, 100}, {4, 3, TRAVELKIND_WALKOFFLEDGE, 71}, // 24 x 50 / 800 + 70
        {5, 4, TRAVELKIND_WALKOFFLEDGE, 72},                                      // 40 x 50 / 800 + 70
    };
    for (const auto& e : expected) {
        const aas_reachability_t* reach = linkBetween(e.from, e.to);
        ASSERT_NE(reach, nullptr) << e.from << " -> " << e.to;
        EXPECT_EQ(reach->traveltype & TRAVELKIND_MASK, e.kind) << e.from << " -> " << e.to;
        EXPECT_EQ(reach->traveltime, e.time) << e.from << " -> " << e.to;
    }
    EXPECT_EQ(linkBetween(4, 5), nullptr); // 40 units up is beyond a barrier jump
    EXPECT_EQ(linkBetween(1, 3), nullptr);
}

// Every walk, step and swim link ends (on the floor, or in the water) inside its target area, and starts
// beside its start area's side.
TEST_F(ReachTest, WalkStepAndSwimLinksEndInTheirTargetArea) {
    mbAasMap_t map = StairRooms();
    // a pool of two water areas beside the first room, and a room split in y
    map.areas.push_back(Box(0, 128, 24, 128, 256, 200, AREABIT_WATER, AREAFLAG_LIQUID));
    map.areas.push_back(Box(0, 256, 24, 128, 384, 200, AREABIT_WATER, AREAFLAG_LIQUID));
    map.areas.push_back(Box(128, 128, 24, 256, 200, 200));
    map.areas.push_back(Box(128, 200, 24, 256, 384, 200));
    WaterBoxes().push_back({{{0, 128, 0}}, {{128, 384, 200}}});
    ASSERT_TRUE(loadAndComplete(map));
    std::int32_t checked = 0;
    for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
        for (const aas_reachability_t& reach : linksOf(area)) {
            const std::int32_t kind = reach.traveltype & TRAVELKIND_MASK;
            if (kind != TRAVELKIND_WALK && kind != TRAVELKIND_SWIM && kind != TRAVELKIND_BARRIERJUMP) {
                continue;
            }
            const float3_t end = AAS_Raised(reach.end, kind == TRAVELKIND_SWIM ? 0.0f : 0.5f);
            EXPECT_EQ(AAS_PointAreaNum(&end), reach.areanum) << area << " kind " << kind;
            ++checked;
        }
    }
    EXPECT_GE(checked, 12);
    const aas_reachability_t* swim = linkBetween(6, 7);
    ASSERT_NE(swim, nullptr);
    EXPECT_EQ(swim->traveltype, TRAVELKIND_SWIM);
    EXPECT_EQ(swim->traveltime, 1);
}

TEST_F(ReachTest, DropTimesAddFallDamageCosts) {
    const struct {
        float drop;
        float maxfall;
        std::int32_t time; // 0: no link
    } cases[] = {{200, 0, 82}, {400, 0, 895}, {200, 100, 0}};
    for (const auto& c : cases) {
        BotLibVar_Set("rs_maxfallheight", c.maxfall == 0 ? "0" : "100");
        mbAasMap_t map;
        map.areas.push_back(Box(0, 0, 24 + c.drop, 128, 128, 24 + c.drop + 96));
        map.areas.push_back(Box(128, 0, 24, 256, 128, 24 + c.drop + 96));
        ASSERT_TRUE(loadAndComplete(map));
        const aas_reachability_t* reach = linkBetween(1, 2);
        if (c.time == 0) {
            EXPECT_EQ(reach, nullptr) << c.drop;
            continue;
        }
        ASSERT_NE(reach, nullptr) << c.drop;
        EXPECT_EQ(reach->traveltype, TRAVELKIND_WALKOFFLEDGE);
        EXPECT_EQ(reach->traveltime, c.time) << c.drop;
        EXPECT_EQ(linkBetween(2, 1), nullptr);
    }
}

TEST_F(ReachTest, StacksOfLadderAreasClimbBothWays) {
    mbAasMap_t map;
    mbAasArea_t lower = Box(0, 0, 24, 64, 64, 128, 0, AREAFLAG_LADDER);
    mbAasArea_t upper = Box(0, 0, 128, 64, 64, 256, 0, AREAFLAG_LADDER);
    lower.ladderSides = upper.ladderSides = 1u << 0; // the -x wall
    map.areas = {lower, upper};
    ASSERT_TRUE(loadAndComplete(map));
    const aas_reachability_t* up = linkBetween(1, 2);
    const aas_reachability_t* down = linkBetween(2, 1);
    ASSERT_NE(up, nullptr);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(up->traveltype, TRAVELKIND_LADDER);
    EXPECT_EQ(down->traveltype, TRAVELKIND_LADDER);
    EXPECT_EQ(up->traveltime, 10);
    EXPECT_LT(up->start[2], 128.0f);
    EXPECT_GT(up->end[2], 128.0f);
}

TEST_F(ReachTest, StepsPrintProgressAndStoreNewestFirst) {
    ASSERT_TRUE(loadAndComplete(StairRooms()));
    EXPECT_TRUE(Printed("1:calculating reachability...\n"));
    EXPECT_TRUE(Printed("1:\nplease wait while storing reachability...\n"));
    EXPECT_TRUE(Printed("1:calculating clusters...\n"));
    EXPECT_TRUE(Printed("1:0 weapon jump areas\n"));
    // one frame per thousandth of progress: 5 areas end a step after each start area
    EXPECT_GE(frames, 6);
    std::int32_t links = 0;
    for (std::int32_t area = 0; area < aasworld.areas.count; ++area) {
        EXPECT_EQ(aasworld.areasettings[area].firstreachablearea, 1 + links);
        links += aasworld.areasettings[area].numreachableareas;
        EXPECT_EQ(AAS_AreaReachability(area), aasworld.areasettings[area].numreachableareas);
    }
    EXPECT_EQ(aasworld.reachability.count, links + 1);
    EXPECT_EQ(AAS_ReachLinksUsed(), 0); // the heap went with the computation
    EXPECT_EQ(AAS_AreaReachability(aasworld.areas.count), 0);
    EXPECT_TRUE(Printed("4:AAS_AreaReachability: areanum 6 out of range\n"));
    EXPECT_TRUE(Printed("1:maps/rooms.aas written successfully\n"));
}

TEST_F(ReachTest, JumpPadAreasGetNoLinksFromThePairLoop) {
    mbAasMap_t map = StairRooms();
    map.areas[1].contents = AREABIT_JUMPPAD;
    ASSERT_TRUE(loadAndComplete(map));
    EXPECT_TRUE(linksOf(2).empty());
    EXPECT_NE(linkBetween(1, 2), nullptr);
    EXPECT_TRUE(Printed("1:1 weapon jump areas\n"));
    EXPECT_NE(aasworld.areasettings[2].areaflags & AREAFLAG_WEAPONJUMP, 0);
}

// The written file reads back with the same links and nothing is computed again; its bytes are the same in
// every build.
TEST_F(ReachTest, WrittenWorldReloadsWithoutRecomputing) {
    ASSERT_TRUE(loadAndComplete(StairRooms()));
    const std::vector<aas_reachability_t> computed(aasworld.reachability.data,
                                                   aasworld.reachability.data + aasworld.reachability.count);
    std::ifstream in(env.gameFolder() / "maps/rooms.aas", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(bytes.empty());
    // FNV-1a over the file, so that a build whose float results differ shows here
    std::uint32_t digest = 2166136261u;
    for (const char c : bytes) {
        digest = (digest ^ static_cast<std::uint8_t>(c)) * 16777619u;
    }
    EXPECT_EQ(digest, 0x14b5db86u) << std::hex << digest << " size " << std::dec << bytes.size();

    Prints().clear();
    ASSERT_EQ(api->BotLoadMap("rooms"), 0);
    api->BotStartFrame(1.0f);
    EXPECT_EQ(api->AAS_WorldReady(), 1);
    EXPECT_FALSE(Printed("calculating reachability"));
    EXPECT_FALSE(Printed("written successfully"));
    ASSERT_EQ(aasworld.reachability.count, static_cast<std::int32_t>(computed.size()));
    for (std::size_t i = 0; i < computed.size(); ++i) {
        EXPECT_EQ(std::memcmp(&computed[i], &aasworld.reachability[static_cast<std::int32_t>(i)], sizeof(computed[i])),
                  0)
            << i;
    }
}

TEST_F(ReachTest, ForcedRecomputationOfAFacelessFileKeepsItsLinks) {
    // a file whose faces were optimised away: its links cannot be computed again
    mbAasMap_t map = StairRooms();
    ASSERT_TRUE(loadAndComplete(map));
    const std::int32_t links = aasworld.reachability.count;
    aasworld.faces.count = 1;
    aasworld.faceindex.count = 0;
    for (std::int32_t area = 0; area < aasworld.areas.count; ++area) {
        aasworld.areas[area].numfaces = 0;
        aasworld.areas[area].firstface = 0;
    }
    ASSERT_TRUE(AAS_WriteWorldFile("maps/rooms.aas"));
    BotLibVar_Set("forcereachability", "1");
    ASSERT_EQ(api->BotLoadMap("rooms"), 0);
    for (int frame = 0; frame < 5 && api->AAS_WorldReady() == 0; ++frame) {
        api->BotStartFrame(static_cast<float>(frame));
    }
    EXPECT_EQ(api->AAS_WorldReady(), 1);
    EXPECT_EQ(aasworld.reachability.count, links);
    EXPECT_TRUE(Printed("keeping its links"));
    BotLibVar_Set("forcereachability", "0");
}

TEST(ReachGeometryTest, TravelTimesSaturate) {
    EXPECT_EQ(AAS_TravelTime(82.9f), 82);
    EXPECT_EQ(AAS_TravelTime(-3.0f), 0);
    EXPECT_EQ(AAS_TravelTime(1e9f), 0xFFFF);
    EXPECT_EQ(AAS_TravelTime(std::nanf("")), 0xFFFF);
    EXPECT_EQ(AAS_TruncateToInt(std::nanf("")), 0);
    EXPECT_EQ(AAS_TruncateToInt(-1e20f), INT32_MIN);
}

class ReachGeometryWorldTest : public ReachFixture {};

TEST_F(ReachGeometryWorldTest, SurfacesVolumesAndFallDeltas) {
    mbAasMap_t map;
    map.areas.push_back(Box(0, 0, 0, 64, 64, 64));
    ASSERT_TRUE(loadAndComplete(map));
    EXPECT_FLOAT_EQ(AAS_AreaVolumeOfFaces(1), 262144.0f);
    for (std::int32_t i = 1; i < aasworld.faces.count; ++i) {
        EXPECT_FLOAT_EQ(AAS_FaceSurfaceArea(i), 4096.0f) << i;
    }
    EXPECT_FLOAT_EQ(AAS_FallDeltaForHeight(0.0f), 0.0f);
    EXPECT_NEAR(AAS_FallDeltaForHeight(100.0f), 16.0f, 1e-3f);
    EXPECT_NEAR(AAS_FallDeltaForHeight(-100.0f), 16.0f, 1e-3f);
}

TEST(ReachEdgeGapTest, ClosestApproachOfFloorEdges) {
    const aas_plane_t flat{{{0, 0, 1}}, 0, 2};
    aas_gap_ranges_t ranges{};
    // parallel edges 40 apart overlapping on x 32..64
    float best = AAS_EdgeGapPoints({{0, 0, 0}}, {{64, 0, 0}}, {{32, 40, 0}}, {{96, 40, 0}}, flat, flat, ranges, 999999);
    EXPECT_FLOAT_EQ(best, 40.0f);
    EXPECT_FLOAT_EQ(ranges.a1[1], 0.0f);
    EXPECT_FLOAT_EQ(ranges.a2[1], 40.0f);
    EXPECT_FLOAT_EQ(std::fmin(ranges.a1[0], ranges.b1[0]), 32.0f);
    EXPECT_FLOAT_EQ(std::fmax(ranges.a1[0], ranges.b1[0]), 64.0f);
    // no foot within the other edge: the nearest end points
    aas_gap_ranges_t apart{};
    best = AAS_EdgeGapPoints({{0, 0, 0}}, {{10, 0, 0}}, {{40, 30, 0}}, {{40, 50, 0}}, flat, flat, apart, 999999);
    EXPECT_FLOAT_EQ(best, std::sqrt(30.0f * 30.0f + 30.0f * 30.0f));
}

} // namespace
} // namespace botlibtest

namespace botlibtest {
namespace {

// Two floors at one height with a pit between them.
mbAasMap_t GapRooms(float gap) {
    mbAasMap_t map;
    map.areas.push_back(Box(0, 0, 24, 128, 128, 200));
    map.areas.push_back(Box(128, 0, -400, 128 + gap, 128, 200));
    map.areas.push_back(Box(128 + gap, 0, 24, 256 + gap, 128, 200));
    return map;
}

TEST_F(ReachTest, NarrowGapsAreWalkedOff) {
    const struct {
        float gap;
        std::int32_t kind;
        std::int32_t time;
    } cases[] = {
        {10, TRAVELKIND_WALKOFFLEDGE, 307}, // 10 x 240 / 320 + 300: a walk-off, timed as a jump
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(loadAndComplete(GapRooms(c.gap))) << c.gap;
        const aas_reachability_t* reach = linkBetween(1, 3);
        ASSERT_NE(reach, nullptr) << c.gap;
        EXPECT_EQ(reach->traveltype, c.kind) << c.gap;
        EXPECT_EQ(reach->traveltime, c.time) << c.gap;
        EXPECT_NEAR(std::fabs(reach->end[0] - reach->start[0]), c.gap, 0.01f);
        // the pit below is reached by dropping off the edge
        const aas_reachability_t* drop = linkBetween(1, 2);
        ASSERT_NE(drop, nullptr);
        EXPECT_EQ(drop->traveltype, TRAVELKIND_WALKOFFLEDGE);
    }
}

// A trigger_teleport in a teleporter area sends to a destination in the last room.
TEST_F(ReachTest, TeleportersLinkTheirAreasToTheLanding) {
    mbAasMap_t map = StairRooms();
    map.areas[0].contents = AREABIT_TELEPORTER;
    ModelBoxes().push_back({{{40, 40, 0}}, {{88, 88, 64}}});
    EntityText() = "{\n\"classname\" \"worldspawn\"\n}\n"
                   "{\n\"classname\" \"trigger_teleport\"\n\"model\" \"*1\"\n\"target\" \"far\"\n}\n"
                   "{\n\"classname\" \"misc_teleporter_dest\"\n\"targetname\" \"far\"\n\"origin\" \"580 64 140\"\n}\n"
                   "{\n\"classname\" \"trigger_teleport\"\n\"model\" \"*1\"\n\"target\" \"nowhere\"\n}\n";
    ASSERT_TRUE(loadAndComplete(map));
    const aas_reachability_t* reach = linkBetween(1, 5);
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(reach->traveltype, TRAVELKIND_TELEPORT);
    EXPECT_EQ(reach->traveltime, 50);
    EXPECT_NEAR(reach->end[2], 104.0f, 1.0f); // fell onto the floor
    EXPECT_TRUE(Printed("3:teleporter without misc_teleporter_dest (nowhere)\n"));
}

// A func_plat whose top, at rest, is level with the high floor and which lowers 128 units to the low floor:
// time height x 100 / speed + 50, the height in the edge field, the model in the face field.
TEST_F(ReachTest, ElevatorsLinkTheBottomToTheTop) {
    mbAasMap_t map;
    map.areas.push_back(Box(0, 0, 24, 128, 128, 300));    // low floor, surface at 0
    map.areas.push_back(Box(128, 0, 24, 256, 128, 300));  // the shaft
    map.areas.push_back(Box(256, 0, 152, 384, 128, 300)); // high floor, surface at 128
    ModelBoxes().push_back({{{128, 0, 120}}, {{256, 128, 128}}});
    EntityText() = "{\n\"classname\" \"worldspawn\"\n}\n"
                   "{\n\"classname\" \"func_plat\"\n\"model\" \"*1\"\n\"height\" \"128\"\n\"speed\" \"100\"\n}\n"
                   "{\n\"classname\" \"func_plat\"\n}\n";
    ASSERT_TRUE(loadAndComplete(map));
    EXPECT_TRUE(Printed("3:func_plat without model\n"));
    const aas_reachability_t* reach = linkBetween(1, 3);
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(reach->traveltype, TRAVELKIND_ELEVATOR);
    EXPECT_EQ(reach->traveltime, 178);
    EXPECT_EQ(reach->edgenum, 128);
    EXPECT_EQ(reach->facenum, 1);
    EXPECT_LT(reach->start[0], 128.0f); // beside the platform, not on it
}

// A trigger_push in the first room throws towards a point above the far end of the corridor: its pad area
// gets only jump pad links, each ending in the area it names.
TEST_F(ReachTest, JumpPadsLinkWhereTheFlightLands) {
    mbAasMap_t map = StairRooms();
    map.areas[0].contents = AREABIT_JUMPPAD;
    ModelBoxes().push_back({{{40, 40, 0}}, {{88, 88, 16}}});
    EntityText() = "{\n\"classname\" \"worldspawn\"\n}\n"
                   "{\n\"classname\" \"trigger_push\"\n\"model\" \"*1\"\n\"target\" \"up\"\n}\n"
                   "{\n\"classname\" \"target_position\"\n\"targetname\" \"up\"\n\"origin\" \"450 64 180\"\n}\n"
                   "{\n\"classname\" \"trigger_push\"\n\"model\" \"*1\"\n\"target\" \"down\"\n}\n"
                   "{\n\"classname\" \"target_position\"\n\"targetname\" \"down\"\n\"origin\" \"450 64 0\"\n}\n";
    ASSERT_TRUE(loadAndComplete(map));
    EXPECT_TRUE(Printed("found a trigger_push with velocity"));
    EXPECT_TRUE(Printed("1:trigger_push without time\n")); // the second pad's target lies below it
    const std::vector<aas_reachability_t> links = linksOf(1);
    ASSERT_FALSE(links.empty());
    for (const aas_reachability_t& reach : links) {
        EXPECT_EQ(reach.traveltype, TRAVELKIND_JUMPPAD);
        EXPECT_TRUE(reach.traveltime == 250 || reach.traveltime == 300) << reach.traveltime;
        EXPECT_GT(reach.facenum, 0); // the upward speed
        const float3_t end = AAS_Raised(reach.end, 0.5f);
        EXPECT_EQ(AAS_PointAreaNum(&end), reach.areanum);
    }
    // an item where the straight flight lands is reached through the pad's area; one off the flight is not
    const float3_t box{{16, 16, 16}};
    std::int32_t straight = 0;
    for (const aas_reachability_t& reach : links) {
        if (reach.traveltime == 250) {
            EXPECT_EQ(AAS_BestJumpPadArea(reach.end, -box, box), 1);
            ++straight;
        }
    }
    EXPECT_EQ(straight, 1);
    EXPECT_EQ(AAS_BestJumpPadArea(float3_t{{64, 64, 1000}}, -box, box), 0);
}

// A zip archive of stored members, little-endian, as a pack holds them.
std::string StoredPack(const std::string& name, const std::string& data) {
    std::string local, central;
    const auto put16 = [](std::string& out, std::uint32_t v) {
        out += static_cast<char>(v & 0xFF);
        out += static_cast<char>((v >> 8) & 0xFF);
    };
    const auto put32 = [&](std::string& out, std::uint32_t v) {
        put16(out, v & 0xFFFF);
        put16(out, v >> 16);
    };
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    const auto size = static_cast<std::uint32_t>(data.size());
    put32(local, 0x04034b50);
    for (std::uint32_t v : {10u, 0u, 0u, 0u, 0u}) {
        put16(local, v); // version, flags, method stored, time, date
    }
    put32(local, crc);
    put32(local, size);
    put32(local, size);
    put16(local, static_cast<std::uint32_t>(name.size()));
    put16(local, 0);
    local += name + data;
    put32(central, 0x02014b50);
    for (std::uint32_t v : {20u, 10u, 0u, 0u, 0u, 0u}) {
        put16(central, v);
    }
    put32(central, crc);
    put32(central, size);
    put32(central, size);
    put16(central, static_cast<std::uint32_t>(name.size()));
    for (std::uint32_t v : {0u, 0u, 0u, 0u}) {
        put16(central, v); // extra, comment, disk, internal attributes
    }
    put32(central, 0);
    put32(central, 0); // offset of the local header
    central += name;
    std::string end;
    put32(end, 0x06054b50);
    put16(end, 0);
    put16(end, 0);
    put16(end, 1);
    put16(end, 1);
    put32(end, static_cast<std::uint32_t>(central.size()));
    put32(end, static_cast<std::uint32_t>(local.size()));
    put16(end, 0);
    return local + central + end;
}

// The computed file, moved into a pack, loads from there with nothing computed again.
TEST_F(ReachTest, ComputedWorldLoadsFromAPack) {
    ASSERT_TRUE(loadAndComplete(StairRooms()));
    const std::vector<aas_reachability_t> computed(aasworld.reachability.data,
                                                   aasworld.reachability.data + aasworld.reachability.count);
    const std::filesystem::path loose = env.gameFolder() / "maps/rooms.aas";
    std::ifstream in(loose, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(loose);
    env.writeGameFile("rooms.pk3", StoredPack("maps/rooms.aas", bytes));
    FS_Teardown();
    FS_Startup("base");
    Prints().clear();
    ASSERT_EQ(api->BotLoadMap("rooms"), 0);
    api->BotStartFrame(1.0f);
    EXPECT_EQ(api->AAS_WorldReady(), 1);
    EXPECT_FALSE(Printed("calculating reachability"));
    ASSERT_EQ(aasworld.reachability.count, static_cast<std::int32_t>(computed.size()));
    EXPECT_EQ(std::memcmp(computed.data(), aasworld.reachability.data, computed.size() * sizeof(computed[0])), 0);
}

// Random worlds of stacked box rooms: the area of every sample point is the box that holds it, and the
// volume and face surfaces of every area are those of its box.
TEST_F(ReachTest, AreaQueriesAgreeWithTheBoxes) {
    std::uint32_t seed = 12345;
    const auto next = [&seed](std::uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % range;
    };
    for (int world = 0; world < 4; ++world) {
        // columns of rooms on a grid, each column cut at random heights into stacked areas
        mbAasMap_t map;
        for (int x = 0; x < 4; ++x) {
            for (int y = 0; y < 3; ++y) {
                float z = 24.0f + 8.0f * static_cast<float>(next(4));
                while (z < 300.0f) {
                    const float top = std::fmin(320.0f, z + 32.0f + 16.0f * static_cast<float>(next(8)));
                    map.areas.push_back(Box(x * 96.0f, y * 80.0f, z, (x + 1) * 96.0f, (y + 1) * 80.0f, top));
                    z = top;
                }
            }
        }
        ASSERT_TRUE(loadAndComplete(map)) << world;
        for (int sample = 0; sample < 400; ++sample) {
            const float3_t p{{static_cast<float>(next(3840)) * 0.1f + 0.05f,
                              static_cast<float>(next(2400)) * 0.1f + 0.05f,
                              static_cast<float>(next(3400)) * 0.1f + 0.05f}};
            std::int32_t expected = 0;
            for (std::size_t i = 0; i < map.areas.size(); ++i) {
                const mbAasArea_t& box = map.areas[i];
                if (p[0] > box.mins[0] && p[0] < box.maxs[0] && p[1] > box.mins[1] && p[1] < box.maxs[1] &&
                    p[2] > box.mins[2] && p[2] < box.maxs[2]) {
                    expected = static_cast<std::int32_t>(i + 1);
                }
            }
            EXPECT_EQ(AAS_PointAreaNum(&p), expected) << p[0] << " " << p[1] << " " << p[2];
        }
        for (std::size_t i = 0; i < map.areas.size(); ++i) {
            const float3_t size = map.areas[i].maxs - map.areas[i].mins;
            const auto areanum = static_cast<std::int32_t>(i + 1);
            EXPECT_NEAR(AAS_AreaVolumeOfFaces(areanum), size[0] * size[1] * size[2], 1.0f) << areanum;
            float surface = 0.0f;
            const aas_area_t& area = aasworld.areas[areanum];
            for (std::int32_t f = 0; f < area.numfaces; ++f) {
                surface += AAS_FaceSurfaceArea(aasworld.faceindex[area.firstface + f]);
            }
            EXPECT_NEAR(surface, 2.0f * (size[0] * size[1] + size[1] * size[2] + size[0] * size[2]), 1.0f) << areanum;
        }
    }
}

// A new map or a shutdown in the middle of a computation gives its link heap back.
TEST_F(ReachTest, AnInterruptedComputationFreesItsHeap) {
    mbAasMap_t map = StairRooms();
    env.writeGameFile("maps/rooms.aas", [&] {
        const std::vector<std::uint8_t> bytes = MB_BuildAas(map);
        return std::string(bytes.begin(), bytes.end());
    }());
    ASSERT_EQ(api->BotLoadMap("rooms"), 0);
    api->BotStartFrame(0.0f);
    ASSERT_TRUE(AAS_ReachabilityCalcRunning());
    const std::int32_t during = Z_TagBytes(TAG_BOTLIB);
    ASSERT_EQ(api->BotLoadMap("rooms"), 0); // starts over
    EXPECT_LE(Z_TagBytes(TAG_BOTLIB), during + 65536);
    api->BotLibShutdown();
    EXPECT_LT(Z_TagBytes(TAG_BOTLIB),
              during - AAS_MAX_REACHABILITYSIZE * static_cast<std::int32_t>(sizeof(aas_reach_link_t)));
    EXPECT_EQ(AAS_ReachLinksUsed(), 0);
}

// The sample game's map: the two rooms walk into the doorway and out of it; the ramp's footprint is left out.
TEST_F(ReachTest, SampleArenaRoomsWalkThroughTheDoorway) {
    ASSERT_TRUE(loadAndComplete(SampleArenaNavigation(0), "vuruvo_arena"));
    for (const auto& [from, to] : {std::pair{1, 2}, {2, 1}, {2, 3}, {3, 2}, {3, 4}, {3, 5}, {4, 6}, {5, 6}}) {
        const aas_reachability_t* reach = linkBetween(from, to);
        ASSERT_NE(reach, nullptr) << from << " -> " << to;
        EXPECT_EQ(reach->traveltype, TRAVELKIND_WALK) << from << " -> " << to;
    }
    const float3_t start{{-256, -256, 40}};
    EXPECT_EQ(AAS_PointAreaNum(&start), 1);
    const float3_t ramp{{256, -256, 40}};
    EXPECT_EQ(AAS_PointAreaNum(&ramp), 0);
}

// Settings that make the formulas divide by zero: the computation still ends, and times saturate instead of
// casting NaN or infinity to integers.
TEST_F(ReachTest, ZeroGravityGivesSaturatedTimes) {
    BotLibVar_Set("phys_gravity", "0");
    mbAasMap_t map = StairRooms();
    map.areas[0].contents = AREABIT_JUMPPAD;
    ModelBoxes().push_back({{{40, 40, 0}}, {{88, 88, 16}}});
    EntityText() = "{\n\"classname\" \"trigger_push\"\n\"model\" \"*1\"\n\"target\" \"up\"\n}\n"
                   "{\n\"targetname\" \"up\"\n\"origin\" \"450 64 180\"\n}\n"
                   "{\n\"classname\" \"func_plat\"\n\"model\" \"*1\"\n\"speed\" \"-5\"\n}\n";
    ASSERT_TRUE(loadAndComplete(map));
    const aas_reachability_t* drop = linkBetween(5, 4);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->traveltype, TRAVELKIND_WALKOFFLEDGE);
    EXPECT_EQ(drop->traveltime, 0xFFFF);
    EXPECT_TRUE(Printed("1:trigger_push without time\n"));
    BotLibVar_Set("phys_gravity", "800");
}

TEST_F(ReachTest, TheLastLinkOfTheHeapIsAnnouncedAndThenNoneIsGiven) {
    ASSERT_TRUE(AAS_InitReachLinkHeap());
    for (std::int32_t i = 0; i < AAS_MAX_REACHABILITYSIZE; ++i) {
        ASSERT_NE(AAS_AllocReachLink(), nullptr) << i;
        if (i == AAS_MAX_REACHABILITYSIZE - 2) {
            EXPECT_FALSE(Printed("AAS_MAX_REACHABILITYSIZE"));
        }
    }
    EXPECT_TRUE(Printed("4:AAS_MAX_REACHABILITYSIZE\n"));
    EXPECT_EQ(AAS_AllocReachLink(), nullptr);
    EXPECT_EQ(AAS_ReachLinksUsed(), AAS_MAX_REACHABILITYSIZE);
    AAS_AbortReachabilityCalc();
    EXPECT_EQ(AAS_ReachLinksUsed(), 0);
}

// A platform bobbing 64 units up and down in a shaft between a low and a high floor: a ride from the low
// floor onto the high one, its extremes in the edge field and its model in the face field.
TEST_F(ReachTest, BobbingPlatformsCarryFromOneExtremeToTheOther) {
    mbAasMap_t map;
    map.areas.push_back(Box(0, 0, 24, 128, 128, 300));    // low floor, surface at 0
    map.areas.push_back(Box(128, 0, 24, 256, 128, 300));  // the shaft
    map.areas.push_back(Box(256, 0, 152, 384, 128, 300)); // high floor, surface at 128
    ModelBoxes().push_back({{{128, 0, 58}}, {{256, 128, 66}}});
    EntityText() = "{\n\"classname\" \"func_bobbing\"\n\"model\" \"*1\"\n\"height\" \"64\"\n}\n"
                   "{\n\"classname\" \"func_bobbing\"\n\"model\" \"*0\"\n}\n";
    ASSERT_TRUE(loadAndComplete(map));
    EXPECT_TRUE(Printed("3:func_bobbing with invalid model number\n"));
    const std::vector<aas_reachability_t> fromLow = linksOf(1);
    const aas_reachability_t* ride = nullptr;
    for (const aas_reachability_t& reach : fromLow) {
        if ((reach.traveltype & TRAVELKIND_MASK) == TRAVELKIND_FUNCBOB && reach.areanum == 3) {
            ride = &reach;
        }
    }
    ASSERT_NE(ride, nullptr);
    EXPECT_EQ(ride->traveltime, 300);
    EXPECT_EQ(ride->facenum, 1);
    EXPECT_EQ(ride->edgenum, static_cast<std::int32_t>(0xFFFE007Eu)); // -2 << 16 | 126
    EXPECT_LT(ride->start[0], 128.0f);                                // stepped back onto the floor it leaves from
    // a vertical platform carries only upwards
    for (const aas_reachability_t& reach : linksOf(3)) {
        EXPECT_FALSE((reach.traveltype & TRAVELKIND_MASK) == TRAVELKIND_FUNCBOB && reach.areanum == 1);
    }
}

// Goals placed in the air or a little inside a wall find their area and a point on its floor.
TEST_F(ReachTest, BestReachableAreaFindsTheFloorBelowOrBeside) {
    ASSERT_TRUE(loadAndComplete(StairRooms()));
    const float3_t box{{15, 15, 15}};
    const struct {
        float3_t origin;
        std::int32_t area;
        float goalZ;
    } cases[] = {
        {{{64, 64, 54}}, 1, 24.0f},  // 30 above the floor
        {{{64, -6, 40}}, 1, 24.0f},  // 6 inside the side wall: a probe ring finds the room
        {{{300, 64, 60}}, 3, 40.0f}, // above the step
    };
    for (const auto& c : cases) {
        float3_t goal{};
        EXPECT_EQ(AAS_BestReachableArea(c.origin, -box, box, goal), c.area) << c.origin[0];
        EXPECT_NEAR(goal[2], c.goalZ, 0.5f) << c.origin[0];
        const float3_t above = AAS_Raised(goal, 0.5f);
        EXPECT_EQ(AAS_PointAreaNum(&above), c.area) << c.origin[0];
    }
}

// The pair loop meets only the candidates of each start area; every other pair, offered to the builders
// directly, must give no link, or the shortcut would lose links.
TEST_F(ReachTest, PairsLeftOutByTheCandidatesGiveNoLinks) {
    mbAasMap_t map = StairRooms();
    for (const mbAasArea_t& area : GapRooms(10).areas) {
        map.areas.push_back(area);
        map.areas.back().mins[1] += 640;
        map.areas.back().maxs[1] += 640;
    }
    map.areas.push_back(Box(0, 128, 24, 128, 256, 200, AREABIT_WATER, AREAFLAG_LIQUID));
    map.areas.push_back(Box(2000, 2000, 24, 2128, 2128, 200));
    WaterBoxes().push_back({{{0, 128, 0}}, {{128, 256, 200}}});
    const std::vector<std::uint8_t> bytes = MB_BuildAas(map);
    env.writeGameFile("maps/rooms.aas", std::string(bytes.begin(), bytes.end()));
    ASSERT_EQ(api->BotLoadMap("rooms"), 0); // set up, not yet stepped
    ASSERT_TRUE(AAS_ReachabilityCalcRunning());
    std::int32_t leftOut = 0;
    for (std::int32_t area1 = 1; area1 < aasworld.areas.count; ++area1) {
        const std::span<const std::int32_t> found = AAS_FirstPassTargets(area1);
        const std::vector<std::int32_t> targets(found.begin(), found.end());
        EXPECT_TRUE(std::is_sorted(targets.begin(), targets.end()));
        for (std::int32_t area2 = 1; area2 < aasworld.areas.count; ++area2) {
            if (area2 == area1 || std::find(targets.begin(), targets.end(), area2) != targets.end()) {
                continue;
            }
            ++leftOut;
            const std::int32_t before = AAS_ReachLinksUsed();
            AAS_BuildSwimReach(area1, area2);
            AAS_BuildSharedEdgeWalkReach(area1, area2);
            AAS_BuildStepReach(area1, area2);
            AAS_BuildLadderReach(area1, area2);
            AAS_BuildGapJumpReach(area1, area2);
            AAS_BuildRocketJumpReach(area1, area2);
            EXPECT_EQ(AAS_ReachLinksUsed(), before) << area1 << " -> " << area2;
        }
    }
    EXPECT_GT(leftOut, 10);
}

// With "grapplereach" set, a bot hooks onto the ceiling above a ledge it sees from below and lands on the
// ledge: time |hook - start| x 0.25 + 500. Without it no grapple link is made.
TEST_F(ReachTest, GrapplesHookOntoCeilingsAboveLedges) {
    mbAasMap_t map;
    map.areas.push_back(Box(0, 0, 24, 128, 128, 300));    // a room
    map.areas.push_back(Box(128, 0, 160, 256, 128, 300)); // a ledge 136 above its floor, open to it
    SolidOutsideAreas() = true;
    for (const char* grapple : {"0", "1"}) {
        BotLibVar_Set("grapplereach", grapple);
        ASSERT_TRUE(loadAndComplete(map)) << grapple;
        std::int32_t grapples = 0;
        for (const aas_reachability_t& reach : linksOf(1)) {
            if (reach.traveltype != TRAVELKIND_GRAPPLE) {
                continue;
            }
            ++grapples;
            EXPECT_EQ(reach.areanum, 2);
            EXPECT_EQ(reach.traveltime, AAS_TravelTime(Vec3_Distance(reach.end, reach.start) * 0.25f + 500.0f));
        }
        EXPECT_EQ(grapples > 0, grapple[0] == '1') << grapples;
    }
    BotLibVar_Set("grapplereach", "0");
}

// A rocket launcher on a ledge makes its area a weapon jump area, which a rocket jump from the room below
// reaches; without the item the ledge gets no such link.
TEST_F(ReachTest, RocketJumpsReachWeaponJumpAreas) {
    mbAasMap_t map;
    map.areas.push_back(Box(0, 0, 24, 128, 128, 300));
    map.areas.push_back(Box(128, 0, 160, 256, 128, 300));
    SolidOutsideAreas() = true;
    for (const bool item : {false, true}) {
        EntityText() = item ? "{\n\"classname\" \"weapon_rocket_launcher\"\n\"origin\" \"192 64 180\"\n}\n" : "";
        ASSERT_TRUE(loadAndComplete(map)) << item;
        EXPECT_EQ((aasworld.areasettings[2].areaflags & AREAFLAG_WEAPONJUMP) != 0, item);
        const aas_reachability_t* reach = linkBetween(1, 2);
        if (!item) {
            EXPECT_EQ(reach, nullptr);
            continue;
        }
        ASSERT_NE(reach, nullptr);
        EXPECT_EQ(reach->traveltype, TRAVELKIND_ROCKETJUMP);
        EXPECT_EQ(reach->traveltime, 500);
        EXPECT_TRUE(Printed("1:1 weapon jump areas\n"));
    }
}

// A pool whose surface lies 10 units below the floor beside it: a water jump out, time rs_waterjump.
TEST_F(ReachTest, PoolsAreLeftByAWaterJump) {
    mbAasMap_t map;
    map.areas.push_back(Box(0, 0, 24, 128, 128, 100, AREABIT_WATER, AREAFLAG_LIQUID)); // the water
    map.areas.push_back(Box(128, 0, 110, 256, 128, 200));                              // the floor beside it
    map.areas.push_back(Box(0, 0, 100, 128, 128, 200));                                // the air above the water
    ASSERT_TRUE(loadAndComplete(map));
    const aas_reachability_t* reach = linkBetween(1, 2);
    ASSERT_NE(reach, nullptr);
    EXPECT_EQ(reach->traveltype, TRAVELKIND_WATERJUMP);
    EXPECT_EQ(reach->traveltime, 400);
    const float3_t end = AAS_Raised(reach->end, 0.5f);
    EXPECT_EQ(AAS_PointAreaNum(&end), 2);
}

// A ledge over an open shaft whose floor lies 200 below and reaches back under the ledge, so that no floor
// edge of the bottom lies below the ledge's edge: the drop comes from the ledge builder, 8 units out.
TEST_F(ReachTest, LedgesDropIntoTheAreaBelow) {
    mbAasMap_t map;
    map.areas.push_back(Box(0, 0, 224, 128, 128, 320));   // the ledge
    map.areas.push_back(Box(128, 0, 200, 256, 128, 320)); // the air over the shaft
    map.areas.push_back(Box(100, 0, 24, 256, 128, 200));  // the shaft's bottom
    ASSERT_TRUE(loadAndComplete(map));
    const aas_reachability_t* drop = linkBetween(1, 3);
    ASSERT_NE(drop, nullptr);
    EXPECT_EQ(drop->traveltype, TRAVELKIND_WALKOFFLEDGE);
    EXPECT_EQ(drop->traveltime, 82); // 200 x 50 / 800 + 70, a fall delta of 32: no damage
    EXPECT_FLOAT_EQ(drop->start[0], 136.0f);
    EXPECT_NEAR(drop->end[2], 24.0f, 0.5f);
    EXPECT_EQ(linkBetween(1, 2), nullptr); // the air gets no link of its own
}

// Three areas take one step per start area (each is a new thousandth of progress), then the storing step and
// the final one; the frame after it clusters the world.
TEST_F(ReachTest, ThreeAreasPrintTheirProgressStepByStep) {
    mbAasMap_t map;
    for (int i = 0; i < 3; ++i) {
        map.areas.push_back(Box(i * 128.0f, 0, 24, (i + 1) * 128.0f, 128, 200));
    }
    ASSERT_TRUE(loadAndComplete(map));
    EXPECT_EQ(frames, 5);
    std::vector<std::string> progress;
    for (const std::string& line : Prints()) {
        if (line.find("calculating") != std::string::npos || line.find('%') != std::string::npos ||
            line.find("please wait") != std::string::npos) {
            progress.push_back(line);
        }
    }
    const std::vector<std::string> expected{"1:calculating reachability...\n",
                                            "1:\r  50.0%",
                                            "1:\r  75.0%",
                                            "1:\r 100.0%",
                                            "1:\nplease wait while storing reachability...\n",
                                            "1:calculating clusters...\n"};
    EXPECT_EQ(progress, expected);
}

} // namespace
} // namespace botlibtest
