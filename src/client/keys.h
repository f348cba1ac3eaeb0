// Keys and bindings: the state of every key, where each event goes, the key names and the bind commands.
#pragma once

#include <cstdint>

// Engine key numbers: 0..127 are character codes (letters lower case), 128..233 named keys, 234 the console key.
enum keyCode_t : std::int32_t {
    K_TAB = 9,
    K_ENTER = 13,
    K_ESCAPE = 27,
    K_SPACE = 32,
    K_SEMICOLON = 59,
    K_BACKSPACE = 127,
    K_COMMAND = 128,
    K_CAPSLOCK,
    K_POWER,
    K_PAUSE,
    K_UPARROW,
    K_DOWNARROW,
    K_LEFTARROW,
    K_RIGHTARROW,
    K_ALT,
    K_CTRL,
    K_SHIFT,
    K_INS,
    K_DEL,
    K_PGDN,
    K_PGUP,
    K_HOME,
    K_END,
    K_F1,
    K_F15 = K_F1 + 14,
    K_SCROLL,
    K_KP_HOME,
    K_KP_UPARROW,
    K_KP_PGUP,
    K_KP_LEFTARROW,
    K_KP_5,
    K_KP_RIGHTARROW,
    K_KP_END,
    K_KP_DOWNARROW,
    K_KP_PGDN,
    K_KP_ENTER,
    K_KP_INS,
    K_KP_DEL,
    K_KP_SLASH,
    K_KP_MINUS,
    K_KP_PLUS,
    K_KP_NUMLOCK,
    K_KP_STAR,
    K_KP_EQUALS,
    K_MOUSE1,
    K_MOUSE5 = K_MOUSE1 + 4,
    K_MWHEELDOWN,
    K_MWHEELUP,
    K_JOY1,
    K_JOY32 = K_JOY1 + 31,
    K_AUX1,
    K_AUX16 = K_AUX1 + 15,
    K_CONSOLE,
    MAX_KEYS, // 235
};
static_assert(K_F15 == 159 && K_KP_NUMLOCK == 176 && K_MOUSE1 == 179 && K_JOY1 == 186 && K_AUX1 == 218);
static_assert(K_CONSOLE == 234 && MAX_KEYS == 235);

// One key's state.
struct keyState_t {
    std::int32_t down;    // flag
    std::int32_t repeats; // presses since the last release, auto-repeat included
    char* binding;        // zone text, or null
};

// Every key event of the window: key 0..234, down flag, event time in ms.
void CL_HandleKeyEvent(std::int32_t key, std::int32_t down, std::int32_t time);
// Every typed character.
void CL_HandleCharEvent(std::int32_t character);
// Lets go of every held key, sending the releases as if each had come up.
void Key_ReleaseAllKeys();
// Registers "bind", "unbind", "unbindall" and "bindlist".
void Key_RegisterBindCommands();
// Writes "unbindall" and one "bind" line per bound key to an open file.
void Key_SaveBindings(std::int32_t handle);

// "<KEY NOT FOUND>" for -1, "<OUT OF RANGE>" outside 0..234, else the character, table name or "0xNN".
// The text lives until the next generated name.
const char* Key_NameOf(std::int32_t key);
// A key for a name: one character as it stands, a table name (case ignored) or "0xNN"; else -1.
std::int32_t Key_NumberFromName(const char* name);
// The binding of a key, "" when none or out of range.
const char* Key_BindingOf(std::int32_t key);
// Replaces a key's binding (null clears it); keys outside 0..234 are ignored.
void Key_AssignBinding(std::int32_t key, const char* text);
// The first key bound to that text (case ignored), or -1.
std::int32_t Key_KeyForBinding(const char* text);
// The down flag of a key, 0 outside 0..234.
std::int32_t Key_IsPressed(std::int32_t key);
// True while any counted key is held (CAPSLOCK and KP_NUMLOCK do not count).
bool Key_AnyKeyDown();
// Clears every binding and key state (client shutdown, tests).
void Key_Reset();
