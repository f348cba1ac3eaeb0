#include <vector>

#include "botlib/botlib_random.h"
#include "botlib_fixture.h"

namespace botlibtest {
namespace {

using GeneticSelectionTest = BotLibFixture;

// Parents are drawn from the top of the ranking, the child from the bottom of what is left.
TEST_F(GeneticSelectionTest, GeneticSelectionByTable) {
    struct selectionCase_t {
        std::vector<float> ranks;
        std::int32_t result;
        std::int32_t parent1;
        std::int32_t parent2;
        std::int32_t child;
        const char* warning; // or null
    };
    const selectionCase_t kCases[] = {
        {{5, 1, 3, -1}, 1, 2, 1, 0, nullptr},
        {{1, -1, 2}, 0, 0, 0, 0, "too few valid bots"},
        {std::vector<float>(257, 1.0f), 0, 0, 0, 0, "too many bots"},
        // the walk stops where the running sum reaches the total: at the last ranking above 0
        {{4, 0, 1, 2, 0}, 1, 3, 2, 4, nullptr},
        {{2, 9, 4, 1}, 1, 3, 2, 0, nullptr},
    };
    for (const selectionCase_t& c : kCases) {
        Prints().clear();
        const std::vector<float> before = c.ranks;
        std::int32_t p1 = -1;
        std::int32_t p2 = -1;
        std::int32_t child = -1;
        EXPECT_EQ(api->GeneticParentsAndChildSelection(static_cast<std::int32_t>(c.ranks.size()), c.ranks.data(), &p1,
                                                       &p2, &child),
                  c.result);
        EXPECT_EQ(p1, c.parent1) << c.ranks.size();
        EXPECT_EQ(p2, c.parent2) << c.ranks.size();
        EXPECT_EQ(child, c.child) << c.ranks.size();
        EXPECT_EQ(c.ranks, before); // the selection works on a copy
        if (c.warning != nullptr) {
            EXPECT_TRUE(Printed(c.warning));
        }
    }
}

TEST_F(GeneticSelectionTest, GeneticSelectionOfEqualRanksStartsAtRandom) {
    const float ranks[6] = {0, -1, 0, 0, -1, 0};
    BotLib_SeedRandom(4);
    bool seen[6] = {};
    for (int i = 0; i < 200; ++i) {
        std::int32_t p1 = 0;
        std::int32_t p2 = 0;
        std::int32_t child = 0;
        ASSERT_EQ(api->GeneticParentsAndChildSelection(6, ranks, &p1, &p2, &child), 1);
        for (const std::int32_t pick : {p1, p2, child}) {
            ASSERT_GE(ranks[pick], 0.0f) << pick; // only bots that take part
        }
        EXPECT_NE(p1, p2);
        EXPECT_NE(child, p1);
        EXPECT_NE(child, p2);
        seen[p1] = true;
    }
    EXPECT_TRUE(seen[0] && seen[2] && seen[3] && seen[5]);
}

} // namespace
} // namespace botlibtest
