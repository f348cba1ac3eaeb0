// Windows virtual keys to the engine's key numbers. Pure policy, so that it is tested on any host; the
// game window asks the system only for Num Lock and the unshifted character.
#pragma once

#include <array>
#include <cstdint>

// The engine key numbers the window layer produces (0 = none; the engine knows 0..234).
enum class engineKey : std::uint8_t {
    None = 0,
    Tab = 9,
    Enter = 13,
    Escape = 27,
    Space = 32,
    Backspace = 127,
    CapsLock = 129,
    Pause = 131,
    UpArrow = 132,
    DownArrow = 133,
    LeftArrow = 134,
    RightArrow = 135,
    Alt = 136,
    Ctrl = 137,
    Shift = 138,
    Ins = 139,
    Del = 140,
    PgDn = 141,
    PgUp = 142,
    Home = 143,
    End = 144,
    F1 = 145, // F1..F12 are 145..156
    KpHome = 161,
    KpUpArrow = 162,
    KpPgUp = 163,
    KpLeftArrow = 164,
    Kp5 = 165,
    KpRightArrow = 166,
    KpEnd = 167,
    KpDownArrow = 168,
    KpPgDn = 169,
    KpEnter = 170,
    KpIns = 171,
    KpDel = 172,
    KpSlash = 173,
    KpMinus = 174,
    KpPlus = 175,
    KpNumLock = 176,
    KpStar = 177,
    Mouse1 = 179,
    Mouse2 = 180,
    Mouse3 = 181,
    Mouse4 = 182,
    Mouse5 = 183,
    MouseWheelDown = 184,
    MouseWheelUp = 185,
    Console = 234, // the key left of "1", by its scan code
};

// The highest key number the engine accepts; a translation above it is discarded.
inline constexpr std::int32_t KEY_NUMBER_MAX = 234;
// Virtual-key codes the table covers: 0..VIRTUAL_KEY_TABLE_LAST.
inline constexpr std::int32_t VIRTUAL_KEY_TABLE_LAST = 145;

// Per virtual key: the key without, and with, the extended-key bit of the key data.
struct virtualKeyEntry_t {
    engineKey plain;
    engineKey extended;
};
using virtualKeyTable_t = std::array<virtualKeyEntry_t, VIRTUAL_KEY_TABLE_LAST + 1>;
extern const virtualKeyTable_t virtualKeyTable;

// The key number for a key message: keyData is the message's long parameter (scan code in bits 16..23,
// extended bit 24), numLockOn the toggle state, unshiftedCharacter what the system maps the key to without
// shift (0 when nothing). 0 when the key has no engine number.
std::int32_t Sys_TranslateVirtualKey(std::uint32_t keyData, std::uint32_t virtualKey, bool numLockOn,
                                     std::uint32_t unshiftedCharacter);

// The scan code (bits 16..23) of a key message's long parameter.
constexpr std::uint32_t Sys_KeyScanCode(std::uint32_t keyData) {
    return (keyData >> 16) & 0xFFu;
}
// The scan code of the key left of "1", which opens the console.
inline constexpr std::uint32_t CONSOLE_KEY_SCAN_CODE = 0x29;
