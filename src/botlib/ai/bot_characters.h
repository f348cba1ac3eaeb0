// Bot characters: 80 numbered characteristics (integers, floats or texts) read from a character file for one
// skill. Skills 1, 4 and 5 are blocks of the file; the skills between are interpolated. The game module gives
// the numbers their meaning; the library stores, merges, interpolates and returns them.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"

// Characteristics 0..MAX_CHARACTERISTICS - 1; a file may also set the spare index MAX_CHARACTERISTICS.
inline constexpr std::int32_t MAX_CHARACTERISTICS = 80;
// Character handles 1..MAX_CHARACTERS; 0 is none.
inline constexpr std::int32_t MAX_CHARACTERS = 64;
// The character whose values fill what a bot's own file leaves unset.
inline constexpr const char* DEFAULT_CHARACTER_FILE = "bots/default_c.c";

enum characteristicType_t : std::uint8_t {
    CT_NONE = 0,
    CT_INTEGER = 1,
    CT_FLOAT = 2,
    CT_STRING = 3,
};

struct bot_characteristic_slot_t {
    std::uint8_t type; // characteristicType_t
    union {
        std::int32_t integer;
        float real;
        char* string; // owned
    } value;
};

struct bot_character_record_t {
    char filename[64];
    float skill;
    bot_characteristic_slot_t c[MAX_CHARACTERISTICS + 1];
};

// Slot 48: a character of the file at the skill (clamped to 1..5); 0 on failure.
std::int32_t BotChar_Load(const char* file, float skill);
// Slot 49: the caller gives its hold back; with "bot_reloadcharacters" set, a character nobody holds is freed.
void BotChar_Release(std::int32_t character);
// Slots 50-53: a characteristic as a number, optionally clamped to [min, max]; 0 on failure (with a message).
float BotChar_Float(std::int32_t character, std::int32_t index);
float BotChar_FloatInRange(std::int32_t character, std::int32_t index, float min, float max);
std::int32_t BotChar_Int(std::int32_t character, std::int32_t index);
std::int32_t BotChar_IntInRange(std::int32_t character, std::int32_t index, std::int32_t min, std::int32_t max);
// Slot 54: copies at most size - 1 characters of a text characteristic and a terminator; on failure, or with a
// size below 1, the buffer is not touched.
void BotChar_String(std::int32_t character, std::int32_t index, char* buffer, std::int32_t size);
// Frees a character and empties its handle, whoever holds it.
void BotChar_Free(std::int32_t character);
// Frees every character.
void BotChar_Shutdown();
// Fills the character slots 48-54.
void BotChar_FillApi(botlib_api_t& api);
