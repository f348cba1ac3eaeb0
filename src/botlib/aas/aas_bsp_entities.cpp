/*
 * Turns the map's entity text into one linked list of key and value strings per entity, then
 * answers lookups from those lists. Loading frees the old table, fetches the text from the host
 * and parses it token by token. String lookups search the entity's list directly, while the number
 * forms share numberValue, which differs only in the reader it is given. All of this works on one
 * table private to the file, so a reload replaces the answers for every caller.
 */
#include "botlib/aas/aas_bsp_entities.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "botlib/botlib_local.h"
#include "botlib/script/lexer.h"
#include "core/strings/strings.h"

namespace {

// The node and its two strings are three separate blocks, and freePairs releases each of them.
struct bsp_entity_pair_t {
    char* key;
    char* value;
    bsp_entity_pair_t* next;
};

// Pairs are zone blocks the library owns, so lookups stay valid whatever the server does with its level
// memory between maps.
struct bspEntities_t {
    std::int32_t loaded = 0;
    // One past the highest entity number, as slot 0 is a placeholder: three entities give 4. It is
    // 0 when the table is empty after a free.
    std::int32_t count = 0;
    bsp_entity_pair_t* entities[MAX_BSPENTITIES] = {};
};

bspEntities_t bsp;

void freePairs() {
    for (bsp_entity_pair_t*& head : bsp.entities) {
        while (head != nullptr) {
            // The link is saved first, since the node holding it is about to be freed.
            bsp_entity_pair_t* next = head->next;
            BotMem_Free(head->key);
            BotMem_Free(head->value);
            BotMem_Free(head);
            head = next;
        }
    }
    // A count of 0 makes findValue refuse every number and ends the entity walk at once.
    bsp.count = 0;
}

bool addPair(std::int32_t ent, const char* key, const char* value) {
    auto* pair = static_cast<bsp_entity_pair_t*>(BotMem_ZoneAllocCleared(sizeof(bsp_entity_pair_t)));
    if (pair == nullptr) {
        return false;
    }
    pair->key = BotMem_CopyString(key);
    pair->value = BotMem_CopyString(value);
    pair->next = bsp.entities[ent];
    // Linked before the copies are checked, so freePairs still reaches this node when a copy
    // failed.
    bsp.entities[ent] = pair; // newest first: a repeated key answers with its last value
    return pair->key != nullptr && pair->value != nullptr;
}

// Reads one entity after its "{"; false (reported) when the text is malformed.
bool parseEntity(lexer_script_t* script, std::int32_t ent) {
    lexer_token_t token;
    for (;;) {
        if (Lexer_ReadToken(script, &token) == 0) {
            Lexer_Error(script, "missing }");
            return false;
        }
        if (Lexer_TokenIs(token, "}")) {
            return true;
        }
        if (token.type != LEXTOKEN_STRING) {
            Lexer_Error(script, "invalid %s", token.text);
            return false;
        }
        char key[MAX_TOKEN];
        // The key needs its own buffer because reading the value overwrites the token.
        std::memcpy(key, token.text, sizeof(key));
        Lexer_StripDoubleQuotes(key);
        if (Lexer_ExpectTokenType(script, LEXTOKEN_STRING, 0, &token) == 0) {
            return false;
        }
        Lexer_StripDoubleQuotes(token.text);
        if (!addPair(ent, key, token.text)) {
            return false;
        }
    }
}

void AAS_ParseBspEntities(const char* text) {
    lexer_script_t* script = Lexer_LoadMemory(text, static_cast<std::int32_t>(std::strlen(text)), "entdata");
    if (script == nullptr) {
        return;
    }
    // Set before the first read: a key and its value are neighbouring strings and must arrive as
    // two tokens, with backslashes kept as plain characters.
    Lexer_SetFlags(script, LEXFLAG_NOSTRINGJOIN | LEXFLAG_NOESCAPES);
    // Entity numbers start at 1, because 0 means "start" and "end" in AAS_BspEntityAfter.
    bsp.count = 1;
    lexer_token_t token;
    while (Lexer_ReadToken(script, &token) != 0) {
        if (!Lexer_TokenIs(token, "{")) {
            Lexer_Error(script, "invalid %s", token.text);
            // Malformed text drops the whole table, including entities that parsed well.
            freePairs();
            break;
        }
        // Unlike malformed text, overflow keeps what was read: entities 1 to 2047.
        if (bsp.count >= MAX_BSPENTITIES) {
            BotLib_Print(BLPRINT_MESSAGE, "too many entities in BSP file\n");
            break;
        }
        // The entity takes the old count and the count moves on before parsing, so the first one
        // is number 1 and leaves 2.
        if (!parseEntity(script, bsp.count++)) {
            freePairs();
            break;
        }
    }
    Lexer_Free(script);
}

// The result points into the table and lasts only until the next free or reload, which is why the
// public lookups copy it.
const char* findValue(std::int32_t ent, const char* key) {
    if (ent <= 0 || ent >= bsp.count) {
        BotLib_Print(BLPRINT_MESSAGE, "bsp entity out of range\n");
        return nullptr;
    }
    for (const bsp_entity_pair_t* pair = bsp.entities[ent]; pair != nullptr; pair = pair->next) {
        if (std::strcmp(pair->key, key) == 0) {
            return pair->value;
        }
    }
    return nullptr;
}

// The value through a 128-character text, as the number forms read it.
bool valueText(std::int32_t ent, const char* key, char (&text)[128]) {
    const char* value = key != nullptr ? findValue(ent, key) : nullptr;
    if (value == nullptr) {
        return false;
    }
    // Cuts the text to 127 characters, so numbers beyond that are lost.
    std::snprintf(text, sizeof(text), "%s", value);
    return true;
}

// Up to three numbers apart by blanks; the ones after the first that is no number stay 0.
float3_t vectorOf(const char* text) {
    float3_t v{};
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        char* end = nullptr;
        // Used only to find where the number ends; the value itself comes from Str_ToFloat at the
        // same place. "10 20 x" gives (10, 20, 0).
        std::strtod(text, &end);
        if (end == text) {
            break;
        }
        v[axis] = Str_ToFloat(text);
        text = end;
    }
    return v;
}

// A number form of the value, read by read: 1 and the number, or 0 and zero when the key is missing.
template <typename T>
std::int32_t numberValue(std::int32_t ent, const char* key, T* value, T (*read)(const char*)) {
    // A null value is allowed and turns the call into a test for the key. Otherwise zero goes in
    // first, so a miss leaves no stale number.
    if (value != nullptr) {
        *value = T{};
    }
    char text[128];
    if (!valueText(ent, key, text)) {
        return 0;
    }
    if (value != nullptr) {
        *value = read(text);
    }
    return 1;
}

} // namespace

std::int32_t AAS_LoadBspEntities() {
    AAS_FreeBspEntities();
    const char* text =
        botlibGlobals.services.SV_BotEntityString != nullptr ? botlibGlobals.services.SV_BotEntityString() : nullptr;
    AAS_ParseBspEntities(text != nullptr ? text : "");
    // Set whatever the parser made of the text; after malformed text the table is simply empty.
    bsp.loaded = 1;
    return 0;
}

void AAS_FreeBspEntities() {
    freePairs();
    bsp.loaded = 0;
}

std::int32_t AAS_BspEntityAfter(std::int32_t ent) {
    if (ent == 0) {
        return bsp.count > 1 ? 1 : 0;
    }
    const std::int32_t next = ent + 1;
    // With a count of 4 the walk from 0 gives 1, 2, 3, then 0. Negative numbers and those past the
    // end also give 0.
    return ent >= 1 && next <= bsp.count - 1 ? next : 0;
}

std::int32_t AAS_BspEntityKeyString(std::int32_t ent, const char* key, char* value, std::int32_t size) {
    // A null key counts as missing and skips the range message.
    const char* found = key != nullptr ? findValue(ent, key) : nullptr;
    if (value == nullptr || size <= 0) {
        return found != nullptr ? 1 : 0;
    }
    std::snprintf(value, static_cast<std::size_t>(size), "%s", found != nullptr ? found : "");
    return found != nullptr ? 1 : 0;
}

std::int32_t AAS_BspEntityKeyVector(std::int32_t ent, const char* key, float3_t* v) {
    return numberValue(ent, key, v, vectorOf);
}

std::int32_t AAS_BspEntityKeyFloat(std::int32_t ent, const char* key, float* value) {
    return numberValue(ent, key, value, Str_ToFloat);
}

std::int32_t AAS_BspEntityKeyInt(std::int32_t ent, const char* key, std::int32_t* value) {
    return numberValue(ent, key, value, Str_ToInt);
}
