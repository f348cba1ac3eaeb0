/*
 * Loads bot characters from script files and hands them out as small integer handles into one
 * shared table. BotChar_Load limits the skill to 1..5, reads the blocks for skills 1, 4 and 5
 * directly and blends the two neighbouring ones for anything between. Unset characteristics are
 * filled from the default character, and loaded characters stay in the table as a cache for later
 * calls. Each successful load adds a hold that BotChar_Release gives back; whether an unheld
 * character is then freed or kept depends on "bot_reloadcharacters". The getters check handle,
 * index and type, and answer 0 or leave the buffer alone when a check fails.
 */
#include "botlib/ai/bot_characters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "botlib/botlib_local.h"
#include "botlib/libvar.h"
#include "botlib/script/precomp.h"

namespace {

// Handles 1..MAX_CHARACTERS. A character may be handed to several callers (the cache), so each counts the
// holds that callers took; the library's own brief uses (interpolation brackets, defaults) take none.
struct characterTable_t {
    // Entry 0 stays unused because handle 0 stands for failure. A null entry is a free handle.
    bot_character_record_t* characters[MAX_CHARACTERS + 1];
    std::int32_t holds[MAX_CHARACTERS + 1];
};

// Static storage starts zeroed, so every handle is free before the first load.
characterTable_t characterTable;

// "bot_reloadcharacters" set: release frees what nobody holds.
bool reloadCharacters() {
    // Any nonzero value counts here, while rereadCharacters needs at least 1. At 0.5 releases free
    // characters but loads still use the cache.
    return BotLibVar_Value("bot_reloadcharacters") != 0.0f;
}

// "bot_reloadcharacters" as an integer is nonzero: loads read the file again. (Values never read negative.)
bool rereadCharacters() {
    return BotLibVar_Value("bot_reloadcharacters") >= 1.0f;
}

// The character of a handle, or null with the fatal-kind message (printed only).
bot_character_record_t* characterFromHandle(std::int32_t handle) {
    // Stale, zero and out-of-range handles are all caught here, so the public functions can pass
    // on whatever the caller gave them.
    if (handle <= 0 || handle > MAX_CHARACTERS) {
        BotLib_Print(BLPRINT_FATAL, "character handle %d out of range\n", handle);
        return nullptr;
    }
    if (characterTable.characters[handle] == nullptr) {
        BotLib_Print(BLPRINT_FATAL, "invalid character %d\n", handle);
        return nullptr;
    }
    return characterTable.characters[handle];
}

// Frees the record and the strings it owns but leaves the table alone; for a character already
// stored, BotChar_Free also clears the entry. Only slots marked CT_STRING own memory.
void freeCharacter(bot_character_record_t* character) {
    for (bot_characteristic_slot_t& slot : character->c) {
        if (slot.type == CT_STRING) {
            BotMem_Free(slot.value.string);
        }
    }
    BotMem_Free(character);
}

bot_character_record_t* newCharacter(const char* filename) {
    // The cleared memory makes every slot start as CT_NONE, which the duplicate check and the
    // filling from the default depend on.
    auto* character = static_cast<bot_character_record_t*>(BotMem_ZoneAllocCleared(sizeof(bot_character_record_t)));
    if (character != nullptr) {
        std::snprintf(character->filename, sizeof(character->filename), "%s", filename);
    }
    return character;
}

// Finds the lowest free handle without reserving it: it stays free until storeCharacter fills it,
// so nothing else may be stored in between.
std::int32_t freeHandle() {
    for (std::int32_t handle = 1; handle <= MAX_CHARACTERS; ++handle) {
        if (characterTable.characters[handle] == nullptr) {
            return handle;
        }
    }
    return 0;
}

// The table takes ownership of the record. The handle must be free, since an earlier record there
// would be lost without being freed.
std::int32_t storeCharacter(std::int32_t handle, bot_character_record_t* character) {
    characterTable.characters[handle] = character;
    // New characters start without holds; BotChar_Load adds one only to the handle it returns.
    characterTable.holds[handle] = 0;
    return handle;
}

// Passes 0 through untouched, so a failed load can be wrapped in it without a separate check.
std::int32_t takeHold(std::int32_t handle) {
    if (handle != 0) {
        ++characterTable.holds[handle];
    }
    return handle;
}

// ---- reading ----

// One "index value" pair of a block whose index token is already read.
bool readCharacteristic(precomp_source_t* source, const lexer_token_t& indexToken, bot_character_record_t& character) {
    if (indexToken.type != LEXTOKEN_NUMBER || (indexToken.subtype & LEXNUM_INTEGER) == 0) {
        Precomp_SourceError(source, "expected integer index, found %s", indexToken.text);
        return false;
    }
    if (indexToken.intvalue > static_cast<std::uint32_t>(MAX_CHARACTERISTICS)) {
        Precomp_SourceError(source, "characteristic index out of range [0, %d]", MAX_CHARACTERISTICS);
        return false;
    }
    const auto index = static_cast<std::int32_t>(indexToken.intvalue);
    bot_characteristic_slot_t& slot = character.c[index];
    // A repeated index makes the whole block fail. It also means that a slot's string is never
    // overwritten and lost.
    if (slot.type != CT_NONE) {
        Precomp_SourceError(source, "characteristic %d already initialized", index);
        return false;
    }
    lexer_token_t token;
    if (Precomp_ExpectAnyToken(source, &token) == 0) {
        return false;
    }
    // The lexer's subtype decides the stored type, not the characteristic: 0.5 becomes a float and
    // 3 an integer, even where callers will ask for a float.
    if (token.type == LEXTOKEN_NUMBER && (token.subtype & LEXNUM_FLOAT) != 0) {
        slot.type = CT_FLOAT;
        slot.value.real = static_cast<float>(token.floatvalue);
    } else if (token.type == LEXTOKEN_NUMBER) {
        slot.type = CT_INTEGER;
        slot.value.integer = static_cast<std::int32_t>(token.intvalue);
    } else if (token.type == LEXTOKEN_STRING) {
        Lexer_StripDoubleQuotes(token.text);
        // The token is a local buffer, so the slot needs a copy of its own.
        slot.value.string = BotMem_CopyString(token.text);
        if (slot.value.string == nullptr) {
            return false;
        }
        // Set only after the copy succeeded. On failure the slot stays CT_NONE and freeCharacter
        // does not touch it.
        slot.type = CT_STRING;
    } else {
        Precomp_SourceError(source, "expected integer, float or string, found %s", token.text);
        return false;
    }
    return true;
}

// The pairs of a matching block, up to its "}" or the end of the source.
bool readBlock(precomp_source_t* source, bot_character_record_t& character) {
    // The opening brace has already been consumed by readSkillBlocks.
    lexer_token_t token;
    while (Precomp_ReadToken(source, &token) != 0) {
        if (Lexer_TokenIs(token, "}")) {
            return true;
        }
        if (!readCharacteristic(source, token, character)) {
            return false;
        }
    }
    return true;
}

// Reads the block of the skill, or the first block for a negative skill; null when none matched or the file
// is bad.
bot_character_record_t* readSkillBlocks(precomp_source_t* source, const char* filename, std::int32_t skill) {
    bot_character_record_t* character = newCharacter(filename);
    if (character == nullptr) {
        return nullptr;
    }
    // Stays false on every early exit, so one place below frees a record that was only partly
    // filled.
    bool found = false;
    lexer_token_t token;
    while (!found && Precomp_ReadToken(source, &token) != 0) {
        if (!Lexer_TokenIs(token, "skill")) {
            Precomp_SourceError(source, "unknown definition %s", token.text);
            break;
        }
        if (Precomp_ExpectTokenType(source, LEXTOKEN_NUMBER, 0, &token) == 0 ||
            Precomp_ExpectTokenString(source, "{") == 0) {
            break;
        }
        const auto blockSkill = static_cast<float>(token.floatvalue);
        // Only whole skills can be asked for, so a block for 2.5 is never matched by number; it
        // can only be taken by a negative skill when it comes first.
        if (skill < 0 || blockSkill == static_cast<float>(skill)) {
            // Stores the block's own skill rather than the requested one, so that after a request
            // for any skill the cache still knows what was loaded.
            character->skill = blockSkill;
            if (!readBlock(source, *character)) {
                break;
            }
            found = true;
        } else if (!Precomp_SkipBracedSection(source)) {
            break;
        }
    }
    if (!found) {
        freeCharacter(character);
        return nullptr;
    }
    return character;
}

bot_character_record_t* BotChar_ReadFile(const char* filename, std::int32_t skill) {
    // Set before the source is opened, so that the name is looked up under this folder.
    Precomp_SetBaseFolder("botfiles");
    precomp_source_t* source = Precomp_LoadSourceFile(filename);
    if (source == nullptr) {
        BotLib_Print(BLPRINT_ERROR, "counldn't load %s\n", filename);
        return nullptr;
    }
    bot_character_record_t* character = readSkillBlocks(source, filename, skill);
    // The source can go at once, because the record holds its own copies of the name and strings.
    Precomp_FreeSource(source);
    return character;
}

// ---- loading ----

// The lowest handle of the file at the skill (any skill when negative); 0 when none is loaded.
std::int32_t BotChar_LookupLoaded(const char* filename, float skill) {
    // Names must match exactly, including case. Skills match within 0.01, so a character cached at
    // 2.5 also serves a request for 2.505.
    for (std::int32_t handle = 1; handle <= MAX_CHARACTERS; ++handle) {
        const bot_character_record_t* character = characterTable.characters[handle];
        if (character != nullptr && std::strcmp(character->filename, filename) == 0 &&
            (skill < 0.0f || std::fabs(character->skill - skill) < 0.01f)) {
            return handle;
        }
    }
    return 0;
}

// A cached character of the file (any skill when negative), announced with the message; 0 when none.
std::int32_t cachedCharacter(const char* filename, float skill, const char* message) {
    const std::int32_t handle = BotChar_LookupLoaded(filename, skill);
    if (handle != 0) {
        // The message must take a double and then a string. The integer variant below exists
        // because its format takes %d; swapping the two formats would break the argument list.
        BotLib_Print(BLPRINT_MESSAGE, message, static_cast<double>(characterTable.characters[handle]->skill), filename);
    }
    return handle;
}

std::int32_t cachedCharacterAtIntegerSkill(const char* filename, std::int32_t skill, const char* message) {
    const std::int32_t handle = BotChar_LookupLoaded(filename, static_cast<float>(skill));
    if (handle != 0) {
        BotLib_Print(BLPRINT_MESSAGE, message, skill, filename);
    }
    return handle;
}

// One skill of a file, falling back to the default character and then to any skill of either.
std::int32_t BotChar_LoadWithFallbacks(const char* filename, float skill, bool reload) {
    // Found first because each successful read below needs a handle to be stored under. A full
    // table therefore returns 0 before the cache or a file is tried.
    const std::int32_t handle = freeHandle();
    if (handle == 0) {
        return 0;
    }
    // With reload set, all four cache lookups in this function are skipped and only files are
    // read.
    if (!reload) {
        if (const std::int32_t cached = cachedCharacter(filename, skill, "loaded cached skill %f from %s\n")) {
            return cached;
        }
    }
    const auto intSkill = static_cast<std::int32_t>(std::lround(skill)); // skills are 1..5 here
    if (bot_character_record_t* character = BotChar_ReadFile(filename, intSkill)) {
        BotLib_Print(BLPRINT_MESSAGE, "loaded skill %d from %s\n", intSkill, filename);
        return storeCharacter(handle, character);
    }
    // The exact skill counts for more than the file: if the file has only a block for 1 and 4 is
    // wanted, the default character at 4 is chosen before the file's own block for 1.
    BotLib_Print(BLPRINT_WARNING, "couldn't find skill %d in %s\n", intSkill, filename);
    if (!reload) {
        if (const std::int32_t cached = cachedCharacterAtIntegerSkill(DEFAULT_CHARACTER_FILE, intSkill,
                                                                      "loaded cached default skill %d from %s\n")) {
            return cached;
        }
    }
    if (bot_character_record_t* character = BotChar_ReadFile(DEFAULT_CHARACTER_FILE, intSkill)) {
        BotLib_Print(BLPRINT_MESSAGE, "loaded default skill %d from %s\n", intSkill, DEFAULT_CHARACTER_FILE);
        return storeCharacter(handle, character);
    }
    if (!reload) {
        // From here on the skill no longer matters; -1 accepts any cached skill, and in the read
        // below it takes the first block.
        if (const std::int32_t cached = cachedCharacter(filename, -1.0f, "loaded cached skill %f from %s\n")) {
            return cached;
        }
    }
    if (bot_character_record_t* character = BotChar_ReadFile(filename, -1)) {
        BotLib_Print(BLPRINT_MESSAGE, "loaded skill %f from %s\n", static_cast<double>(character->skill), filename);
        return storeCharacter(handle, character);
    }
    if (!reload) {
        if (const std::int32_t cached =
                cachedCharacter(DEFAULT_CHARACTER_FILE, -1.0f, "loaded cached default skill %f from %s\n")) {
            return cached;
        }
    }
    if (bot_character_record_t* character = BotChar_ReadFile(DEFAULT_CHARACTER_FILE, -1)) {
        BotLib_Print(BLPRINT_MESSAGE, "loaded default skill %f from %s\n", static_cast<double>(character->skill),
                     DEFAULT_CHARACTER_FILE);
        return storeCharacter(handle, character);
    }
    // The handle found at the top was never filled, so there is nothing to give back.
    BotLib_Print(BLPRINT_WARNING, "couldn't load any skill from %s\n", filename);
    return 0;
}

void fillUnsetFromDefault(bot_character_record_t& character, const bot_character_record_t& fallback) {
    for (std::int32_t i = 0; i < MAX_CHARACTERISTICS; ++i) {
        bot_characteristic_slot_t& slot = character.c[i];
        const bot_characteristic_slot_t& from = fallback.c[i];
        // Values the character set itself always win, and slots the default lacks stay unset.
        if (slot.type != CT_NONE || from.type == CT_NONE) {
            continue;
        }
        if (from.type == CT_STRING) {
            // Each record frees its own strings, so sharing the pointer would free it twice. If
            // the copy fails, the slot stays unset.
            slot.value.string = BotMem_CopyString(from.value.string);
            if (slot.value.string == nullptr) {
                continue;
            }
        } else {
            slot.value = from.value;
        }
        slot.type = from.type;
    }
}

// The file at one of the skills that have blocks, with unset characteristics taken from the default.
std::int32_t BotChar_LoadExactSkill(const char* filename, float skill) {
    // The default is always requested with the cache allowed, so even when characters are reread
    // the copy in the table is found again instead of piling up.
    const std::int32_t fallback = BotChar_LoadWithFallbacks(DEFAULT_CHARACTER_FILE, skill, false);
    const std::int32_t handle = BotChar_LoadWithFallbacks(filename, skill, rereadCharacters());
    // Equal handles mean that the file itself fell back to the cached default, which needs no
    // filling from itself.
    if (fallback != 0 && handle != 0 && fallback != handle) {
        fillUnsetFromDefault(*characterTable.characters[handle], *characterTable.characters[fallback]);
    }
    return handle;
}

// A new character at skill s between the characters of two handles; 0 when no handle is free.
std::int32_t BotChar_Interpolate(std::int32_t lower, std::int32_t upper, float skill) {
    // Floats are blended only when both sides have one; integers and strings come from the lower
    // character. A float on the lower side without a float above leaves the slot unset. Between
    // skills 1 and 4, skill 2 gives f = 1 / 3, so 0.2 and 0.8 become 0.4.
    const bot_character_record_t* a = characterFromHandle(lower);
    const bot_character_record_t* b = characterFromHandle(upper);
    if (a == nullptr || b == nullptr) {
        return 0;
    }
    const std::int32_t handle = freeHandle();
    if (handle == 0) {
        return 0;
    }
    // The new record takes the lower character's file name, and later cache lookups compare with
    // that name.
    bot_character_record_t* character = newCharacter(a->filename);
    if (character == nullptr) {
        return 0;
    }
    // The requested skill is stored, not a bracket's, so the next request for it can find this
    // blend in the cache.
    character->skill = skill;
    // Both brackets may hold the same skill (a file of one block and no default): no distance to divide.
    const float f = b->skill != a->skill ? (skill - a->skill) / (b->skill - a->skill) : 0.0f;
    for (std::int32_t i = 0; i < MAX_CHARACTERISTICS; ++i) {
        const bot_characteristic_slot_t& x = a->c[i];
        const bot_characteristic_slot_t& y = b->c[i];
        bot_characteristic_slot_t& slot = character->c[i];
        if (x.type == CT_FLOAT && y.type == CT_FLOAT) {
            slot.type = CT_FLOAT;
            slot.value.real = x.value.real + (y.value.real - x.value.real) * f;
        } else if (x.type == CT_INTEGER) {
            // The whole slot may be copied because an integer owns no memory; the string case
            // below needs its own copy.
            slot = x;
        } else if (x.type == CT_STRING) {
            slot.value.string = BotMem_CopyString(x.value.string);
            slot.type = slot.value.string != nullptr ? CT_STRING : CT_NONE;
        }
    }
    return storeCharacter(handle, character);
}

// Writes the blend in the layout of a skill block, leaving out unset slots. Strings appear without
// their quotes.
void logCharacter(const bot_character_record_t& character) {
    BotLog_Write("%s\n", character.filename);
    BotLog_Write("skill %.1f\n", static_cast<double>(character.skill));
    BotLog_Write("{\n");
    for (std::int32_t i = 0; i < MAX_CHARACTERISTICS; ++i) {
        const bot_characteristic_slot_t& slot = character.c[i];
        switch (slot.type) {
        case CT_INTEGER: BotLog_Write(" %4d %d\n", i, slot.value.integer); break;
        case CT_FLOAT: BotLog_Write(" %4d %f\n", i, static_cast<double>(slot.value.real)); break;
        case CT_STRING: BotLog_Write(" %4d %s\n", i, slot.value.string); break;
        default: break;
        }
    }
    BotLog_Write("}\n");
}

// With characters reread on every load nobody finds a bracket again, so one that no caller holds is freed.
void dropUnheldBracket(std::int32_t handle) {
    // Handle 0 is tested first, and a bracket that some caller still holds is left in place.
    if (handle != 0 && characterTable.holds[handle] == 0 && rereadCharacters()) {
        BotChar_Free(handle);
    }
}

// ---- characteristics ----

// The slot of a characteristic, or null with a message.
const bot_characteristic_slot_t* BotChar_CheckIndex(std::int32_t handle, std::int32_t index) {
    // A non-null result is always a set slot, so the getters only have to look at its type. The
    // pointer leads into the record and must not be kept past the character's release.
    const bot_character_record_t* character = characterFromHandle(handle);
    if (character == nullptr) {
        return nullptr;
    }
    if (index < 0 || index >= MAX_CHARACTERISTICS) {
        BotLib_Print(BLPRINT_ERROR, "characteristic %d does not exist\n", index);
        return nullptr;
    }
    if (character->c[index].type == CT_NONE) {
        BotLib_Print(BLPRINT_ERROR, "characteristic %d is not initialized\n", index);
        return nullptr;
    }
    return &character->c[index];
}

} // namespace

std::int32_t BotChar_Load(const char* file, float skill) {
    if (file == nullptr) {
        return 0;
    }
    // NaN needs its own test because it compares false with both limits and would slip through as
    // a skill.
    if (std::isnan(skill) || skill < 1.0f) {
        skill = 1.0f;
    } else if (skill > 5.0f) {
        skill = 5.0f;
    }
    // These comparisons can be exact, since the limits assign 1 and 5 themselves and small whole
    // numbers have exact float values.
    if (skill == 1.0f || skill == 4.0f || skill == 5.0f) {
        return takeHold(BotChar_LoadExactSkill(file, skill));
    }
    // An earlier blend at this skill is reused, which spares loading both brackets and taking
    // another handle.
    if (const std::int32_t cached = cachedCharacter(file, skill, "loaded cached skill %f from %s\n")) {
        return takeHold(cached);
    }
    // 2.5 is blended between 1 and 4, and 4.6 between 4 and 5.
    const float lowerSkill = skill < 4.0f ? 1.0f : 4.0f;
    const float upperSkill = skill < 4.0f ? 4.0f : 5.0f;
    const std::int32_t lower = BotChar_LoadExactSkill(file, lowerSkill);
    if (lower == 0) {
        return 0;
    }
    const std::int32_t upper = BotChar_LoadExactSkill(file, upperSkill);
    if (upper == 0) {
        // Without an upper bracket the lower one is returned unblended, and the hold marks it as
        // in use by the caller.
        return takeHold(lower);
    }
    const std::int32_t handle = BotChar_Interpolate(lower, upper, skill);
    if (handle != 0) {
        logCharacter(*characterTable.characters[handle]);
    }
    // The brackets may be freed only now, after the blend has read them. The result copied its
    // strings, so it does not depend on them.
    dropUnheldBracket(lower);
    // Both brackets can be the same character when neither skill was found. A second drop would
    // reach a handle just freed and print the invalid-character message.
    if (upper != lower) {
        dropUnheldBracket(upper);
    }
    // Only the result is held. If blending failed, this is 0 and no hold is counted.
    return takeHold(handle);
}

// Pairs with one successful BotChar_Load. Since the cache can give one handle to several callers,
// the character may go only when the last of them has released it.
void BotChar_Release(std::int32_t character) {
    if (characterFromHandle(character) == nullptr) {
        return;
    }
    std::int32_t& holds = characterTable.holds[character];
    // An extra release leaves the count at 0 instead of making it negative, which would swallow a
    // later caller's hold.
    if (holds > 0) {
        --holds;
    }
    // When the variable is 0 the unheld character stays in the table as a cache entry and keeps
    // its handle occupied.
    if (holds == 0 && reloadCharacters()) {
        BotChar_Free(character);
    }
}

float BotChar_Float(std::int32_t character, std::int32_t index) {
    const bot_characteristic_slot_t* slot = BotChar_CheckIndex(character, index);
    if (slot == nullptr) {
        return 0.0f;
    }
    // A whole number in the file is read as an integer, so it has to be accepted here too: 1 is
    // returned as 1.0.
    if (slot->type == CT_INTEGER) {
        return static_cast<float>(slot->value.integer);
    }
    if (slot->type == CT_FLOAT) {
        return slot->value.real;
    }
    BotLib_Print(BLPRINT_ERROR, "characteristic %d is not a float\n", index);
    return 0.0f;
}

float BotChar_FloatInRange(std::int32_t character, std::int32_t index, float min, float max) {
    // Checked before the limits so that a bad handle gives 0 and not min.
    if (characterFromHandle(character) == nullptr) {
        return 0.0f;
    }
    if (min > max) {
        BotLib_Print(BLPRINT_ERROR, "cannot bound characteristic %d between %f and %f\n", index,
                     static_cast<double>(min), static_cast<double>(max));
        return 0.0f;
    }
    // A missing or string characteristic arrives here as 0 and is then limited like any value: for
    // the range 0.5 to 1 the caller receives 0.5.
    const float value = BotChar_Float(character, index);
    return value < min ? min : value > max ? max : value;
}

std::int32_t BotChar_Int(std::int32_t character, std::int32_t index) {
    const bot_characteristic_slot_t* slot = BotChar_CheckIndex(character, index);
    if (slot == nullptr) {
        return 0;
    }
    if (slot->type == CT_INTEGER) {
        return slot->value.integer;
    }
    if (slot->type == CT_FLOAT) {
        // truncated towards zero, saturated where the float lies beyond the integers
        const float value = slot->value.real;
        // Written as a negated comparison so that NaN lands here as well. Converting NaN or an
        // out-of-range float to an integer is undefined in C++, so both are handled before the
        // cast.
        if (!(value > -2147483648.0f)) {
            return std::isnan(value) ? 0 : INT32_MIN;
        }
        // The limit is 2147483648 because a float cannot represent INT32_MAX exactly. 3e9 gives
        // 2147483647, and -2.7 gives -2.
        return value >= 2147483648.0f ? INT32_MAX : static_cast<std::int32_t>(value);
    }
    BotLib_Print(BLPRINT_ERROR, "characteristic %d is not an integer\n", index);
    return 0;
}

// Works like BotChar_FloatInRange: a bad handle or reversed limits give 0, while a characteristic
// that cannot be read counts as 0 and is moved into the range.
std::int32_t BotChar_IntInRange(std::int32_t character, std::int32_t index, std::int32_t min, std::int32_t max) {
    if (characterFromHandle(character) == nullptr) {
        return 0;
    }
    if (min > max) {
        BotLib_Print(BLPRINT_ERROR, "cannot bound characteristic %d between %d and %d\n", index, min, max);
        return 0;
    }
    const std::int32_t value = BotChar_Int(character, index);
    return value < min ? min : value > max ? max : value;
}

void BotChar_String(std::int32_t character, std::int32_t index, char* buffer, std::int32_t size) {
    const bot_characteristic_slot_t* slot = BotChar_CheckIndex(character, index);
    if (slot == nullptr) {
        // The buffer is not written on any failure, so a caller that ignores the message should
        // put a value in it beforehand.
        return;
    }
    if (slot->type != CT_STRING) {
        BotLib_Print(BLPRINT_ERROR, "characteristic %d is not a string\n", index);
        return;
    }
    if (buffer == nullptr || size <= 0) {
        return;
    }
    // Copies at most size - 1 characters and always terminates: with size 4, "major" becomes
    // "maj".
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", slot->value.string);
}

// Frees at once, whatever the hold count; respecting the holds is left to the callers. The handle
// can be given out again by the next load, so an old copy of it may then refer to a different
// character.
void BotChar_Free(std::int32_t character) {
    if (characterFromHandle(character) == nullptr) {
        return;
    }
    freeCharacter(characterTable.characters[character]);
    characterTable.characters[character] = nullptr;
    characterTable.holds[character] = 0;
}

void BotChar_Shutdown() {
    for (std::int32_t handle = 1; handle <= MAX_CHARACTERS; ++handle) {
        // Empty entries are skipped because BotChar_Free would print a message for each.
        // Characters still held are freed as well, so no handle is valid after this.
        if (characterTable.characters[handle] != nullptr) {
            BotChar_Free(handle);
        }
    }
}

// BotChar_Free and BotChar_Shutdown are not entered in the table, so users of the API give
// characters back through BotChar_Release, which respects other holders.
void BotChar_FillApi(botlib_api_t& api) {
    api.BotChar_Load = BotChar_Load;
    api.BotChar_Release = BotChar_Release;
    api.BotChar_Float = BotChar_Float;
    api.BotChar_FloatInRange = BotChar_FloatInRange;
    api.BotChar_Int = BotChar_Int;
    api.BotChar_IntInRange = BotChar_IntInRange;
    api.BotChar_String = BotChar_String;
}
