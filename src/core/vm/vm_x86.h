// The translation of bytecode into 32-bit x86 code. It runs on every host so that it can be tested; only a
// 32-bit x86 host runs its output. All addresses are 32-bit values that the caller chooses.
#pragma once

#include "core/vm/vm.h"

#include <cstdint>
#include <span>

// The routines that generated code calls when a check fails; none returns.
enum x86Error_t : std::int32_t {
    X86ERR_BAD_TARGET = 0,      // a jump or call outside the code, or to an instruction taken into another
    X86ERR_DIVIDE_BY_ZERO = 1,  //
    X86ERR_DIVIDE_OVERFLOW = 2, // -2147483648 / -1
    X86ERR_OPERAND_STACK = 3,   // the operand stack left its slots
    X86ERR_PROGRAM_STACK = 4,   // the program stack left its part of the image
    X86ERR_COUNT
};

// Where the generated code finds its world.
struct x86Addresses_t {
    std::uint32_t dataBase;         // host address of the image
    std::uint32_t dataMask;         // image size - 1
    std::uint32_t stackBottom;      // lowest VM address of the program stack
    std::uint32_t instructionTable; // host address of the table of instruction addresses (4 bytes each)
    std::uint32_t callDispatch;     // address of the pointer to the call bridge
    std::uint32_t floatToInt;       // address of the pointer to the truncating conversion
    std::uint32_t errors;           // address of X86ERR_COUNT pointers to the error routines
    std::uint32_t operandStackLow;  // address of the word that holds the current run's lowest valid EDI
};

// Slots the generated code keeps beyond both ends of the operand stack: between two checks no path runs
// more than X86_CHECK_INTERVAL instructions, and none moves EDI by more than two slots.
inline constexpr int X86_CHECK_INTERVAL = 64;
// A run's operand stack: EDI is valid from its lowest value up to that many slots less one above it.
inline constexpr int X86_OPERAND_SLOTS = 1024;
inline constexpr int X86_OPERAND_STACK_MARGIN = 2 * X86_CHECK_INTERVAL + 8;

struct x86Translation_t {
    std::uint8_t* code;     // zone block (TAG_VM) of capacity bytes; the caller frees it
    std::int32_t length;    // bytes of machine code
    std::int32_t capacity;  //
    std::int32_t* entries;  // per instruction: offset of its code, or badTarget when another took it in
    std::int32_t badTarget; // offset of code that calls the bad-target error
};

// Translates the decoded bytecode (positions from VM_DecodeCode); data is the image's initialised words,
// whose values below the instruction count are taken for jump targets (switch tables). Drops on bad opcodes.
x86Translation_t X86_Translate(const vm_t* vm, std::span<const std::uint8_t> code,
                               std::span<const std::int32_t> positions, std::span<const std::uint8_t> data,
                               const x86Addresses_t& addresses);

// Appends machine code written as two-digit hexadecimal bytes separated by blanks ("8B 07"). Any other
// character is the drop error "Hex: bad char '%c'".
void X86_EmitHexTo(x86Translation_t& out, const char* text);
