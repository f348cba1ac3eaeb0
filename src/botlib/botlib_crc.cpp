// CRC-16/CCITT-FALSE for the route cache's header, and the clock of the reachability budget.
#include <array>
#include <chrono>

#include "botlib/botlib_local.h"

namespace {

// Each entry is the CRC register after one byte has been shifted through it. For byte 1, seven
// shifts take 0x0100 to 0x8000 and the eighth gives 0x11021, which the cast trims to 0x1021.
constexpr std::array<std::uint16_t, 256> kCrcTable = [] {
    std::array<std::uint16_t, 256> table{};
    for (std::uint32_t byte = 0; byte < 256; ++byte) {
        std::uint32_t crc = byte << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000u) != 0 ? (crc << 1) ^ 0x1021u : crc << 1;
        }
        table[byte] = static_cast<std::uint16_t>(crc);
    }
    return table;
}();

// Taken while the program's static objects are set up; a steady clock keeps later differences from
// going backwards.
const auto processStart = std::chrono::steady_clock::now();

} // namespace

std::uint16_t BotCrc16(const std::uint8_t* bytes, std::int32_t length) {
    std::uint16_t crc = 0xFFFF;
    for (std::int32_t i = 0; i < length; ++i) {
        crc = static_cast<std::uint16_t>((crc << 8) ^ kCrcTable[((crc >> 8) ^ bytes[i]) & 0xFF]);
    }
    return crc;
}

std::int32_t BotLib_Milliseconds() {
    const auto elapsed = std::chrono::steady_clock::now() - processStart;
    return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}
