// World sectors and entity traces against a scan of every entity, over the sample map with entities placed
// straight into a host array.
#include "server_fixture.h"

#include <algorithm>
#include <random>
#include <set>

namespace {
constexpr int ENTITY_COUNT = 300;

struct hostEntities_t {
    gameEntityHeader_t entities[ENTITY_COUNT];
    plstate_t players[MAX_CLIENTS];
};

class WorldSectorTest : public ServerTest {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        startMap();
        // Replace the module's registry with entities of the test's own.
        world = std::make_unique<hostEntities_t>();
        SV_RegisterGameData(reinterpret_cast<std::uint8_t*>(world->entities), ENTITY_COUNT, sizeof(gameEntityHeader_t),
                            reinterpret_cast<std::uint8_t*>(world->players), sizeof(plstate_t));
        for (int i = 0; i < MAX_GENTITIES; ++i) {
            sv.svEntities[i].sector = nullptr;
            sv.svEntities[i].nextInSector = nullptr;
        }
        SV_ResetWorldSectors();
    }

    gameEntityHeader_t& place(int number, float3_t origin, float3_t mins, float3_t maxs, std::int32_t contents = 1) {
        gameEntityHeader_t& e = world->entities[number];
        e = gameEntityHeader_t{};
        e.s.number = number;
        e.r.ownerNum = ENTITYNUM_NONE;
        e.r.contents = contents;
        for (int axis = 0; axis < 3; ++axis) {
            e.r.currentOrigin[axis] = origin[axis];
            e.r.mins[axis] = mins[axis];
            e.r.maxs[axis] = maxs[axis];
        }
        SV_PlaceEntity(&e);
        return e;
    }

    std::unique_ptr<hostEntities_t> world;
};

bool boxesTouch(const entityLinkInfo_t& r, const float3_t& mins, const float3_t& maxs) {
    for (int axis = 0; axis < 3; ++axis) {
        if (r.absMins[axis] > maxs[axis] || r.absMaxs[axis] < mins[axis]) {
            return false;
        }
    }
    return true;
}
} // namespace

TEST_F(WorldSectorTest, BoxQueriesEqualAScanOfAllEntities) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> where(-480, 480);
    std::uniform_real_distribution<float> size(1, 200);
    for (int i = 1; i < ENTITY_COUNT; ++i) {
        const float half = size(random) / 2;
        place(i, {{where(random), where(random), 64}}, {{-half, -half, -half}}, {{half, half, half}});
    }
    for (int query = 0; query < 200; ++query) {
        const float3_t a{{where(random), where(random), where(random) / 4}};
        const float3_t b{{where(random), where(random), where(random) / 4}};
        const float3_t mins{{std::min(a[0], b[0]), std::min(a[1], b[1]), std::min(a[2], b[2])}};
        const float3_t maxs{{std::max(a[0], b[0]), std::max(a[1], b[1]), std::max(a[2], b[2])}};
        int list[MAX_GENTITIES];
        const int count = SV_ListAreaEntities(mins, maxs, list, MAX_GENTITIES);
        const std::set<int> found(list, list + count);
        ASSERT_EQ(found.size(), static_cast<std::size_t>(count)) << "an entity was listed twice";
        std::set<int> expected;
        for (int i = 1; i < ENTITY_COUNT; ++i) {
            if (world->entities[i].r.linked != 0 && boxesTouch(world->entities[i].r, mins, maxs)) {
                expected.insert(i);
            }
        }
        ASSERT_EQ(found, expected) << "query " << query;
    }
}

TEST_F(WorldSectorTest, LinkingPacksTheSolidSizeAndListsAtTheMaximum) {
    const gameEntityHeader_t& e = place(5, {{-256, -256, 64}}, {{-15, -15, -24}}, {{15, 15, 32}});
    EXPECT_EQ(e.s.solid, (64 << 16) | (24 << 8) | 15);
    EXPECT_EQ(e.r.linked, 1);
    EXPECT_EQ(e.r.linkCount, 1);
    EXPECT_FLOAT_EQ(e.r.absMins[0], -256 - 15 - 1);
    // A non-solid entity packs nothing.
    EXPECT_EQ(place(6, {{-200, -200, 64}}, {{-4, -4, -4}}, {{4, 4, 4}}, 0).s.solid, 0);
    int list[1];
    EXPECT_EQ(SV_ListAreaEntities({{-512, -512, -64}}, {{512, 512, 512}}, list, 1), 1);
    SV_UnlinkEntity(&world->entities[5]);
    SV_UnlinkEntity(&world->entities[6]);
    EXPECT_EQ(SV_ListAreaEntities({{-512, -512, -64}}, {{512, 512, 512}}, list, 1), 0);
}

TEST_F(WorldSectorTest, TracesReportWorldEntityOrNothing) {
    traceResult_t tr{};
    const float3_t mins{{-4, -4, -4}};
    const float3_t maxs{{4, 4, 4}};
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -200, 64}}, ENTITYNUM_NONE, 1, 0);
    EXPECT_EQ(tr.entityNum, ENTITYNUM_NONE);
    EXPECT_FLOAT_EQ(tr.fraction, 1.0f);
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -256, -64}}, ENTITYNUM_NONE, 1, 0);
    EXPECT_EQ(tr.entityNum, ENTITYNUM_WORLD);
    EXPECT_NEAR(tr.endPos[2], 4.0f, 0.2f);

    gameEntityHeader_t& block = place(9, {{-256, -150, 64}}, {{-8, -8, -8}}, {{8, 8, 8}});
    // Boxes of entities are bodies to the collision model, so the mask names both.
    constexpr std::int32_t mask = 0x101;
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -100, 64}}, ENTITYNUM_NONE, mask, 0);
    EXPECT_EQ(tr.entityNum, 9);
    EXPECT_NEAR(tr.endPos[1], -150 - 8 - 4, 0.2f);
    // The pass entity and what it owns are not hit; its owner is.
    gameEntityHeader_t& owner = place(10, {{-256, -120, 64}}, {{-8, -8, -8}}, {{8, 8, 8}});
    block.r.ownerNum = 11;
    place(11, {{-256, -300, 64}}, {{-2, -2, -2}}, {{2, 2, 2}}).r.ownerNum = 10;
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -100, 64}}, 11, mask, 0);
    EXPECT_EQ(tr.entityNum, 10);
    (void)owner;
    // Contents outside the mask are not hit.
    SV_TraceMove(&tr, {{-256, -256, 64}}, &mins, &maxs, {{-256, -100, 64}}, ENTITYNUM_NONE, 0x2, 0);
    EXPECT_EQ(tr.entityNum, ENTITYNUM_NONE);
    EXPECT_EQ(SV_ContentsAtPoint({{-256, -150, 64}}, ENTITYNUM_NONE) & 0x100, 0) << "contents use the state origin";
    block.s.origin[0] = -256;
    block.s.origin[1] = -150;
    block.s.origin[2] = 64;
    EXPECT_EQ(SV_ContentsAtPoint({{-256, -150, 64}}, ENTITYNUM_NONE) & 0x100, 0x100);
}
