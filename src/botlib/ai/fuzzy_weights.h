// Fuzzy weight configurations: files of named weights, each a decision tree over a bot's inventory that picks
// or interpolates a weight. Goals value items with them, weapons value weapons; the genetic evolution of bots
// mutates and interbreeds them.
#pragma once

#include <cstdint>
#include <span>

// Weights one configuration holds, and configurations the cache holds.
inline constexpr std::int32_t MAX_WEIGHTS = 128;
inline constexpr std::int32_t MAX_WEIGHT_FILES = 128;
// The case value of a switch's default case.
inline constexpr std::int32_t WEIGHT_DEFAULT_CASE = 999999;
// Inventory numbers a switch may test: 0..MAX_INVENTORYITEMS - 1, the words of the game module's inventory.
inline constexpr std::int32_t MAX_INVENTORYITEMS = 256;
// Switches nested deeper than this fail the file, so evaluation never recurses without bound.
inline constexpr std::int32_t MAX_WEIGHT_SWITCH_DEPTH = 32;

enum fuzzyNodeType_t : std::int32_t {
    FUZZY_PLAIN = 0,   // one weight
    FUZZY_BALANCE = 1, // a weight with a range that mutation and random evaluation use
};

// One case of a switch.
struct bot_fuzzy_node_t {
    std::int32_t index; // inventory number the switch tests
    std::int32_t value; // case value; WEIGHT_DEFAULT_CASE for the default
    std::int32_t type;  // fuzzyNodeType_t
    float weight;
    float minweight; // equal to weight for a plain node
    float maxweight;
    bot_fuzzy_node_t* child; // nested switch; then weight is not consulted
    bot_fuzzy_node_t* next;  // next case in file order
};

struct bot_weight_entry_t {
    char* name;
    bot_fuzzy_node_t* firstnode;
};

struct bot_weight_config_t {
    std::int32_t numweights;
    bot_weight_entry_t weights[MAX_WEIGHTS];
    char filename[64];
    bool cached; // held by the cache (shared); otherwise owned by the one caller that loaded it
};

// Reads a file below "botfiles". With "bot_reloadcharacters" 0 a file read before is returned shared from the
// cache; otherwise every read gives a private configuration. Null on failure (with a message).
bot_weight_config_t* BotWeight_LoadFile(const char* filename);
// Gives a configuration back: a private one is freed, a cached one stays for its other holders. Null is ignored.
void BotWeight_ReleaseConfig(bot_weight_config_t* config);
// Frees every node tree, every name and the record.
void BotWeight_DestroyConfig(bot_weight_config_t* config);
// The number of the first weight with this name (case-sensitive), -1 when none.
std::int32_t BotWeight_FindByName(const bot_weight_config_t* config, const char* name);
// The weight for the inventory (an inventory number beyond the span reads as 0); 0 for a bad weight number.
float BotWeight_Evaluate(std::span<const std::int32_t> inventory, const bot_weight_config_t* config,
                         std::int32_t weightnum);
// The same with balanced weights drawn at random inside their ranges.
float BotWeight_EvaluateRandomized(std::span<const std::int32_t> inventory, const bot_weight_config_t* config,
                                   std::int32_t weightnum);
// Moves every balanced weight by a random step, widening its range when it leaves it.
void BotWeight_MutateConfig(bot_weight_config_t* config);
// Writes the averages of the parents' balanced weights into the child; the three must have the same shape.
void BotWeight_BreedConfigs(const bot_weight_config_t* first, const bot_weight_config_t* second,
                            bot_weight_config_t* child);
// Frees every cached configuration and empties the cache.
void BotWeight_Shutdown();
