/*
 * Sends a player state as its difference from a base: a count and the changed fields of the delta
 * table, then six arrays, each with a mask of the elements that follow. The stream carries no
 * names or widths, so writer and reader must take the same steps in the same order. The reader
 * copies the whole base first, and whatever the message leaves out keeps the base's value.
 */
#include "core/common/common.h"
#include "core/net/delta_coding.h"

#include <cstring>
#include <iterator>

namespace {

// Eight bits can carry counts up to 255 while the table has 63 rows, which is why the reader
// checks the count.
constexpr int FIELD_COUNT_BITS = 8;

// An array of the player state that travels as a change mask and the changed elements.
struct arraySection_t {
    const char* name;
    std::int32_t offset;
    // The mask is one 32-bit word, so a section can have at most 32 elements.
    int elements;  // also the width of the change mask
    int valueBits; // width of each element on the wire
    int readBits;  // width read back: negative sign-extends
};

// The row order is the order on the wire. Elements are 32-bit words in the record, however few of
// their bits travel.
constexpr arraySection_t arraySections[] = {
    {"PS_STATS", offsetof(plstate_t, stats), MAX_STATS, 32, 32},
    {"PS_PERSISTANT", offsetof(plstate_t, persistant), MAX_PERSISTANT, 16, -16},
    {"PS_AMMO", offsetof(plstate_t, ammo), MAX_AMMO, 16, -16},
    {"PS_CLIP", offsetof(plstate_t, clip), MAX_WEAPONS, 8, 8},
    {"PS_ALTCLIP", offsetof(plstate_t, altclip), MAX_WEAPONS, 8, 8},
    {"PS_FIREMODE", offsetof(plstate_t, firemode), MAX_WEAPONS, 4, 4},
};

const plstate_t zeroState{};

// Level -2 shows player states without entities, whose own test takes -1 instead.
bool playerTraceOn(int level) {
    return level >= 2 || level == -2;
}

std::uint32_t changeMask(const arraySection_t& section, const plstate_t* from, const plstate_t* to) {
    std::uint32_t mask = 0;
    for (int i = 0; i < section.elements; ++i) {
        const std::int32_t offset = section.offset + 4 * i;
        if (delta::wordAt(from, offset) != delta::wordAt(to, offset)) {
            // Bit i stands for element i: changes in elements 0 and 3 give the mask 9.
            mask |= 1u << i;
        }
    }
    return mask;
}

// An element of a section, with what a read past the end of the message yields: -1 for the 8-, 16- and
// 32-bit sections.
std::int32_t readElement(bitmsg_t* msg, const arraySection_t& section) {
    const std::int32_t value = MSG_GetBits(msg, section.readBits);
    // Tested after the read, because the read is what moves readCount. The 4-bit section returns
    // the value as read.
    if (MSG_ReadPastEnd(msg) && section.valueBits >= 8) {
        return -1;
    }
    return value;
}

} // namespace

void MSG_WritePlayerStateDelta(bitmsg_t* msg, const plstate_t* from, const plstate_t* to) {
    if (from == nullptr) {
        from = &zeroState;
    }
    int lc = 0;
    // Searched from the end, so the first difference met is the last changed row. If rows 0 and 4
    // differ, lc is 5 and the unchanged rows 1 to 3 cost one 0 bit each.
    for (int i = PLAYER_DELTA_FIELDS; i > 0; --i) {
        const std::int32_t offset = playerDeltaFields[i - 1].offset;
        if (delta::wordAt(from, offset) != delta::wordAt(to, offset)) {
            lc = i;
            break;
        }
    }
    // Written even when lc is 0: an unchanged state still takes 9 bits, this count and the 0 bit
    // for the arrays.
    MSG_WriteBits(msg, lc, FIELD_COUNT_BITS);
    for (int i = 0; i < lc; ++i) {
        const deltafield_t& field = playerDeltaFields[i];
        const std::uint32_t word = delta::wordAt(to, field.offset);
        if (word == delta::wordAt(from, field.offset)) {
            MSG_WriteBits(msg, 0, 1);
            continue;
        }
        MSG_WriteBits(msg, 1, 1);
        if (field.bits == 0) {
            // Entity fields have an extra bit for zero; these do not, so a float 0 costs the
            // change bit, the flag bit and 13 bits.
            delta::writeFloat(msg, word);
        } else {
            MSG_WriteBits(msg, static_cast<std::int32_t>(word), field.bits);
        }
    }

    std::uint32_t masks[std::size(arraySections)];
    bool anyChanged = false;
    for (std::size_t s = 0; s < std::size(arraySections); ++s) {
        // All masks are needed before the first section is written, because one bit ahead of them
        // tells whether any section follows.
        masks[s] = changeMask(arraySections[s], from, to);
        anyChanged = anyChanged || masks[s] != 0;
    }
    if (!anyChanged) {
        MSG_WriteBits(msg, 0, 1);
        return;
    }
    MSG_WriteBits(msg, 1, 1);
    for (std::size_t s = 0; s < std::size(arraySections); ++s) {
        const arraySection_t& section = arraySections[s];
        if (masks[s] == 0) {
            MSG_WriteBits(msg, 0, 1);
            continue;
        }
        MSG_WriteBits(msg, 1, 1);
        MSG_WriteBits(msg, static_cast<std::int32_t>(masks[s]), section.elements);
        for (int i = 0; i < section.elements; ++i) {
            if (masks[s] & (1u << i)) {
                const auto value = static_cast<std::int32_t>(delta::wordAt(to, section.offset + 4 * i));
                // Only the low valueBits bits travel: -1 in a 16-bit section goes as 0xFFFF, and
                // the negative readBits turns it back into -1.
                MSG_WriteBits(msg, value, section.valueBits);
            }
        }
    }
}

void MSG_GetPlayerStateDelta(bitmsg_t* msg, const plstate_t* from, plstate_t* to) {
    if (from == nullptr) {
        from = &zeroState;
    }
    *to = *from;
    const int level = delta::shownetLevel();
    const bool trace = playerTraceOn(level);
    const int startBit = msg->bit;
    if (trace) {
        Com_Print("%3i: playerstate ", msg->readCount);
    }

    int lc = MSG_GetBits(msg, FIELD_COUNT_BITS);
    // A count cut off by the end of the message is dropped, so the table's fields stay those of
    // the base.
    if (MSG_ReadPastEnd(msg)) {
        lc = 0;
    }
    // Without this check the loop would read rows behind the end of the table.
    if (lc > PLAYER_DELTA_FIELDS) {
        Com_RaiseError(ERRLVL_DROP, "MSG_GetPlayerStateDelta: bad field count %i", lc);
    }
    for (int i = 0; i < lc; ++i) {
        const deltafield_t& field = playerDeltaFields[i];
        if (MSG_GetBits(msg, 1) == 0) {
            continue;
        }
        std::uint32_t word = 0;
        bool rawFloat = false;
        if (field.bits == 0) {
            word = delta::readFloat(msg, &rawFloat);
        } else {
            word = static_cast<std::uint32_t>(MSG_GetBits(msg, field.bits));
        }
        delta::setWordAt(to, field.offset, word);
        if (trace) {
            delta::traceField(field, word, rawFloat);
        }
    }

    if (MSG_GetBits(msg, 1) != 0) {
        for (const arraySection_t& section : arraySections) {
            if (MSG_GetBits(msg, 1) == 0) {
                continue;
            }
            if (trace && level == 4) {
                Com_Print("%s ", section.name);
            }
            const auto mask = static_cast<std::uint32_t>(MSG_GetBits(msg, section.elements));
            for (int i = 0; i < section.elements; ++i) {
                if (mask & (1u << i)) {
                    delta::setWordAt(to, section.offset + 4 * i, static_cast<std::uint32_t>(readElement(msg, section)));
                }
            }
        }
    }
    if (trace) {
        Com_Print(" (%i bits)\n", msg->bit - startBit);
    }
}
