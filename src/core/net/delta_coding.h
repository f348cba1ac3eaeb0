// Shared steps of the delta coders: word access by table offset, the float coding and the debug trace.
#pragma once

#include "core/net/bitmsg.h"
#include "core/net/delta.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace delta {

// Records are handled as arrays of 32-bit words, so floats move as bit patterns and never through the
// floating-point unit.
inline std::uint32_t wordAt(const void* record, std::int32_t offset) {
    std::uint32_t word = 0;
    std::memcpy(&word, static_cast<const std::uint8_t*>(record) + offset, sizeof(word));
    return word;
}

inline void setWordAt(void* record, std::int32_t offset, std::uint32_t word) {
    std::memcpy(static_cast<std::uint8_t*>(record) + offset, &word, sizeof(word));
}

inline constexpr int FLOAT_INT_BITS = 13;
inline constexpr int FLOAT_INT_BIAS = 1 << (FLOAT_INT_BITS - 1);

// Whether a float travels as a 13-bit integer: integral and within -4096..4095. Its integer goes to *integer.
inline bool floatIsSmallInteger(std::uint32_t word, std::int32_t* integer) {
    const float value = std::bit_cast<float>(word);
    if (value >= -FLOAT_INT_BIAS && value < FLOAT_INT_BIAS) {
        *integer = static_cast<std::int32_t>(value);
        return static_cast<float>(*integer) == value;
    }
    return false;
}

// Integral floats in -4096..4095 travel as 13 bits after a 0 bit; everything else as its raw word after a 1.
inline void writeFloat(bitmsg_t* msg, std::uint32_t word) {
    std::int32_t truncated = 0;
    if (floatIsSmallInteger(word, &truncated)) {
        MSG_WriteBits(msg, 0, 1);
        MSG_WriteBits(msg, truncated + FLOAT_INT_BIAS, FLOAT_INT_BITS);
        return;
    }
    MSG_WriteBits(msg, 1, 1);
    MSG_WriteBits(msg, static_cast<std::int32_t>(word), 32);
}

// A float read whole from a server or a demo. One that is no number or infinite is no position, angle or
// speed that any sender can mean, and every conversion to an integer behind it would be undefined: it arrives
// as 0. Tested on the exponent bits, so the word still never passes the floating-point unit.
inline std::uint32_t readRawFloat(bitmsg_t* msg) {
    constexpr std::uint32_t EXPONENT_BITS = 0x7F800000u;
    const auto word = static_cast<std::uint32_t>(MSG_GetBits(msg, 32));
    return (word & EXPONENT_BITS) == EXPONENT_BITS ? 0u : word;
}

// A float in the coding of writeFloat: the 13-bit integer after a 0 bit, the raw word after a 1.
inline std::uint32_t readFloat(bitmsg_t* msg, bool* raw) {
    *raw = MSG_GetBits(msg, 1) != 0;
    if (!*raw) {
        const std::int32_t truncated = MSG_GetBits(msg, FLOAT_INT_BITS) - FLOAT_INT_BIAS;
        return std::bit_cast<std::uint32_t>(static_cast<float>(truncated));
    }
    return readRawFloat(msg);
}

// The level of the client's `cl_shownet` trace, 0 while the variable does not exist.
int shownetLevel();

// Prints one field as the trace shows it: integers and 13-bit floats as "%s:%i ", raw floats as "%s:%f ".
void traceField(const deltafield_t& field, std::uint32_t word, bool rawFloat);

} // namespace delta
