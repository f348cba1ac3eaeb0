// Bindings: the text bound to each key, the bind commands and the lines written to the configuration.
#include "client/key_state.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <cstring>

// Keeps an owned copy of the text bound to each key, and lets console commands and other client
// code set, find and save it. Bindings change through Key_AssignBinding, which frees the old text
// and flags the archived settings as changed; Key_Reset clears the whole table without that flag.
// The table also holds the down and repeat state that the key events maintain.
keySystem_t keySystem = {};

namespace {

// Bindings are saved along with the archived variables, so a changed binding raises the same flag
// as a changed variable.
void MarkArchiveChanged() {
    cvar_changedFlags |= CVAR_ARCHIVE;
}

void Bind_f() {
    if (Cmd_ArgCount() < 2) {
        Com_Print("bind <key> [command] : attach a command to a key\n");
        return;
    }
    const std::int32_t key = Key_NumberFromName(Cmd_ArgAt(1));
    if (key == -1) {
        Com_Print("\"%s\" isn't a valid key\n", Cmd_ArgAt(1));
        return;
    }
    // With just a key given, the command shows the binding and changes nothing.
    if (Cmd_ArgCount() == 2) {
        const char* binding = keySystem.keys[key].binding;
        if (binding != nullptr && binding[0] != '\0') {
            Com_Print("\"%s\" = \"%s\"\n", Cmd_ArgAt(1), binding);
        } else {
            Com_Print("\"%s\" is not bound\n", Cmd_ArgAt(1));
        }
        return;
    }
    // The rest of the line is joined, so bind F1 say hello needs no quotes.
    Key_AssignBinding(key, Cmd_ArgsJoinedFrom(2));
}

void Unbind_f() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("unbind <key> : remove commands from a key\n");
        return;
    }
    const std::int32_t key = Key_NumberFromName(Cmd_ArgAt(1));
    if (key == -1) {
        Com_Print("\"%s\" isn't a valid key\n", Cmd_ArgAt(1));
        return;
    }
    // Leaves an empty string, not null, which the listing and saving code treats as unbound too.
    Key_AssignBinding(key, "");
}

void Unbindall_f() {
    for (std::int32_t key = 0; key < MAX_KEYS; ++key) {
        // Keys that never had a text are passed over, which avoids allocating an empty string for
        // each.
        if (keySystem.keys[key].binding != nullptr) {
            Key_AssignBinding(key, "");
        }
    }
}

void Bindlist_f() {
    for (std::int32_t key = 0; key < MAX_KEYS; ++key) {
        const char* binding = keySystem.keys[key].binding;
        if (binding != nullptr && binding[0] != '\0') {
            Com_Print("Key : %s \"%s\"\n", Key_NameOf(key), binding);
        }
    }
}

void WriteText(std::int32_t handle, const char* text) {
    FS_Write(text, static_cast<std::int32_t>(std::strlen(text)), handle);
}

} // namespace

// Gives an empty string for a bad or unbound key, so callers can test the first character without
// a null check.
const char* Key_BindingOf(std::int32_t key) {
    if (key < 0 || key >= MAX_KEYS || keySystem.keys[key].binding == nullptr) {
        return "";
    }
    return keySystem.keys[key].binding;
}

void Key_AssignBinding(std::int32_t key, const char* text) {
    if (key < 0 || key >= MAX_KEYS) {
        return;
    }
    keyState_t& state = keySystem.keys[key];
    if (state.binding != nullptr) {
        // The old text is freed before the new one is copied, so text must not point into this
        // key's own binding.
        Z_Free(state.binding);
        state.binding = nullptr;
    }
    if (text != nullptr) {
        state.binding = Z_DupString(text);
    }
    MarkArchiveChanged();
}

std::int32_t Key_KeyForBinding(const char* text) {
    if (text == nullptr) {
        return -1;
    }
    for (std::int32_t key = 0; key < MAX_KEYS; ++key) {
        const char* binding = keySystem.keys[key].binding;
        // Compares the whole binding without regard to case; when several keys match, the lowest
        // number wins.
        if (binding != nullptr && Str_ICompare(binding, text) == 0) {
            return key;
        }
    }
    return -1;
}

std::int32_t Key_IsPressed(std::int32_t key) {
    if (key < 0 || key >= MAX_KEYS) {
        return 0;
    }
    return keySystem.keys[key].down;
}

bool Key_AnyKeyDown() {
    return keySystem.anyKeyDown;
}

void Key_RegisterBindCommands() {
    Cmd_AddCommand("bind", Bind_f);
    Cmd_AddCommand("unbind", Unbind_f);
    Cmd_AddCommand("unbindall", Unbindall_f);
    Cmd_AddCommand("bindlist", Bindlist_f);
}

void Key_SaveBindings(std::int32_t handle) {
    // Running the saved lines first clears all keys, so a binding absent from them does not
    // survive.
    WriteText(handle, "unbindall\n");
    for (std::int32_t key = 0; key < MAX_KEYS; ++key) {
        const char* binding = keySystem.keys[key].binding;
        if (binding == nullptr || binding[0] == '\0') {
            continue;
        }
        // A double quote cannot stand inside the quoted name, so that key is written by number.
        const char* name = key == '"' ? "0x22" : Key_NameOf(key);
        // The extra 64 characters leave room for the word bind, the key name and the quotes around
        // a full-length binding.
        char line[MAX_CMD_LINE + 64];
        Com_sprintf(line, sizeof(line), "bind \"%s\" \"%s\"\n", name, binding);
        WriteText(handle, line);
    }
}

void Key_Reset() {
    for (keyState_t& state : keySystem.keys) {
        if (state.binding != nullptr) {
            Z_Free(state.binding);
        }
        // Clears the freed pointer along with the down state and repeat count.
        state = {};
    }
    keySystem.anyKeyDown = false;
    keySystem.heldCount = 0;
}
