// The bytecode interpreter: int code prepared once, then one switch jump per instruction. Every address is
// masked into the image, every target checked, so a hostile module can only fail.
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "core/vm/vm_local.h"
#include "core/vm/vm_opcodes.h"

#include <bit>
#include <climits>

namespace {
constexpr int OPSTACK_SLOTS = 256; // slot 0 stays empty; a finished call leaves its result in slot 1
constexpr int OPSTACK_PAD = 2;     // an instruction pops at most two: the check before the next one catches it

// The frame that VM_Call builds below the program stack: return position -1, a scratch word, the command and
// nine arguments.
constexpr std::int32_t CALL_FRAME_BYTES = 48;
constexpr std::int32_t RETURN_ENDS_CALL = -1;

[[noreturn, gnu::cold]] void drop(const char* text) {
    Com_RaiseError(ERRLVL_DROP, "%s", text);
}

float asFloat(std::int32_t word) {
    return std::bit_cast<float>(word);
}
std::int32_t asWord(float value) {
    return std::bit_cast<std::int32_t>(value);
}

// Truncation toward zero; NaN and values out of range give 0x80000000, as x86 does.
std::int32_t floatToInt(float value) {
    if (!(value >= -2147483648.0f && value < 2147483648.0f)) {
        return INT_MIN;
    }
    return static_cast<std::int32_t>(value);
}

// Decodes every instruction into int code and the instruction table; branches get int-code positions.
void fillIntCode(vm_t* vm, std::span<const std::uint8_t> code, const std::int32_t* positions, std::int32_t* intCode) {
    for (std::int32_t i = 0; i < vm->instructionCount; ++i) {
        const std::int32_t p = positions[i];
        const std::uint8_t opcode = code[static_cast<std::size_t>(p)];
        vm->instructionPointers[i] = p;
        intCode[p] = opcode;
        if (VM_OperandBytes(opcode) == 4) {
            const auto operand = static_cast<std::int32_t>(VM_ReadWord(&code[static_cast<std::size_t>(p) + 1]));
            intCode[p + 1] = VM_IsBranch(opcode) ? positions[operand] : operand;
        } else if (VM_OperandBytes(opcode) == 1) {
            intCode[p + 1] = code[static_cast<std::size_t>(p) + 1];
        }
        if (opcode == OP_CALL) {
            vm->returnPoints[p + 1] = 1;
        }
    }
}

std::uint32_t load4(const std::uint8_t* image, std::uint32_t address) {
    return VM_ReadWord(image + address);
}
void store4(std::uint8_t* image, std::uint32_t address, std::uint32_t value) {
    VM_WriteWord(image + address, value);
}

// Copies words from the last to the first, cut where either range would leave the image.
void blockCopy(std::uint8_t* image, std::uint32_t imageSize, std::uint32_t destination, std::uint32_t source,
               std::int32_t bytes) {
    if (((destination | source | static_cast<std::uint32_t>(bytes)) & 3) != 0) {
        drop("OP_BLOCK_COPY not dword aligned");
    }
    std::uint32_t words = bytes > 0 ? static_cast<std::uint32_t>(bytes) / 4 : 0;
    const std::uint32_t room = (imageSize - (destination > source ? destination : source)) / 4;
    if (words > room) {
        words = room;
    }
    VM_ChargeBranchBudget(1 + words / 16);
    for (std::uint32_t i = words; i-- > 0;) {
        store4(image, destination + i * 4, load4(image, source + i * 4));
    }
}
} // namespace

void VM_PrepareInterpreter(vm_t* vm, const bytecodeHeader_t* header, std::span<const std::uint8_t> code) {
    auto* positions = static_cast<std::int32_t*>(Z_Malloc(header->instructionCount * 4, TAG_VM));
    try {
        VM_DecodeCode(vm, code, {positions, static_cast<std::size_t>(header->instructionCount)},
                      "VM_PrepareInterpreter");
    } catch (...) {
        Z_Free(positions);
        throw;
    }
    // Two ints beyond the code: the instruction behind the last one is OP_UNDEF, and its operand is readable.
    auto* intCode = static_cast<std::int32_t*>(Hunk_Grab((header->codeLength + 2) * 4));
    vm->returnPoints = static_cast<std::uint8_t*>(Hunk_Grab(header->codeLength + 2));
    fillIntCode(vm, code, positions, intCode);
    Z_Free(positions);
    vm->codeBase = reinterpret_cast<std::uint8_t*>(intCode);
}

std::intptr_t VM_RunInterpreted(vm_t* vm, const std::intptr_t* arguments) {
    const auto* const code = reinterpret_cast<const std::int32_t*>(vm->codeBase);
    const std::intptr_t* const table = vm->instructionPointers;
    const auto instructionCount = static_cast<std::uint32_t>(vm->instructionCount);
    const auto codeLength = static_cast<std::uint32_t>(vm->codeLength);
    const std::uint8_t* const returnPoints = vm->returnPoints;
    std::uint8_t* const image = vm->dataBase;
    const auto mask = static_cast<std::uint32_t>(vm->dataMask);
    const std::uint32_t imageSize = mask + 1;
    const std::int32_t stackBottom = vm->stackBottom;
    const std::int32_t debug = vms.vmdebug != nullptr ? vms.vmdebug->integer : 1;
    const bool checking = debug > 1;
    const bool profiling = debug != 0 && vm->symbols != nullptr;

    const std::int32_t callerStack = vm->programStack;
    std::int32_t ps = callerStack - CALL_FRAME_BYTES;
    if (ps <= stackBottom || callerStack > static_cast<std::int64_t>(imageSize)) {
        drop("VM stack overflow");
    }
    store4(image, static_cast<std::uint32_t>(ps), static_cast<std::uint32_t>(RETURN_ENDS_CALL));
    store4(image, static_cast<std::uint32_t>(ps) + 4, 0);
    for (int i = 0; i <= VM_BYTECODE_CALL_ARGS; ++i) {
        store4(image, static_cast<std::uint32_t>(ps + 8 + 4 * i), static_cast<std::uint32_t>(arguments[i]));
    }

    std::int32_t slots[OPSTACK_PAD + OPSTACK_SLOTS + OPSTACK_PAD] = {};
    std::int32_t* const opStack = slots + OPSTACK_PAD;
    int sp = 0;
    std::int32_t pc = static_cast<std::int32_t>(table[0]);
    vmSymbol_t* profileSymbol = profiling ? VM_FunctionSymbolAt(vm, 0) : nullptr;
    const std::int32_t wasRunning = vm->running;
    vm->running = 1;
    vm->breakFunction = 0;

    for (;;) {
        if (static_cast<unsigned>(sp) >= OPSTACK_SLOTS) {
            drop(sp < 0 ? "VM opStack underflow" : "VM opStack overflow");
        }
        if (checking) {
            if (static_cast<std::uint32_t>(pc) >= codeLength) {
                drop("VM pc out of range");
            }
            if (ps <= stackBottom) {
                drop("VM stack overflow");
            }
            if ((ps & 3) != 0) {
                drop("VM program stack misaligned");
            }
            if (profileSymbol != nullptr) {
                ++profileSymbol->profileCount;
            }
        }
        const std::int32_t operand = code[pc + 1];
        const auto a = static_cast<std::uint32_t>(opStack[sp - 1]);
        const auto b = static_cast<std::uint32_t>(opStack[sp]);

#define VV_BRANCH(condition)                                                                                           \
    sp -= 2;                                                                                                           \
    if (condition) {                                                                                                   \
        VM_ChargeBranchBudget();                                                                                       \
        pc = operand;                                                                                                  \
    } else {                                                                                                           \
        pc += 5;                                                                                                       \
    }                                                                                                                  \
    break
#define VV_BINARY(expression)                                                                                          \
    opStack[--sp] = static_cast<std::int32_t>(expression);                                                             \
    pc += 1;                                                                                                           \
    break
#define VV_UNARY(expression)                                                                                           \
    opStack[sp] = static_cast<std::int32_t>(expression);                                                               \
    pc += 1;                                                                                                           \
    break

        switch (code[pc]) {
        case OP_BREAK:
            ++vm->breakCount;
            pc += 1;
            break;
        case OP_ENTER: {
            const std::int32_t before = ps;
            ps = static_cast<std::int32_t>(static_cast<std::uint32_t>(ps) - static_cast<std::uint32_t>(operand));
            if (ps <= stackBottom || ps > static_cast<std::int64_t>(imageSize)) {
                drop("VM stack overflow");
            }
            if (profiling) {
                profileSymbol = VM_FunctionSymbolAt(vm, pc);
            }
            if (checking) {
                store4(image, (static_cast<std::uint32_t>(ps) + 4) & mask & ~3u, static_cast<std::uint32_t>(before));
            }
            pc += 5;
            break;
        }
        case OP_LEAVE: {
            ps = static_cast<std::int32_t>(static_cast<std::uint32_t>(ps) + static_cast<std::uint32_t>(operand));
            const auto back = static_cast<std::int32_t>(load4(image, static_cast<std::uint32_t>(ps) & mask & ~3u));
            if (back == RETURN_ENDS_CALL) {
                vm->running = wasRunning;
                if (sp != 1) {
                    Com_RaiseError(ERRLVL_DROP, "Interpreter error: opStack = %i", sp);
                }
                vm->programStack = callerStack;
                return opStack[1];
            }
            if (static_cast<std::uint32_t>(back) >= codeLength || returnPoints[back] == 0) {
                Com_RaiseError(ERRLVL_DROP, "VM: return to %i, where no call returns", back);
            }
            pc = back;
            if (profiling) {
                profileSymbol = VM_FunctionSymbolAt(vm, pc);
            }
            break;
        }
        case OP_CALL: {
            const auto target = static_cast<std::int32_t>(b);
            --sp;
            store4(image, static_cast<std::uint32_t>(ps) & mask & ~3u, static_cast<std::uint32_t>(pc + 1));
            if (target >= 0) {
                if (static_cast<std::uint32_t>(target) >= instructionCount) {
                    Com_RaiseError(ERRLVL_DROP, "VM: call to instruction %i outside the code", target);
                }
                VM_ChargeBranchBudget();
                pc = static_cast<std::int32_t>(table[target]);
                break;
            }
            // A system call: the number goes into the scratch word of this frame; the arguments follow it.
            const std::uint32_t numberAt = (static_cast<std::uint32_t>(ps) + 4) & mask & ~3u;
            const std::uint32_t saved = load4(image, numberAt);
            std::intptr_t args[1 + VM_MAX_TRAP_ARGS];
            args[0] = -(target + 1);
            store4(image, numberAt, static_cast<std::uint32_t>(args[0]));
            for (int i = 1; i <= VM_MAX_TRAP_ARGS; ++i) {
                args[i] = static_cast<std::int32_t>(load4(
                    image, (static_cast<std::uint32_t>(ps) + 4 + 4 * static_cast<std::uint32_t>(i)) & mask & ~3u));
            }
            vm->programStack = ps - 4;
            const std::intptr_t result = VM_DispatchTrap(vm, args);
            if (checking) {
                store4(image, numberAt, saved);
            }
            opStack[++sp] = static_cast<std::int32_t>(result);
            pc += 1;
            break;
        }
        case OP_PUSH:
            opStack[++sp] = 0;
            pc += 1;
            break;
        case OP_POP:
            --sp;
            pc += 1;
            break;
        case OP_CONST:
            opStack[++sp] = operand;
            pc += 5;
            break;
        case OP_LOCAL:
            opStack[++sp] =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(ps) + static_cast<std::uint32_t>(operand));
            pc += 5;
            break;
        case OP_JUMP: {
            --sp;
            if (b >= instructionCount) {
                Com_RaiseError(ERRLVL_DROP, "VM: jump to instruction %i outside the code", static_cast<int>(b));
            }
            VM_ChargeBranchBudget();
            pc = static_cast<std::int32_t>(table[b]);
            break;
        }
        case OP_EQ: VV_BRANCH(a == b);
        case OP_NE: VV_BRANCH(a != b);
        case OP_LTI: VV_BRANCH(static_cast<std::int32_t>(a) < static_cast<std::int32_t>(b));
        case OP_LEI: VV_BRANCH(static_cast<std::int32_t>(a) <= static_cast<std::int32_t>(b));
        case OP_GTI: VV_BRANCH(static_cast<std::int32_t>(a) > static_cast<std::int32_t>(b));
        case OP_GEI: VV_BRANCH(static_cast<std::int32_t>(a) >= static_cast<std::int32_t>(b));
        case OP_LTU: VV_BRANCH(a < b);
        case OP_LEU: VV_BRANCH(a <= b);
        case OP_GTU: VV_BRANCH(a > b);
        case OP_GEU: VV_BRANCH(a >= b);
        case OP_EQF: VV_BRANCH(asFloat(static_cast<std::int32_t>(a)) == asFloat(static_cast<std::int32_t>(b)));
        case OP_NEF: VV_BRANCH(asFloat(static_cast<std::int32_t>(a)) != asFloat(static_cast<std::int32_t>(b)));
        case OP_LTF: VV_BRANCH(asFloat(static_cast<std::int32_t>(a)) < asFloat(static_cast<std::int32_t>(b)));
        case OP_LEF: VV_BRANCH(asFloat(static_cast<std::int32_t>(a)) <= asFloat(static_cast<std::int32_t>(b)));
        case OP_GTF: VV_BRANCH(asFloat(static_cast<std::int32_t>(a)) > asFloat(static_cast<std::int32_t>(b)));
        case OP_GEF: VV_BRANCH(asFloat(static_cast<std::int32_t>(a)) >= asFloat(static_cast<std::int32_t>(b)));
        case OP_LOAD1: VV_UNARY(image[b & mask]);
        case OP_LOAD2: {
            std::uint16_t half;
            std::memcpy(&half, image + (b & mask), 2);
            VV_UNARY(half);
        }
        case OP_LOAD4:
            if (checking && (b & 3) != 0) {
                drop("OP_LOAD4 misaligned");
            }
            VV_UNARY(load4(image, b & mask));
        case OP_STORE1:
            image[a & mask] = static_cast<std::uint8_t>(b);
            sp -= 2;
            pc += 1;
            break;
        case OP_STORE2: {
            const auto half = static_cast<std::uint16_t>(b);
            std::memcpy(image + (a & mask & ~1u), &half, 2);
            sp -= 2;
            pc += 1;
            break;
        }
        case OP_STORE4:
            store4(image, a & mask & ~3u, b);
            sp -= 2;
            pc += 1;
            break;
        case OP_ARG:
            store4(image, (static_cast<std::uint32_t>(ps) + static_cast<std::uint32_t>(operand)) & mask & ~3u, b);
            --sp;
            pc += 2;
            break;
        case OP_BLOCK_COPY:
            blockCopy(image, imageSize, a & mask, b & mask, operand);
            sp -= 2;
            pc += 5;
            break;
        case OP_SEX8: VV_UNARY(static_cast<std::int8_t>(b));
        case OP_SEX16: VV_UNARY(static_cast<std::int16_t>(b));
        case OP_NEGI: VV_UNARY(0u - b);
        case OP_ADD: VV_BINARY(a + b);
        case OP_SUB: VV_BINARY(a - b);
        case OP_DIVI:
        case OP_MODI: {
            const auto dividend = static_cast<std::int32_t>(a);
            const auto divisor = static_cast<std::int32_t>(b);
            if (divisor == 0) {
                drop("VM: integer division by zero");
            }
            if (dividend == INT_MIN && divisor == -1) {
                drop("VM: integer division overflow");
            }
            VV_BINARY(code[pc] == OP_DIVI ? dividend / divisor : dividend % divisor);
        }
        case OP_DIVU:
        case OP_MODU:
            if (b == 0) {
                drop("VM: integer division by zero");
            }
            VV_BINARY(code[pc] == OP_DIVU ? a / b : a % b);
        case OP_MULI:
        case OP_MULU: VV_BINARY(a * b);
        case OP_BAND: VV_BINARY(a & b);
        case OP_BOR: VV_BINARY(a | b);
        case OP_BXOR: VV_BINARY(a ^ b);
        case OP_BCOM: VV_UNARY(~b);
        case OP_LSH: VV_BINARY(a << (b & 31));
        case OP_RSHI: VV_BINARY(static_cast<std::int32_t>(a) >> (b & 31));
        case OP_RSHU: VV_BINARY(a >> (b & 31));
        case OP_NEGF: VV_UNARY(b ^ 0x80000000u);
        case OP_ADDF: VV_BINARY(asWord(asFloat(static_cast<std::int32_t>(a)) + asFloat(static_cast<std::int32_t>(b))));
        case OP_SUBF: VV_BINARY(asWord(asFloat(static_cast<std::int32_t>(a)) - asFloat(static_cast<std::int32_t>(b))));
        case OP_DIVF: VV_BINARY(asWord(asFloat(static_cast<std::int32_t>(a)) / asFloat(static_cast<std::int32_t>(b))));
        case OP_MULF: VV_BINARY(asWord(asFloat(static_cast<std::int32_t>(a)) * asFloat(static_cast<std::int32_t>(b))));
        case OP_CVIF: VV_UNARY(asWord(static_cast<float>(static_cast<std::int32_t>(b))));
        case OP_CVFI: VV_UNARY(floatToInt(asFloat(static_cast<std::int32_t>(b))));
        default: drop("Bad VM instruction");
        }
#undef VV_BRANCH
#undef VV_BINARY
#undef VV_UNARY
    }
}
