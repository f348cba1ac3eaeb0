/*
 * Loads fuzzy weight scripts and checks how they are parsed, evaluated, cached, mutated and bred.
 * Scripts are written into the scratch game folder and read back by name, so they pass through the
 * file system and the weight cache. While bot_reloadcharacters is off, loading a name again
 * returns the same config; tests that need separate copies of one file turn it on first.
 * Evaluation takes an inventory of counts and a weight's index, and switches in the script pick or
 * blend values by those counts.
 */
#include <map>
#include <string>
#include <vector>

#include "bot_files.h"
#include "botlib/ai/fuzzy_weights.h"
#include "botlib/botlib_random.h"
#include "botlib/libvar.h"
#include "botlib_fixture.h"
#include "core/memory/zone.h"

namespace botlibtest {
namespace {

class FuzzyWeightsTest : public BotLibFixture {
protected:
    // Runs before the base destructor, so the configs go while the library is still attached.
    ~FuzzyWeightsTest() override { BotWeight_Shutdown(); }

    // A name that is already cached gives its earlier config and not the new text, so use a fresh
    // name after a successful load unless reloading is on.
    bot_weight_config_t* load(const char* name, std::string_view text) {
        WriteBotFile(env, name, text);
        return BotWeight_LoadFile(name);
    }
    // Slots not listed in items count as 0; the indexes must be below MAX_INVENTORYITEMS, as
    // nothing checks them here.
    static float evaluate(const bot_weight_config_t* config, const char* weight, const std::map<int, int>& items) {
        std::vector<std::int32_t> inventory(MAX_INVENTORYITEMS, 0);
        for (const auto& [index, value] : items) {
            inventory[static_cast<std::size_t>(index)] = value;
        }
        return BotWeight_Evaluate(inventory, config, BotWeight_FindByName(config, weight));
    }
};

// A count below the first case takes that case's value, one between two cases lies on the straight
// line between their values, and one at or past the last case takes the default. For "nested" with
// 25 of item 1 and 10 of item 2, the inner switch is halfway from 10 to 40 and gives 25; the outer
// is then 5/40 of the way from 25 to 300, which gives 59.375.
struct evaluationCase_t {
    const char* weight;
    std::map<int, int> inventory;
    float expected;
};

// Printed by tests/botlib/data/fuzzy_weight_model.py from weights_model.c: a second model of the evaluation.
const evaluationCase_t kModelTable[] = {
    {"flat", {}, 5.0f},
    {"flat", {{3, 77}}, 5.0f},
    {"ramp", {}, 0.0f},
    {"ramp", {{3, 5}}, 50.0f},
    {"ramp", {{3, 7}}, 70.0f},
    {"ramp", {{3, 10}}, 200.0f},
    {"ramp", {{3, -1}}, 0.0f},
    {"ramp", {{3, 999998}}, 200.0f},
    {"nested", {{1, 10}}, 10.0f},
    {"nested", {{1, 20}, {2, 0}}, 10.0f},
    {"nested", {{1, 20}, {2, 10}}, 25.0f},
    {"nested", {{1, 20}, {2, 15}}, 70.0f},
    {"nested", {{1, 25}, {2, 10}}, 59.375f},
    {"nested", {{1, 40}, {2, 5}}, 155.0f},
    {"nested", {{1, 59}, {2, 20}}, 294.25f},
    {"nested", {{1, 60}}, 300.0f},
    {"nested", {{1, 80}}, 210.0f},
    {"nested", {{1, 100}}, 10.0f},
    {"nested", {{1, 5000}}, 10.0f},
    {"nodefault", {{4, 0}}, 3.0f},
    {"nodefault", {{4, 7}}, 3.0f},
    {"nodefault", {{4, 8}}, 1.5f},
    {"nodefault", {{4, 9}}, 0.0f},
    {"nodefault", {{4, 100}}, 0.0f},
};

TEST_F(FuzzyWeightsTest, EvaluationAgreesWithASeparateModel) {
    const bot_weight_config_t* config = load("model.c", SourceFile("tests/botlib/data/weights_model.c"));
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->numweights, 4);
    // Both messages come from "nodefault": past its last case it reads 0, and its -4 is loaded as
    // 0, so a count of 8 lies halfway from 3 to 0 and gives 1.5.
    EXPECT_TRUE(Printed("switch without default"));
    EXPECT_TRUE(Printed("negative value set to zero"));
    for (const evaluationCase_t& c : kModelTable) {
        EXPECT_FLOAT_EQ(evaluate(config, c.weight, c.inventory), c.expected) << c.weight;
    }
    EXPECT_EQ(BotWeight_FindByName(config, "Ramp"), -1); // names are case-sensitive
}

TEST_F(FuzzyWeightsTest, InventoryIndexesOutsideTheInventoryReadAsEmpty) {
    const bot_weight_config_t* config =
        load("short.c", "weight \"w\" switch(9) { case 1: return 4; default: return 8; }");
    ASSERT_NE(config, nullptr);
    // Item 9 is past these three slots and reads as 0, which is below case 1 and gives 4; a count
    // of 50 would give the default 8.
    const std::vector<std::int32_t> inventory(3, 50); // shorter than the tested number
    EXPECT_FLOAT_EQ(BotWeight_Evaluate(inventory, config, 0), 4.0f);
    EXPECT_FLOAT_EQ(BotWeight_Evaluate(inventory, config, 1), 0.0f); // no such weight
}

TEST_F(FuzzyWeightsTest, BadFilesFailWithTheirMessage) {
    struct badFile_t {
        const char* text;
        const char* message;
    };
    const badFile_t kBad[] = {
        {"weight \"a\" { return 1; } bogus", "invalid name bogus"},
        {"weight \"a\" switch(1) { default: return 1; default: return 2; }", "switch already has a default"},
        {"weight \"a\" return x;", "invalid return value x"},
        {"weight \"a\" return -", "Missing return value"},
        {"weight \"a\" switch(1) { case 1: jump; }", "invalid name jump"},
        {"weight \"a\" switch(300) { default: return 1; }", "inventory number 300 out of range"},
        {"weight \"a\" { return 1; ", "couldn't find expected }"},
    };
    // A failed load is not cached, so one file name serves for each text; clearing the log ties
    // the message to the text just loaded.
    for (const badFile_t& bad : kBad) {
        Prints().clear();
        EXPECT_EQ(load("bad.c", bad.text), nullptr) << bad.text;
        EXPECT_TRUE(Printed(bad.message)) << bad.text;
    }
    std::string deep = "weight \"deep\" ";
    // Opens 33 switches, one over the limit, and closes none: the depth message must come before
    // the text runs out.
    for (int i = 0; i < MAX_WEIGHT_SWITCH_DEPTH + 1; ++i) {
        deep += "switch(1) { case 1: ";
    }
    EXPECT_EQ(load("deep.c", deep), nullptr);
    EXPECT_TRUE(Printed("switches nested deeper than 32"));
    EXPECT_EQ(BotWeight_LoadFile("absent.c"), nullptr);
    EXPECT_TRUE(Printed("counldn't load absent.c"));
}

TEST_F(FuzzyWeightsTest, The129thWeightIsDroppedAndTheRestStay) {
    std::string text;
    // The <= makes 129 weights, w0 to w128, each returning its own number, so the value shows
    // which weight was kept.
    for (int i = 0; i <= MAX_WEIGHTS; ++i) {
        text += "weight \"w" + std::to_string(i) + "\" return " + std::to_string(i) + ";\n";
    }
    const bot_weight_config_t* config = load("many.c", text);
    ASSERT_NE(config, nullptr);
    EXPECT_EQ(config->numweights, MAX_WEIGHTS);
    EXPECT_TRUE(Printed("too many fuzzy weights"));
    EXPECT_FLOAT_EQ(evaluate(config, "w127", {}), 127.0f);
    EXPECT_EQ(BotWeight_FindByName(config, "w128"), -1);
}

TEST_F(FuzzyWeightsTest, CacheSharesUntilReloadingAndKeepsOwnershipFromTheLoad) {
    WriteBotFile(env, "w.c", "weight \"w\" return 1;");
    bot_weight_config_t* shared = BotWeight_LoadFile("w.c");
    EXPECT_EQ(BotWeight_LoadFile("w.c"), shared);
    // With this on, a load builds a private config even though the name is cached.
    BotLibVar_Set("bot_reloadcharacters", "1");
    bot_weight_config_t* own = BotWeight_LoadFile("w.c");
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, shared);
    // released with the setting on: the shared one stays in the cache, the private one goes
    const std::int32_t before = Z_TagBytes(TAG_BOTLIB);
    BotWeight_ReleaseConfig(shared);
    BotWeight_ReleaseConfig(own);
    // The drop in tagged memory shows that the private config was freed.
    EXPECT_LT(Z_TagBytes(TAG_BOTLIB), before);
    // With caching back on, the same pointer and a readable weight show that the release left the
    // shared config alone.
    BotLibVar_Set("bot_reloadcharacters", "0");
    EXPECT_EQ(BotWeight_LoadFile("w.c"), shared);
    EXPECT_FLOAT_EQ(evaluate(shared, "w", {}), 1.0f);
}

TEST_F(FuzzyWeightsTest, TheCacheHolds128Files) {
    // The texts are equal but the names differ, so each load takes a cache entry of its own.
    for (int i = 0; i < MAX_WEIGHT_FILES; ++i) {
        ASSERT_NE(load(("f" + std::to_string(i) + ".c").c_str(), "weight \"w\" return 1;"), nullptr);
    }
    EXPECT_EQ(load("one_more.c", "weight \"w\" return 1;"), nullptr);
    EXPECT_TRUE(Printed("weightFileList was full trying to load one_more.c"));
    EXPECT_NE(BotWeight_LoadFile("f5.c"), nullptr); // a cached one is still found
}

TEST_F(FuzzyWeightsTest, RandomEvaluationDrawsInsideTheBalancedRange) {
    const bot_weight_config_t* config =
        load("r.c", "weight \"b\" switch(1) { case 10: return balance(50, 40, 60); default: return 7; }");
    ASSERT_NE(config, nullptr);
    // A count of 0 is below case 10 and selects the balanced node; the 20 in the other inventory
    // is past it and selects the default.
    const std::vector<std::int32_t> below(MAX_INVENTORYITEMS, 0);
    std::vector<std::int32_t> past(MAX_INVENTORYITEMS, 0);
    past[1] = 20;
    // A fixed seed gives the same draws on each run, so the range checks below can't fail by
    // chance.
    BotLib_SeedRandom(3);
    // Both start values lie outside 40 to 60 on the far side, so the first draw inside the range
    // replaces them.
    float low = 100.0f;
    float high = 0.0f;
    for (int i = 0; i < 500; ++i) {
        const float value = BotWeight_EvaluateRandomized(below, config, 0);
        low = std::min(low, value);
        high = std::max(high, value);
        EXPECT_FLOAT_EQ(BotWeight_EvaluateRandomized(past, config, 0), 7.0f); // plain nodes draw nothing
    }
    EXPECT_GE(low, 40.0f);
    EXPECT_LE(high, 60.0f);
    EXPECT_LT(low, 42.0f); // the draws cover the range
    EXPECT_GT(high, 58.0f);
    // Plain evaluation ignores the range and gives the first number of balance().
    EXPECT_FLOAT_EQ(BotWeight_Evaluate(below, config, 0), 50.0f);
}

TEST_F(FuzzyWeightsTest, MutationMovesBalancedWeightsAndWidensTheirRange) {
    bot_weight_config_t* config = load("m.c", "weight \"b\" switch(1) { case 1: return balance(50, 40, 60); "
                                              "case 2: return 9; default: return 1; }");
    ASSERT_NE(config, nullptr);
    // References into the config, which is mutated in place, so they show each round's result. The
    // first node is case 1 and the next is case 2.
    const bot_fuzzy_node_t& balanced = *config->weights[0].firstnode;
    const bot_fuzzy_node_t& plain = *balanced.next;
    BotLib_SeedRandom(11);
    bool belowStart = false;
    for (int i = 0; i < 200; ++i) {
        BotWeight_MutateConfig(config);
        // each step stays within the range's width, and the range always holds the weight
        EXPECT_LE(balanced.minweight, balanced.weight);
        EXPECT_GE(balanced.maxweight, balanced.weight);
        // Latched, because a later step may bring the weight back above 40.
        belowStart = belowStart || balanced.weight < 40.0f;
    }
    EXPECT_TRUE(belowStart);
    EXPECT_LT(balanced.minweight, 40.0f); // lowered to the weight that left it
    // Case 2 is a plain return, so 200 rounds leave its weight and its lower bound at 9.
    EXPECT_FLOAT_EQ(plain.weight, 9.0f);
    EXPECT_FLOAT_EQ(plain.minweight, 9.0f);
}

TEST_F(FuzzyWeightsTest, BreedingAveragesBalancedWeightsOfEqualShapes) {
    // With caching on, the three loads would give one config, and changing the first parent would
    // change the other parent and the child too.
    BotLibVar_Set("bot_reloadcharacters", "1");
    const char* text = "weight \"a\" switch(1) { case 1: { switch(2) { case 3: return balance(10, 0, 100); "
                       "default: return 4; } } default: return balance(20, 20, 20); }";
    bot_weight_config_t* first = load("p.c", text);
    bot_weight_config_t* second = load("p.c", text);
    bot_weight_config_t* child = load("p.c", text);
    ASSERT_TRUE(first && second && child);
    // The first node is case 1, whose child is case 3 of the inner switch; its next is the outer
    // default. The second parent keeps 10 and 20 there, so the child gets (30 + 10) / 2 = 20 and
    // (40 + 20) / 2 = 30.
    first->weights[0].firstnode->child->weight = 30.0f;
    first->weights[0].firstnode->next->weight = 40.0f;
    BotWeight_BreedConfigs(first, second, child);
    EXPECT_FLOAT_EQ(child->weights[0].firstnode->child->weight, 20.0f);
    EXPECT_FLOAT_EQ(child->weights[0].firstnode->next->weight, 30.0f);
    EXPECT_FLOAT_EQ(child->weights[0].firstnode->next->maxweight, 30.0f); // widened to hold it
    // The inner default is a plain return and keeps its value.
    EXPECT_FLOAT_EQ(child->weights[0].firstnode->child->next->weight, 4.0f);

    bot_weight_config_t* three = load("3.c", "weight \"a\" return 1; weight \"b\" return 1; weight \"c\" return 1;");
    bot_weight_config_t* four = load("4.c", "weight \"a\" return 1; weight \"b\" return 1; weight \"c\" return 1; "
                                            "weight \"d\" return 1;");
    BotWeight_BreedConfigs(three, four, three);
    EXPECT_TRUE(Printed("cannot interbreed weight configs, unequal numweights"));
    // One weight, as in the first parent, so the counts agree; but its case 1 returns a value
    // where the other has an inner switch, and the shapes differ.
    bot_weight_config_t* plain = load("q.c", "weight \"a\" switch(1) { case 1: return 5; default: return 2; }");
    BotWeight_BreedConfigs(first, plain, child);
    EXPECT_TRUE(Printed("cannot interbreed weight configs, unequal child"));
    // Loaded with reloading on, these are private configs that the cache does not hold, so the
    // test releases them itself.
    for (bot_weight_config_t* config : {first, second, child, three, four, plain}) {
        BotWeight_ReleaseConfig(config);
    }
}

TEST_F(FuzzyWeightsTest, SampleWeightFilesLoadThroughTheirIncludes) {
    InstallSampleBotFiles(env);
    for (const char* name : {"bots/kestrel_i.c", "bots/default_i.c", "bots/default_w.c"}) {
        const bot_weight_config_t* config = BotWeight_LoadFile(name);
        ASSERT_NE(config, nullptr) << name;
        EXPECT_TRUE(Printed(std::string("loaded ") + name));
    }
    // The loop above has loaded this file already, so the cache supplies it.
    const bot_weight_config_t* weapons = BotWeight_LoadFile("bots/default_w.c");
    // INVENTORY_SCATTERGUN 20, INVENTORY_SHELLS 10: ten shells lie 9/19 of the way from one (0) to twenty (60)
    EXPECT_FLOAT_EQ(evaluate(weapons, "scattergun", {{20, 1}, {10, 10}}), 60.0f * 9.0f / 19.0f);
    // The same ten shells without item 20 are worth nothing: the count of the weapon itself
    // decides first.
    EXPECT_FLOAT_EQ(evaluate(weapons, "scattergun", {{10, 10}}), 0.0f);
    EXPECT_FLOAT_EQ(evaluate(weapons, "arclance", {{21, 1}, {11, 80}}), 110.0f);
}

} // namespace
} // namespace botlibtest
