/*
 * Codes one input command against an earlier one: the time first, then one bit that tells whether
 * anything else changed, then eight fields, each behind its own change bit. Changed values are
 * XORed with the connection key mixed with the new command's time, so both ends must settle
 * serverTime before they touch a field. Writer and reader walk the same table, which keeps order
 * and widths in step.
 */
#include "core/net/delta_coding.h"

namespace {

constexpr int TIME_STEP_BITS = 8;

// The eight fields that travel scrambled, in transmission order, with their widths on the wire.
struct cmdField_t {
    int width;
    std::int32_t (*get)(const inputcmd_t&);
    void (*set)(inputcmd_t&, std::uint32_t);
};

// Each setter narrows to its member's type, so a forwardmove that arrives as 0xFF becomes -1. A
// changed angle keeps only its low 16 bits without a sign: -1 arrives as 65535.
constexpr cmdField_t cmdFields[] = {
    {16, [](const inputcmd_t& c) { return c.angles[0]; },
     [](inputcmd_t& c, std::uint32_t v) { c.angles[0] = static_cast<std::int32_t>(v); }},
    {16, [](const inputcmd_t& c) { return c.angles[1]; },
     [](inputcmd_t& c, std::uint32_t v) { c.angles[1] = static_cast<std::int32_t>(v); }},
    {16, [](const inputcmd_t& c) { return c.angles[2]; },
     [](inputcmd_t& c, std::uint32_t v) { c.angles[2] = static_cast<std::int32_t>(v); }},
    {8, [](const inputcmd_t& c) -> std::int32_t { return c.forwardmove; },
     [](inputcmd_t& c, std::uint32_t v) { c.forwardmove = static_cast<std::int8_t>(v); }},
    {8, [](const inputcmd_t& c) -> std::int32_t { return c.rightmove; },
     [](inputcmd_t& c, std::uint32_t v) { c.rightmove = static_cast<std::int8_t>(v); }},
    {8, [](const inputcmd_t& c) -> std::int32_t { return c.upmove; },
     [](inputcmd_t& c, std::uint32_t v) { c.upmove = static_cast<std::int8_t>(v); }},
    {16, [](const inputcmd_t& c) { return c.buttons; },
     [](inputcmd_t& c, std::uint32_t v) { c.buttons = static_cast<std::int32_t>(v); }},
    {8, [](const inputcmd_t& c) -> std::int32_t { return c.weapon; },
     [](inputcmd_t& c, std::uint32_t v) { c.weapon = static_cast<std::uint8_t>(v); }},
};

// Width must stay below 32, since shifting a 32-bit 1 by 32 is undefined; the table uses 8 and 16.
std::uint32_t cut(std::uint32_t value, int width) {
    return value & ((1u << width) - 1u);
}

} // namespace

void MSG_WriteInputCmdDelta(bitmsg_t* msg, std::int32_t key, const inputcmd_t* from, const inputcmd_t* to) {
    // Only a forward step below 256 ms goes as 8 bits; a step back needs the whole time, or the receiver
    // would add it as a large forward step and derive a wrong key.
    const std::uint32_t step =
        static_cast<std::uint32_t>(to->serverTime) - static_cast<std::uint32_t>(from->serverTime);
    // From 1000 to 1050 the step is 50 and takes 8 bits. From 1000 to 990 the unsigned difference
    // wraps to 4294967286, so the whole time is sent.
    if (step < 256) {
        MSG_WriteBits(msg, 1, 1);
        MSG_WriteBits(msg, static_cast<std::int32_t>(step), TIME_STEP_BITS);
    } else {
        MSG_WriteBits(msg, 0, 1);
        MSG_WriteBits(msg, to->serverTime, 32);
    }
    bool changed = false;
    for (const cmdField_t& field : cmdFields) {
        changed = changed || field.get(*from) != field.get(*to);
    }
    if (!changed) {
        MSG_WriteBits(msg, 0, 1);
        return;
    }
    MSG_WriteBits(msg, 1, 1);
    const std::uint32_t k = static_cast<std::uint32_t>(key) ^ static_cast<std::uint32_t>(to->serverTime);
    for (const cmdField_t& field : cmdFields) {
        const std::int32_t value = field.get(*to);
        if (value == field.get(*from)) {
            MSG_WriteBits(msg, 0, 1);
            continue;
        }
        MSG_WriteBits(msg, 1, 1);
        // XOR undoes itself within the cut bits: with k 0x1234 and width 8, the value 5 goes out
        // as 0x31, and the reader's 0x31 ^ 0x1234 cut to 8 bits is 5 again.
        MSG_WriteBits(msg, static_cast<std::int32_t>(cut(static_cast<std::uint32_t>(value) ^ k, field.width)),
                      field.width);
    }
}

void MSG_GetInputCmdDelta(bitmsg_t* msg, std::int32_t key, const inputcmd_t* from, inputcmd_t* to) {
    if (MSG_GetBits(msg, 1) != 0) {
        to->serverTime = static_cast<std::int32_t>(static_cast<std::uint32_t>(from->serverTime) +
                                                   static_cast<std::uint32_t>(MSG_GetBits(msg, TIME_STEP_BITS)));
    } else {
        to->serverTime = MSG_GetBits(msg, 32);
    }
    if (MSG_GetBits(msg, 1) == 0) {
        for (const cmdField_t& field : cmdFields) {
            // Copied even when nothing changed, so `to` gets all the table's fields whatever it
            // held before.
            field.set(*to, static_cast<std::uint32_t>(field.get(*from)));
        }
        return;
    }
    const std::uint32_t k = static_cast<std::uint32_t>(key) ^ static_cast<std::uint32_t>(to->serverTime);
    for (const cmdField_t& field : cmdFields) {
        if (MSG_GetBits(msg, 1) != 0) {
            field.set(*to, cut(static_cast<std::uint32_t>(MSG_GetBits(msg, field.width)) ^ k, field.width));
        } else {
            field.set(*to, static_cast<std::uint32_t>(field.get(*from)));
        }
    }
}
