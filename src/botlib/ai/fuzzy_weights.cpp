/*
 * Reads weight files into trees of cases, works out weights from them for an inventory, and alters
 * them by mutation and breeding. Loading follows the grammar from readConfig down to readValue,
 * and a failure is passed up until BotWeight_LoadFile destroys the half-read configuration.
 * Evaluation, mutation and breeding walk the same chains: along the cases by loop, into nested
 * switches by recursion. The shared state is the cache, whose configurations go out to several
 * callers at once and are freed by BotWeight_Shutdown, whoever still holds them.
 */
#include "botlib/ai/fuzzy_weights.h"

#include <cstdio>
#include <cstring>

#include "botlib/botlib_local.h"
#include "botlib/botlib_random.h"
#include "botlib/libvar.h"
#include "botlib/script/precomp.h"

namespace {

// A non-null slot owns its configuration. Slots are filled from the lowest free one and emptied
// together at shutdown.
struct weightCache_t {
    bot_weight_config_t* configs[MAX_WEIGHT_FILES];
};

weightCache_t weightCache;

// Asked at each load, so a change of the setting takes effect with the next file.
bool reloadCharacters() {
    return BotLibVar_Value("bot_reloadcharacters") != 0.0f;
}

// Callers rely on the cleared memory: a new node is FUZZY_PLAIN with weight 0 and null links, so
// it can be evaluated or freed before its statement has been read. Null when the allocation fails.
bot_fuzzy_node_t* newNode(std::int32_t index, std::int32_t value) {
    auto* node = static_cast<bot_fuzzy_node_t*>(BotMem_ZoneAllocCleared(sizeof(bot_fuzzy_node_t)));
    if (node != nullptr) {
        node->index = index;
        node->value = value;
    }
    return node;
}

// Frees a chain with every switch nested in it. Only nesting recurses, so the stack grows with
// depth and not with the number of cases.
void freeChain(bot_fuzzy_node_t* node) {
    while (node != nullptr) {
        // The link lies in the node itself, so it is read before the node is freed.
        bot_fuzzy_node_t* next = node->next;
        freeChain(node->child);
        BotMem_Free(node);
        node = next;
    }
}

// ---- reading ----

// One number of a return value; a leading "-" stores 0 with a warning.
bool readNumber(precomp_source_t* source, float& value) {
    lexer_token_t token;
    if (Precomp_ExpectAnyToken(source, &token) == 0) {
        return false;
    }
    bool negative = false;
    if (Lexer_TokenIs(token, "-")) {
        Precomp_SourceWarning(source, "negative value set to zero");
        negative = true;
        // A number must still follow the sign: "-5" stores 0, while a "-" before anything else
        // fails.
        if (Precomp_ReadToken(source, &token) == 0) {
            Precomp_SourceError(source, "Missing return value");
            return false;
        }
    }
    if (token.type != LEXTOKEN_NUMBER) {
        Precomp_SourceError(source, "invalid return value %s", token.text);
        return false;
    }
    value = negative ? 0.0f : static_cast<float>(token.floatvalue);
    return true;
}

// "balance" "(" weight "," min "," max ")" or one number, then ";".
bool readValue(precomp_source_t* source, bot_fuzzy_node_t& node) {
    if (Precomp_CheckTokenString(source, "balance") != 0) {
        node.type = FUZZY_BALANCE;
        // The tests run from left to right and consume tokens as they go, so their order is the
        // grammar: "balance(5, 1, 10);" gives weight 5 with the range 1 to 10.
        if (Precomp_ExpectTokenString(source, "(") == 0 || !readNumber(source, node.weight) ||
            Precomp_ExpectTokenString(source, ",") == 0 || !readNumber(source, node.minweight) ||
            Precomp_ExpectTokenString(source, ",") == 0 || !readNumber(source, node.maxweight) ||
            Precomp_ExpectTokenString(source, ")") == 0) {
            return false;
        }
    } else {
        node.type = FUZZY_PLAIN;
        if (!readNumber(source, node.weight)) {
            return false;
        }
        // A range of zero width lets drawInRange treat plain nodes like balanced ones: for a
        // weight of 7 it returns 7 + r * 0 = 7.
        node.minweight = node.weight;
        node.maxweight = node.weight;
    }
    return Precomp_ExpectTokenString(source, ";") != 0;
}

// Declared ahead because switches hold cases and a case may hold a switch.
bot_fuzzy_node_t* readSwitch(precomp_source_t* source, std::int32_t depth);

// The statement of a case whose first token is already read: "return" value, or a nested switch.
bool readCaseStatement(precomp_source_t* source, const lexer_token_t& token, bot_fuzzy_node_t& node,
                       std::int32_t depth) {
    if (Lexer_TokenIs(token, "return")) {
        return readValue(source, node);
    }
    if (Lexer_TokenIs(token, "switch")) {
        // A failed readSwitch has already freed its own chain, so child is either a complete chain
        // or null.
        node.child = readSwitch(source, depth + 1);
        return node.child != nullptr;
    }
    Precomp_SourceError(source, "invalid name %s", token.text);
    return false;
}

// One case of a switch, from the token after "case" or "default" to the end of its statement.
bool readCase(precomp_source_t* source, bool isDefault, bool& hasDefault, bot_fuzzy_node_t& node, std::int32_t depth) {
    lexer_token_t token;
    if (isDefault) {
        // The flag belongs to one switch; a nested switch has its own and may have its own
        // default.
        if (hasDefault) {
            Precomp_SourceError(source, "switch already has a default");
            return false;
        }
        hasDefault = true;
        node.value = WEIGHT_DEFAULT_CASE;
    } else {
        if (Precomp_ExpectTokenType(source, LEXTOKEN_NUMBER, LEXNUM_INTEGER, &token) == 0) {
            return false;
        }
        node.value = static_cast<std::int32_t>(token.intvalue);
    }
    if (Precomp_ExpectTokenString(source, ":") == 0 || Precomp_ExpectAnyToken(source, &token) == 0) {
        return false;
    }
    // Braces around the statement are optional, but an opened one must be closed after it.
    const bool braced = Lexer_TokenIs(token, "{");
    if (braced && Precomp_ExpectAnyToken(source, &token) == 0) {
        return false;
    }
    if (!readCaseStatement(source, token, node, depth)) {
        return false;
    }
    return !braced || Precomp_ExpectTokenString(source, "}") != 0;
}

// "(" index ")" "{" cases "}" after the word switch; the chain of cases, or null (with a message).
bot_fuzzy_node_t* readSwitch(precomp_source_t* source, std::int32_t depth) {
    // The outermost switch has depth 1, so 32 levels load and a 33rd fails. Mutation, breeding and
    // freeing descend through child as well and are bounded by the same limit.
    if (depth > MAX_WEIGHT_SWITCH_DEPTH) {
        Precomp_SourceError(source, "switches nested deeper than %d", MAX_WEIGHT_SWITCH_DEPTH);
        return nullptr;
    }
    lexer_token_t token;
    if (Precomp_ExpectTokenString(source, "(") == 0 ||
        Precomp_ExpectTokenType(source, LEXTOKEN_NUMBER, LEXNUM_INTEGER, &token) == 0) {
        return nullptr;
    }
    // Tested before the conversion to a signed 32-bit number, so a huge value cannot turn into a
    // valid index. 255 passes, 256 fails.
    if (token.intvalue >= static_cast<std::uint32_t>(MAX_INVENTORYITEMS)) {
        Precomp_SourceError(source, "inventory number %s out of range [0, %d]", token.text, MAX_INVENTORYITEMS - 1);
        return nullptr;
    }
    const auto index = static_cast<std::int32_t>(token.intvalue);
    if (Precomp_ExpectTokenString(source, ")") == 0 || Precomp_ExpectTokenString(source, "{") == 0 ||
        Precomp_ExpectAnyToken(source, &token) == 0) {
        return nullptr;
    }
    bot_fuzzy_node_t* first = nullptr;
    // Points at the link that takes the next node: first the head, then the next field of the last
    // node. This keeps the cases in file order, which evaluateChain depends on.
    bot_fuzzy_node_t** tail = &first;
    bool hasDefault = false;
    for (;;) {
        const bool isDefault = Lexer_TokenIs(token, "default");
        if (!isDefault && !Lexer_TokenIs(token, "case")) {
            Precomp_SourceError(source, "invalid name %s", token.text);
            freeChain(first);
            return nullptr;
        }
        // Each case carries the inventory number of its switch, so evaluation needs nothing but
        // the node at hand.
        bot_fuzzy_node_t* node = newNode(index, 0);
        if (node == nullptr) {
            freeChain(first);
            return nullptr;
        }
        *tail = node;
        // The node is linked before its statement is read, so that freeChain(first) also reaches
        // it, and any nested switch it has, when readCase fails.
        tail = &node->next;
        if (!readCase(source, isDefault, hasDefault, *node, depth) || Precomp_ExpectAnyToken(source, &token) == 0) {
            freeChain(first);
            return nullptr;
        }
        if (Lexer_TokenIs(token, "}")) {
            break;
        }
    }
    // The added default is a plain node of weight 0. With cases 1 and 5 and no default, an
    // inventory value of 5 or more therefore gives 0.
    if (!hasDefault) {
        Precomp_SourceWarning(source, "switch without default");
        *tail = newNode(index, WEIGHT_DEFAULT_CASE);
        if (*tail == nullptr) {
            freeChain(first);
            return nullptr;
        }
    }
    return first;
}

// One weight after the word "weight": its name and body, stored in the entry.
bool readWeight(precomp_source_t* source, bot_weight_entry_t& entry) {
    lexer_token_t token;
    if (Precomp_ExpectTokenType(source, LEXTOKEN_STRING, 0, &token) == 0) {
        return false;
    }
    Lexer_StripDoubleQuotes(token.text);
    // The name is copied because the token is reused for the body. On a later failure the name,
    // and a chain if there is one, stay in the entry for BotWeight_DestroyConfig to free.
    entry.name = BotMem_CopyString(token.text);
    if (entry.name == nullptr || Precomp_ExpectAnyToken(source, &token) == 0) {
        return false;
    }
    const bool braced = Lexer_TokenIs(token, "{");
    if (braced && Precomp_ExpectAnyToken(source, &token) == 0) {
        return false;
    }
    if (Lexer_TokenIs(token, "switch")) {
        entry.firstnode = readSwitch(source, 1);
    } else if (Lexer_TokenIs(token, "return")) {
        // A weight without a switch becomes a chain of one default node. Whatever inventory number
        // 0 holds, evaluateChain ends at this node, so the result does not depend on the
        // inventory.
        entry.firstnode = newNode(0, WEIGHT_DEFAULT_CASE);
        if (entry.firstnode != nullptr && !readValue(source, *entry.firstnode)) {
            return false;
        }
    } else {
        Precomp_SourceError(source, "invalid name %s", token.text);
        return false;
    }
    if (entry.firstnode == nullptr) {
        return false;
    }
    return !braced || Precomp_ExpectTokenString(source, "}") != 0;
}

// Reads weights until the source ends; a file without any is a success with numweights 0.
bool readConfig(precomp_source_t* source, bot_weight_config_t& config) {
    lexer_token_t token;
    while (Precomp_ReadToken(source, &token) != 0) {
        if (!Lexer_TokenIs(token, "weight")) {
            Precomp_SourceError(source, "invalid name %s", token.text);
            return false;
        }
        // A 129th weight is no failure: the rest of the file is left unread and the first 128 are
        // kept.
        if (config.numweights >= MAX_WEIGHTS) {
            Precomp_SourceWarning(source, "too many fuzzy weights");
            return true;
        }
        if (!readWeight(source, config.weights[config.numweights])) {
            return false;
        }
        // Counted only when complete, so each entry below numweights has a name and a chain.
        // Search, evaluation and breeding use both without a null test.
        ++config.numweights;
    }
    return true;
}

// ---- evaluation ----

std::int32_t inventoryValue(std::span<const std::int32_t> inventory, std::int32_t index) {
    return index >= 0 && static_cast<std::size_t>(index) < inventory.size() ? inventory[static_cast<std::size_t>(index)]
                                                                            : 0;
}

// A range of 2 to 6 and a draw of 0.25 give 3. The node's weight plays no part in it.
float drawInRange(const bot_fuzzy_node_t& node) {
    return node.minweight + BotLib_RandomUnit() * (node.maxweight - node.minweight);
}

float evaluateChain(std::span<const std::int32_t> inventory, const bot_fuzzy_node_t* node, bool randomized);

// The weight a node stands for on its own: its child's evaluation, its weight, or a draw from its range.
float nodeWeight(std::span<const std::int32_t> inventory, const bot_fuzzy_node_t& node, bool randomized,
                 bool randomizeChild) {
    // The separate flag for the child lets a caller draw the node's own weight at random and still
    // evaluate a nested switch without draws.
    if (node.child != nullptr) {
        return evaluateChain(inventory, node.child, randomizeChild);
    }
    return randomized ? drawInRange(node) : node.weight;
}

// Walks the cases in file order to the pair whose values bracket the inventory value and interpolates between
// their weights; below the first case gives the first, past the default gives the default.
float evaluateChain(std::span<const std::int32_t> inventory, const bot_fuzzy_node_t* node, bool randomized) {
    for (;;) {
        const std::int32_t value = inventoryValue(inventory, node->index);
        // Can hold only for the first node, since the loop moves on only to cases the value has
        // reached.
        if (value < node->value) {
            return nodeWeight(inventory, *node, randomized, randomized);
        }
        const bot_fuzzy_node_t* next = node->next;
        if (next == nullptr) {
            return node->weight;
        }
        // An equal value moves on as well: with cases 1, 5 and default, 5 already gives the
        // default. Cases are expected in ascending order; a default written first would take every
        // value below 999999 and hide the others.
        if (value >= next->value) {
            node = next;
            continue;
        }
        const float w1 = nodeWeight(inventory, *node, randomized, randomized);
        const float w2 = nodeWeight(inventory, *next, randomized, false);
        // The default is not a point to interpolate towards: its weight holds in full from the
        // last numbered case on.
        if (next->value == WEIGHT_DEFAULT_CASE) {
            return w2;
        }
        // Here node->value <= value < next->value, so the span is at least 1 and the division
        // never meets zero. The 64-bit subtraction keeps two distant case values from overflowing.
        const auto span = static_cast<float>(static_cast<std::int64_t>(next->value) - node->value);
        // With weight 100 at case 10 and 50 at case 20, a value of 12 gives s = 0.2 and 0.8 * 100
        // + 0.2 * 50 = 90.
        const float s = static_cast<float>(static_cast<std::int64_t>(value) - node->value) / span;
        return (1.0f - s) * w1 + s * w2;
    }
}

float evaluate(std::span<const std::int32_t> inventory, const bot_weight_config_t* config, std::int32_t weightnum,
               bool randomized) {
    if (config == nullptr || weightnum < 0 || weightnum >= config->numweights) {
        return 0.0f;
    }
    return evaluateChain(inventory, config->weights[weightnum].firstnode, randomized);
}

// ---- evolution ----

void mutateChain(bot_fuzzy_node_t* node) {
    for (; node != nullptr; node = node->next) {
        if (node->child != nullptr) {
            mutateChain(node->child);
            continue;
        }
        // Plain weights stay as the file gave them; only balanced ones evolve.
        if (node->type != FUZZY_BALANCE) {
            continue;
        }
        const float r = BotLib_RandomUnit();
        // For a range of 0 to 10 a draw of 0.75 gives a spread of 5, hence a usual step of 2.5. A
        // range of zero width never moves.
        const float spread = (BotLib_RandomUnit() - 0.5f) * 2.0f * (node->maxweight - node->minweight);
        // one mutation in a hundred takes the full step, the others half of it
        node->weight += r < 0.01f ? spread : spread * 0.5f;
        // The range follows the weight instead of clamping it: 1 in the range 0 to 10, moved by
        // -3, becomes -2 in the range -2 to 10, and later spreads are wider.
        if (node->minweight > node->weight) {
            node->minweight = node->weight;
        } else if (node->weight > node->maxweight) {
            node->maxweight = node->weight;
        }
    }
}

// Walks the three trees in step, led by a, and writes only to c. Where a is not null, b and c must
// not be either; the test at the end of each round ensures this before the loop advances. Averages
// written before a mismatch remain in c.
bool breedChain(const bot_fuzzy_node_t* a, const bot_fuzzy_node_t* b, bot_fuzzy_node_t* c) {
    for (; a != nullptr; a = a->next, b = b->next, c = c->next) {
        if (a->child != nullptr) {
            if (b->child == nullptr || c->child == nullptr) {
                BotLib_Print(BLPRINT_ERROR, "cannot interbreed weight configs, unequal child\n");
                return false;
            }
            if (!breedChain(a->child, b->child, c->child)) {
                return false;
            }
        } else if (a->type == FUZZY_BALANCE) {
            if (b->type != FUZZY_BALANCE || c->type != FUZZY_BALANCE) {
                BotLib_Print(BLPRINT_ERROR, "cannot interbreed weight configs, unequal balance\n");
                return false;
            }
            // Parents with 4 and 8 give 6. The child keeps its own range, stretched only as far as
            // needed: 0 to 5 becomes 0 to 6.
            c->weight = (a->weight + b->weight) * 0.5f;
            if (c->weight > c->maxweight) {
                c->maxweight = c->weight;
            }
            if (c->weight < c->minweight) {
                c->minweight = c->weight;
            }
        }
        if (a->next != nullptr && (b->next == nullptr || c->next == nullptr)) {
            BotLib_Print(BLPRINT_ERROR, "cannot interbreed weight configs, unequal next\n");
            return false;
        }
    }
    return true;
}

} // namespace

bot_weight_config_t* BotWeight_LoadFile(const char* filename) {
    if (filename == nullptr) {
        return nullptr;
    }
    // Kept for the whole call, because freeSlot is a valid index only if the cache was searched.
    const bool reload = reloadCharacters();
    std::int32_t freeSlot = -1;
    if (!reload) {
        for (std::int32_t i = 0; i < MAX_WEIGHT_FILES; ++i) {
            bot_weight_config_t* cached = weightCache.configs[i];
            if (cached == nullptr) {
                freeSlot = freeSlot < 0 ? i : freeSlot;
            } else if (std::strcmp(cached->filename, filename) == 0) {
                return cached;
            }
        }
        // Only a file not yet cached needs a slot, so a full cache still serves the files it
        // holds.
        if (freeSlot < 0) {
            BotLib_Print(BLPRINT_ERROR, "weightFileList was full trying to load %s\n", filename);
            return nullptr;
        }
    }
    Precomp_SetBaseFolder("botfiles");
    precomp_source_t* source = Precomp_LoadSourceFile(filename);
    if (source == nullptr) {
        BotLib_Print(BLPRINT_ERROR, "counldn't load %s\n", filename);
        return nullptr;
    }
    auto* config = static_cast<bot_weight_config_t*>(BotMem_ZoneAllocCleared(sizeof(bot_weight_config_t)));
    if (config == nullptr) {
        Precomp_FreeSource(source);
        return nullptr;
    }
    std::snprintf(config->filename, sizeof(config->filename), "%s", filename);
    const bool read = readConfig(source, *config);
    Precomp_FreeSource(source);
    if (!read) {
        BotWeight_DestroyConfig(config);
        return nullptr;
    }
    BotLib_Print(BLPRINT_MESSAGE, "loaded %s\n", filename);
    if (!reload) {
        // Stored only after a complete read, so a file that failed is read again at the next
        // request.
        config->cached = true;
        weightCache.configs[freeSlot] = config;
    }
    return config;
}

void BotWeight_ReleaseConfig(bot_weight_config_t* config) {
    // Ownership was fixed when the file was read: a setting changed since then must not free a shared
    // configuration, nor leak a private one.
    if (config != nullptr && !config->cached) {
        BotWeight_DestroyConfig(config);
    }
}

void BotWeight_DestroyConfig(bot_weight_config_t* config) {
    if (config == nullptr) {
        return;
    }
    // Covers the whole array and not just numweights, because an entry that failed halfway is not
    // counted yet may own a name or a chain. Unused entries are null from the cleared allocation.
    for (bot_weight_entry_t& entry : config->weights) {
        if (entry.name != nullptr) {
            BotMem_Free(entry.name);
        }
        freeChain(entry.firstnode);
    }
    BotMem_Free(config);
}

// The result is the weight number the evaluation functions take; they answer 0 for -1.
std::int32_t BotWeight_FindByName(const bot_weight_config_t* config, const char* name) {
    if (config == nullptr || name == nullptr) {
        return -1;
    }
    for (std::int32_t i = 0; i < config->numweights; ++i) {
        if (std::strcmp(config->weights[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

float BotWeight_Evaluate(std::span<const std::int32_t> inventory, const bot_weight_config_t* config,
                         std::int32_t weightnum) {
    return evaluate(inventory, config, weightnum, false);
}

float BotWeight_EvaluateRandomized(std::span<const std::int32_t> inventory, const bot_weight_config_t* config,
                                   std::int32_t weightnum) {
    return evaluate(inventory, config, weightnum, true);
}

// Works in place, so mutating a cached configuration changes the weights for all its holders.
void BotWeight_MutateConfig(bot_weight_config_t* config) {
    if (config == nullptr) {
        return;
    }
    for (std::int32_t i = 0; i < config->numweights; ++i) {
        mutateChain(config->weights[i].firstnode);
    }
}

void BotWeight_BreedConfigs(const bot_weight_config_t* first, const bot_weight_config_t* second,
                            bot_weight_config_t* child) {
    if (first == nullptr || second == nullptr || child == nullptr) {
        return;
    }
    if (first->numweights != second->numweights || first->numweights != child->numweights) {
        BotLib_Print(BLPRINT_ERROR, "cannot interbreed weight configs, unequal numweights\n");
        return;
    }
    for (std::int32_t i = 0; i < first->numweights; ++i) {
        // The result is not used: a mismatch is printed, and breeding goes on with the next
        // weight.
        breedChain(first->weights[i].firstnode, second->weights[i].firstnode, child->weights[i].firstnode);
    }
}

void BotWeight_Shutdown() {
    for (bot_weight_config_t*& config : weightCache.configs) {
        BotWeight_DestroyConfig(config);
        config = nullptr;
    }
}
