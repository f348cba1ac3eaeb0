// Compiled modules: the executable block, its small routines (entry, call bridge, float conversion) and
// one call into generated code. Generated code runs only on a 32-bit x86 host; elsewhere compiled mode
// interprets.
#include "core/common/common.h"
#include "core/memory/zone.h"
#include "core/vm/vm_guard.h"
#include "core/vm/vm_local.h"
#include "core/vm/vm_x86.h"
#include "platform/sys.h"

#if defined(__i386__)
// Entered from generated code, whose stack may be aligned to 4 bytes only.
#define VV_FROM_GENERATED_CODE __attribute__((force_align_arg_pointer, cdecl))
#else
#define VV_FROM_GENERATED_CODE
#endif

namespace {
constexpr std::int32_t CALL_FRAME_BYTES = 48;
// Host stack that one run's module calls may take: 4096 calls of a return address, the saved program stack
// and the bridge's return address.
constexpr std::uint32_t HOST_STACK_FOR_CALLS = 4096 * 12;
constexpr std::int32_t ROUTINE_BYTES = 160;

// Slots of a module's pointer block, through which its code calls.
enum x86Pointer_t : int {
    X86PTR_CALL_DISPATCH = 0,
    X86PTR_FLOAT_TO_INT = 1,
    X86PTR_ERRORS = 2, // X86ERR_COUNT routines
    X86PTR_SYSTEM_CALL = X86PTR_ERRORS + static_cast<int>(X86ERR_COUNT),
    X86PTR_COUNT
};

constexpr int errorSlot(x86Error_t error) {
    return X86PTR_ERRORS + static_cast<int>(error);
}

// The state of the innermost compiled run, saved and restored around each one.
struct x86RunState_t {
    vm_t* current;
    std::uint32_t operandStackLow; // lowest EDI that a check accepts
    std::uint32_t hostStackLimit;  // lowest ESP at which the bridge still enters a module function
};
x86RunState_t x86;

std::uint32_t address32(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

[[noreturn]] void raiseFromGeneratedCode(const char* text) {
    VM_ServiceCall([text]() -> std::intptr_t { Com_RaiseError(ERRLVL_DROP, "%s", text); });
    Com_RaiseError(ERRLVL_FATAL, "raiseFromGeneratedCode: no landing"); // the service call never returns
}

VV_FROM_GENERATED_CODE void errorBadTarget() {
    raiseFromGeneratedCode("VM: jump or call to an instruction outside the code");
}
VV_FROM_GENERATED_CODE void errorDivideByZero() {
    raiseFromGeneratedCode("VM: integer division by zero");
}
VV_FROM_GENERATED_CODE void errorDivideOverflow() {
    raiseFromGeneratedCode("VM: integer division overflow");
}
VV_FROM_GENERATED_CODE void errorOperandStack() {
    raiseFromGeneratedCode("VM opStack overflow");
}
VV_FROM_GENERATED_CODE void errorProgramStack() {
    raiseFromGeneratedCode("VM stack overflow");
}

// The engine's half of the call bridge. Calls of module functions go straight through the instruction table
// in the bridge's machine code (writeCallDispatch); a system call, target t < 0, arrives here and calls
// number -t-1 with the words above the frame.
VV_FROM_GENERATED_CODE std::int32_t VM_CompiledCallDispatch(std::int32_t target, std::int32_t programStack) {
    return static_cast<std::int32_t>(VM_ServiceCall([target, programStack]() -> std::intptr_t {
        vm_t* vm = x86.current;
        const auto mask = static_cast<std::uint32_t>(vm->dataMask);
        std::intptr_t args[1 + VM_MAX_TRAP_ARGS];
        args[0] = -(target + 1);
        VM_WriteWord(vm->dataBase + ((static_cast<std::uint32_t>(programStack) + 4) & mask & ~3u),
                     static_cast<std::uint32_t>(args[0]));
        for (int i = 1; i <= VM_MAX_TRAP_ARGS; ++i) {
            args[i] = static_cast<std::int32_t>(VM_ReadWord(
                vm->dataBase +
                ((static_cast<std::uint32_t>(programStack) + 4 + 4 * static_cast<std::uint32_t>(i)) & mask & ~3u)));
        }
        vm->programStack = programStack - 4;
        return VM_DispatchTrap(vm, args);
    }));
}

// A small assembler for the routines: bytes, words and short forward jumps.
struct routineWriter_t {
    std::uint8_t* at;
    std::int32_t length;
    void hex(const char* text) {
        x86Translation_t out{at, length, ROUTINE_BYTES, nullptr, 0};
        X86_EmitHexTo(out, text);
        length = out.length;
    }
    void dword(std::uint32_t value) {
        VM_WriteWord(at + length, value);
        length += 4;
    }
    std::uint32_t here() const { return address32(at + length); }
};

// The call bridge: the target is on the operand stack, ESI the program stack. Keeps all but EAX, ECX, EDX.
void writeCallDispatch(routineWriter_t& w, const vm_t* vm, const std::uint32_t* pointers) {
    w.hex("8B 07 83 EF 04 85 C0"); // eax := target; pop; test
    const std::int32_t jumpToSystemCall = w.length;
    w.hex("7C 00"); // jl system call (patched below)
    w.hex("3D");    // cmp eax,count
    w.dword(static_cast<std::uint32_t>(vm->instructionCount));
    w.hex("72 06 FF 15"); // jb ok; call [bad target]
    w.dword(address32(&pointers[errorSlot(X86ERR_BAD_TARGET)]));
    w.hex("3B 25"); // cmp esp,[limit]: too deep a recursion
    w.dword(address32(&x86.hostStackLimit));
    w.hex("77 06 FF 15"); // ja ok; call [program stack]
    w.dword(address32(&pointers[errorSlot(X86ERR_PROGRAM_STACK)]));
    w.hex("56 FF 14 85"); // push esi; call [eax*4+T]
    w.dword(address32(vm->instructionPointers));
    w.hex("5A 3B F2 74 06 FF 15"); // pop edx; the callee must leave ESI as it found it
    w.dword(address32(&pointers[errorSlot(X86ERR_PROGRAM_STACK)]));
    w.hex("C3");
    w.at[jumpToSystemCall + 1] = static_cast<std::uint8_t>(w.length - (jumpToSystemCall + 2));
    w.hex("57 56 50 FF 15"); // push edi; push esi; push eax; call [system call]
    w.dword(address32(&pointers[X86PTR_SYSTEM_CALL]));
    w.hex("83 C4 0C 83 C7 04 89 07 C3"); // the result replaces the target
}

// int32 enter(code, esi, edi, int32* finalEsi): returns the final EDI.
void writeEnter(routineWriter_t& w) {
    w.hex("55 8B EC 53 56 57 8B 75 0C 8B 7D 10 FF 55 08 8B 4D 14 89 31 8B C7 5F 5E 5B 5D C3");
}

// Truncates the x87 top toward zero into EAX; NaN and values out of range give 0x80000000.
void writeFloatToInt(routineWriter_t& w) {
    w.hex("83 EC 04 D9 1C 24 F3 0F 2C 04 24 83 C4 04 C3");
}

using enterRoutine_t = std::int32_t (*)(std::uint32_t code, std::uint32_t esi, std::uint32_t edi,
                                        std::int32_t* finalEsi);
} // namespace

bool VM_CanRunCompiled() {
#if defined(__i386__)
    return true;
#else
    return false;
#endif
}

void VM_FreeCompiled(void* executable, std::int32_t bytes) {
    Sys_FreeExecutable(executable, bytes);
}

void VM_CompileX86(vm_t* vm, const bytecodeHeader_t* header, std::span<const std::uint8_t> code) {
    const auto count = static_cast<std::size_t>(header->instructionCount);
    auto* positions = static_cast<std::int32_t*>(Z_Malloc(header->instructionCount * 4, TAG_VM));
    auto* pointers = static_cast<std::uint32_t*>(Hunk_Grab(X86PTR_COUNT * 4));
    x86Translation_t translation{};
    try {
        VM_DecodeCode(vm, code, {positions, count}, "VM_CompileX86");
        x86Addresses_t addresses{};
        addresses.dataBase = address32(vm->dataBase);
        addresses.dataMask = static_cast<std::uint32_t>(vm->dataMask);
        addresses.stackBottom = static_cast<std::uint32_t>(vm->stackBottom);
        addresses.instructionTable = address32(vm->instructionPointers);
        addresses.callDispatch = address32(&pointers[X86PTR_CALL_DISPATCH]);
        addresses.floatToInt = address32(&pointers[X86PTR_FLOAT_TO_INT]);
        addresses.errors = address32(&pointers[X86PTR_ERRORS]);
        addresses.operandStackLow = address32(&x86.operandStackLow);
        translation = X86_Translate(vm, code, {positions, count},
                                    {vm->dataBase, static_cast<std::size_t>(header->dataLength)}, addresses);
    } catch (...) {
        Z_Free(positions);
        throw;
    }
    Z_Free(positions);

    const std::int32_t bytes = translation.length + 3 * ROUTINE_BYTES;
    auto* block = static_cast<std::uint8_t*>(Sys_AllocExecutable(bytes));
    if (block == nullptr) {
        Z_Free(translation.code);
        Z_Free(translation.entries);
        Com_RaiseError(ERRLVL_DROP, "VM_CompileX86: no executable memory for %d bytes", bytes);
    }
    std::memcpy(block, translation.code, static_cast<std::size_t>(translation.length));
    for (std::size_t i = 0; i < count; ++i) {
        vm->instructionPointers[i] = reinterpret_cast<std::intptr_t>(block + translation.entries[i]);
    }
    Z_Free(translation.code);
    Z_Free(translation.entries);

    routineWriter_t dispatch{block + translation.length, 0};
    writeCallDispatch(dispatch, vm, pointers);
    routineWriter_t convert{block + translation.length + ROUTINE_BYTES, 0};
    writeFloatToInt(convert);
    routineWriter_t enter{block + translation.length + 2 * ROUTINE_BYTES, 0};
    writeEnter(enter);
    pointers[X86PTR_CALL_DISPATCH] = address32(dispatch.at);
    pointers[X86PTR_FLOAT_TO_INT] = address32(convert.at);
    pointers[errorSlot(X86ERR_BAD_TARGET)] = address32(reinterpret_cast<void*>(&errorBadTarget));
    pointers[errorSlot(X86ERR_DIVIDE_BY_ZERO)] = address32(reinterpret_cast<void*>(&errorDivideByZero));
    pointers[errorSlot(X86ERR_DIVIDE_OVERFLOW)] = address32(reinterpret_cast<void*>(&errorDivideOverflow));
    pointers[errorSlot(X86ERR_OPERAND_STACK)] = address32(reinterpret_cast<void*>(&errorOperandStack));
    pointers[errorSlot(X86ERR_PROGRAM_STACK)] = address32(reinterpret_cast<void*>(&errorProgramStack));
    pointers[X86PTR_SYSTEM_CALL] = address32(reinterpret_cast<void*>(&VM_CompiledCallDispatch));

    vm->executable = block;
    vm->executableBytes = bytes;
    vm->compiledEnter = translation.length + 2 * ROUTINE_BYTES;
    vm->compiledPointers = pointers;
    vm->codeBase = block;
    vm->codeLength = translation.length;
    if (!Sys_ProtectExecutable(block, bytes)) {
        Com_RaiseError(ERRLVL_DROP, "VM_CompileX86: VirtualProtect failed");
    }
    Com_Print("VM file %s compiled to %i bytes of code\n", vm->name, translation.length);
}

std::intptr_t VM_RunCompiled(vm_t* vm, const std::intptr_t* arguments) {
    if (!VM_CanRunCompiled()) {
        Com_RaiseError(ERRLVL_FATAL, "VM_RunCompiled: this host cannot run generated code");
    }
    const std::int32_t callerStack = vm->programStack;
    const std::int32_t ps = callerStack - CALL_FRAME_BYTES;
    if (ps <= vm->stackBottom || callerStack > vm->dataMask + 1) {
        Com_RaiseError(ERRLVL_DROP, "VM stack overflow");
    }
    VM_WriteWord(vm->dataBase + ps, static_cast<std::uint32_t>(-1));
    VM_WriteWord(vm->dataBase + ps + 4, 0);
    for (int i = 0; i <= VM_BYTECODE_CALL_ARGS; ++i) {
        VM_WriteWord(vm->dataBase + ps + 8 + 4 * i, static_cast<std::uint32_t>(arguments[i]));
    }

    // Slot 0 stays empty; the result ends in slot 1.
    std::int32_t slots[X86_OPERAND_STACK_MARGIN + X86_OPERAND_SLOTS + X86_OPERAND_STACK_MARGIN] = {};
    std::int32_t* const slot0 = slots + X86_OPERAND_STACK_MARGIN;
    const x86RunState_t saved = x86;
    x86 = {vm, address32(slot0), address32(slots) - HOST_STACK_FOR_CALLS};
    const auto enter = reinterpret_cast<enterRoutine_t>(static_cast<std::uint8_t*>(vm->executable) + vm->compiledEnter);
    std::int32_t finalEsi = 0;
    std::int32_t finalEdi = 0;
    vm->running = 1;
    try {
        finalEdi = static_cast<std::int32_t>(VM_ForeignCall([&]() -> std::intptr_t {
            return enter(static_cast<std::uint32_t>(vm->instructionPointers[0]), static_cast<std::uint32_t>(ps),
                         address32(slot0), &finalEsi);
        }));
    } catch (...) {
        x86 = saved;
        throw;
    }
    x86 = saved;
    vm->running = 0;
    if (static_cast<std::uint32_t>(finalEdi) != address32(slot0 + 1)) {
        Com_RaiseError(ERRLVL_DROP, "opStack corrupted in compiled code");
    }
    if (finalEsi != ps) {
        Com_RaiseError(ERRLVL_DROP, "programStack corrupted in compiled code");
    }
    vm->programStack = callerStack;
    return slot0[1];
}
