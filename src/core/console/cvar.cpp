// The table of configuration variables: creation, lookup, the protections of the one setter, module mirrors, info
// strings and the archive lines of the configuration file.
#include "core/console/cvar.h"

#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar_private.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

// Keeps the configuration variables in a fixed array of slots, found by name through hash chains
// and walked through a list with the newest first. Cvar_Get creates a variable or merges a further
// registration into it, while later changes of a value go through Cvar_AssignCore, which applies
// the protections. Each change refreshes the text together with its parsed number and integer and
// raises a modification count. Modules hold a slot index and copy a value only when that count
// differs from theirs. The flags of created, registered and changed variables collect in
// cvar_changedFlags, which only Cvar_ClearTable resets here.
std::int32_t cvar_changedFlags;

// A null name marks a free slot. Slots never move, so a pointer to a variable stays good until it
// is removed or the table is cleared.
CvarTable cvarTable;

namespace {
// Values are compared with their case, so going from "Abc" to "abc" is a change, while names are
// looked up without case.
bool equal(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// These characters have a meaning in the text that names are written into: the backslash separates
// the fields of info strings, and the quote and ';' are console syntax.
bool validName(const char* name) {
    return name != nullptr && std::strpbrk(name, "\\\";") == nullptr;
}

// Every refused name is replaced by the same one, so all callers with a bad name share the
// variable BADNAME.
const char* checkedName(const char* name) {
    if (validName(name)) {
        return name;
    }
    Com_Print("invalid cvar name string: %s\n", name ? name : "");
    return "BADNAME";
}

// The value read as a decimal number: blanks, a sign, digits, a fraction and an exponent; reading stops at the
// first character that does not fit. Hexadecimal and "inf" are not numbers here, and an exponent beyond the
// float range gives the largest float, never an infinity: values come from files, servers and modules.
float readNumber(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    const char* start = p;
    if (*p == '+' || *p == '-') {
        ++p;
    }
    // Digits on both sides of the point count together, so "5." and ".5" are numbers, while "-"
    // and "." give 0.
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
    }
    if (digits == 0) {
        return 0.0f;
    }
    // The exponent is taken only when a digit follows, so "2e" and "2e+" read as 2.
    if (*p == 'e' || *p == 'E') {
        const char* e = p + 1;
        if (*e == '+' || *e == '-') {
            ++e;
        }
        if (*e >= '0' && *e <= '9') {
            while (*e >= '0' && *e <= '9') {
                ++e;
            }
            p = e;
        }
    }
    // strtof sees only the characters accepted above. For "0x10" that is just "0", so its own
    // hexadecimal reading never comes into play.
    char number[64];
    const auto length = std::min<std::size_t>(static_cast<std::size_t>(p - start), sizeof(number) - 1);
    std::memcpy(number, start, length);
    number[length] = '\0';
    // "1e99" overflows to infinity in strtof, and the clamp turns that into FLT_MAX.
    return std::clamp(std::strtof(number, nullptr), -FLT_MAX, FLT_MAX);
}

// The value read as a decimal integer by the same rule ("1.9" gives 1); out-of-range values saturate.
std::int32_t readInteger(const char* text) {
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
        ++p;
    }
    const bool negative = *p == '-';
    if (*p == '+' || *p == '-') {
        ++p;
    }
    std::int64_t value = 0;
    while (*p >= '0' && *p <= '9') {
        // Capping at each digit keeps the product far inside 64 bits however long the text is. The
        // cap is one above INT32_MAX so that "-2147483648" comes out exactly; without the sign the
        // final clamp brings it down to 2147483647.
        value = std::min<std::int64_t>(value * 10 + (*p - '0'), std::int64_t{INT32_MAX} + 1);
        ++p;
    }
    value = negative ? -value : value;
    // An exponent is not read here: "1e3" has the integer 1 but the number 1000.
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// The copy is made before the old text is freed, so value may point into the old text. All three
// forms of the value change together here.
void setValueText(configVar_t* var, const char* value) {
    char* copy = Z_DupString(value);
    Z_Free(var->value);
    var->value = copy;
    var->number = readNumber(copy);
    var->integer = readInteger(copy);
}

// A null pointer means that no value is waiting, so it must be cleared along with the block.
void dropLatched(configVar_t* var) {
    Z_Free(var->latched);
    var->latched = nullptr;
}

// Takes the lowest free slot, so slots emptied by Cvar_Remove are used again. Returns null only
// when the table is full while an error is already being handled; a second error is not raised
// then.
configVar_t* createVariable(const char* name, const char* value, std::int32_t flags) {
    int index = 0;
    while (index < MAX_CVARS && cvarTable.slots[index].name != nullptr) {
        ++index;
    }
    if (index == MAX_CVARS) {
        if (Com_ErrorInProgress()) {
            return nullptr;
        }
        Com_RaiseError(ERRLVL_FATAL, "Error: Too many cvars, cannot create a new one!");
    }
    // One past the highest slot ever taken. Removal does not lower it, so a handle below it may
    // still point at an empty slot.
    cvarTable.used = std::max(cvarTable.used, index + 1);
    configVar_t* var = &cvarTable.slots[index];
    *var = configVar_t{};
    var->name = Z_DupString(name);
    setValueText(var, value);
    var->reset = Z_DupString(value);
    var->modified = 1;
    // Counting starts at 1, so a module record that starts at -1 differs and gets its first copy.
    var->modificationCount = 1;
    var->flags = flags;
    cvar_changedFlags |= flags;

    const int bucket = Cvar_HashName(var->name);
    var->next = cvarTable.newest;
    cvarTable.newest = var;
    var->hashNext = cvarTable.buckets[bucket];
    cvarTable.buckets[bucket] = var;
    return var;
}

// A bit that code cannot add to a variable that lacks it, and that code registering without it takes away.
std::int32_t mergeOriginBit(configVar_t* var, std::int32_t flags, std::int32_t bit) {
    // A variable made by the user may gain the bit, because no code has claimed it yet. For one
    // that code registered without the bit, it is struck from the returned flags, so a module
    // registering an engine variable does not turn it into a module variable.
    if ((var->flags & bit) && !(flags & bit)) {
        var->flags &= ~bit;
    } else if (!(var->flags & bit) && !(var->flags & CVAR_USER_MADE)) {
        flags &= ~bit;
    }
    return flags;
}

// The current value normally survives; flags are added, and the default is settled between the
// registrations. The changes of value come from a latched text, applied at the end.
configVar_t* registerExisting(configVar_t* var, const char* defaultValue, std::int32_t flags) {
    // Done while CVAR_USER_MADE is still set, since that bit decides whether the variable may
    // become a module's.
    flags = mergeOriginBit(var, flags, CVAR_FROM_MODULE);
    if (var->flags & CVAR_USER_MADE) {
        var->flags &= ~CVAR_USER_MADE;
        // Until now the default was the user's own text; the one given by code replaces it, and
        // the user's value stays.
        char* reset = Z_DupString(defaultValue);
        Z_Free(var->reset);
        var->reset = reset;
        if (flags & CVAR_ROM) {
            // A read-only variable takes its default over whatever the user set.
            char* latched = Z_DupString(defaultValue);
            Z_Free(var->latched);
            var->latched = latched;
        }
    }
    // The user-made bit is gone by now, so an existing variable can keep CVAR_FROM_SERVER but
    // cannot gain it here.
    flags = mergeOriginBit(var, flags, CVAR_FROM_SERVER);
    var->flags |= flags;

    // An empty default gives way to a later one: registered with "" and then "8", the variable
    // resets to "8". Between two different filled defaults the first stays.
    if (var->reset[0] == '\0') {
        char* reset = Z_DupString(defaultValue);
        Z_Free(var->reset);
        var->reset = reset;
    } else if (defaultValue[0] != '\0' && !equal(var->reset, defaultValue)) {
        Com_DevPrint("^3Warning: cvar \"%s\" given initial values: \"%s\" and \"%s\"\n", var->name, var->reset,
                     defaultValue);
    }

    if (var->latched != nullptr) {
        // Registering again is the moment a waiting value takes effect. It is detached first
        // because the forced assignment frees whatever is still latched, which would be the very
        // text it is reading.
        char* latched = var->latched;
        var->latched = nullptr;
        Cvar_AssignCore(var->name, latched, true);
        Z_Free(latched);
    }
    cvar_changedFlags |= flags;
    return var;
}

void printVariable(const configVar_t* var) {
    Com_Print("\"%s\" is:\"%s^7\"", var->name, var->value);
    // A read-only variable is shown without its default, as the user cannot go back to it.
    if (!(var->flags & CVAR_ROM)) {
        if (Str_ICompare(var->value, var->reset) != 0) {
            Com_Print(" default:\"%s^7\"", var->reset);
        } else {
            Com_Print(", the default");
        }
    }
    Com_Print("\n");
    if (var->latched != nullptr) {
        Com_Print("latched: \"%s\"\n", var->latched);
    }
}

// A value that would break out of its quotes in the configuration file, and so run as commands when it is read.
bool breaksArchiveLine(const char* text) {
    return std::strpbrk(text, "\"\r\n") != nullptr;
}

const char* buildInfo(char* info, int capacity, std::int32_t flagMask) {
    info[0] = '\0';
    for (configVar_t* var = cvarTable.newest; var != nullptr; var = var->next) {
        // One shared bit with the mask is enough to be included.
        if (var->name != nullptr && !(var->flags & CVAR_UNLISTED) && (var->flags & flagMask)) {
            coreHooks.infoSetValue(info, capacity, var->name, var->value);
        }
    }
    return info;
}
} // namespace

// Case is folded so that "Name" and "name" fall into the same chain, which the lookup relies on.
// The mask reaches every bucket only if CVAR_HASH_BUCKETS is a power of two.
int Cvar_HashName(const char* name) {
    return static_cast<int>(Com_NameSum(name, NAMEHASH_FOLD_CASE) & (CVAR_HASH_BUCKETS - 1));
}

// Unlinks from both chains before freeing, since the name is needed to find the bucket. Pointers
// kept from Cvar_Get then show an empty slot, and later perhaps another variable.
void Cvar_Remove(configVar_t* var) {
    for (configVar_t** link = &cvarTable.newest; *link != nullptr; link = &(*link)->next) {
        if (*link == var) {
            *link = var->next;
            break;
        }
    }
    for (configVar_t** link = &cvarTable.buckets[Cvar_HashName(var->name)]; *link != nullptr;
         link = &(*link)->hashNext) {
        if (*link == var) {
            *link = var->hashNext;
            break;
        }
    }
    Z_Free(var->name);
    Z_Free(var->value);
    Z_Free(var->reset);
    Z_Free(var->latched);
    *var = configVar_t{};
}

configVar_t* Cvar_Lookup(const char* name) {
    if (name == nullptr) {
        return nullptr;
    }
    for (configVar_t* var = cvarTable.buckets[Cvar_HashName(name)]; var != nullptr; var = var->hashNext) {
        if (Str_ICompare(name, var->name) == 0) {
            return var;
        }
    }
    return nullptr;
}

// For an existing variable the default given here does not replace its value. The result can be
// null when the table is full during an error.
configVar_t* Cvar_Get(const char* name, const char* defaultValue, std::int32_t flags) {
    if (name == nullptr || defaultValue == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "Cvar_Get: NULL parameter");
    }
    name = checkedName(name);
    if (configVar_t* var = Cvar_Lookup(name)) {
        return registerExisting(var, defaultValue, flags);
    }
    return createVariable(name, defaultValue, flags);
}

// A null value means the default. With force the protections are skipped; without it the first one
// that matches decides. Setting a value that is already in place returns early, with no message
// even for a read-only variable.
configVar_t* Cvar_AssignCore(const char* name, const char* value, bool force) {
    name = checkedName(name);
    configVar_t* var = Cvar_Lookup(name);
    if (var == nullptr) {
        // A variable created without force counts as user-made, and its first value serves as its
        // default until code registers it. Resetting an unknown name creates nothing.
        return value != nullptr ? Cvar_Get(name, value, force ? 0 : CVAR_USER_MADE) : nullptr;
    }
    if (value == nullptr) {
        value = var->reset;
    }
    // With "3" in use and "4" waiting, setting "3" cancels the change, setting "4" does nothing,
    // and setting "5" goes on to replace the waiting text.
    if ((var->flags & CVAR_APPLY_ON_RESTART) && var->latched != nullptr) {
        if (equal(value, var->value)) {
            dropLatched(var);
            return var;
        }
        if (equal(value, var->latched)) {
            return var;
        }
    } else if (equal(value, var->value)) {
        return var;
    }
    // A refused change still marks its flags changed.
    cvar_changedFlags |= var->flags;

    if (force) {
        // This frees the waiting text, so value must not point to it.
        dropLatched(var);
    } else if (var->flags & CVAR_ROM) {
        Com_Print("%s is read only.\n", name);
        return var;
    } else if (var->flags & CVAR_WRITE_PROTECTED) {
        Com_Print("%s is write protected.\n", name);
        return var;
    } else if (var->flags & CVAR_APPLY_ON_RESTART) {
        // The value in use stays until the variable is registered again. The count rises all the
        // same, so module records are refreshed although their text is unchanged.
        dropLatched(var);
        Com_Print("%s will be changed upon restarting.\n", name);
        var->latched = Z_DupString(value);
        ++var->modificationCount;
        var->modified = 1;
        // Before the cheats variable is known the pointer is null, and cheat protection does not
        // yet apply.
        return var;
    } else if ((var->flags & CVAR_CHEAT_PROTECTED) && cvarTable.cheats != nullptr && cvarTable.cheats->integer == 0) {
        Com_Print("%s is cheat protected.\n", name);
        return var;
    }

    if (equal(value, var->value)) {
        return var;
    }
    ++var->modificationCount;
    var->modified = 1;
    setValueText(var, value);
    return var;
}

void Cvar_Assign(const char* name, const char* value) {
    Cvar_AssignCore(name, value, true);
}

// A guarded variable raises the error before anything is changed, even if the new value equals the
// old one. Names that do not exist pass and may be created.
configVar_t* Cvar_AssignChecked(const char* name, const char* value, bool force) {
    if (const configVar_t* var = Cvar_Lookup(name); var != nullptr && (var->flags & CVAR_GUARDED)) {
        if (value != nullptr) {
            Com_RaiseError(ERRLVL_DROP, "Restricted source tried to set \"%s\" to \"%s\"", name, value);
        }
        Com_RaiseError(ERRLVL_DROP, "Restricted source tried to modify \"%s\"", name);
    }
    return Cvar_AssignCore(name, value, force);
}

void Cvar_AssignGuarded(const char* name, const char* value) {
    Cvar_AssignChecked(name, value, true);
}

void Cvar_AssignNumberEx(const char* name, float value, bool force) {
    char text[32];
    // Whole numbers are written without a fraction: 2.0 gives "2" and 0.5 gives "0.500000". The
    // limit of 2^31 keeps the conversion to int in range; larger values are written with %f.
    if (value == std::trunc(value) && std::fabs(value) < 2147483648.0f) {
        Com_sprintf(text, sizeof(text), "%i", static_cast<int>(value));
    } else {
        Com_sprintf(text, sizeof(text), "%f", static_cast<double>(value));
    }
    Cvar_AssignCore(name, text, force);
}

void Cvar_AssignNumber(const char* name, float value) {
    Cvar_AssignNumberEx(name, value, true);
}

// The protections hold here, so a variable that applies on restart only gets its default latched.
void Cvar_ResetToDefault(const char* name) {
    Cvar_AssignCore(name, nullptr, false);
}

void Cvar_ResetUnchecked(const char* name) {
    Cvar_AssignCore(name, nullptr, true);
}

void Cvar_RestoreCheatDefaults() {
    for (configVar_t* var = cvarTable.newest; var != nullptr; var = var->next) {
        if (var->flags & CVAR_CHEAT_PROTECTED) {
            // Dropped even when the value is already the default; otherwise a waiting cheat value
            // would take effect at the next registration.
            dropLatched(var);
            if (!equal(var->value, var->reset)) {
                // Forced, because the cheat protection would refuse the change while cheats are
                // off.
                Cvar_AssignCore(var->name, var->reset, true);
            }
        }
    }
}

// An unknown name gives the top bit alone, which keeps it apart from 0, a known variable with no
// flags. Bit 0x40000000 reports that the variable is marked modified.
std::int32_t Cvar_QueryFlags(const char* name) {
    const configVar_t* var = Cvar_Lookup(name);
    if (var == nullptr) {
        return static_cast<std::int32_t>(0x80000000u);
    }
    return var->flags | (var->modified ? 0x40000000 : 0);
}

// An unknown name reads as 0, the same as a variable set to 0.
std::int32_t Cvar_IntegerOf(const char* name) {
    const configVar_t* var = Cvar_Lookup(name);
    return var ? var->integer : 0;
}

float Cvar_NumberOf(const char* name) {
    const configVar_t* var = Cvar_Lookup(name);
    return var ? var->number : 0.0f;
}

// The pointer is the variable's own text, which is freed on its next change; use Cvar_TextOfInto
// to keep it longer.
const char* Cvar_TextOf(const char* name) {
    const configVar_t* var = Cvar_Lookup(name);
    return var ? var->value : "";
}

void Cvar_TextOfInto(const char* name, char* buffer, int size) {
    Jx_strncpyz(buffer, Cvar_TextOf(name), size);
}

void Cvar_ForEachName(void (*callback)(const char* name)) {
    for (const configVar_t* var = cvarTable.newest; var != nullptr; var = var->next) {
        if (var->name != nullptr && !(var->flags & CVAR_UNLISTED)) {
            // The list is followed after the callback returns, so the callback must not remove the
            // variable.
            callback(var->name);
        }
    }
}

bool Cvar_HandleCommand() {
    configVar_t* var = Cvar_Lookup(Cmd_ArgAt(0));
    if (var == nullptr) {
        // Lets Cmd_RunLine offer the line to the game modules next.
        return false;
    }
    if (Cmd_ArgCount() == 1) {
        printVariable(var);
    } else if (equal(Cmd_ArgAt(1), "!")) {
        // Switches between 0 and 1 by the number: "5" becomes "0", and the next "!" makes it "1".
        Cvar_AssignNumberEx(var->name, var->number == 0.0f ? 1.0f : 0.0f, false);
    } else {
        // All further tokens form the value, so name a b sets "a b" without quotes. As the user
        // typed it, the protections apply.
        Cvar_AssignCore(var->name, Cmd_ArgsJoined(), false);
    }
    return true;
}

void Cvar_PrintVariable(const configVar_t* var) {
    printVariable(var);
}

// The buffer is static: the next call overwrites the result, whatever its mask.
const char* Cvar_BuildInfoString(std::int32_t flagMask) {
    static char info[INFO_STRING_CHARS];
    return buildInfo(info, INFO_STRING_CHARS, flagMask);
}

void Cvar_BuildInfoStringInto(std::int32_t flagMask, char* buffer, int size) {
    Jx_strncpyz(buffer, Cvar_BuildInfoString(flagMask), size);
}

const char* Cvar_BuildBigInfoString(std::int32_t flagMask) {
    static char info[BIG_INFO_STRING];
    return buildInfo(info, BIG_INFO_STRING, flagMask);
}

void Cvar_RegisterForModule(moduleCvar_t* record, const char* name, const char* defaultValue, std::int32_t flags) {
    if ((flags & CVAR_ROM) && (flags & CVAR_ARCHIVE)) {
        Com_DevPrint("^3WARNING: Unsetting CVAR_ROM cvar '%s', since it is also CVAR_ARCHIVE\n", name);
        // The two flags conflict, since a read-only variable would refuse the value that the
        // configuration file sets; being archived wins.
        flags &= ~CVAR_ROM;
    }
    const configVar_t* var = Cvar_Get(name, defaultValue, flags | CVAR_FROM_MODULE);
    // A module may register without a record, when it does not need the value mirrored.
    if (record == nullptr || var == nullptr) {
        return;
    }
    record->handle = static_cast<std::int32_t>(var - cvarTable.slots);
    // No variable has this count, so the update below always copies.
    record->modificationCount = -1;
    Cvar_Update(record);
}

// Meant to be called repeatedly: when nothing changed, it costs one comparison of counts.
void Cvar_Update(moduleCvar_t* record) {
    // The unsigned comparison also catches negative handles, as -1 becomes 4294967295.
    if (static_cast<std::uint32_t>(record->handle) >= static_cast<std::uint32_t>(cvarTable.used)) {
        Com_RaiseError(ERRLVL_DROP, "Cvar_Update: handle out of range");
    }
    const configVar_t* var = &cvarTable.slots[record->handle];
    // If the variable was removed, the record keeps its last copy.
    if (var->name == nullptr || var->modificationCount == record->modificationCount) {
        return;
    }
    record->modificationCount = var->modificationCount;
    const std::size_t length = std::strlen(var->value);
    if (length >= MAX_CVAR_VALUE_STRING) {
        Com_RaiseError(ERRLVL_DROP, "Cvar_Update: src %s length %u exceeds MAX_CVAR_VALUE_STRING", var->value,
                       static_cast<unsigned>(length));
    }
    std::memcpy(record->text, var->value, length + 1);
    record->number = var->number;
    record->integer = var->integer;
}

void Cvar_SaveArchived(std::int32_t handle) {
    for (const configVar_t* var = cvarTable.newest; var != nullptr; var = var->next) {
        if (var->name == nullptr || !(var->flags & CVAR_ARCHIVE)) {
            continue;
        }
        // A value waiting for a restart is the one saved, so the change is not lost when the
        // program ends first.
        const char* text = var->latched != nullptr ? var->latched : var->value;
        // The 10 covers "seta " (5), the blank, two quotes, the line break and the terminator, so
        // name and text may have 1014 characters together and fill the buffer exactly.
        if (std::strlen(var->name) + std::strlen(text) + 10 > 1024) {
            Com_Print("^3WARNING: value of variable \"%s\" too long to write to file\n", var->name);
            continue;
        }
        // A server or a module can set any text; one holding a quote or a line break would add commands of its
        // own to the file.
        if (breaksArchiveLine(var->name) || breaksArchiveLine(text)) {
            Com_Print("^3WARNING: value of variable \"%s\" holds a quote or line break, not written to file\n",
                      var->name);
            continue;
        }
        char line[1024];
        const int length = Com_sprintf(line, sizeof(line), "seta %s \"%s\"\n", var->name, text);
        FS_Write(line, length, handle);
    }
}

// Every slot is emptied, so the chains can be reset whole instead of unlinking one by one. Module
// handles from before are now out of range, and Cvar_Update raises an error for them until their
// variables are registered again.
void Cvar_ClearTable() {
    for (configVar_t& var : cvarTable.slots) {
        if (var.name != nullptr) {
            Z_Free(var.name);
            Z_Free(var.value);
            Z_Free(var.reset);
            Z_Free(var.latched);
        }
        var = configVar_t{};
    }
    std::ranges::fill(cvarTable.buckets, nullptr);
    cvarTable.newest = nullptr;
    cvarTable.used = 0;
    // This points into the slots just emptied, so it must not outlive them.
    cvarTable.cheats = nullptr;
    cvar_changedFlags = 0;
}
