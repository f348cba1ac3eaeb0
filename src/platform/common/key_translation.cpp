/*
 * Turns a Windows key message into one of the engine's key numbers. A table built at compile time
 * holds two keys per virtual key, one for messages without the extended bit and one for messages
 * with it. Sys_TranslateVirtualKey tries three sources in turn and the first that answers wins:
 * the console key's scan code, the table, then the unshifted character. An entry left at
 * engineKey::None is what passes a key on to the character, so filling one in takes that key away
 * from the keyboard layout.
 */
#include "platform/common/key_translation.h"

namespace {
// Virtual-key codes of the keys the table names.
enum virtualKeyCode : std::uint8_t {
    VK_CODE_LBUTTON = 0x01,
    VK_CODE_RBUTTON = 0x02,
    VK_CODE_MBUTTON = 0x04,
    VK_CODE_XBUTTON1 = 0x05,
    VK_CODE_XBUTTON2 = 0x06,
    VK_CODE_BACK = 0x08,
    VK_CODE_TAB = 0x09,
    VK_CODE_CLEAR = 0x0C,
    VK_CODE_RETURN = 0x0D,
    VK_CODE_SHIFT = 0x10,
    VK_CODE_CONTROL = 0x11,
    VK_CODE_MENU = 0x12,
    VK_CODE_PAUSE = 0x13,
    VK_CODE_CAPITAL = 0x14,
    VK_CODE_ESCAPE = 0x1B,
    VK_CODE_SPACE = 0x20,
    VK_CODE_PRIOR = 0x21,
    VK_CODE_NEXT = 0x22,
    VK_CODE_END = 0x23,
    VK_CODE_HOME = 0x24,
    VK_CODE_LEFT = 0x25,
    VK_CODE_UP = 0x26,
    VK_CODE_RIGHT = 0x27,
    VK_CODE_DOWN = 0x28,
    VK_CODE_INSERT = 0x2D,
    VK_CODE_DELETE = 0x2E,
    VK_CODE_DIGIT_0 = 0x30,
    VK_CODE_DIGIT_9 = 0x39,
    VK_CODE_LETTER_A = 0x41,
    VK_CODE_LETTER_Z = 0x5A,
    VK_CODE_NUMPAD0 = 0x60,
    VK_CODE_NUMPAD9 = 0x69,
    VK_CODE_MULTIPLY = 0x6A,
    VK_CODE_ADD = 0x6B,
    VK_CODE_SUBTRACT = 0x6D,
    VK_CODE_DECIMAL = 0x6E,
    VK_CODE_DIVIDE = 0x6F,
    VK_CODE_F1 = 0x70,
    VK_CODE_F12 = 0x7B,
    VK_CODE_NUMLOCK = 0x90,
};

// Sits directly above the scan code, which takes bits 16..23 of the same value.
constexpr std::uint32_t EXTENDED_KEY_BIT = 1u << 24;

// The enumeration names only the keys without a character; a character's key number is its own code.
constexpr engineKey keyNumber(std::int32_t number) {
    // NOLINTNEXTLINE(clang-analyzer-optin.core.EnumCastOutOfRange): every key number 0..234 is a key
    return static_cast<engineKey>(number);
}

// The empty braces set both columns of each entry to None, so only codes assigned below are
// answered by the table. The highest one, Num Lock at 0x90 (144), fits the 146 entries; an index
// past the end would fail to compile, because the table is a constant expression.
constexpr virtualKeyTable_t buildVirtualKeyTable() {
    virtualKeyTable_t table{};
    const auto both = [&table](std::uint8_t code, engineKey key) { table[code] = {key, key}; };
    const auto split = [&table](std::uint8_t code, engineKey plain, engineKey extended) {
        table[code] = {plain, extended};
    };
    both(VK_CODE_LBUTTON, engineKey::Mouse1);
    both(VK_CODE_RBUTTON, engineKey::Mouse2);
    both(VK_CODE_MBUTTON, engineKey::Mouse3);
    both(VK_CODE_XBUTTON1, engineKey::Mouse4);
    both(VK_CODE_XBUTTON2, engineKey::Mouse5);
    both(VK_CODE_BACK, engineKey::Backspace);
    both(VK_CODE_TAB, engineKey::Tab);
    // With the extended bit this key has no entry of its own and falls through to the character.
    split(VK_CODE_CLEAR, engineKey::Kp5, engineKey::None);
    // Enter is the other way round from the navigation keys below: here the extended bit marks the
    // numeric pad.
    split(VK_CODE_RETURN, engineKey::Enter, engineKey::KpEnter);
    both(VK_CODE_SHIFT, engineKey::Shift);
    both(VK_CODE_CONTROL, engineKey::Ctrl);
    both(VK_CODE_MENU, engineKey::Alt);
    both(VK_CODE_PAUSE, engineKey::Pause);
    both(VK_CODE_CAPITAL, engineKey::CapsLock);
    both(VK_CODE_ESCAPE, engineKey::Escape);
    both(VK_CODE_SPACE, engineKey::Space);
    // Without the extended bit these come from the numeric pad; the separate keys set it.
    split(VK_CODE_PRIOR, engineKey::KpPgUp, engineKey::PgUp);
    split(VK_CODE_NEXT, engineKey::KpPgDn, engineKey::PgDn);
    split(VK_CODE_END, engineKey::KpEnd, engineKey::End);
    split(VK_CODE_HOME, engineKey::KpHome, engineKey::Home);
    split(VK_CODE_LEFT, engineKey::KpLeftArrow, engineKey::LeftArrow);
    split(VK_CODE_UP, engineKey::KpUpArrow, engineKey::UpArrow);
    split(VK_CODE_RIGHT, engineKey::KpRightArrow, engineKey::RightArrow);
    split(VK_CODE_DOWN, engineKey::KpDownArrow, engineKey::DownArrow);
    split(VK_CODE_INSERT, engineKey::KpIns, engineKey::Ins);
    split(VK_CODE_DELETE, engineKey::KpDel, engineKey::Del);
    // The key number is the digit's character code: 0x35 gives '0' + 5 = 53.
    for (std::int32_t code = VK_CODE_DIGIT_0; code <= VK_CODE_DIGIT_9; ++code) {
        both(static_cast<std::uint8_t>(code), keyNumber('0' + code - VK_CODE_DIGIT_0));
    }
    // Letters become lower case, so 0x41 gives 97 ('a') and 0x5A gives 122 ('z'). Shift plays no
    // part in the key number.
    for (std::int32_t code = VK_CODE_LETTER_A; code <= VK_CODE_LETTER_Z; ++code) {
        both(static_cast<std::uint8_t>(code), keyNumber('a' + code - VK_CODE_LETTER_A));
    }
    // The pad's digits share key numbers with the top row: 0x67 gives '7' (55), just as 0x37 does.
    for (std::int32_t code = VK_CODE_NUMPAD0; code <= VK_CODE_NUMPAD9; ++code) {
        both(static_cast<std::uint8_t>(code), keyNumber('0' + code - VK_CODE_NUMPAD0));
    }
    both(VK_CODE_MULTIPLY, engineKey::KpStar);
    both(VK_CODE_ADD, engineKey::KpPlus);
    both(VK_CODE_SUBTRACT, engineKey::KpMinus);
    // The same number as Delete without the extended bit, so the pad's point key keeps one key
    // number whether Num Lock is on or off.
    both(VK_CODE_DECIMAL, engineKey::KpDel);
    both(VK_CODE_DIVIDE, engineKey::KpSlash);
    // Relies on both ranges being contiguous: 0x7B - 0x70 = 11, and 145 + 11 = 156 for F12.
    for (std::int32_t code = VK_CODE_F1; code <= VK_CODE_F12; ++code) {
        both(static_cast<std::uint8_t>(code), keyNumber(static_cast<std::int32_t>(engineKey::F1) + code - VK_CODE_F1));
    }
    both(VK_CODE_NUMLOCK, engineKey::KpNumLock);
    return table;
}
} // namespace

// The constexpr copy forces the build to happen at compile time; the exported table below is then
// initialised from a constant and needs no code at startup.
constexpr virtualKeyTable_t virtualKeyTableValue = buildVirtualKeyTable();
const virtualKeyTable_t virtualKeyTable = virtualKeyTableValue;

std::int32_t Sys_TranslateVirtualKey(std::uint32_t keyData, std::uint32_t virtualKey, bool numLockOn,
                                     std::uint32_t unshiftedCharacter) {
    // Tested before the table because the virtual key of this physical key depends on the keyboard
    // layout, while its scan code does not. Key data 0x00290001 has scan code 0x29 and gives 234
    // whatever the virtual key is.
    if (Sys_KeyScanCode(keyData) == CONSOLE_KEY_SCAN_CODE) {
        return static_cast<std::int32_t>(engineKey::Console);
    }
    // The upper bound keeps the index inside the table; code 0 and codes above 145 go straight to
    // the character.
    if (virtualKey >= 1 && virtualKey <= static_cast<std::uint32_t>(VIRTUAL_KEY_TABLE_LAST)) {
        std::uint32_t code = virtualKey;
        // Moves a pad digit to the top row's entry, for example 0x67 to 0x37. This must come
        // before the lookup, which uses the changed code.
        if (numLockOn && code >= VK_CODE_NUMPAD0 && code <= VK_CODE_NUMPAD9) {
            code = code - VK_CODE_NUMPAD0 + VK_CODE_DIGIT_0;
        }
        const virtualKeyEntry_t& entry = virtualKeyTable[code];
        const engineKey key = (keyData & EXTENDED_KEY_BIT) != 0 ? entry.extended : entry.plain;
        if (key != engineKey::None) {
            return static_cast<std::int32_t>(key);
        }
    }
    // Punctuation gives its own character; a layout's letters beyond the engine's keys are dropped.
    const std::int32_t character = static_cast<std::int32_t>(unshiftedCharacter & 0xFFu);
    // Only the low byte counts. A semicolon (59) is returned as it is, 252 exceeds 234 and becomes
    // 0, and a character of 0 also ends as 0, the answer for no key.
    return character <= KEY_NUMBER_MAX ? character : 0;
}
