// The variable table itself, shared by the variable code and its console commands.
#pragma once

#include "core/console/cvar.h"

inline constexpr int CVAR_HASH_BUCKETS = 256;

struct CvarTable {
    configVar_t slots[MAX_CVARS];
    int used;            // highest slot index ever used, plus one
    configVar_t* newest; // creation list, newest first
    configVar_t* buckets[CVAR_HASH_BUCKETS];
    configVar_t* cheats; // sv_cheats
};
extern CvarTable cvarTable;

// The bucket of a name: lower-cased characters (signed) times their position + 119, low 8 bits.
int Cvar_HashName(const char* name);
// Frees a variable's texts, unlinks it from both lists and frees its slot.
void Cvar_Remove(configVar_t* var);
// "name" is:"value" with its default and latched text.
void Cvar_PrintVariable(const configVar_t* var);
// Frees every variable and empties the table.
void Cvar_ClearTable();
