/*
 * Checks the delta coders for entities, player states and input commands in two ways: written bits
 * are compared with a second message built field by field with MSG_WriteBits, and written states
 * are read back and compared with what was sent. Both sides of a layout comparison go through the
 * same bit writer, so these tests pin the order and width of the fields, not the Huffman codes of
 * their bytes. A message is written, rewound, then read. For entities the caller reads the 10-bit
 * number itself and hands it to MSG_GetDeltaEntity, which goes on from the bit after it.
 */
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

// A bit-mode message with its own storage. msg is set up on the memory of buffer, so a copied
// struct would still refer to the first one's storage; helpers take it by reference.
struct Message {
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(16384);
    bitmsg_t msg{};
    Message() { MSG_SetBuffer(&msg, buffer.data(), static_cast<int>(buffer.size())); }
    // Writing and reading share the bit cursor, so a test that still needs the written length has
    // to save it before this call. curSize stays, as it tells the reader where the input ends.
    void rewind() {
        msg.readCount = 0;
        msg.bit = 0;
    }
};

// The fields a coder should have written, in order: {value, width}.
struct Field {
    // 64 bits hold both negative numbers and unsigned 32-bit float words in a braced list without
    // a narrowing error. The cast to int32_t at the write keeps the low 32 bits.
    std::int64_t value;
    int bits;
};

// Writes the expected fields into a second message and compares the two bit streams.
void expectLayout(const Message& written, std::initializer_list<Field> fields) {
    Message expected;
    for (const Field& f : fields) {
        MSG_WriteBits(&expected.msg, static_cast<std::int32_t>(f.value), f.bits);
    }
    // The cursors are compared first, because curSize follows from the cursor and the byte
    // comparison needs one length that fits both. A failed ASSERT leaves only this helper; the
    // calling test carries on.
    ASSERT_EQ(written.msg.bit, expected.msg.bit);
    EXPECT_EQ(std::memcmp(written.buffer.data(), expected.buffer.data(), static_cast<std::size_t>(written.msg.curSize)),
              0);
}

entstate_t entity(int number) {
    entstate_t e{};
    e.number = number;
    return e;
}

TEST(EntityDelta, UnchangedIsNothingOrTwelveBits) {
    entstate_t base = entity(7);
    base.origin[0] = 12.5f;
    Message m;
    MSG_WriteDeltaEntity(&m.msg, &base, &base, false);
    EXPECT_EQ(m.msg.bit, 0);
    // Forced, the unchanged entity costs its number, a clear removal bit and a clear delta bit.
    // That is twelve bits of field width but nine on the wire: 7 goes out as its low two bits raw,
    // then the byte 1 with its five-bit static code, then the two flags.
    MSG_WriteDeltaEntity(&m.msg, &base, &base, true);
    m.rewind();
    EXPECT_EQ(MSG_GetBits(&m.msg, 10), 7);
    EXPECT_EQ(MSG_GetBits(&m.msg, 1), 0);
    EXPECT_EQ(MSG_GetBits(&m.msg, 1), 0);
    const int written = m.msg.bit;
    m.rewind();
    entstate_t out;
    entstate_t from = base;
    // The base carries number 3, so the 7 in the result can only come from the argument, while the
    // origin has to be copied from the base.
    from.number = 3;
    EXPECT_EQ(MSG_GetBits(&m.msg, 10), 7);
    MSG_GetDeltaEntity(&m.msg, &from, &out, 7);
    EXPECT_EQ(m.msg.bit, written);
    EXPECT_EQ(out.number, 7);
    EXPECT_EQ(out.origin[0], 12.5f);
}

TEST(EntityDelta, RemovalReadsAsEmpty) {
    const entstate_t base = entity(9);
    Message m;
    // A null target state means removal. The number then has to come from the base, and nothing
    // follows the set removal bit.
    MSG_WriteDeltaEntity(&m.msg, &base, nullptr, false);
    expectLayout(m, {{9, 10}, {1, 1}});
    m.rewind();
    entstate_t out;
    // The output is filled with junk first, so the comparison of the whole struct fails if the
    // reader leaves a single byte unwritten.
    std::memset(&out, 0x5A, sizeof(out));
    ASSERT_EQ(MSG_GetBits(&m.msg, 10), 9);
    MSG_GetDeltaEntity(&m.msg, &base, &out, 9);
    entstate_t expected{};
    expected.number = ENTITYNUM_NONE;
    EXPECT_EQ(std::memcmp(&out, &expected, sizeof(out)), 0);
}

// Bit layouts worked out by hand from the field table: header, count, then each field's bits.
TEST(EntityDelta, FloatCodingLayout) {
    struct Case {
        float value;
        std::vector<Field> fieldBits; // what follows the change bit of pos.trBase[0]
        std::uint32_t arrives;
    };
    const auto word = [](float f) { return std::bit_cast<std::uint32_t>(f); };
    // After the change bit comes a nonzero bit, then a selector: 0 for a whole number in 13 bits,
    // 1 for the raw word. The small form adds 4096, so 100 is sent as 4196 and the range -4096 to
    // 4095 maps to 0 to 8191. 4096 would need 8192, one too many for 13 bits, and goes raw.
    // Negative zero equals 0.0f, so it is sent as a lone zero bit and loses its sign.
    const Case cases[] = {
        {100.0f, {{1, 1}, {0, 1}, {4196, 13}}, word(100.0f)},
        {-4096.0f, {{1, 1}, {0, 1}, {0, 13}}, word(-4096.0f)},
        {4095.0f, {{1, 1}, {0, 1}, {8191, 13}}, word(4095.0f)},
        {4096.0f, {{1, 1}, {1, 1}, {word(4096.0f), 32}}, word(4096.0f)},
        {100.5f, {{1, 1}, {1, 1}, {word(100.5f), 32}}, word(100.5f)},
        {-0.0f, {{0, 1}}, 0u},
    };
    for (const Case& c : cases) {
        entstate_t from = entity(5), to = entity(5);
        std::memcpy(&from.pos.trBase[0], "\x01\x00\x00\x00", 4); // any other word
        to.pos.trBase[0] = c.value;
        Message m;
        MSG_WriteDeltaEntity(&m.msg, &from, &to, false);
        // number, not removed, delta, count 2, trTime unchanged, trBase[0] changed
        Message expected;
        for (const Field& f : std::vector<Field>{{5, 10}, {0, 1}, {1, 1}, {2, 8}, {0, 1}, {1, 1}}) {
            MSG_WriteBits(&expected.msg, static_cast<std::int32_t>(f.value), f.bits);
        }
        for (const Field& f : c.fieldBits) {
            MSG_WriteBits(&expected.msg, static_cast<std::int32_t>(f.value), f.bits);
        }
        ASSERT_EQ(m.msg.bit, expected.msg.bit) << c.value;
        EXPECT_EQ(std::memcmp(m.buffer.data(), expected.buffer.data(), static_cast<std::size_t>(m.msg.curSize)), 0);
        entstate_t out;
        m.rewind();
        MSG_GetBits(&m.msg, 10);
        MSG_GetDeltaEntity(&m.msg, &from, &out, 5);
        EXPECT_EQ(std::bit_cast<std::uint32_t>(out.pos.trBase[0]), c.arrives) << c.value;
    }
}

TEST(EntityDelta, IntegersAndEventParm) {
    entstate_t from = entity(1), to = entity(1);
    from.eType = 3;
    to.eType = 0;        // changed to zero: one bit
    // The bits of 77 read as a float are a tiny denormal, neither zero nor a whole number, so the
    // coder falls back to the raw word and the integer survives.
    to.eventParm = 77;   // an integer word coded as a float: raw 32 bits
    to.solid = 0xABCDEF; // 24 bits
    Message m;
    MSG_WriteDeltaEntity(&m.msg, &from, &to, false);
    // count 29: eType (index 11) changed to zero, eventParm (14) raw, solid (28) 24 bits
    std::vector<Field> fields{{1, 10}, {0, 1}, {1, 1}, {29, 8}};
    // The count is the index of the last changed field plus one, 28 + 1 here. Each unchanged field
    // before it still costs one zero bit, and fields after it cost nothing.
    for (int i = 0; i < 29; ++i) {
        if (i == 11) {
            fields.insert(fields.end(), {{1, 1}, {0, 1}});
        } else if (i == 14) {
            fields.insert(fields.end(), {{1, 1}, {1, 1}, {1, 1}, {77, 32}});
        } else if (i == 28) {
            // Fields with a width of their own have no selector bit: the value follows the nonzero
            // bit directly.
            fields.insert(fields.end(), {{1, 1}, {1, 1}, {0xABCDEF, 24}});
        } else {
            fields.push_back({0, 1});
        }
    }
    Message expected;
    for (const Field& f : fields) {
        MSG_WriteBits(&expected.msg, static_cast<std::int32_t>(f.value), f.bits);
    }
    ASSERT_EQ(m.msg.bit, expected.msg.bit);
    EXPECT_EQ(std::memcmp(m.buffer.data(), expected.buffer.data(), static_cast<std::size_t>(m.msg.curSize)), 0);
    m.rewind();
    MSG_GetBits(&m.msg, 10);
    entstate_t out;
    MSG_GetDeltaEntity(&m.msg, &from, &out, 1);
    EXPECT_EQ(std::memcmp(&out, &to, sizeof(out)), 0);
}

TEST(EntityDelta, HostileCountsAndNumbers) {
    Message m;
    // The stream starts at the removal bit, since the reader expects the number to be consumed
    // already: not removed, delta present, then a field count that has to be refused before it can
    // index the field table.
    MSG_WriteBits(&m.msg, 0, 1);
    MSG_WriteBits(&m.msg, 1, 1);
    MSG_WriteBits(&m.msg, 54, 8);
    m.rewind();
    entstate_t base = entity(1), out;
    EXPECT_THROW(MSG_GetDeltaEntity(&m.msg, &base, &out, 1), ErrorUnwind);
    // Ten bits reach 1023, so 1024 is the first number out of range. On the reading side this is
    // an error that can be caught.
    EXPECT_THROW(MSG_GetDeltaEntity(&m.msg, &base, &out, 1024), ErrorUnwind);
    const entstate_t bad = entity(1024);
    // The writer ends the process on a bad number instead of throwing. The death test runs the
    // call in a child process, so m is unchanged here.
    EXPECT_DEATH(MSG_WriteDeltaEntity(&m.msg, &base, &bad, false), "Bad entity number: 1024");
}

TEST(EntityDelta, TraceShowsFieldsAndBits) {
    entstate_t from = entity(4), to = entity(4);
    to.eType = 2;
    to.pos.trBase[0] = 0.5f;
    Message m;
    MSG_WriteDeltaEntity(&m.msg, &from, &to, false);
    const int written = m.msg.bit;
    m.rewind();
    Cvar_Get("cl_shownet", "0", 0);
    // The trace is on for one read only and goes back to 0 below, because console variables
    // outlive a test.
    Cvar_Assign("cl_shownet", "2");
    const int number = MSG_GetBits(&m.msg, 10);
    const int afterNumber = m.msg.bit;
    testing::internal::CaptureStdout();
    entstate_t out;
    MSG_GetDeltaEntity(&m.msg, &from, &out, number);
    const std::string trace = testing::internal::GetCapturedStdout();
    Cvar_Assign("cl_shownet", "0");
    // Fields are printed in table order, not in the order they were set above: pos.trBase[0] has
    // index 1 and eType index 11.
    EXPECT_NE(trace.find("#4   pos.trBase[0]:0.500000 eType:2  ("), std::string::npos) << trace;
    // The trace counts the number as 10 bits, though its coded length differs: 4 takes two raw
    // bits and a five-bit code, so afterNumber is 7. The expected total is therefore the bits read
    // after the number, plus 10.
    EXPECT_NE(trace.find(" (" + std::to_string(written - afterNumber + 10) + " bits)\n"), std::string::npos) << trace;
}

TEST(EntityDelta, RandomStatesRoundTrip) {
    std::mt19937 random(3);
    for (int round = 0; round < 200; ++round) {
        entstate_t from = entity(static_cast<int>(random() % 1024)), to = from;
        for (int i = 0; i < 6; ++i) {
            const deltafield_t& field = entityDeltaFields[random() % ENTITY_DELTA_FIELDS];
            std::uint32_t word = random();
            if (field.bits > 0 && field.bits < 32) {
                // The wire carries only the low bits of a narrow field, so higher bits would be
                // lost and the final comparison would fail. Width 32 is left out because shifting
                // a 32-bit value by 32 is undefined.
                word &= (1u << field.bits) - 1;
            } else if (field.bits == 0 && random() % 2) {
                // Whole numbers from -4500 to 4499 reach past both ends of the 13-bit range, so
                // the short form and the raw form both occur.
                word = std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<int>(random() % 9000) - 4500));
            }
            // Negative zero arrives as positive zero, so it is replaced here to keep the byte
            // comparison exact.
            if (field.bits == 0 && std::bit_cast<float>(word) == 0.0f) {
                word = 0;
            }
            std::memcpy(reinterpret_cast<std::uint8_t*>(&to) + field.offset, &word, 4);
        }
        Message m;
        MSG_WriteDeltaEntity(&m.msg, &from, &to, true);
        m.rewind();
        entstate_t out;
        // The number is read while the arguments are evaluated, before the function body starts,
        // so the cursor already stands behind it.
        MSG_GetDeltaEntity(&m.msg, &from, &out, MSG_GetBits(&m.msg, 10));
        ASSERT_EQ(std::memcmp(&out, &to, sizeof(out)), 0) << round;
    }
}

// The layout of random deltas, field by field as the format gives it, against the coder's bits.
TEST(EntityDelta, RandomDeltasFollowTheFieldLayout) {
    std::mt19937 random(5);
    for (int round = 0; round < 300; ++round) {
        entstate_t from = entity(static_cast<int>(random() % 1024)), to = from;
        // The bound is drawn anew at each pass, so short runs are more likely than long ones, with
        // at most seven changes. When the first draw is 0 the states stay equal, which covers the
        // forced message without a delta.
        for (int i = 0; i < static_cast<int>(random() % 8); ++i) {
            const deltafield_t& field = entityDeltaFields[random() % ENTITY_DELTA_FIELDS];
            // The words are not masked to the field width here, nor is negative zero replaced,
            // because the test looks at the written bits and does not decode them.
            std::uint32_t word = random() % 4 == 0 ? 0u : static_cast<std::uint32_t>(random());
            if (field.bits == 0 && random() % 2) {
                word = std::bit_cast<std::uint32_t>(static_cast<float>(static_cast<int>(random() % 9000) - 4500));
            }
            std::memcpy(reinterpret_cast<std::uint8_t*>(&to) + field.offset, &word, 4);
        }
        std::vector<Field> fields;
        int lc = 0;
        // Change is judged on the raw 32-bit word. As floats, 0.0 and -0.0 would compare equal and
        // a NaN would differ from itself.
        const auto wordOf = [](const entstate_t& e, const deltafield_t& f) {
            std::uint32_t w = 0;
            std::memcpy(&w, reinterpret_cast<const std::uint8_t*>(&e) + f.offset, 4);
            return w;
        };
        for (int i = 0; i < ENTITY_DELTA_FIELDS; ++i) {
            lc = wordOf(from, entityDeltaFields[i]) != wordOf(to, entityDeltaFields[i]) ? i + 1 : lc;
        }
        fields.push_back({to.number, 10});
        fields.push_back({0, 1});
        fields.push_back({lc != 0 ? 1 : 0, 1});
        if (lc != 0) {
            fields.push_back({lc, 8});
        }
        for (int i = 0; i < lc; ++i) {
            const deltafield_t& f = entityDeltaFields[i];
            const std::uint32_t word = wordOf(to, f);
            fields.push_back({word != wordOf(from, f) ? 1 : 0, 1});
            if (word == wordOf(from, f)) {
                continue;
            }
            const float value = std::bit_cast<float>(word);
            // A float field is tested by value, so -0.0 counts as zero. An integer field is tested
            // on the whole word before it is cut: 0x100 in an 8-bit field is marked nonzero, and
            // its eight bits are then all zero.
            const bool zero = f.bits == 0 ? value == 0.0f : word == 0;
            fields.push_back({zero ? 0 : 1, 1});
            if (zero) {
                continue;
            }
            if (f.bits != 0) {
                // The range tests come first because converting a NaN or an out-of-range float to
                // int is undefined. A NaN fails the first comparison and goes to the raw form.
                fields.push_back({word, f.bits});
            } else if (value >= -4096 && value < 4096 && value == static_cast<float>(static_cast<int>(value))) {
                fields.push_back({0, 1});
                fields.push_back({static_cast<int>(value) + 4096, 13});
            } else {
                fields.push_back({1, 1});
                fields.push_back({word, 32});
            }
        }
        Message m;
        MSG_WriteDeltaEntity(&m.msg, &from, &to, true);
        Message expected;
        for (const Field& f : fields) {
            MSG_WriteBits(&expected.msg, static_cast<std::int32_t>(f.value), f.bits);
        }
        ASSERT_EQ(m.msg.bit, expected.msg.bit) << round;
        ASSERT_EQ(std::memcmp(m.buffer.data(), expected.buffer.data(), static_cast<std::size_t>(m.msg.curSize)), 0)
            << round;
    }
}

// A server or a demo may send any word as a float: one that is no number or infinite reads as 0, so that
// nothing behind the parser converts it; every finite value, the extremes included, arrives as sent.
TEST(FloatFields, NonFiniteWordsArriveAsZeroAndFiniteOnesUnchanged) {
    struct Case {
        float sent;
        float read;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {{nan, 0.0f},
                          {-nan, 0.0f},
                          {inf, 0.0f},
                          {-inf, 0.0f},
                          {FLT_MAX, FLT_MAX},
                          {-FLT_MAX, -FLT_MAX},
                          {FLT_TRUE_MIN, FLT_TRUE_MIN},
                          {-1e-30f, -1e-30f},
                          {4096.5f, 4096.5f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sent);
        entstate_t from = entity(3), to = entity(3);
        // One field from each of three vectors gets the value, so the rule is checked at several
        // places in the table.
        to.pos.trBase[0] = to.apos.trBase[1] = to.origin[2] = c.sent;
        Message m;
        MSG_WriteDeltaEntity(&m.msg, &from, &to, false);
        m.rewind();
        entstate_t out;
        MSG_GetDeltaEntity(&m.msg, &from, &out, MSG_GetBits(&m.msg, 10));
        for (const float value : {out.pos.trBase[0], out.apos.trBase[1], out.origin[2]}) {
            // Comparing the words tells +0.0 from -0.0, which a float comparison would not.
            EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.read));
        }

        // Player states have their own reader, which has to keep the same rule.
        plstate_t base{}, player{};
        player.origin[0] = player.velocity[1] = player.viewangles[2] = c.sent;
        Message p;
        MSG_WritePlayerStateDelta(&p.msg, &base, &player);
        p.rewind();
        plstate_t read{};
        MSG_GetPlayerStateDelta(&p.msg, &base, &read);
        for (const float value : {read.origin[0], read.velocity[1], read.viewangles[2]}) {
            EXPECT_EQ(std::bit_cast<std::uint32_t>(value), std::bit_cast<std::uint32_t>(c.read));
        }
    }
}

TEST(PlayerDelta, FieldsAndArrays) {
    plstate_t to{};
    to.origin[0] = 100.0f;    // 1 + 1 + 13
    to.viewheight = -8;       // signed 8
    to.persistant[3] = 40000; // arrives negative
    to.ammo[0] = -2;
    to.clip[20] = 300; // 8 bits: 44
    to.firemode[31] = 9;
    to.unsentB[1] = 1234; // never travels
    to.velocity[1] = -0.0f;
    Message m;
    // The null base of the writer pairs with a zeroed base for the reader. They differ in
    // unsentB[1] only, which shows that an unsent field takes the reader's base value of 55 and
    // neither 1234 nor 0.
    MSG_WritePlayerStateDelta(&m.msg, nullptr, &to);
    m.rewind();
    plstate_t base{}, out;
    base.unsentB[1] = 55;
    MSG_GetPlayerStateDelta(&m.msg, &base, &out);
    EXPECT_EQ(out.origin[0], 100.0f);
    EXPECT_EQ(out.viewheight, -8);
    // Sixteen bits are read back as signed, so 40000 becomes -25536.
    EXPECT_EQ(out.persistant[3], 40000 - 65536);
    EXPECT_EQ(out.ammo[0], -2);
    EXPECT_EQ(out.clip[20], 44);
    EXPECT_EQ(out.firemode[31], 9);
    EXPECT_EQ(out.unsentB[1], 55);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(out.velocity[1]), 0u); // negative zero arrives as +0.0
    // The reader has to end in the last byte of the message; a section read with a wrong width
    // would be likely to end elsewhere.
    EXPECT_EQ(m.msg.readCount, m.msg.curSize);
}

TEST(PlayerDelta, ClipChangeLayout) {
    plstate_t from{}, to{};
    // No table field changes, so the field count is 0 and the message goes straight on to the
    // arrays. Element 20 is announced by bit 20 of the mask, and just the marked elements send a
    // value.
    to.clip[20] = 7;
    Message m;
    MSG_WritePlayerStateDelta(&m.msg, &from, &to);
    // count 0, arrays bit, three empty sections, the clip bit, a 32-bit mask, one 8-bit value, two more bits
    expectLayout(m, {{0, 8}, {1, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 1}, {1 << 20, 32}, {7, 8}, {0, 1}, {0, 1}});
}

TEST(PlayerDelta, HostileCountDrops) {
    Message m;
    MSG_WriteBits(&m.msg, 64, 8);
    m.rewind();
    plstate_t out;
    EXPECT_THROW(MSG_GetPlayerStateDelta(&m.msg, nullptr, &out), ErrorUnwind);
}

TEST(InputCmdDelta, TimeSteps) {
    struct Case {
        std::int32_t from, to;
        std::vector<Field> layout;
    };
    // A step that fits in eight bits goes as a set bit and the difference, 1255 - 1000 = 255. A
    // step of 300, or one back in time, goes as a clear bit and the full time. The last zero bit
    // says that nothing else changed.
    const Case cases[] = {{1000, 1255, {{1, 1}, {255, 8}, {0, 1}}},
                          {1000, 1300, {{0, 1}, {1300, 32}, {0, 1}}},
                          {1000, 990, {{0, 1}, {990, 32}, {0, 1}}}};
    for (const Case& c : cases) {
        inputcmd_t a{}, b{};
        a.serverTime = c.from;
        b.serverTime = c.to;
        Message m;
        MSG_WriteInputCmdDelta(&m.msg, 0x1234, &a, &b);
        Message expected;
        for (const Field& f : c.layout) {
            MSG_WriteBits(&expected.msg, static_cast<std::int32_t>(f.value), f.bits);
        }
        EXPECT_EQ(m.msg.bit, expected.msg.bit) << c.to;
        EXPECT_EQ(std::memcmp(m.buffer.data(), expected.buffer.data(), static_cast<std::size_t>(m.msg.curSize)), 0);
        m.rewind();
        inputcmd_t out;
        MSG_GetInputCmdDelta(&m.msg, 0x1234, &a, &out);
        EXPECT_EQ(out.serverTime, c.to);
    }
}

TEST(InputCmdDelta, KeyScramblesTheMoves) {
    inputcmd_t from{}, to{};
    from.serverTime = 5000;
    to.serverTime = 5016;
    // The values sit at or near the limits of their fields, so a lost top bit or a wrong sign
    // would show in the comparison.
    to.angles[0] = 40000;
    to.angles[2] = 65535;
    to.buttons = 0x8001;
    to.weapon = 200;
    to.forwardmove = -127;
    to.upmove = 64;
    Message m;
    MSG_WriteInputCmdDelta(&m.msg, static_cast<std::int32_t>(0xDEADBEEF), &from, &to);
    m.rewind();
    inputcmd_t out;
    MSG_GetInputCmdDelta(&m.msg, static_cast<std::int32_t>(0xDEADBEEF), &from, &out);
    EXPECT_EQ(std::memcmp(&out, &to, sizeof(out)), 0);
    m.rewind();
    // The same bits read with another key still give the right time, which is sent unscrambled,
    // but wrong moves.
    MSG_GetInputCmdDelta(&m.msg, 0x1111, &from, &out);
    EXPECT_EQ(out.serverTime, to.serverTime);
    EXPECT_NE(out.angles[0], to.angles[0]);
    EXPECT_NE(out.buttons, to.buttons);
    EXPECT_NE(out.weapon, to.weapon);
    EXPECT_EQ(out.rightmove, 0); // unchanged fields come from the base whatever the key
}

} // namespace
