// Configuration variables: 2048 fixed slots, found or created by name.
#pragma once

#include <cstdint>

enum cvarFlags_t : std::int32_t {
    CVAR_ARCHIVE = 0x1,
    CVAR_IN_USERINFO = 0x2,
    CVAR_IN_SERVERINFO = 0x4,
    CVAR_IN_SYSTEMINFO = 0x8,
    CVAR_WRITE_PROTECTED = 0x10,
    CVAR_APPLY_ON_RESTART = 0x20,
    CVAR_ROM = 0x40,
    CVAR_USER_MADE = 0x80,
    CVAR_TRANSIENT = 0x100,
    CVAR_CHEAT_PROTECTED = 0x200,
    CVAR_SURVIVES_RESTART = 0x400,
    CVAR_UNLISTED = 0x800,
    CVAR_FROM_SERVER = 0x2000,
    CVAR_FROM_MODULE = 0x4000,
    CVAR_GUARDED = 0x8000,
};

inline constexpr int MAX_CVARS = 2048;
inline constexpr int MAX_CVAR_VALUE_STRING = 256;

// A configuration variable; the pointer stays valid for the program's life. The field order reaches the
// renderer module, so it is kept.
struct configVar_t {
    char* name;    // null: a free slot
    char* value;   // current value
    char* reset;   // default given by the code that registered it
    char* latched; // pending value of a CVAR_APPLY_ON_RESTART variable, or null
    std::int32_t flags;
    std::int32_t modified;          // set on every change; cleared by whoever consumes it
    std::int32_t modificationCount; // starts at 1
    float number;                   // the value read as a decimal number
    std::int32_t integer;           // the value read as a decimal integer
    configVar_t* next;              // creation order, newest first
    configVar_t* hashNext;
};

// A game module's mirror of a variable, in the module's own memory.
struct moduleCvar_t {
    std::int32_t handle;
    std::int32_t modificationCount;
    float number;
    std::int32_t integer;
    char text[MAX_CVAR_VALUE_STRING];
};
static_assert(sizeof(moduleCvar_t) == 272);

// Finds or creates a variable; an existing one merges in the default and flags.
configVar_t* Cvar_Get(const char* name, const char* defaultValue, std::int32_t flags);
// The variable of that name (case-insensitive), or null.
configVar_t* Cvar_Lookup(const char* name);
// Sets by name whatever the flags, creating the variable when missing.
void Cvar_Assign(const char* name, const char* value);
// The same from a number: "%i" when whole, else "%f".
void Cvar_AssignNumber(const char* name, float value);
std::int32_t Cvar_IntegerOf(const char* name); // 0 when missing
float Cvar_NumberOf(const char* name);         // 0 when missing
const char* Cvar_TextOf(const char* name);     // "" when missing

// Clears the table, registers sv_cheats and the variable commands (print, toggle, set, ...).
void Cvar_Setup();
// The flags of a variable, plus 0x40000000 while it is modified; 0x80000000 for a missing one.
std::int32_t Cvar_QueryFlags(const char* name);
// The value text copied into a buffer of size bytes (empty when missing).
void Cvar_TextOfInto(const char* name, char* buffer, int size);
// Calls back with every listed name, newest first.
void Cvar_ForEachName(void (*callback)(const char* name));

// The one setter. No value means the reset text; force skips the read-only, write, latch and cheat protections.
// A missing name is created (USER_MADE unless forced) when a value is given. Returns the variable, or null.
configVar_t* Cvar_AssignCore(const char* name, const char* value, bool force);
// Cvar_AssignCore, but a CVAR_GUARDED variable is refused with a drop error.
configVar_t* Cvar_AssignChecked(const char* name, const char* value, bool force);
// A forced Cvar_AssignChecked, for values a server sends.
void Cvar_AssignGuarded(const char* name, const char* value);
// From a number: "%i" when whole, else "%f".
void Cvar_AssignNumberEx(const char* name, float value, bool force);
// Back to the reset text, not forced.
void Cvar_ResetToDefault(const char* name);
// Back to the reset text, forced.
void Cvar_ResetUnchecked(const char* name);
// Every cheat-protected variable back to its reset text, its latched text dropped.
void Cvar_RestoreCheatDefaults();

// The console's view of a variable named by the current command: prints or sets it. False when the first token
// names no variable.
bool Cvar_HandleCommand();
// An info string (at most 1023 characters, static) of every listed variable with any bit of the mask.
const char* Cvar_BuildInfoString(std::int32_t flagMask);
void Cvar_BuildInfoStringInto(std::int32_t flagMask, char* buffer, int size);
// The same as a big info string (at most 8191 characters, static).
const char* Cvar_BuildBigInfoString(std::int32_t flagMask);

// Registers a variable for a game module (CVAR_FROM_MODULE added) and fills the module's record when one is given.
void Cvar_RegisterForModule(moduleCvar_t* record, const char* name, const char* defaultValue, std::int32_t flags);
// Copies a changed variable into a module's record; a bad handle or a value of 256 characters or more drops.
void Cvar_Update(moduleCvar_t* record);
// Writes one "seta name "value"" line per archived variable to an open file.
void Cvar_SaveArchived(std::int32_t handle);

// Every change ORs the changed variable's flags in here; each consumer tests and clears its own bit.
extern std::int32_t cvar_changedFlags;
