#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/net/delta_coding.h"
#include "core/net/protocol.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace {

constexpr int FIELD_COUNT_BITS = 8;

const char* noEntityName(int) {
    return nullptr;
}

constexpr int ENTITY_WORDS = static_cast<int>(sizeof(entstate_t) / 4);
static_assert(sizeof(entstate_t) % 8 == 0);

// For each word of the record, one more than the index of the field it holds; 0 for the entity number.
const std::array<std::uint8_t, ENTITY_WORDS>& fieldOfWord() {
    static const std::array<std::uint8_t, ENTITY_WORDS> table = [] {
        std::array<std::uint8_t, ENTITY_WORDS> fields{};
        for (int i = 0; i < ENTITY_DELTA_FIELDS; ++i) {
            fields[static_cast<std::size_t>(entityDeltaFields[i].offset / 4)] = static_cast<std::uint8_t>(i + 1);
        }
        return fields;
    }();
    return table;
}

// One more than the index of the last field whose word differs, 0 when none does.
int lastChangedEntityField(const entstate_t* from, const entstate_t* to) {
    // Words are compared as bit patterns, floats included, so the record's bytes are what is meant here.
    // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
    if (std::memcmp(from, to, sizeof(entstate_t)) == 0) {
        return 0;
    }
    // The table's order is not the record's, so every changed word counts; they are found two at a time.
    const std::array<std::uint8_t, ENTITY_WORDS>& fields = fieldOfWord();
    int last = 0;
    for (std::size_t word = 0; word < fields.size(); word += 2) {
        const std::int32_t offset = static_cast<std::int32_t>(4 * word);
        std::uint64_t a = 0;
        std::uint64_t b = 0;
        std::memcpy(&a, reinterpret_cast<const std::uint8_t*>(from) + offset, sizeof(a));
        std::memcpy(&b, reinterpret_cast<const std::uint8_t*>(to) + offset, sizeof(b));
        if (a == b) {
            continue;
        }
        if (delta::wordAt(from, offset) != delta::wordAt(to, offset)) {
            last = std::max<int>(last, fields[word]);
        }
        if (delta::wordAt(from, offset + 4) != delta::wordAt(to, offset + 4)) {
            last = std::max<int>(last, fields[word + 1]);
        }
    }
    return last;
}

// Flag bits in a row go out as one raw field of up to 7 bits: the same bits as one write each.
struct rawBits_t {
    bitmsg_t* msg;
    std::uint32_t bits = 0;
    int count = 0;

    void flush() {
        if (count != 0) {
            MSG_WriteBits(msg, static_cast<std::int32_t>(bits), count);
            bits = 0;
            count = 0;
        }
    }
    void add(std::uint32_t bit) {
        if (count == 7) {
            flush();
        }
        bits |= bit << count;
        ++count;
    }
    // A field of its own after the flags gathered so far.
    void field(std::uint32_t value, int width) {
        flush();
        MSG_WriteBits(msg, static_cast<std::int32_t>(value), width);
    }
};

bool entityTraceOn(int level) {
    return level >= 2 || level == -1;
}

} // namespace

namespace delta {

int shownetLevel() {
    static configVar_t* shownet = nullptr;
    if (shownet == nullptr) {
        shownet = Cvar_Lookup("cl_shownet");
    }
    return shownet ? shownet->integer : 0;
}

void traceField(const deltafield_t& field, std::uint32_t word, bool rawFloat) {
    if (rawFloat) {
        Com_Print("%s:%f ", field.name, static_cast<double>(std::bit_cast<float>(word)));
    } else if (field.bits == 0) {
        Com_Print("%s:%i ", field.name, static_cast<int>(std::bit_cast<float>(word)));
    } else {
        Com_Print("%s:%i ", field.name, static_cast<std::int32_t>(word));
    }
}

} // namespace delta

constinit deltaHooks_t deltaHooks{noEntityName};

void MSG_WriteDeltaEntity(bitmsg_t* msg, const entstate_t* from, const entstate_t* to, bool force) {
    if (to == nullptr) {
        if (from != nullptr) {
            MSG_WriteBits(msg, from->number, ENTITY_NUMBER_BITS);
            MSG_WriteBits(msg, 1, 1);
        }
        return;
    }
    if (to->number < 0 || to->number >= MAX_GENTITIES) {
        Com_RaiseError(ERRLVL_FATAL, "MSG_WriteDeltaEntity: Bad entity number: %i", to->number);
    }
    const int lc = lastChangedEntityField(from, to);
    if (lc == 0) {
        if (force) {
            MSG_WriteBits(msg, to->number, ENTITY_NUMBER_BITS);
            MSG_WriteBits(msg, 0, 1);
            MSG_WriteBits(msg, 0, 1);
        }
        return;
    }
    MSG_WriteBits(msg, to->number, ENTITY_NUMBER_BITS);
    rawBits_t out{msg};
    out.add(0);
    out.add(1);
    out.field(static_cast<std::uint32_t>(lc), FIELD_COUNT_BITS);
    for (int i = 0; i < lc; ++i) {
        const deltafield_t& field = entityDeltaFields[i];
        const std::uint32_t word = delta::wordAt(to, field.offset);
        if (word == delta::wordAt(from, field.offset)) {
            out.add(0);
            continue;
        }
        out.add(1);
        if (field.bits == 0) {
            if (std::bit_cast<float>(word) == 0.0f) {
                out.add(0); // negative zero too
                continue;
            }
            out.add(1);
            // The float coding of delta::writeFloat, its flag bit gathered with the others.
            std::int32_t truncated = 0;
            if (delta::floatIsSmallInteger(word, &truncated)) {
                out.add(0);
                out.field(static_cast<std::uint32_t>(truncated + delta::FLOAT_INT_BIAS), delta::FLOAT_INT_BITS);
            } else {
                out.add(1);
                out.field(word, 32);
            }
        } else if (word == 0) {
            out.add(0);
        } else {
            out.add(1);
            out.field(word, field.bits);
        }
    }
    out.flush();
}

void MSG_GetDeltaEntity(bitmsg_t* msg, const entstate_t* from, entstate_t* to, int number) {
    if (number < 0 || number >= MAX_GENTITIES) {
        Com_RaiseError(ERRLVL_DROP, "Bad delta entity number: %i", number);
    }
    const int startBit = msg->bit;
    const bool trace = entityTraceOn(delta::shownetLevel());

    if (MSG_GetBits(msg, 1) == 1) {
        std::memset(to, 0, sizeof(*to));
        to->number = ENTITYNUM_NONE;
        if (trace) {
            Com_Print("%3i: #%-3i remove\n", msg->readCount, number);
        }
        return;
    }
    if (MSG_GetBits(msg, 1) == 0) {
        *to = *from;
        to->number = number;
        return;
    }
    int lc = MSG_GetBits(msg, FIELD_COUNT_BITS);
    if (MSG_ReadPastEnd(msg)) {
        lc = 0;
    }
    if (lc > ENTITY_DELTA_FIELDS) {
        Com_RaiseError(ERRLVL_DROP, "MSG_GetDeltaEntity: bad field count %i for entity %i", lc, number);
    }
    if (trace) {
        const char* name = deltaHooks.entityName(number);
        if (name != nullptr) {
            Com_Print("%3i: #%-3i (%s) ", msg->readCount, number, name);
        } else {
            Com_Print("%3i: #%-3i ", msg->readCount, number);
        }
    }
    // Copy first so that the fields past the count, and `number`'s neighbours, come from the base.
    const entstate_t base = *from;
    *to = base;
    to->number = number;
    for (int i = 0; i < lc; ++i) {
        const deltafield_t& field = entityDeltaFields[i];
        if (MSG_GetBits(msg, 1) == 0) {
            continue;
        }
        std::uint32_t word = 0;
        bool rawFloat = false;
        if (MSG_GetBits(msg, 1) != 0) {
            if (field.bits == 0) {
                word = delta::readFloat(msg, &rawFloat);
            } else {
                word = static_cast<std::uint32_t>(MSG_GetBits(msg, field.bits));
            }
        }
        delta::setWordAt(to, field.offset, word);
        if (trace) {
            delta::traceField(field, word, rawFloat);
        }
    }
    if (trace) {
        Com_Print(" (%i bits)\n", msg->bit - startBit + ENTITY_NUMBER_BITS);
    }
}
