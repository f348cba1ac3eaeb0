// The console commands that list and change configuration variables.
#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/console/cvar_private.h"

#include <cstring>
#include <iterator>

namespace {
void printCommand() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("usage: print <variable>\n");
        return;
    }
    // The lookup ignores case, so the name printed when nothing matches is the text as typed.
    if (const configVar_t* var = Cvar_Lookup(Cmd_ArgAt(1))) {
        Cvar_PrintVariable(var);
    } else {
        Com_Print("Cvar %s does not exist.\n", Cmd_ArgAt(1));
    }
}

// With just a name, this flips between 0 and 1: a number of zero or a missing variable gives "1",
// and everything else gives "0", so a value of 5 becomes "0". With two or more values it cycles
// through them.
void toggleCommand() {
    const int count = Cmd_ArgCount();
    if (count < 2) {
        Com_Print("usage: toggle <variable> [value1, value2, ...]\n");
        return;
    }
    if (count == 2) {
        const configVar_t* var = Cvar_Lookup(Cmd_ArgAt(1));
        Cvar_AssignCore(Cmd_ArgAt(1), var == nullptr || var->number == 0.0f ? "1" : "0", false);
        return;
    }
    if (count == 3) {
        Com_Print("toggle: nothing to toggle to\n");
        return;
    }
    // The value after the current one is chosen. In "toggle x a b c" there are five tokens: "a"
    // matches at 2 and picks 3, "b" picks 4, while "c" is not compared and leaves next at 2, which
    // wraps round to "a". Text outside the list also starts at the first value.
    const char* current = Cvar_TextOf(Cmd_ArgAt(1));
    int next = 2;
    for (int i = 2; i + 1 < count; ++i) {
        if (std::strcmp(current, Cmd_ArgAt(i)) == 0) {
            next = i + 1;
            break;
        }
    }
    // Tokens live in the shared command line, which the setter leaves alone.
    Cvar_AssignCore(Cmd_ArgAt(1), Cmd_ArgAt(next), false);
}

// set, sets, setu and seta: the fourth letter as typed picks the flag the variable gains.
void setCommand() {
    const int count = Cmd_ArgCount();
    const char* word = Cmd_ArgAt(0);
    if (count < 2) {
        Com_Print("usage: %s <variable> <value>\n", word);
        return;
    }
    // The token count is two here as well, so printCommand accepts the same command line and
    // prints the variable.
    if (count == 2) {
        printCommand();
        return;
    }
    // The rest of the line is joined, so a value with spaces needs no quotes. The change is not
    // forced, so the protections of the variable still apply.
    configVar_t* var = Cvar_AssignCore(Cmd_ArgAt(1), Cmd_ArgsJoinedFrom(2), false);
    if (var == nullptr || std::strlen(word) < 4) {
        return;
    }
    std::int32_t flag = 0;
    switch (word[3]) {
    case 'a': flag = CVAR_ARCHIVE; break;
    case 's': flag = CVAR_IN_SERVERINFO; break;
    case 'u': flag = CVAR_IN_USERINFO; break;
    default: return;
    }
    // The setter ran before the variable had this flag, so its consumers are told here, and just
    // when the flag is new.
    if (!(var->flags & flag)) {
        var->flags |= flag;
        cvar_changedFlags |= flag;
    }
}

void resetCommand() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("usage: reset <variable>\n");
        return;
    }
    Cvar_ResetToDefault(Cmd_ArgAt(1));
}

void unsetCommand() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("Usage: %s <varname>\n", Cmd_ArgAt(0));
        return;
    }
    configVar_t* var = Cvar_Lookup(Cmd_ArgAt(1));
    if (var == nullptr) {
        return;
    }
    // Variables registered by code may be held by pointer, as sv_cheats is in cvarTable.cheats, so
    // a typed command may free only user-made ones.
    if (var->flags & CVAR_USER_MADE) {
        Cvar_Remove(var);
    } else {
        Com_Print("Error: %s: Variable %s is not user created.\n", Cmd_ArgAt(0), var->name);
    }
}

void listCommand() {
    const char* pattern = Cmd_ArgCount() > 1 ? Cmd_ArgAt(1) : nullptr;
    constexpr struct {
        std::int32_t flag;
        char letter;
    } letters[] = {{CVAR_IN_SERVERINFO, 'S'},    {CVAR_IN_SYSTEMINFO, 's'},
                   {CVAR_IN_USERINFO, 'U'},      {CVAR_ROM, 'R'},
                   {CVAR_WRITE_PROTECTED, 'I'},  {CVAR_ARCHIVE, 'A'},
                   {CVAR_APPLY_ON_RESTART, 'L'}, {CVAR_CHEAT_PROTECTED, 'C'},
                   {CVAR_USER_MADE, '?'}};
    int total = 0;
    // The count goes up in the loop step, which also runs after a continue, so the total includes
    // unlisted and filtered variables.
    for (const configVar_t* var = cvarTable.newest; var != nullptr; var = var->next, ++total) {
        if ((var->flags & CVAR_UNLISTED) || (pattern != nullptr && !coreHooks.matchPattern(pattern, var->name))) {
            continue;
        }
        char flags[sizeof(letters) + 1];
        for (std::size_t i = 0; i < std::size(letters); ++i) {
            // A blank holds the place of a missing flag to keep the columns aligned: an archived
            // server-info variable shows S first and A sixth.
            flags[i] = (var->flags & letters[i].flag) ? letters[i].letter : ' ';
        }
        flags[std::size(letters)] = '\0';
        Com_Print("%s %s \"%s\"\n", flags, var->name, var->value);
    }
    Com_Print("\n%i total cvars\n", total);
    Com_Print("%i cvar indexes\n", cvarTable.used);
}

void restartCommand() {
    configVar_t* next = nullptr;
    for (configVar_t* var = cvarTable.newest; var != nullptr; var = next) {
        // The successor is read first because Cvar_Remove unlinks the variable and frees its slot.
        next = var->next;
        if (var->flags & CVAR_USER_MADE) {
            Cvar_Remove(var);
        } else if (!(var->flags & (CVAR_ROM | CVAR_WRITE_PROTECTED | CVAR_SURVIVES_RESTART))) {
            Cvar_AssignCore(var->name, var->reset, false);
        }
    }
}
} // namespace

void Cvar_Setup() {
    // Clearing comes first, since it would free sv_cheats and leave cvarTable.cheats pointing at
    // an empty slot.
    Cvar_ClearTable();
    cvarTable.cheats = Cvar_Get("sv_cheats", "1", CVAR_ROM | CVAR_IN_SYSTEMINFO);
    Cmd_AddCommand("print", printCommand);
    Cmd_AddCommand("toggle", toggleCommand);
    Cmd_AddCommand("set", setCommand);
    Cmd_AddCommand("sets", setCommand);
    Cmd_AddCommand("setu", setCommand);
    Cmd_AddCommand("seta", setCommand);
    Cmd_AddCommand("reset", resetCommand);
    Cmd_AddCommand("unset", unsetCommand);
    Cmd_AddCommand("cvarlist", listCommand);
    Cmd_AddCommand("cvar_restart", restartCommand);
}
