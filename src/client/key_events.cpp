// Where each key and character event goes: the console or chat line, the menus, the client game, or the
// key's binding turned into command text.
#include "client/cgame.h"
#include "client/client.h"
#include "client/console_line.h"
#include "client/key_state.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "sound/sound.h"

#include <string_view>

namespace {

// Lock keys stay out of heldCount, so they never make Key_AnyKeyDown true, and Key_ReleaseAllKeys
// passes over them.
bool IsUncounted(std::int32_t key) {
    return key == K_CAPSLOCK || key == K_KP_NUMLOCK;
}

// Calls back with each ';'-separated part of a binding; blanks and ';' between parts are skipped.
template <class F>
void ForEachBindingPart(std::string_view binding, F&& part) {
    std::size_t at = 0;
    while (at < binding.size()) {
        while (at < binding.size() && (binding[at] == ' ' || binding[at] == ';')) {
            ++at;
        }
        if (at == binding.size()) {
            break;
        }
        // Without another ';' the find result is the largest size value, and the minimum turns it
        // into the end of the text. A part starts with a character other than blank or ';', so it
        // is never empty and callers may use front().
        const std::size_t end = std::min(binding.find(';', at), binding.size());
        part(binding.substr(at, end - at));
        at = end;
    }
}

void QueueLine(std::string_view text) {
    char line[MAX_CMD_LINE + 32];
    Com_sprintf(line, sizeof(line), "%.*s\n", static_cast<int>(text.size()), text.data());
    Cbuf_AddText(line);
}

void QueuePressCommands(std::int32_t key, std::int32_t time) {
    const char* binding = Key_BindingOf(key);
    if (binding[0] == '\0') {
        return;
    }
    // A binding that does not begin with '+' goes on whole, any ';' included; just the others are
    // split here.
    if (binding[0] != '+') {
        CL_QueueCommandThroughCGame(binding);
        return;
    }
    ForEachBindingPart(binding, [&](std::string_view part) {
        if (part.front() == '+') {
            char line[MAX_CMD_LINE + 32];
            // Key and time are appended for the button handlers: "+forward" on key 119 at 5000
            // becomes "+forward 119 5000". The key number lets the release find the slot its press
            // took.
            Com_sprintf(line, sizeof(line), "%.*s %i %i\n", static_cast<int>(part.size()), part.data(), key, time);
            Cbuf_AddText(line);
        } else {
            QueueLine(part);
        }
    });
}

// The key-up of a key to whichever module holds the keys.
void SendReleaseToModules(std::int32_t key) {
    if ((cls.keyCatchers & CATCH_UI) != 0 && cls.uiVm != nullptr) {
        CL_SendModuleCommand(cls.uiVm, UIC_KEY, key, 0);
    } else if ((cls.keyCatchers & CATCH_CGAME) != 0 && cls.cgameVm != nullptr) {
        CL_SendModuleCommand(cls.cgameVm, CGC_KEY, key, 0);
    }
}

// Shift with Escape also counts, so this relies on the shift state that CountPress has recorded.
bool TogglesConsole(std::int32_t key) {
    return key == K_CONSOLE || (key == K_ESCAPE && keySystem.keys[K_SHIFT].down != 0);
}

void CountPress(std::int32_t key, std::int32_t down) {
    keyState_t& state = keySystem.keys[key];
    state.down = down;
    if (down != 0) {
        // Auto-repeat sends more presses without a release. Each raises repeats, but the first
        // alone raises heldCount, which the single release takes back.
        ++state.repeats;
        if (state.repeats == 1 && !IsUncounted(key)) {
            ++keySystem.heldCount;
            keySystem.anyKeyDown = true;
        }
        return;
    }
    state.repeats = 0;
    if (!IsUncounted(key)) {
        --keySystem.heldCount;
    }
    if (keySystem.heldCount <= 0) {
        // A release without a counted press would push the count below zero, and later presses
        // would then be miscounted.
        keySystem.heldCount = 0;
        keySystem.anyKeyDown = false;
    }
}

// Closes whatever has the keys, innermost first: the chat line, the client game, then the menus.
// With none of these, a live game opens a menu; a demo or any other state is disconnected first.
void HandleEscape() {
    if ((cls.keyCatchers & CATCH_CHAT) != 0) {
        Chat_HandleKey(K_ESCAPE);
    } else if ((cls.keyCatchers & CATCH_CGAME) != 0) {
        // The catcher bit is cleared before the client game is told, so it already sees the new
        // state.
        cls.keyCatchers &= ~CATCH_CGAME;
        CL_SendModuleCommand(cls.cgameVm, CGC_CATCHER_NOTICE, 0);
    } else if ((cls.keyCatchers & CATCH_UI) != 0) {
        CL_SendModuleCommand(cls.uiVm, UIC_KEY, K_ESCAPE, 1);
    } else if (cls.state == CP_IN_GAME && !cls.demoPlaying) {
        CL_SendModuleCommand(cls.uiVm, UIC_SHOW_MENU, 2);
    } else {
        Cmd_RunLine("disconnect");
        S_HaltAllSounds();
        CL_SendModuleCommand(cls.uiVm, UIC_SHOW_MENU, 1);
    }
}

void HandlePress(std::int32_t key, std::int32_t time) {
    // A disconnected client that nothing else catches for types into the console too.
    // NOLINTNEXTLINE(bugprone-branch-clone): the catchers are asked in order
    if ((cls.keyCatchers & CATCH_CONSOLE) != 0) {
        Con_HandleConsoleKey(key);
    } else if ((cls.keyCatchers & CATCH_UI) != 0) {
        CL_SendModuleCommand(cls.uiVm, UIC_KEY, key, 1);
    } else if ((cls.keyCatchers & CATCH_CGAME) != 0) {
        CL_SendModuleCommand(cls.cgameVm, CGC_KEY, key, 1);
    } else if ((cls.keyCatchers & CATCH_CHAT) != 0) {
        Chat_HandleKey(key);
    } else if (cls.state == CP_DISCONNECTED) {
        Con_HandleConsoleKey(key);
    } else {
        // Bindings run just when no catcher has the keys and the client is not disconnected.
        QueuePressCommands(key, time);
    }
}

} // namespace

// Undoes what a press began. With "+speed;say hi" the press queues both parts, and the release
// queues "-speed" with key and time and then "say hi" again. Parts before the first '+' are not
// repeated.
void Key_QueueReleaseCommands(std::int32_t key, std::int32_t time) {
    const char* binding = Key_BindingOf(key);
    bool afterPlus = false;
    ForEachBindingPart(binding, [&](std::string_view part) {
        if (part.front() == '+') {
            char line[MAX_CMD_LINE + 32];
            Com_sprintf(line, sizeof(line), "-%.*s %i %i\n", static_cast<int>(part.size() - 1), part.data() + 1, key,
                        time);
            Cbuf_AddText(line);
            afterPlus = true;
        } else if (afterPlus) {
            QueueLine(part);
        }
    });
}

// Routes one event in a fixed order: count it, toggle the console, turn a cinematic key into
// Escape, handle Escape, then split releases from presses.
void CL_HandleKeyEvent(std::int32_t key, std::int32_t down, std::int32_t time) {
    if (key < 0 || key >= MAX_KEYS) {
        return;
    }
    // Counted before any early return, so the held state stays right wherever the event ends up.
    CountPress(key, down);

    if (TogglesConsole(key)) {
        if (down != 0) {
            Con_ToggleConsole();
        }
        // The release of a toggling key is swallowed as well, so neither its binding nor a module
        // sees it.
        return;
    }

    if (down != 0 && (key < 128 || key == K_MOUSE1) && cls.state == CP_CINEMATIC && cls.keyCatchers == 0 &&
        Cvar_IntegerOf("com_cameraMode") == 0) {
        Cvar_Assign("nextdemo", "");
        // No catcher is set and the state is not CP_IN_GAME, so HandleEscape falls through to its
        // last branch and disconnects.
        key = K_ESCAPE;
    }

    // A press of Escape therefore never runs a binding of its own.
    if (down != 0 && key == K_ESCAPE) {
        HandleEscape();
        return;
    }
    if (down == 0) {
        // Releases are queued whatever catches the keys now. Otherwise a button held while a menu
        // opened would stay active.
        Key_QueueReleaseCommands(key, time);
        SendReleaseToModules(key);
        return;
    }
    HandlePress(key, time);
}

void CL_HandleCharEvent(std::int32_t character) {
    if (character == '`' || character == '~' || character == 127) {
        return;
    }
    // NOLINTNEXTLINE(bugprone-branch-clone): the catchers are asked in order, as for keys
    if ((cls.keyCatchers & CATCH_CONSOLE) != 0) {
        Con_HandleConsoleChar(character);
    } else if ((cls.keyCatchers & CATCH_UI) != 0) {
        // The extra bit tells characters from key numbers, since both arrive as UIC_KEY: 'A' is
        // sent as 65 + 1024 = 1089.
        CL_SendModuleCommand(cls.uiVm, UIC_KEY, character | 0x400, 1);
    } else if ((cls.keyCatchers & CATCH_CHAT) != 0) {
        Chat_HandleChar(character);
    } else if (cls.state == CP_DISCONNECTED) {
        Con_HandleConsoleChar(character);
    }
}

void Key_ReleaseAllKeys() {
    keySystem.anyKeyDown = false;
    for (std::int32_t key = 0; key < MAX_KEYS; ++key) {
        if (IsUncounted(key)) {
            continue;
        }
        keyState_t& state = keySystem.keys[key];
        if (state.down != 0) {
            state.down = 0;
            state.repeats = 0;
            if (--keySystem.heldCount <= 0) {
                keySystem.heldCount = 0;
                keySystem.anyKeyDown = false;
            }
            // Toggling keys get no release here, just as CL_HandleKeyEvent gives them none.
            if (!TogglesConsole(key)) {
                // No event carries a time here, so the client clock stands in for it.
                Key_QueueReleaseCommands(key, cls.realTime);
                SendReleaseToModules(key);
            }
        }
        state.down = 0;
        state.repeats = 0;
    }
}
