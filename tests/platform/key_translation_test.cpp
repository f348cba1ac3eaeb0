#include "platform/common/key_translation.h"

#include <gtest/gtest.h>

namespace {
constexpr std::uint32_t EXTENDED = 1u << 24;
constexpr std::uint32_t scanCode(std::uint32_t code) {
    return code << 16;
}
} // namespace

TEST(KeyTranslation, TableCases) {
    struct Case {
        std::uint32_t keyData;
        std::uint32_t virtualKey;
        bool numLock;
        std::uint32_t character;
        std::int32_t expected;
    };
    const Case cases[] = {
        {scanCode(0x1C), 0x0D, false, 13, 13},             // Return on the main keyboard: ENTER
        {scanCode(0x1C) | EXTENDED, 0x0D, false, 13, 170}, // on the numeric pad: KP_ENTER
        {scanCode(0x49), 0x21, false, 0, 163},             // numeric pad Page Up, Num Lock off: KP_PGUP
        {scanCode(0x49) | EXTENDED, 0x21, false, 0, 142},  // the separate Page Up: PGUP
        {scanCode(0x47), 0x67, true, 0, '7'},              // numeric pad 7 with Num Lock
        {scanCode(0x47), 0x24, false, 0, 161},             // the same key without: home, KP_HOME
        {scanCode(0x4C), 0x0C, false, 0, 165},             // clear: KP_5
        {scanCode(0x4C) | EXTENDED, 0x0C, false, 0, 0},    // extended clear has no key
        {scanCode(0x1E), 0x41, false, 'a', 'a'},           // letters are lower case
        {scanCode(0x2C), 0x5A, false, 'z', 'z'},           //
        {scanCode(0x3B), 0x70, false, 0, 145},             // F1
        {scanCode(0x58), 0x7B, false, 0, 156},             // F12
        {scanCode(0x53), 0x6E, false, 0, 172},             // decimal: KP_DEL
        {0, 0x01, false, 0, 179},                          // mouse virtual keys
        {0, 0x06, false, 0, 183},                          //
        {scanCode(0x45), 0x90, false, 0, 176},             // Num Lock
        {scanCode(0x33), 0xBC, false, ',', ','},           // punctuation: its own character
        {scanCode(0x0C), 0xDB, false, 0xF6, 0},            // a layout's letter above the engine's keys
        {scanCode(0x0C), 0xDB, false, 0x3000 | '+', '+'},  // only the character's low byte counts
        {scanCode(0x29), 0xC0, false, '`', 234},           // the console key, by scan code
        {scanCode(0x29) | EXTENDED, 0x41, true, 'a', 234}, // whatever the virtual key
        {0, 0x07, false, 0, 0},                            // unassigned, no character
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Sys_TranslateVirtualKey(c.keyData, c.virtualKey, c.numLock, c.character), c.expected)
            << std::hex << "vk 0x" << c.virtualKey << " data 0x" << c.keyData;
    }
}

TEST(KeyTranslation, EveryResultIsAnEngineKey) {
    for (std::uint32_t vk = 0; vk < 256; ++vk) {
        for (std::uint32_t character = 0; character < 256; ++character) {
            for (std::uint32_t data : {0u, EXTENDED}) {
                const std::int32_t key = Sys_TranslateVirtualKey(data, vk, (character & 1) != 0, character);
                ASSERT_GE(key, 0);
                ASSERT_LE(key, KEY_NUMBER_MAX);
            }
        }
    }
}
