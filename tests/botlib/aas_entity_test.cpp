#include <algorithm>
#include <random>
#include <set>
#include <vector>

#include "botlib/aas/aas_entity.h"
#include "botlib_fixture.h"
#include "grid_world.h"

namespace botlibtest {
namespace {

class AasEntityTest : public BotLibFixture {
protected:
    AasEntityTest() {
        api->BotLibSetVariable("bot_developer", "1");
        EXPECT_EQ(api->BotLibStartUp(), 0);
        env.writeGameFile("maps/grid.aas", GridWorld(true).file());
        EXPECT_EQ(api->BotLoadMap("grid"), 0);
        api->BotStartFrame(1.0f);
    }

    // An update of a player-sized box standing at (x, y).
    static bot_entity_update_t player(float x, float y) {
        bot_entity_update_t state{};
        state.type = 1;
        state.solid = 2;
        state.origin = float3_t{{x, y, 24.0f}};
        state.mins = float3_t{{-15.0f, -15.0f, -24.0f}};
        state.maxs = float3_t{{15.0f, 15.0f, 32.0f}};
        state.extra[5] = 7;
        return state;
    }

    static std::vector<std::int32_t> entitiesIn(std::int32_t area) {
        std::vector<std::int32_t> found;
        for (const aas_area_link_t* link = AAS_AreaEntities(area); link != nullptr; link = link->next_ent) {
            found.push_back(link->entnum);
        }
        return found;
    }
};

// Cells a box touches: on a splitting plane a box counts as in front when it reaches the plane, and behind
// only when it crosses strictly below it.
std::set<std::int32_t> cellsTouched(const float3_t& mins, const float3_t& maxs) {
    auto touched = [](float low, float high, int cell) {
        const float start = cell * GridWorld::kCell;
        return (cell == 0 || high >= start) && (cell == GridWorld::kCells - 1 || low < start + GridWorld::kCell);
    };
    std::set<std::int32_t> cells;
    for (int cx = 0; cx < GridWorld::kCells; ++cx) {
        for (int cy = 0; cy < GridWorld::kCells; ++cy) {
            if (touched(mins[0], maxs[0], cx) && touched(mins[1], maxs[1], cy)) {
                cells.insert(GridWorld::cellArea(cx, cy));
            }
        }
    }
    return cells;
}

TEST_F(AasEntityTest, AreasTouchingBoxMatchTheClosedForm) {
    std::mt19937 random(3);
    std::uniform_real_distribution<float> corner(-30.0f, 290.0f);
    std::uniform_int_distribution<int> onPlane(0, 4);
    for (int i = 0; i < 1000; ++i) {
        float3_t mins{{corner(random), corner(random), 0.0f}};
        float3_t maxs{{corner(random), corner(random), 40.0f}};
        if (i % 4 == 0) { // boxes that end exactly on splitting planes
            mins[0] = onPlane(random) * GridWorld::kCell;
            maxs[1] = onPlane(random) * GridWorld::kCell;
        }
        for (int axis = 0; axis < 2; ++axis) {
            if (mins[axis] > maxs[axis]) {
                std::swap(mins[axis], maxs[axis]);
            }
        }
        std::int32_t areas[16];
        const std::int32_t count = api->AAS_AreasTouchingBox(&mins, &maxs, areas, 16);
        const std::set<std::int32_t> found(areas, areas + count);
        ASSERT_EQ(found.size(), static_cast<std::size_t>(count)) << "an area listed twice";
        ASSERT_EQ(found, cellsTouched(mins, maxs)) << mins[0] << " " << mins[1] << " " << maxs[0] << " " << maxs[1];
    }
    const float3_t mins{{10, 10, 0}};
    const float3_t maxs{{200, 200, 0}};
    std::int32_t two[2] = {-1, -1};
    EXPECT_EQ(api->AAS_AreasTouchingBox(&mins, &maxs, two, 2), 2);
    EXPECT_EQ(api->AAS_AreasTouchingBox(&mins, &maxs, two, 0), 0);
    // the links taken for the query all went back: a full box still finds all sixteen cells
    const float3_t everywhere{{-1000, -1000, 0}};
    const float3_t far{{1000, 1000, 0}};
    std::int32_t all[32];
    EXPECT_EQ(api->AAS_AreasTouchingBox(&everywhere, &far, all, 32), 16);
}

TEST_F(AasEntityTest, PlaneSidesOfABox) {
    const aas_plane_t plane{{{1, 0, 0}}, 64.0f, 0};
    const struct {
        float low, high;
        std::int32_t sides;
    } cases[] = {{64, 80, BOXSIDE_FRONT},
                 {10, 64, BOXSIDE_FRONT | BOXSIDE_BACK},
                 {10, 63.5f, BOXSIDE_BACK},
                 {63, 65, BOXSIDE_FRONT | BOXSIDE_BACK}};
    for (const auto& c : cases) {
        EXPECT_EQ(AAS_BoxPlaneSide(float3_t{{c.low, 0, 0}}, float3_t{{c.high, 1, 1}}, plane), c.sides) << c.low;
    }
    const aas_plane_t flipped{{{-1, 0, 0}}, -64.0f, 0};
    EXPECT_EQ(AAS_BoxPlaneSide(float3_t{{64, 0, 0}}, float3_t{{80, 1, 1}}, flipped), BOXSIDE_FRONT | BOXSIDE_BACK);
}

TEST_F(AasEntityTest, UpdatesLinkMovedEntitiesAndFramesDropStaleOnes) {
    const std::int32_t home = GridWorld::cellArea(0, 0);
    bot_entity_update_t a = player(32, 32);
    const bot_entity_update_t b = player(32, 40);
    ASSERT_EQ(api->BotUpdateEntity(5, &a), 0);
    ASSERT_EQ(api->BotUpdateEntity(6, &b), 0);
    EXPECT_EQ(entitiesIn(home), (std::vector<std::int32_t>{6, 5}));

    api->BotStartFrame(1.5f);
    // unchanged: not relinked, so it stays behind the newer link; moved: relinked at the head
    ASSERT_EQ(api->BotUpdateEntity(5, &a), 0);
    ASSERT_EQ(api->BotUpdateEntity(6, &b), 0);
    EXPECT_EQ(entitiesIn(home), (std::vector<std::int32_t>{6, 5}));
    aas_entityinfo_t info{};
    api->AAS_EntityInfo(5, &info);
    EXPECT_EQ(info.valid, 1);
    EXPECT_EQ(info.number, 5);
    EXPECT_EQ(info.ltime, 1.5f);
    EXPECT_EQ(info.update_time, 0.5f);
    EXPECT_EQ(info.extra[5], 7);
    a.origin[1] = 33.0f;
    ASSERT_EQ(api->BotUpdateEntity(5, &a), 0);
    EXPECT_EQ(entitiesIn(home), (std::vector<std::int32_t>{5, 6}));
    api->AAS_EntityInfo(5, &info);
    EXPECT_EQ(info.lastvisorigin[1], 32.0f);

    // moving across the plane x = 64 links into both cells while the grown box straddles it
    a.origin[0] = 60.0f;
    ASSERT_EQ(api->BotUpdateEntity(5, &a), 0);
    EXPECT_EQ(entitiesIn(GridWorld::cellArea(1, 0)), (std::vector<std::int32_t>{5}));

    // entity 6 is not updated in the next frame: the frame after drops its links and it reads invalid
    api->BotStartFrame(2.0f);
    ASSERT_EQ(api->BotUpdateEntity(5, &a), 0);
    api->BotStartFrame(2.5f);
    EXPECT_EQ(entitiesIn(home), (std::vector<std::int32_t>{5}));
    api->AAS_EntityInfo(6, &info);
    EXPECT_EQ(info.valid, 0);
    EXPECT_EQ(AAS_NextValidEntity(-1), 0);

    // a null update unlinks at once; the world entity is never linked
    ASSERT_EQ(api->BotUpdateEntity(5, nullptr), 0);
    EXPECT_TRUE(entitiesIn(home).empty());
    const bot_entity_update_t world = player(100, 100);
    ASSERT_EQ(api->BotUpdateEntity(1022, &world), 0);
    EXPECT_TRUE(entitiesIn(GridWorld::cellArea(1, 1)).empty());
    EXPECT_EQ(AAS_NextValidEntity(-1), 1022);

    api->AAS_EntityInfo(4096, &info);
    EXPECT_TRUE(Printed("4:AAS_EntityInfo: entnum 4096 out of range"));
}

TEST_F(AasEntityTest, AnExhaustedHeapLinksTheAreasFoundSoFar) {
    api->BotLibShutdown(); // which forgets every variable
    api->BotLibSetVariable("bot_developer", "1");
    api->BotLibSetVariable("max_aaslinks", "3");
    ASSERT_EQ(api->BotLibStartUp(), 0);
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    api->BotStartFrame(1.0f);
    const float3_t mins{{-1000, -1000, 0}};
    const float3_t maxs{{1000, 1000, 0}};
    std::int32_t areas[32];
    EXPECT_EQ(api->AAS_AreasTouchingBox(&mins, &maxs, areas, 32), 3);
    EXPECT_TRUE(Printed("4:empty aas link heap"));
    // the heap is whole again for the next query, and a second map keeps using it
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    EXPECT_EQ(api->AAS_AreasTouchingBox(&mins, &maxs, areas, 32), 3);
    api->BotLibShutdown();
    api->BotLibSetVariable("max_aaslinks", "-5");
    ASSERT_EQ(api->BotLibStartUp(), 0);
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    EXPECT_EQ(api->AAS_AreasTouchingBox(&mins, &maxs, areas, 32), 0);
}

TEST_F(AasEntityTest, QueriesWaitForTheWorld) {
    api->BotLibShutdown();
    ASSERT_EQ(api->BotLibStartUp(), 0);
    const bot_entity_update_t a = player(32, 32);
    EXPECT_EQ(api->BotUpdateEntity(3, &a), 3);
    EXPECT_TRUE(Printed("1:AAS_UpdateEntity: not loaded"));
    const float3_t mins{{0, 0, 0}};
    std::int32_t areas[4];
    EXPECT_EQ(api->AAS_AreasTouchingBox(&mins, &mins, areas, 4), 0);
    EXPECT_TRUE(Printed("3:AAS_LinkEntity: aas not loaded"));
    ASSERT_EQ(api->BotLoadMap("grid"), 0);
    EXPECT_EQ(api->BotUpdateEntity(3, &a), 0); // linking works while the world completes
    aas_entityinfo_t info{};
    api->AAS_EntityInfo(3, &info);
    EXPECT_EQ(info.valid, 0);
    EXPECT_TRUE(Printed("4:AAS_EntityInfo: aasworld not initialized"));
}

} // namespace
} // namespace botlibtest
