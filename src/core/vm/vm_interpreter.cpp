// The bytecode interpreter: int code prepared once, then one table jump per instruction. Every address is
// masked into the image, every target checked, so a hostile module can only fail.
//
// Int code keeps the bytecode's positions: the int at an instruction's position holds its opcode, the next
// one its operand. At load, common runs of instructions (a local's load, a constant operand, a compare with
// a constant or a local, a jump or call to a known instruction, a local counter's step) are fused into one
// instruction written over the spare ints of the run's first one. The instructions behind it stay as they
// were, so a jump into the middle of a run still lands on code that runs exactly as written.
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/vm/vm_local.h"
#include "core/vm/vm_opcodes.h"

#include <bit>
#include <climits>

namespace {
// Prepares a module's bytecode once at load and then executes calls into it. Preparation decodes
// the bytes, fills the int code and the return flags, and fuses runs; it has to finish before the
// first call, which takes the results from the vm_t and only reads them. A call builds a frame in
// the module's image and goes from handler to handler through a jump table until a LEAVE meets the
// end marker. Operands live in a host array, locals and return words in the image. Nested calls
// share the image and find their place through programStack.
constexpr int OPSTACK_SLOTS = 256; // slot 0 stays empty; a finished call leaves its result in slot 1
// The padding takes the reads of an instruction that pops too much: STORE4 with sp at 0 reads
// slots -1 and -2, leaves sp at -2, and the next check drops.
constexpr int OPSTACK_PAD = 2;     // an instruction pops at most two: the check before the next one catches it

// The frame that VM_Call builds below the program stack: return position -1, a scratch word, the command and
// nine arguments.
constexpr std::int32_t CALL_FRAME_BYTES = 48;
// No instruction has a negative position, so this value cannot be mistaken for a real return.
// LEAVE tests for it before it checks the range.
constexpr std::int32_t RETURN_ENDS_CALL = -1;

// Callers rely on this not returning: the code behind each call assumes that the check passed. The
// text goes through "%s", so a percent sign in it is harmless.
[[noreturn, gnu::cold]] void drop(const char* text) {
    Com_RaiseError(ERRLVL_DROP, "%s", text);
}

// Stack slots hold raw 32-bit words; the opcode alone decides whether one is a float. This
// reinterprets the bits and converts nothing.
float asFloat(std::uint32_t word) {
    return std::bit_cast<float>(word);
}
// The way back: 1.0f becomes the word 0x3F800000.
std::uint32_t asWord(float value) {
    return std::bit_cast<std::uint32_t>(value);
}

// Truncation toward zero; NaN and values out of range give 0x80000000, as x86 does.
std::int32_t floatToInt(float value) {
    // The upper bound is exclusive because 2147483647 has no float of its own; the nearest one is
    // 2147483648, which no longer fits. Outside these bounds the cast would be undefined in C++.
    if (value >= -2147483648.0f && value < 2147483648.0f) {
        // The cast cuts the fraction off: -1.9 gives -1.
        return static_cast<std::int32_t>(value);
    }
    return INT_MIN; // NaN fails both comparisons, so it lands here too
}

// The binary operations that fuse with a constant operand (K) and, the marked ones, with a local's value (L).
// Division fuses only with a constant divisor that cannot fault, so the fused forms need no check.
#define VV_FUSED_BINARIES(X)                                                                                           \
    X(ADD, 1, a + b)                                                                                                   \
    X(SUB, 1, a - b)                                                                                                   \
    X(MULI, 1, a* b)                                                                                                   \
    X(MULU, 1, a* b)                                                                                                   \
    X(BAND, 1, a& b)                                                                                                   \
    X(BOR, 1, a | b)                                                                                                   \
    X(BXOR, 1, a ^ b)                                                                                                  \
    X(LSH, 0, a << (b & 31))                                                                                           \
    X(RSHI, 0, static_cast<std::uint32_t>(static_cast<std::int32_t>(a) >> (b & 31)))                                   \
    X(RSHU, 0, a >> (b & 31))                                                                                          \
    X(ADDF, 1, asWord(asFloat(a) + asFloat(b)))                                                                        \
    X(SUBF, 1, asWord(asFloat(a) - asFloat(b)))                                                                        \
    X(MULF, 1, asWord(asFloat(a) * asFloat(b)))                                                                        \
    X(DIVF, 1, asWord(asFloat(a) / asFloat(b)))                                                                        \
    X(DIVI, 0, static_cast<std::uint32_t>(static_cast<std::int32_t>(a) / static_cast<std::int32_t>(b)))                \
    X(MODI, 0, static_cast<std::uint32_t>(static_cast<std::int32_t>(a) % static_cast<std::int32_t>(b)))                \
    X(DIVU, 0, a / b)                                                                                                  \
    X(MODU, 0, a % b)

// In each condition a is the operand pushed first and b the one pushed second. With a NaN on
// either side NEF holds and the other float conditions fail, so LTF is not the opposite of GEF.
// The list feeds the enum, the table of forms, the jump table and the handlers, so an entry added
// here reaches them all.
#define VV_BRANCHES(X)                                                                                                 \
    X(EQ, a == b)                                                                                                      \
    X(NE, a != b)                                                                                                      \
    X(LTI, static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b))                                                \
    X(LEI, static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b))                                               \
    X(GTI, static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b))                                                \
    X(GEI, static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b))                                               \
    X(LTU, a < b)                                                                                                      \
    X(LEU, a <= b)                                                                                                     \
    X(GTU, a > b)                                                                                                      \
    X(GEU, a >= b)                                                                                                     \
    X(EQF, asFloat(a) == asFloat(b))                                                                                   \
    X(NEF, asFloat(a) != asFloat(b))                                                                                   \
    X(LTF, asFloat(a) < asFloat(b))                                                                                    \
    X(LEF, asFloat(a) <= asFloat(b))                                                                                   \
    X(GTF, asFloat(a) > asFloat(b))                                                                                    \
    X(GEF, asFloat(a) >= asFloat(b))

// The opcodes that run by themselves only (the binaries and branches above run both ways).
#define VV_PLAIN_OPCODES(X)                                                                                            \
    X(BREAK)                                                                                                           \
    X(ENTER)                                                                                                           \
    X(LEAVE)                                                                                                           \
    X(CALL)                                                                                                            \
    X(PUSH)                                                                                                            \
    X(POP)                                                                                                             \
    X(CONST)                                                                                                           \
    X(LOCAL)                                                                                                           \
    X(JUMP)                                                                                                            \
    X(LOAD1)                                                                                                           \
    X(LOAD2)                                                                                                           \
    X(LOAD4)                                                                                                           \
    X(STORE1)                                                                                                          \
    X(STORE2)                                                                                                          \
    X(STORE4)                                                                                                          \
    X(ARG)                                                                                                             \
    X(BLOCK_COPY)                                                                                                      \
    X(SEX8)                                                                                                            \
    X(SEX16)                                                                                                           \
    X(NEGI)                                                                                                            \
    X(BCOM)                                                                                                            \
    X(NEGF)                                                                                                            \
    X(CVIF)                                                                                                            \
    X(CVFI)

// Fused instructions, numbered above the bytecode's own. In the int code of a fused run's first instruction:
// [p] the fused opcode, [p + 1] its own operand as before, [p + 2] and [p + 3] what the fusion resolved,
// [p + 4] its own opcode, for runs with vmdebug above 1, which execute every instruction as written.
enum fusedOpcode_t : std::int32_t {
    // The jump table is indexed by bytecode and fused numbers alike, so the two ranges must not
    // meet. fillIntCode replaces bytes beyond the instruction set, so a module cannot name a fused
    // instruction itself.
    FUSED_BASE = 64,
    FUSED_LOAD_LOCAL = FUSED_BASE, // local x, load4
    FUSED_STEP_LOCAL,              // local x, local x, load4, const c, add or sub, store4
    FUSED_JUMP,                    // const t, jump
    FUSED_CALL,                    // const t, call, with t an instruction
// Two numbers per operation, constant form first. The local form gets its number even where
// withLocal is 0; fuseAt does not write that number and the jump table sends it to op_bad.
#define VV_ENUM_BINARY(name, withLocal, expression) FUSED_CONST_##name, FUSED_LOCAL_##name,
    VV_FUSED_BINARIES(VV_ENUM_BINARY)
#undef VV_ENUM_BINARY
#define VV_ENUM_BRANCH(name, condition) FUSED_CONST_##name, FUSED_LOCAL_##name,
        VV_BRANCHES(VV_ENUM_BRANCH)
#undef VV_ENUM_BRANCH
};
// Taken from the last entry of VV_BRANCHES; when another entry becomes the last, this line has to
// follow. With 4 single forms, 18 binaries and 16 branches it is 64 + 4 + 36 + 32 = 136.
constexpr std::int32_t FUSED_END = FUSED_LOCAL_GEF + 1;
// The dispatch keeps the low eight bits of an opcode and its table has 256 entries; a larger
// number would run some other instruction.
static_assert(FUSED_END <= 256);

// Int-code offsets of the instructions behind a fused run's first one, and of what follows the run.
constexpr std::int32_t AFTER_LOAD_LOCAL = 5 + 1;
// Positions count bytecode bytes: an instruction with a four-byte operand takes 5 and one without
// an operand takes 1. Here local, local, load4, const, add or sub and store4 make 18.
constexpr std::int32_t AFTER_STEP_LOCAL = 5 + 5 + 1 + 5 + 1 + 1;
// Also the return position that a fused call stores, so it must be the place right behind the
// CALL, which fillIntCode flags.
constexpr std::int32_t AFTER_CALL = 5 + 1;
constexpr std::int32_t AFTER_CONST_BINARY = 5 + 1;
constexpr std::int32_t AFTER_LOCAL_BINARY = 5 + 1 + 1;
// The constant and the branch both carry a four-byte operand, hence 5 and 5. This is the step for
// a branch not taken; a taken one goes to its resolved target.
constexpr std::int32_t AFTER_CONST_BRANCH = 5 + 5;
constexpr std::int32_t AFTER_LOCAL_BRANCH = 5 + 1 + 5;

// What an instruction turns into when a constant or a loaded local comes right before it. Zero can
// mean "none" because fused numbers start at 64.
struct fusedForms_t {
    std::int32_t withConstant = 0; // 0: does not fuse
    std::int32_t withLocal = 0;
};

// Built at compile time from the same lists as the enum, so numbers and table cannot drift apart.
// Opcodes outside the lists keep the zeros they start with.
constexpr std::array<fusedForms_t, OP_COUNT> fusedFormsTable() {
    std::array<fusedForms_t, OP_COUNT> forms{};
// The array is indexed by the bytecode's own opcode: forms[OP_LSH] gets a constant form and 0 for
// the local one, since LSH is listed with withLocal 0.
#define VV_FORMS_BINARY(name, withLocal, expression)                                                                   \
    forms[OP_##name] = {FUSED_CONST_##name, (withLocal) ? FUSED_LOCAL_##name : 0};
    VV_FUSED_BINARIES(VV_FORMS_BINARY)
#undef VV_FORMS_BINARY
#define VV_FORMS_BRANCH(name, condition) forms[OP_##name] = {FUSED_CONST_##name, FUSED_LOCAL_##name};
    VV_BRANCHES(VV_FORMS_BRANCH)
#undef VV_FORMS_BRANCH
    return forms;
}
constexpr std::array<fusedForms_t, OP_COUNT> fusedForms = fusedFormsTable();

// A constant divisor that can fault stays unfused, so that the checked instruction meets it.
bool divisorIsSafe(std::uint8_t opcode, std::int32_t divisor) {
    // Signed division has a second bad divisor besides 0: INT_MIN / -1 does not fit in 32 bits,
    // and its remainder is just as undefined in C++. The dividend is unknown at load, so -1 is
    // refused whatever it will be.
    switch (opcode) {
    case OP_DIVI:
    case OP_MODI: return divisor != 0 && divisor != -1;
    case OP_DIVU:
    case OP_MODU: return divisor != 0;
    default: return true;
    }
}

// Decodes every instruction into int code and the instruction table; branches get int-code positions.
void fillIntCode(vm_t* vm, std::span<const std::uint8_t> code, const std::int32_t* positions, std::int32_t* intCode) {
    // Needs VM_DecodeCode to have filled positions for all these instructions, and
    // vm->instructionCount to agree with the count it was given.
    for (std::int32_t i = 0; i < vm->instructionCount; ++i) {
        const std::int32_t p = positions[i];
        const std::uint8_t opcode = code[static_cast<std::size_t>(p)];
        // Jumps and calls name instructions by number; this array turns the number into a position
        // at run time. It has to be allocated before preparation starts, since it is written here
        // without being created.
        vm->instructionPointers[i] = p;
        // Bytes above the instruction set must not reach the fused instructions' numbers.
        intCode[p] = opcode < OP_COUNT ? opcode : static_cast<std::uint8_t>(OP_IGNORE);
        // A four-byte operand goes into a single int behind the opcode. The three ints after it
        // stay spare, and fuseAt uses them later.
        if (VM_OperandBytes(opcode) == 4) {
            const auto operand = static_cast<std::int32_t>(VM_ReadWord(&code[static_cast<std::size_t>(p) + 1]));
            // Indexing with the operand is in range because VM_DecodeCode has dropped modules that
            // branch outside their instructions. A taken branch can therefore load its operand
            // straight into pc.
            intCode[p + 1] = VM_IsBranch(opcode) ? positions[operand] : operand;
        } else if (VM_OperandBytes(opcode) == 1) {
            // The byte is widened without a sign, so the operand lies between 0 and 255.
            intCode[p + 1] = code[static_cast<std::size_t>(p) + 1];
        }
        // A call returns to the position behind its one-byte CALL. LEAVE accepts flagged positions
        // only, so a changed return word cannot lead into the middle of an instruction. The flag
        // for a CALL at the very end lands at codeLength, which the array still covers.
        if (opcode == OP_CALL) {
            vm->returnPoints[p + 1] = 1;
        }
    }
}

// The opcodes of the instructions from one on, as far as the code goes; OP_UNDEF past its end.
struct instructionWindow_t {
    // These are the original bytes, not the int code, so matching is not disturbed by runs that
    // were fused earlier.
    std::span<const std::uint8_t> code;
    // Filled by VM_DecodeCode and borrowed; the window must not be used once VM_PrepareInterpreter
    // has freed the array.
    const std::int32_t* positions;
    std::int32_t count;

    std::uint8_t opcode(std::int32_t i) const {
        // The answer for an index past the end matches no pattern in fuseAt. That lets it look
        // several instructions ahead, and touch their positions only after their opcodes have
        // matched.
        return i < count ? code[static_cast<std::size_t>(positions[i])] : static_cast<std::uint8_t>(OP_UNDEF);
    }
};

// Writes a fused instruction over the int code of instruction i at p.
void writeFused(std::int32_t* intCode, std::int32_t p, std::int32_t fused, std::int32_t resolved,
                std::int32_t resolvedToo = 0) {
    // Saved before the next line overwrites it. All writes stay within p to p + 4, the five ints
    // of the LOCAL or CONST that starts a run; with a shorter first instruction they would destroy
    // the ones behind it.
    intCode[p + 4] = intCode[p];
    intCode[p] = fused;
    // A branch target, a jump or call position or a step, depending on the fused opcode; 0 where
    // the form needs nothing more.
    intCode[p + 2] = resolved;
    intCode[p + 3] = resolvedToo;
}

// Fuses the run that starts at instruction i, when there is one; the instructions behind it are left alone.
void fuseAt(const instructionWindow_t& w, std::int32_t i, std::int32_t* intCode) {
    // Fusing leaves [p + 1] as it was, so an instruction's operand can be read here whether or not
    // its own run has been fused.
    const std::int32_t p = w.positions[i];
    // Read before the opcode is known. For an instruction without an operand this is some other
    // int and goes unused; the two ints beyond the code keep the read inside the array.
    const std::int32_t operand = intCode[p + 1];
    const std::uint8_t next = w.opcode(i + 1);
    // This is x = x + c or x = x - c: the first LOCAL is the address to store to, the second the
    // one to load from. Both must name the same offset, or the fused step would write its sum back
    // to the wrong variable.
    if (w.opcode(i) == OP_LOCAL && next == OP_LOCAL && intCode[w.positions[i + 1] + 1] == operand &&
        w.opcode(i + 2) == OP_LOAD4 && w.opcode(i + 3) == OP_CONST &&
        (w.opcode(i + 4) == OP_ADD || w.opcode(i + 4) == OP_SUB) && w.opcode(i + 5) == OP_STORE4) {
        // Unsigned, so that negating it below wraps instead of overflowing. A subtraction of 3 is
        // kept as 0xFFFFFFFD, and the handler only ever has to add.
        const auto step = static_cast<std::uint32_t>(intCode[w.positions[i + 3] + 1]);
        writeFused(intCode, p, FUSED_STEP_LOCAL,
                   static_cast<std::int32_t>(w.opcode(i + 4) == OP_ADD ? step : 0u - step));
    } else if (w.opcode(i) == OP_LOCAL && next == OP_LOAD4) {
        // The loaded value's consumer decides the form: a branch or a marked binary takes all
        // three instructions into one, and anything else leaves just the load fused.
        const std::uint8_t user = w.opcode(i + 2);
        // The byte may lie outside the instruction set, where the table has no entry.
        const fusedForms_t forms = user < OP_COUNT ? fusedForms[user] : fusedForms_t{};
        if (VM_IsBranch(user)) {
            // The branch operand read here is already an int-code position, because fillIntCode
            // has finished with every instruction before fusing starts.
            writeFused(intCode, p, forms.withLocal, intCode[w.positions[i + 2] + 1]);
        } else if (forms.withLocal != 0) {
            writeFused(intCode, p, forms.withLocal, 0);
        } else {
            writeFused(intCode, p, FUSED_LOAD_LOCAL, 0);
        }
    } else if (w.opcode(i) == OP_CONST) {
        const fusedForms_t forms = next < OP_COUNT ? fusedForms[next] : fusedForms_t{};
        if (VM_IsBranch(next)) {
            writeFused(intCode, p, forms.withConstant, intCode[w.positions[i + 1] + 1]);
        } else if (forms.withConstant != 0 && divisorIsSafe(next, operand)) {
            // The constant is the right-hand operand, so for the divisions it is the divisor. The
            // local forms need no such test, as the four integer divisions have none.
            writeFused(intCode, p, forms.withConstant, 0);
        } else if (next == OP_JUMP && operand >= 0 && operand < w.count) {
            // The constant is an instruction number, checked and resolved once here. One that is
            // out of range stays unfused, and the plain JUMP drops if it is ever run.
            writeFused(intCode, p, FUSED_JUMP, w.positions[operand]);
        } else if (next == OP_CALL && operand >= 0 && operand < w.count) {
            // A negative target is a system call and stays with the plain CALL, as does a number
            // beyond the last instruction.
            writeFused(intCode, p, FUSED_CALL, w.positions[operand]);
        }
    }
}

// The address is an offset into the image and is not checked here; callers mask it or bound it
// first.
std::uint32_t load4(const std::uint8_t* image, std::uint32_t address) {
    return VM_ReadWord(image + address);
}
// Nothing is checked here either. The handlers clear the two low address bits as well as masking,
// so that a word written at the top of the image does not reach past its end.
void store4(std::uint8_t* image, std::uint32_t address, std::uint32_t value) {
    VM_WriteWord(image + address, value);
}

// Copies words from the last to the first, cut where either range would leave the image.
void blockCopy(std::uint8_t* image, std::uint32_t imageSize, std::uint32_t destination, std::uint32_t source,
               std::int32_t bytes) {
    // A low bit set in any of the three survives the OR, so one test covers them: 8, 12 and 6 give
    // 14, whose low bits are 2, and the copy drops.
    if (((destination | source | static_cast<std::uint32_t>(bytes)) & 3) != 0) {
        drop("OP_BLOCK_COPY not dword aligned");
    }
    // A negative size copies nothing, the same as zero.
    std::uint32_t words = bytes > 0 ? static_cast<std::uint32_t>(bytes) / 4 : 0;
    // The higher address is the first to reach the end. In an image of 65536 bytes, a copy to
    // 65528 from 100 has room for (65536 - 65528) / 4 = 2 words.
    const std::uint32_t room = (imageSize - (destination > source ? destination : source)) / 4;
    if (words > room) {
        words = room;
    }
    // A copy does the work of a loop without taking a branch, so it pays by its length: 256 words
    // cost 17. The words already cut off are not charged.
    VM_ChargeBranchBudget(1 + words / 16);
    // Going downwards, a copy to a higher overlapping address reads each source word before
    // overwriting it. The order shows in the result when the ranges overlap the other way, so it
    // is part of the instruction's behaviour. With no words the body does not run.
    for (std::uint32_t i = words; i-- > 0;) {
        store4(image, destination + i * 4, load4(image, source + i * 4));
    }
}

// One call of the module. With Checking (vmdebug above 1) every instruction runs as written, with the checks
// and profile counts of that mode; without, fused instructions run as one.
template <bool Checking>
std::intptr_t runInterpreted(vm_t* vm, const std::intptr_t* arguments) {
    // codeBase is typed as bytes, but VM_PrepareInterpreter stored ints there; pc counts these
    // ints.
    const auto* const code = reinterpret_cast<const std::int32_t*>(vm->codeBase);
    const std::intptr_t* const table = vm->instructionPointers;
    const auto instructionCount = static_cast<std::uint32_t>(vm->instructionCount);
    const auto codeLength = static_cast<std::uint32_t>(vm->codeLength);
    const std::uint8_t* const returnPoints = vm->returnPoints;
    std::uint8_t* const image = vm->dataBase;
    const auto mask = static_cast<std::uint32_t>(vm->dataMask);
    const std::uint32_t imageSize = mask + 1;
    const std::int32_t stackBottom = vm->stackBottom;
    // Without the cvar the level is 1, the same choice of unchecked running that VM_RunInterpreted
    // makes.
    const std::int32_t debug = vms.vmdebug != nullptr ? vms.vmdebug->integer : 1;
    const bool profiling = debug != 0 && vm->symbols != nullptr; // no look-ups at all without symbols

    // Put back when the call returns, so the next call starts from the same place. In a nested
    // call it is the value that the system call below left in programStack.
    const std::int32_t callerStack = vm->programStack;
    std::int32_t ps = callerStack - CALL_FRAME_BYTES;
    // The two tests keep the whole frame inside the image, which is why the stores below need no
    // mask. With the stack at 65536, ps becomes 65488 and the last word written is at 65532.
    if (ps <= stackBottom || callerStack > static_cast<std::int64_t>(imageSize)) {
        drop("VM stack overflow");
    }
    // The word at ps is where LEAVE looks for its return position. Once the entry function has
    // undone its own frame it finds this marker, and the call ends.
    store4(image, static_cast<std::uint32_t>(ps), static_cast<std::uint32_t>(RETURN_ENDS_CALL));
    store4(image, static_cast<std::uint32_t>(ps) + 4, 0);
    // The bound is inclusive because arguments[0] is the command. It goes to ps + 8, and the ninth
    // argument to ps + 44, the last word of the frame.
    for (int i = 0; i <= VM_BYTECODE_CALL_ARGS; ++i) {
        store4(image, static_cast<std::uint32_t>(ps + 8 + 4 * i), static_cast<std::uint32_t>(arguments[i]));
    }

    // The top of the operand stack lives in `top`; slots below it in memory. sp is the top's slot number.
    std::uint32_t slots[OPSTACK_PAD + OPSTACK_SLOTS + OPSTACK_PAD] = {};
    // Shifted so that indexes -2 and -1 are real elements of the array.
    std::uint32_t* const opStack = slots + OPSTACK_PAD;
    // With sp at 0 nothing has been pushed and top holds a filler. The first push moves the filler
    // into slot 0, sp becomes 1, and the value stays in top.
    int sp = 0;
    std::uint32_t top = 0;
    // A call always enters at instruction 0, whatever the command; the module tells commands apart
    // by its first argument.
    std::int32_t pc = static_cast<std::int32_t>(table[0]);
    vmSymbol_t* profileSymbol = profiling ? VM_FunctionSymbolAt(vm, 0) : nullptr;
    // A module can be entered again from a system call. The inner call puts back the value it
    // found, so the outer one still counts as running.
    const std::int32_t wasRunning = vm->running;
    vm->running = 1;
    vm->breakFunction = 0;

    // One indirect jump at the end of every instruction rather than one shared by all: each predicts alone.
    static void* dispatchTable[256];
    // A static in a template belongs to one instantiation, so the checking and the plain
    // interpreter each fill a table with their own labels. A null first entry means that this has
    // not happened yet.
    if (dispatchTable[0] == nullptr) {
        // Numbers that are not listed below keep this entry, so an undefined instruction drops
        // when it is run and not when the module loads.
        for (void*& entry : dispatchTable) {
            entry = &&op_bad;
        }
// The three lists pass one, two or three arguments to the macro; only the name matters here.
#define VV_LABEL(name, ...) dispatchTable[OP_##name] = &&op_##name;
        VV_PLAIN_OPCODES(VV_LABEL);
        VV_FUSED_BINARIES(VV_LABEL);
        VV_BRANCHES(VV_LABEL);
#undef VV_LABEL
        dispatchTable[FUSED_LOAD_LOCAL] = &&fused_LOAD_LOCAL;
        dispatchTable[FUSED_STEP_LOCAL] = &&fused_STEP_LOCAL;
        dispatchTable[FUSED_JUMP] = &&fused_JUMP;
        dispatchTable[FUSED_CALL] = &&fused_CALL;
// A form without withLocal has a handler body, since the macro below makes one for each name, but
// its number leads to op_bad.
#define VV_LABEL_FUSED_BINARY(name, withLocal, expression)                                                             \
    dispatchTable[FUSED_CONST_##name] = &&fused_CONST_##name;                                                          \
    dispatchTable[FUSED_LOCAL_##name] = (withLocal) ? &&fused_LOCAL_##name : &&op_bad;
        VV_FUSED_BINARIES(VV_LABEL_FUSED_BINARY);
#undef VV_LABEL_FUSED_BINARY
#define VV_LABEL_FUSED_BRANCH(name, condition)                                                                         \
    dispatchTable[FUSED_CONST_##name] = &&fused_CONST_##name;                                                          \
    dispatchTable[FUSED_LOCAL_##name] = &&fused_LOCAL_##name;
        VV_BRANCHES(VV_LABEL_FUSED_BRANCH);
#undef VV_LABEL_FUSED_BRANCH
        void* const unfused = &&op_unfused;
        // Has to come after the fused entries above, which it replaces. With Checking, fused
        // numbers still stand in the shared int code, and op_unfused picks the instruction that
        // was there before.
        for (int fused = FUSED_BASE; fused < FUSED_END; ++fused) {
            if (Checking) {
                dispatchTable[fused] = unfused;
            }
        }
    }
    // Declared ahead of the labels because C++ forbids a jump into the scope of an initialised
    // variable. Handlers with such variables of their own are wrapped in braces for the same
    // reason.
    std::int32_t operand = 0;
    std::uint32_t a = 0, b = 0;
// The operand is fetched before it is known whether the instruction has one; without one, this is
// a neighbouring int that the handler ignores. At the very end of the code, the spare ints make
// the read possible.
#define VV_DISPATCH(opcode)                                                                                            \
    do {                                                                                                               \
        operand = code[pc + 1];                                                                                        \
        goto* dispatchTable[(opcode) & 0xFF];                                                                          \
    } while (false)
// Checks what the instruction before left behind. As an unsigned number a negative sp is huge, so
// one comparison finds both underflow and overflow: a push at 255 still writes slot 255, makes sp
// 256 and drops here. Without Checking pc is not tested, because it comes only from resolved
// targets, flagged return positions and steps over decoded instructions.
#define VV_NEXT()                                                                                                      \
    do {                                                                                                               \
        if (static_cast<unsigned>(sp) >= OPSTACK_SLOTS) {                                                              \
            drop(sp < 0 ? "VM opStack underflow" : "VM opStack overflow");                                             \
        }                                                                                                              \
        if constexpr (Checking) {                                                                                      \
            if (static_cast<std::uint32_t>(pc) >= codeLength) {                                                        \
                drop("VM pc out of range");                                                                            \
            }                                                                                                          \
            if (ps <= stackBottom) {                                                                                   \
                drop("VM stack overflow");                                                                             \
            }                                                                                                          \
            if ((ps & 3) != 0) {                                                                                       \
                drop("VM program stack misaligned");                                                                   \
            }                                                                                                          \
            if (profileSymbol != nullptr) {                                                                            \
                ++profileSymbol->profileCount;                                                                         \
            }                                                                                                          \
        }                                                                                                              \
        VV_DISPATCH(code[pc]);                                                                                         \
    } while (false)
// With sp at 1 and 7 in top, pushing 9 writes 7 to slot 1, makes sp 2 and leaves 9 in top. These
// are two bare statements, so the macro must not be the body of an if without braces.
#define VV_PUSH(value)                                                                                                 \
    opStack[sp++] = top;                                                                                               \
    top = (value)
// The old top is simply overwritten; a handler that still needs it has to copy it first.
#define VV_POP() top = opStack[--sp]
// Added as unsigned numbers and then masked, so any offset, even a negative one, ends up inside
// the image.
#define VV_LOCAL_WORD() load4(image, (static_cast<std::uint32_t>(ps) + static_cast<std::uint32_t>(operand)) & mask)
// The pop comes before the condition, which is why callers copy the operands into a and b first.
// Only a taken branch is charged: code cannot loop without one, or without a jump, call or return,
// and those are charged too.
#define VV_BRANCH(condition, target, notTaken)                                                                         \
    top = opStack[--sp];                                                                                               \
    if (condition) {                                                                                                   \
        VM_ChargeOneBranch();                                                                                          \
        pc = (target);                                                                                                 \
    } else {                                                                                                           \
        pc += (notTaken);                                                                                              \
    }                                                                                                                  \
    VV_NEXT()

    // Starts the first instruction; from here on each handler ends by jumping to the next.
    VV_NEXT();
op_unfused:
    // Repeats the dispatch with the opcode saved by writeFused. The checks and the profile count
    // have been done for this instruction already, so VV_NEXT would count it twice.
    VV_DISPATCH(code[pc + 4]);
op_BREAK:
    // Execution simply goes on behind a BREAK.
    ++vm->breakCount;
    pc += 1;
    VV_NEXT();
op_ENTER: {
    const std::int32_t before = ps;
    // Unsigned arithmetic, because the operand is the module's own and a signed overflow would be
    // undefined.
    ps = static_cast<std::int32_t>(static_cast<std::uint32_t>(ps) - static_cast<std::uint32_t>(operand));
    // The upper bound matters too, since a negative frame size moves ps up. In the plain
    // interpreter this is where the depth of the stack is checked, as VV_NEXT does it only with
    // Checking.
    if (ps <= stackBottom || ps > static_cast<std::int64_t>(imageSize)) {
        drop("VM stack overflow");
    }
    if (profiling) {
        // The counts belong to a function, so the symbol has to change on entry here and again on
        // return in LEAVE.
        profileSymbol = VM_FunctionSymbolAt(vm, pc);
    }
    if constexpr (Checking) {
        store4(image, (static_cast<std::uint32_t>(ps) + 4) & mask & ~3u, static_cast<std::uint32_t>(before));
    }
    pc += 5;
    VV_NEXT();
}
op_LEAVE: {
    // Undoes the ENTER of the function, so ps points at the caller's frame again, where CALL
    // stored the return position.
    ps = static_cast<std::int32_t>(static_cast<std::uint32_t>(ps) + static_cast<std::uint32_t>(operand));
    const auto back = static_cast<std::int32_t>(load4(image, static_cast<std::uint32_t>(ps) & mask & ~3u));
    if (back == RETURN_ENDS_CALL) {
        // Restored before the check of sp, so that an error raised there finds the flag as it was
        // before the call.
        vm->running = wasRunning;
        // A finished call leaves exactly one value, its result. Any other depth means that pushes
        // and pops did not balance.
        if (sp != 1) {
            Com_RaiseError(ERRLVL_DROP, "Interpreter error: opStack = %i", sp);
        }
        vm->programStack = callerStack;
        // Widened through a signed 32-bit type: 0xFFFFFFFF comes back as -1 on a 64-bit host as
        // well.
        return static_cast<std::int32_t>(top);
    }
    // The return word lies in memory the module can write, so it is checked on every return. The
    // range test comes first, as it guards the index into the flags; negative positions fail it by
    // becoming large.
    if (static_cast<std::uint32_t>(back) >= codeLength || returnPoints[back] == 0) {
        Com_RaiseError(ERRLVL_DROP, "VM: return to %i, where no call returns", back);
    }
    // A module may rewrite its own return word and loop through returns alone: a return counts as a branch.
    VM_ChargeOneBranch();
    pc = back;
    if (profiling) {
        profileSymbol = VM_FunctionSymbolAt(vm, pc);
    }
    VV_NEXT();
}
op_CALL: {
    // The target is the value on the operand stack, not an operand of the instruction, and is
    // popped before anything else happens.
    const auto target = static_cast<std::int32_t>(top);
    VV_POP();
    // The return position goes into the word at the caller's ps. The callee's ENTER moves ps down
    // by its frame size and its LEAVE moves it back up, which finds this word again.
    store4(image, static_cast<std::uint32_t>(ps) & mask & ~3u, static_cast<std::uint32_t>(pc + 1));
    if (target >= 0) {
        if (static_cast<std::uint32_t>(target) >= instructionCount) {
            Com_RaiseError(ERRLVL_DROP, "VM: call to instruction %i outside the code", target);
        }
        VM_ChargeOneBranch();
        pc = static_cast<std::int32_t>(table[target]);
        VV_NEXT();
    }
    // A system call: the number goes into the scratch word of this frame; the arguments follow it.
    const std::uint32_t numberAt = (static_cast<std::uint32_t>(ps) + 4) & mask & ~3u;
    const std::uint32_t saved = load4(image, numberAt);
    std::intptr_t args[1 + VM_MAX_TRAP_ARGS];
    // Target -1 is system call 0, and -2 is 1. Adding before negating keeps even INT_MIN in range.
    args[0] = -(target + 1);
    store4(image, numberAt, static_cast<std::uint32_t>(args[0]));
    // The arguments start at ps + 8, where the module put them with ARG. Each is sign-extended to
    // the host's width. The full number is read whatever the call takes, and the mask keeps these
    // reads in the image.
    for (int i = 1; i <= VM_MAX_TRAP_ARGS; ++i) {
        args[i] = static_cast<std::int32_t>(
            load4(image, (static_cast<std::uint32_t>(ps) + 4 + 4 * static_cast<std::uint32_t>(i)) & mask & ~3u));
    }
    // If the service calls into the module again, the new frame is built below this address and
    // leaves the words of the current frame alone.
    vm->programStack = ps - 4;
    const std::intptr_t result = VM_DispatchTrap(vm, args);
    // With Checking the scratch word holds the previous ps that ENTER wrote there; the call number
    // has replaced it, so it is put back.
    if constexpr (Checking) {
        store4(image, numberAt, saved);
    }
    // The call number was popped above and the result takes its place; of a wider result, the low
    // 32 bits remain.
    VV_PUSH(static_cast<std::uint32_t>(result));
    pc += 1;
    VV_NEXT();
}
op_PUSH:
    VV_PUSH(0);
    pc += 1;
    VV_NEXT();
op_POP:
    VV_POP();
    pc += 1;
    VV_NEXT();
op_CONST:
    VV_PUSH(static_cast<std::uint32_t>(operand));
    pc += 5;
    VV_NEXT();
op_LOCAL:
    // Pushes the address of the local and not its value. It is not masked here, because the loads
    // and stores that use it do so themselves.
    VV_PUSH(static_cast<std::uint32_t>(ps) + static_cast<std::uint32_t>(operand));
    pc += 5;
    VV_NEXT();
op_JUMP: {
    // Kept before the pop overwrites top. The comparison below is unsigned, so negative numbers
    // are refused together with those past the end.
    const std::uint32_t target = top;
    VV_POP();
    if (target >= instructionCount) {
        Com_RaiseError(ERRLVL_DROP, "VM: jump to instruction %i outside the code", static_cast<int>(target));
    }
    VM_ChargeOneBranch();
    pc = static_cast<std::int32_t>(table[target]);
    VV_NEXT();
}
// Two operands leave the stack: one by the decrement here, the other by the pop in VV_BRANCH. The
// operand was turned into a position by fillIntCode, so a taken branch needs no look-up.
#define VV_CASE_BRANCH(name, condition)                                                                                \
    op_##name : a = opStack[sp - 1];                                                                                   \
    b = top;                                                                                                           \
    --sp;                                                                                                              \
    VV_BRANCH(condition, operand, 5);
    VV_BRANCHES(VV_CASE_BRANCH)
#undef VV_CASE_BRANCH
op_LOAD1:
    // Narrow loads fill the upper bits with zeros; a signed value needs a SEX8 or SEX16 behind the
    // load.
    top = image[top & mask];
    pc += 1;
    VV_NEXT();
op_LOAD2: {
    std::uint16_t half = 0;
    // Copied bytewise because the address may be odd, which a direct 16-bit read would not allow
    // in C++.
    std::memcpy(&half, image + (top & mask), 2);
    top = half;
    pc += 1;
    VV_NEXT();
}
op_LOAD4:
    // Only the checking interpreter objects; the plain one reads the word from the address as it
    // is.
    if (Checking && (top & 3) != 0) {
        drop("OP_LOAD4 misaligned");
    }
    top = load4(image, top & mask);
    pc += 1;
    VV_NEXT();
op_STORE1:
    // The address was pushed first and lies below the value in top.
    image[opStack[sp - 1] & mask] = static_cast<std::uint8_t>(top);
    // Both operands are gone, so top has to be fetched again from the slot that is now the
    // highest.
    sp -= 2;
    top = opStack[sp];
    pc += 1;
    VV_NEXT();
op_STORE2: {
    const auto half = static_cast<std::uint16_t>(top);
    // Clearing the low bit keeps both bytes inside the image: an address of 65535 in a 65536-byte
    // image writes at 65534.
    std::memcpy(image + (opStack[sp - 1] & mask & ~1u), &half, 2);
    sp -= 2;
    top = opStack[sp];
    pc += 1;
    VV_NEXT();
}
op_STORE4:
    // The same for four bytes: clearing two bits turns 65535 into 65532, the last full word.
    store4(image, opStack[sp - 1] & mask & ~3u, top);
    sp -= 2;
    top = opStack[sp];
    pc += 1;
    VV_NEXT();
op_ARG:
    // Outgoing arguments are stored relative to the caller's ps, above the return and scratch
    // words; a system call reads them from there. The operand is a single byte, hence the step of
    // 2.
    store4(image, (static_cast<std::uint32_t>(ps) + static_cast<std::uint32_t>(operand)) & mask & ~3u, top);
    VV_POP();
    pc += 2;
    VV_NEXT();
op_BLOCK_COPY:
    // The source address is on top and the destination below it. Both are masked, which blockCopy
    // needs for its measure of the room left.
    blockCopy(image, imageSize, opStack[sp - 1] & mask, top & mask, operand);
    sp -= 2;
    top = opStack[sp];
    pc += 5;
    VV_NEXT();
op_SEX8:
    // The low byte is taken as signed: 0x80 becomes 0xFFFFFF80, and higher bits are discarded.
    top = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int8_t>(top)));
    pc += 1;
    VV_NEXT();
op_SEX16:
    top = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(top)));
    pc += 1;
    VV_NEXT();
op_NEGI:
    // Subtracting from an unsigned zero wraps, so 0x80000000 gives itself instead of a signed
    // overflow.
    top = 0u - top;
    pc += 1;
    VV_NEXT();
op_BCOM:
    top = ~top;
    pc += 1;
    VV_NEXT();
op_NEGF:
    // Flips the sign bit only, so zero becomes negative zero and a NaN stays a NaN.
    top ^= 0x80000000u;
    pc += 1;
    VV_NEXT();
op_CVIF:
    // A float has 24 significant bits, so larger integers may be rounded: 16777217 becomes
    // 16777216.
    top = asWord(static_cast<float>(static_cast<std::int32_t>(top)));
    pc += 1;
    VV_NEXT();
op_CVFI:
    top = static_cast<std::uint32_t>(floatToInt(asFloat(top)));
    pc += 1;
    VV_NEXT();
op_DIVI:
op_MODI: {
    const auto dividend = static_cast<std::int32_t>(opStack[sp - 1]);
    const auto divisor = static_cast<std::int32_t>(top);
    // Checked before dividing, as the host's own division would be undefined here and could stop
    // the whole process; a drop ends just the call.
    if (divisor == 0) {
        drop("VM: integer division by zero");
    }
    if (dividend == INT_MIN && divisor == -1) {
        drop("VM: integer division overflow");
    }
    // One handler serves both opcodes and asks the int code which it is. That works with fusing
    // because a run starts at a LOCAL or a CONST, so the int at a division is still its own
    // opcode. C++ rounds toward zero: -7 by 2 gives -3, remainder -1.
    top = static_cast<std::uint32_t>(code[pc] == OP_DIVI ? dividend / divisor : dividend % divisor);
    --sp;
    pc += 1;
    VV_NEXT();
}
op_DIVU:
op_MODU:
    // Zero is the one bad divisor here; unsigned division has no overflow case.
    if (top == 0) {
        drop("VM: integer division by zero");
    }
    top = code[pc] == OP_DIVU ? opStack[sp - 1] / top : opStack[sp - 1] % top;
    --sp;
    pc += 1;
    VV_NEXT();
// The left operand is in the slot below and the right one in top. The result stays in top and sp
// drops by one, so no slot has to be written.
#define VV_CASE_BINARY(name, withLocal, expression)                                                                    \
    op_##name : a = opStack[sp - 1];                                                                                   \
    b = top;                                                                                                           \
    top = (expression);                                                                                                \
    --sp;                                                                                                              \
    pc += 1;                                                                                                           \
    VV_NEXT();
    // Written out rather than taken from VV_FUSED_BINARIES, because that list holds the integer
    // divisions too, and their plain handlers above need checks. An operation added to the list
    // needs a line here as well.
    VV_CASE_BINARY(ADD, 1, a + b)
    VV_CASE_BINARY(SUB, 1, a - b)
    VV_CASE_BINARY(MULI, 1, a * b)
    VV_CASE_BINARY(MULU, 1, a * b)
    VV_CASE_BINARY(BAND, 1, a & b)
    VV_CASE_BINARY(BOR, 1, a | b)
    VV_CASE_BINARY(BXOR, 1, a ^ b)
    VV_CASE_BINARY(LSH, 0, a << (b & 31))
    VV_CASE_BINARY(RSHI, 0, static_cast<std::uint32_t>(static_cast<std::int32_t>(a) >> (b & 31)))
    VV_CASE_BINARY(RSHU, 0, a >> (b & 31))
    VV_CASE_BINARY(ADDF, 1, asWord(asFloat(a) + asFloat(b)))
    VV_CASE_BINARY(SUBF, 1, asWord(asFloat(a) - asFloat(b)))
    VV_CASE_BINARY(MULF, 1, asWord(asFloat(a) * asFloat(b)))
    VV_CASE_BINARY(DIVF, 1, asWord(asFloat(a) / asFloat(b)))
#undef VV_CASE_BINARY

    // The fused instructions; none of them is reached with Checking.
fused_LOAD_LOCAL:
    // Pushes the value directly; the address that LOCAL would have pushed does not reach the
    // stack.
    VV_PUSH(VV_LOCAL_WORD());
    pc += AFTER_LOAD_LOCAL;
    VV_NEXT();
fused_STEP_LOCAL: {
    const std::uint32_t at = (static_cast<std::uint32_t>(ps) + static_cast<std::uint32_t>(operand)) & mask;
    // The load uses the address as it is and the store clears its low bits, just as LOAD4 and
    // STORE4 do one after the other. The step is already negative for a subtraction. The operand
    // stack stays untouched, since the run pops all that it pushes.
    store4(image, at & ~3u, load4(image, at) + static_cast<std::uint32_t>(code[pc + 2]));
    pc += AFTER_STEP_LOCAL;
    VV_NEXT();
}
fused_JUMP:
    // A fused jump is charged like a plain one, or a loop closed by it would run without limit.
    VM_ChargeOneBranch();
    // The target was checked and turned into a position by fuseAt, so nothing is left to test.
    pc = code[pc + 2];
    VV_NEXT();
fused_CALL:
    // For a run at 100 the CALL itself is at 105 and the stored return position 106, the same one
    // that the plain CALL would store and that is flagged as a return point.
    store4(image, static_cast<std::uint32_t>(ps) & mask & ~3u, static_cast<std::uint32_t>(pc + AFTER_CALL));
    VM_ChargeOneBranch();
    pc = code[pc + 2];
    VV_NEXT();
// The right operand comes from the int code or from the image and was not pushed, so a is in top
// and sp does not change. With 10 in top, a fused constant 3 and SUB leave 7. The divisions need
// no check here: divisorIsSafe has refused the constants that could fault.
#define VV_CASE_FUSED_BINARY(name, withLocal, expression)                                                              \
    fused_CONST_##name : a = top;                                                                                      \
    b = static_cast<std::uint32_t>(operand);                                                                           \
    top = (expression);                                                                                                \
    pc += AFTER_CONST_BINARY;                                                                                          \
    VV_NEXT();                                                                                                         \
    fused_LOCAL_##name : a = top;                                                                                      \
    b = VV_LOCAL_WORD();                                                                                               \
    top = (expression);                                                                                                \
    pc += AFTER_LOCAL_BINARY;                                                                                          \
    VV_NEXT();
    VV_FUSED_BINARIES(VV_CASE_FUSED_BINARY)
#undef VV_CASE_FUSED_BINARY
#define VV_CASE_FUSED_BRANCH(name, condition)                                                                          \
    fused_CONST_##name : a = top;                                                                                      \
    b = static_cast<std::uint32_t>(operand);                                                                           \
    VV_BRANCH(condition, code[pc + 2], AFTER_CONST_BRANCH);                                                            \
    fused_LOCAL_##name : a = top;                                                                                      \
    b = VV_LOCAL_WORD();                                                                                               \
    VV_BRANCH(condition, code[pc + 2], AFTER_LOCAL_BRANCH);
    VV_BRANCHES(VV_CASE_FUSED_BRANCH)
#undef VV_CASE_FUSED_BRANCH
op_bad:
    // Reached by numbers without a handler: undefined bytes, which fillIntCode stored as
    // OP_IGNORE, and the OP_UNDEF met when execution runs past the last instruction.
    drop("Bad VM instruction");
#undef VV_BRANCH
#undef VV_LOCAL_WORD
#undef VV_POP
#undef VV_PUSH
#undef VV_NEXT
#undef VV_DISPATCH
}
} // namespace

void VM_PrepareInterpreter(vm_t* vm, const bytecodeHeader_t* header, std::span<const std::uint8_t> code) {
    // Scratch space for the time of preparation; the branch operands and the instruction table
    // take over what is needed later.
    auto* positions = static_cast<std::int32_t*>(Z_Malloc(header->instructionCount * 4, TAG_VM));
    // VM_DecodeCode raises an error for a malformed module. The scratch array has no owner that
    // would free it, so it is released before the error goes on.
    try {
        VM_DecodeCode(vm, code, {positions, static_cast<std::size_t>(header->instructionCount)},
                      "VM_PrepareInterpreter");
    } catch (...) {
        Z_Free(positions);
        throw;
    }
    // Two ints beyond the code: the instruction behind the last one is OP_UNDEF, and its operand is readable.
    auto* intCode = static_cast<std::int32_t*>(Hunk_Grab((header->codeLength + 2) * 4));
    // One flag per position, kept apart from the int code so that a return can be checked with a
    // single look-up.
    vm->returnPoints = static_cast<std::uint8_t*>(Hunk_Grab(header->codeLength + 2));
    // This has to finish for the whole module before any fusing: fuseAt looks ahead at the
    // operands of later instructions and expects branch targets there to be resolved.
    fillIntCode(vm, code, positions, intCode);
    const instructionWindow_t window{code, positions, header->instructionCount};
    // Each instruction is tried as the start of a run, including those inside a run already fused.
    // A jump to the second LOCAL of a step therefore still finds a fused load there.
    for (std::int32_t i = 0; i < header->instructionCount; ++i) {
        fuseAt(window, i, intCode);
    }
    Z_Free(positions);
    // The ints are stored under a byte pointer; runInterpreted casts them back.
    vm->codeBase = reinterpret_cast<std::uint8_t*>(intCode);
}

std::intptr_t VM_RunInterpreted(vm_t* vm, const std::intptr_t* arguments) {
    // Decided anew for each call, so a change of vmdebug takes effect at the next one and not in
    // the middle of a call. Both variants run the same int code, and nothing has to be prepared
    // again.
    const bool checking = vms.vmdebug != nullptr && vms.vmdebug->integer > 1;
    return checking ? runInterpreted<true>(vm, arguments) : runInterpreted<false>(vm, arguments);
}
