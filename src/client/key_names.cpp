// Key names: the table of named keys and the texts made for the rest.
#include "client/keys.h"

#include "core/strings/strings.h"

#include <cstring>

namespace {

// One fixed pairing of a name with a key number, used in both directions.
struct keyName_t {
    const char* name;
    std::int32_t key;
};

// Searched in this order, so where two names share a number the first one is the name shown.
constexpr keyName_t keyNames[] = {
    {"TAB", K_TAB},
    {"ENTER", K_ENTER},
    {"ESCAPE", K_ESCAPE},
    {"SPACE", K_SPACE},
    {"BACKSPACE", K_BACKSPACE},
    {"COMMAND", K_COMMAND},
    {"CAPSLOCK", K_CAPSLOCK},
    {"POWER", K_POWER},
    {"PAUSE", K_PAUSE},
    {"UPARROW", K_UPARROW},
    {"DOWNARROW", K_DOWNARROW},
    {"LEFTARROW", K_LEFTARROW},
    {"RIGHTARROW", K_RIGHTARROW},
    {"ALT", K_ALT},
    {"CTRL", K_CTRL},
    {"SHIFT", K_SHIFT},
    {"INS", K_INS},
    {"DEL", K_DEL},
    {"PGDN", K_PGDN},
    {"PGUP", K_PGUP},
    {"HOME", K_HOME},
    {"END", K_END},
    {"F1", K_F1},
    {"F2", K_F1 + 1},
    {"F3", K_F1 + 2},
    {"F4", K_F1 + 3},
    {"F5", K_F1 + 4},
    {"F6", K_F1 + 5},
    {"F7", K_F1 + 6},
    {"F8", K_F1 + 7},
    {"F9", K_F1 + 8},
    {"F10", K_F1 + 9},
    {"F11", K_F1 + 10},
    {"F12", K_F1 + 11},
    {"F13", K_F1 + 12},
    {"F14", K_F1 + 13},
    {"F15", K_F15},
    {"SCROLL", K_SCROLL},
    {"KP_HOME", K_KP_HOME},
    {"KP_UPARROW", K_KP_UPARROW},
    {"KP_PGUP", K_KP_PGUP},
    {"KP_LEFTARROW", K_KP_LEFTARROW},
    {"KP_5", K_KP_5},
    {"KP_RIGHTARROW", K_KP_RIGHTARROW},
    {"KP_END", K_KP_END},
    {"KP_DOWNARROW", K_KP_DOWNARROW},
    {"KP_PGDN", K_KP_PGDN},
    {"KP_ENTER", K_KP_ENTER},
    {"KP_INS", K_KP_INS},
    {"KP_DEL", K_KP_DEL},
    {"KP_SLASH", K_KP_SLASH},
    {"KP_MINUS", K_KP_MINUS},
    {"KP_PLUS", K_KP_PLUS},
    {"KP_NUMLOCK", K_KP_NUMLOCK},
    {"KP_STAR", K_KP_STAR},
    {"KP_EQUALS", K_KP_EQUALS},
    {"MOUSE1", K_MOUSE1},
    {"MOUSE2", K_MOUSE1 + 1},
    {"MOUSE3", K_MOUSE1 + 2},
    {"MOUSE4", K_MOUSE1 + 3},
    {"MOUSE5", K_MOUSE5},
    {"MWHEELUP", K_MWHEELUP},
    {"MWHEELDOWN", K_MWHEELDOWN},
    {"JOY1", K_JOY1},
    {"JOY2", K_JOY1 + 1},
    {"JOY3", K_JOY1 + 2},
    {"JOY4", K_JOY1 + 3},
    {"JOY5", K_JOY1 + 4},
    {"JOY6", K_JOY1 + 5},
    {"JOY7", K_JOY1 + 6},
    {"JOY8", K_JOY1 + 7},
    {"JOY9", K_JOY1 + 8},
    {"JOY10", K_JOY1 + 9},
    {"JOY11", K_JOY1 + 10},
    {"JOY12", K_JOY1 + 11},
    {"JOY13", K_JOY1 + 12},
    {"JOY14", K_JOY1 + 13},
    {"JOY15", K_JOY1 + 14},
    {"JOY16", K_JOY1 + 15},
    {"JOY17", K_JOY1 + 16},
    {"JOY18", K_JOY1 + 17},
    {"JOY19", K_JOY1 + 18},
    {"JOY20", K_JOY1 + 19},
    {"JOY21", K_JOY1 + 20},
    {"JOY22", K_JOY1 + 21},
    {"JOY23", K_JOY1 + 22},
    {"JOY24", K_JOY1 + 23},
    {"JOY25", K_JOY1 + 24},
    {"JOY26", K_JOY1 + 25},
    {"JOY27", K_JOY1 + 26},
    {"JOY28", K_JOY1 + 27},
    {"JOY29", K_JOY1 + 28},
    {"JOY30", K_JOY1 + 29},
    {"JOY31", K_JOY1 + 30},
    {"JOY32", K_JOY32},
    {"AUX1", K_AUX1},
    {"AUX2", K_AUX1 + 1},
    {"AUX3", K_AUX1 + 2},
    {"AUX4", K_AUX1 + 3},
    {"AUX5", K_AUX1 + 4},
    {"AUX6", K_AUX1 + 5},
    {"AUX7", K_AUX1 + 6},
    {"AUX8", K_AUX1 + 7},
    {"AUX9", K_AUX1 + 8},
    {"AUX10", K_AUX1 + 9},
    {"AUX11", K_AUX1 + 10},
    {"AUX12", K_AUX1 + 11},
    {"AUX13", K_AUX1 + 12},
    {"AUX14", K_AUX1 + 13},
    {"AUX15", K_AUX1 + 14},
    {"AUX16", K_AUX16},
    {"SEMICOLON", K_SEMICOLON},
};
// The count has to be changed together with the table, so an entry lost or added by accident stops
// the build.
static_assert(std::size(keyNames) == 112);

// Upper case matters: HexValue reads just these digits, so a generated name turns back into the
// same key.
constexpr char hexDigits[] = "0123456789ABCDEF";

// '0'-'9' and 'A'-'F'; any other character counts as 0.
int HexValue(char c) {
    // Lower-case letters count as 0 as well, so "0x2f" is read as 0x20, which is 32.
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return 0;
}

// Holds the longest generated text, "0x", two digits and the terminator. There is one buffer for
// all calls.
char generatedName[5];

} // namespace

// A generated name lives in the shared buffer and is overwritten by the next call that generates
// one. Use or copy it before asking for another key; two names in one print call could otherwise
// both show the same text.
const char* Key_NameOf(std::int32_t key) {
    if (key == -1) {
        return "<KEY NOT FOUND>";
    }
    if (key < 0 || key >= MAX_KEYS) {
        return "<OUT OF RANGE>";
    }
    // Codes 33 to 126 are shown as their own character before the table is searched, so a table
    // name for such a code is accepted as input but never returned here.
    if (key > 32 && key < 127) {
        generatedName[0] = static_cast<char>(key);
        generatedName[1] = '\0';
        return generatedName;
    }
    // The table is searched from the start each time, which is short enough for printing and
    // saving bindings.
    for (const keyName_t& entry : keyNames) {
        if (entry.key == key) {
            return entry.name;
        }
    }
    generatedName[0] = '0';
    generatedName[1] = 'x';
    // The high four bits come first: 200 is 12 * 16 + 8 and becomes "0xC8". Two digits are enough
    // because the range check above keeps the key below MAX_KEYS.
    generatedName[2] = hexDigits[(key >> 4) & 15];
    generatedName[3] = hexDigits[key & 15];
    generatedName[4] = '\0';
    return generatedName;
}

// Reverses Key_NameOf for valid keys by trying a single character, then the table, then the
// hexadecimal form. Failure is -1, which callers must test before using the result as an index.
std::int32_t Key_NumberFromName(const char* name) {
    if (name == nullptr || name[0] == '\0') {
        return -1;
    }
    // A byte above 127 or a code of 235 or more names no key at all.
    const auto inRange = [](std::int32_t key) { return key < MAX_KEYS ? key : -1; };
    if (name[1] == '\0') {
        // The unsigned cast keeps a byte above 127 from becoming a negative key number. Case is
        // kept here, so "a" is 97 and "A" is 65.
        return inRange(static_cast<std::uint8_t>(name[0]));
    }
    for (const keyName_t& entry : keyNames) {
        // Names, unlike single characters, match in either case, so "f1" finds F1.
        if (Str_ICompare(name, entry.name) == 0) {
            return entry.key;
        }
    }
    // Takes exactly the shape Key_NameOf generates, with a small x. "0xC8" gives 12 * 16 + 8 =
    // 200, while "0xFF" gives 255, which is beyond the keys and becomes -1.
    if (std::strlen(name) == 4 && name[0] == '0' && name[1] == 'x') {
        return inRange(HexValue(name[2]) * 16 + HexValue(name[3]));
    }
    return -1;
}
