/*
 * Keeps named text settings in a singly linked list, each with its number worked out when the text
 * is stored. Lookups walk the list from the newest record and ignore case; the ValueDefault and
 * Set calls go through BotLibVar_Create when the name is missing. Records and their texts are zone
 * blocks owned by the list until BotLibVar_FreeAll.
 */
#include "botlib/libvar.h"

#include "botlib/botlib_local.h"
#include "core/strings/strings.h"

namespace {

botlib_variable_t* libvarList = nullptr;

botlib_variable_t* findVariable(const char* name) {
    for (botlib_variable_t* v = libvarList; v != nullptr; v = v->next) {
        if (Str_ICompare(v->name, name) == 0) {
            return v;
        }
    }
    return nullptr;
}

} // namespace

// For "12.5" the digits build 1, then 12, then add 5 * 0.1. Empty text gives 0, "7." gives 7, and
// a second point makes the whole text 0.
float BotLibVar_StringValue(const char* text) {
    float value = 0.0f;
    bool pointSeen = false;
    float fraction = 0.1f;
    for (const char* c = text; *c != '\0'; ++c) {
        if (*c >= '0' && *c <= '9') {
            if (pointSeen) {
                value += static_cast<float>(*c - '0') * fraction;
                fraction *= 0.1f;
            } else {
                value = value * 10.0f + static_cast<float>(*c - '0');
            }
        } else if (*c == '.' && !pointSeen) {
            pointSeen = true;
            // a non-digit right after the point spoils the number, as a letter anywhere does
            if (c[1] != '\0' && (c[1] < '0' || c[1] > '9')) {
                return 0.0f;
            }
        } else {
            return 0.0f;
        }
    }
    return value;
}

botlib_variable_t* BotLibVar_Create(const char* name, const char* defaultText) {
    if (botlib_variable_t* existing = findVariable(name)) {
        return existing;
    }
    auto* v = static_cast<botlib_variable_t*>(BotMem_ZoneAllocCleared(sizeof(botlib_variable_t)));
    if (v == nullptr) {
        return nullptr;
    }
    v->name = BotMem_CopyString(name);
    v->string = BotMem_CopyString(defaultText);
    if (v->name == nullptr || v->string == nullptr) {
        // BotMem_Free ignores null, so this works whichever copy failed.
        BotMem_Free(v->name);
        BotMem_Free(v->string);
        BotMem_Free(v);
        return nullptr;
    }
    v->value = BotLibVar_StringValue(v->string);
    // Linked only when complete, so a search never meets a record without name or text.
    v->next = libvarList;
    libvarList = v;
    return v;
}

float BotLibVar_ValueDefault(const char* name, const char* defaultText) {
    const botlib_variable_t* v = BotLibVar_Create(name, defaultText);
    // Out of memory, the caller still gets the default's number, though nothing is stored.
    return v != nullptr ? v->value : BotLibVar_StringValue(defaultText);
}

const char* BotLibVar_String(const char* name) {
    const botlib_variable_t* v = findVariable(name);
    return v != nullptr ? v->string : "";
}

float BotLibVar_Value(const char* name) {
    const botlib_variable_t* v = findVariable(name);
    return v != nullptr ? v->value : 0.0f;
}

void BotLibVar_Set(const char* name, const char* text) {
    botlib_variable_t* v = findVariable(name);
    if (v == nullptr) {
        BotLibVar_Create(name, text);
        return;
    }
    char* copy = BotMem_CopyString(text);
    if (copy == nullptr) {
        return; // the old text stays rather than leaving the record without one
    }
    // Freed only after the copy exists, so text may even be the variable's own string. Pointers
    // from earlier BotLibVar_String calls for this variable die here.
    BotMem_Free(v->string);
    v->string = copy;
    v->value = BotLibVar_StringValue(copy);
}

void BotLibVar_FreeAll() {
    while (libvarList != nullptr) {
        // Read before the record holding it is freed.
        botlib_variable_t* next = libvarList->next;
        BotMem_Free(libvarList->name);
        BotMem_Free(libvarList->string);
        BotMem_Free(libvarList);
        libvarList = next;
    }
}
