// Library variables: the library's own named settings, set by the server through slot 125 and read by name.
// Names ignore case; a record never moves while it lives, so a pointer to one may be kept.
#pragma once

#include <cstdint>

struct botlib_variable_t {
    char* name;
    char* string;
    float value; // what the string reads as (BotLibVar_StringValue)
    botlib_variable_t* next;
};

// The number an unsigned decimal text reads as; anything else (a sign, an exponent, a blank) reads as 0.
float BotLibVar_StringValue(const char* text);
// The existing record unchanged, or a new one holding the default; null only when memory ran out.
botlib_variable_t* BotLibVar_Create(const char* name, const char* defaultText);
// The value of the variable, created with the default when missing.
float BotLibVar_ValueDefault(const char* name, const char* defaultText);
// The variable's text, or "" when none has the name (nothing is created).
const char* BotLibVar_String(const char* name);
// The variable's value, or 0 when none has the name (nothing is created).
float BotLibVar_Value(const char* name);
// Creates the variable when missing and stores a copy of the text.
void BotLibVar_Set(const char* name, const char* text);
// Frees every variable.
void BotLibVar_FreeAll();
