// Seed: a flat table of variables, until the full variable system stands.
#include "core/console/cvar.h"

#include "core/common/common.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <cmath>
#include <cstdlib>

namespace {
struct CvarState {
    configVar_t slots[MAX_CVARS];
    int used;
    configVar_t* newest;
};
CvarState cvars;

void setValue(configVar_t* var, const char* value) {
    Z_Free(var->value);
    var->value = Z_DupString(value);
    var->number = static_cast<float>(std::atof(value));
    var->integer = std::atoi(value);
    var->modified = 1;
    ++var->modificationCount;
}
} // namespace

configVar_t* Cvar_Lookup(const char* name) {
    for (configVar_t* var = cvars.newest; var != nullptr; var = var->next) {
        if (Str_ICompare(var->name, name) == 0) {
            return var;
        }
    }
    return nullptr;
}

configVar_t* Cvar_Get(const char* name, const char* defaultValue, std::int32_t flags) {
    if (configVar_t* var = Cvar_Lookup(name)) {
        var->flags |= flags;
        return var;
    }
    if (cvars.used == MAX_CVARS) {
        Com_RaiseError(ERRLVL_FATAL, "Cvar_Get: Too many cvars, cannot create a new one!");
    }
    configVar_t* var = &cvars.slots[cvars.used++];
    var->name = Z_DupString(name);
    var->reset = Z_DupString(defaultValue);
    var->flags = flags;
    setValue(var, defaultValue);
    var->modificationCount = 1;
    var->next = cvars.newest;
    cvars.newest = var;
    return var;
}

void Cvar_Assign(const char* name, const char* value) {
    configVar_t* var = Cvar_Lookup(name);
    if (var == nullptr) {
        Cvar_Get(name, value, 0);
    } else {
        setValue(var, value);
    }
}

void Cvar_AssignNumber(const char* name, float value) {
    if (value == std::trunc(value)) {
        Cvar_Assign(name, Str_FormatTemp("%i", static_cast<int>(value)));
    } else {
        Cvar_Assign(name, Str_FormatTemp("%f", static_cast<double>(value)));
    }
}

std::int32_t Cvar_IntegerOf(const char* name) {
    const configVar_t* var = Cvar_Lookup(name);
    return var ? var->integer : 0;
}

float Cvar_NumberOf(const char* name) {
    const configVar_t* var = Cvar_Lookup(name);
    return var ? var->number : 0.0f;
}

const char* Cvar_TextOf(const char* name) {
    const configVar_t* var = Cvar_Lookup(name);
    return var ? var->value : "";
}
