// The bytecode instruction set: sixty opcodes, their names and operand sizes.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

enum vmOpcode_t : std::uint8_t {
    OP_UNDEF,
    OP_IGNORE,
    OP_BREAK,
    OP_ENTER,
    OP_LEAVE,
    OP_CALL,
    OP_PUSH,
    OP_POP,
    OP_CONST,
    OP_LOCAL,
    OP_JUMP,
    OP_EQ,
    OP_NE,
    OP_LTI,
    OP_LEI,
    OP_GTI,
    OP_GEI,
    OP_LTU,
    OP_LEU,
    OP_GTU,
    OP_GEU,
    OP_EQF,
    OP_NEF,
    OP_LTF,
    OP_LEF,
    OP_GTF,
    OP_GEF,
    OP_LOAD1,
    OP_LOAD2,
    OP_LOAD4,
    OP_STORE1,
    OP_STORE2,
    OP_STORE4,
    OP_ARG,
    OP_BLOCK_COPY,
    OP_SEX8,
    OP_SEX16,
    OP_NEGI,
    OP_ADD,
    OP_SUB,
    OP_DIVI,
    OP_DIVU,
    OP_MODI,
    OP_MODU,
    OP_MULI,
    OP_MULU,
    OP_BAND,
    OP_BOR,
    OP_BXOR,
    OP_BCOM,
    OP_LSH,
    OP_RSHI,
    OP_RSHU,
    OP_NEGF,
    OP_ADDF,
    OP_SUBF,
    OP_DIVF,
    OP_MULF,
    OP_CVIF,
    OP_CVFI,
    OP_COUNT // 60; this and every value above is invalid
};

inline constexpr std::array<std::string_view, OP_COUNT> vmOpcodeNames = {
    "OP_UNDEF", "OP_IGNORE", "OP_BREAK", "OP_ENTER",  "OP_LEAVE",  "OP_CALL",   "OP_PUSH", "OP_POP",        "OP_CONST",
    "OP_LOCAL", "OP_JUMP",   "OP_EQ",    "OP_NE",     "OP_LTI",    "OP_LEI",    "OP_GTI",  "OP_GEI",        "OP_LTU",
    "OP_LEU",   "OP_GTU",    "OP_GEU",   "OP_EQF",    "OP_NEF",    "OP_LTF",    "OP_LEF",  "OP_GTF",        "OP_GEF",
    "OP_LOAD1", "OP_LOAD2",  "OP_LOAD4", "OP_STORE1", "OP_STORE2", "OP_STORE4", "OP_ARG",  "OP_BLOCK_COPY", "OP_SEX8",
    "OP_SEX16", "OP_NEGI",   "OP_ADD",   "OP_SUB",    "OP_DIVI",   "OP_DIVU",   "OP_MODI", "OP_MODU",       "OP_MULI",
    "OP_MULU",  "OP_BAND",   "OP_BOR",   "OP_BXOR",   "OP_BCOM",   "OP_LSH",    "OP_RSHI", "OP_RSHU",       "OP_NEGF",
    "OP_ADDF",  "OP_SUBF",   "OP_DIVF",  "OP_MULF",   "OP_CVIF",   "OP_CVFI",
};

// Bytes of the operand behind an opcode byte: 4, 1 (OP_ARG) or 0. Any byte value is accepted.
constexpr int VM_OperandBytes(std::uint8_t opcode) {
    switch (opcode) {
    case OP_ENTER:
    case OP_LEAVE:
    case OP_CONST:
    case OP_LOCAL:
    case OP_BLOCK_COPY: return 4;
    case OP_ARG: return 1;
    default: return opcode >= OP_EQ && opcode <= OP_GEF ? 4 : 0;
    }
}

// True for the conditional branches, whose operand is an instruction number.
constexpr bool VM_IsBranch(std::uint8_t opcode) {
    return opcode >= OP_EQ && opcode <= OP_GEF;
}
