// What the module code, the two engines and the commands share inside the virtual machine.
#pragma once

#include "core/vm/vm.h"

#include <cstdint>
#include <cstring>
#include <span>

struct configVar_t;

inline constexpr int VM_MAX_CALL_NESTING = 32; // VM_Call frames of all modules on the host stack at once
inline constexpr int VM_IMAGE_PADDING = 8;     // zero bytes behind the image for loads at its last address
inline constexpr int VM_MAX_PENDING_RELEASES = 8;
inline constexpr std::int32_t VM_MAX_IMAGE_BYTES = 0x40000000;

// Machine code and libraries of modules destroyed while their code is still on the host stack.
struct vmPendingRelease_t {
    void* library;
    void* executable;
    std::int32_t executableBytes;
};

// The subsystem's state.
struct vmSystem_t {
    vm_t modules[MAX_VM];
    vm_t* vmActive;            // the module whose code runs or whose system call is served
    vm_t* vmLastCalled;        // the module of the latest VM_Call, for "vmprofile"
    std::int32_t callNesting;  // VM_Call frames now on the host stack
    std::uint32_t generations; // source of vm_t::generation
    std::int64_t branchBudget; // taken branches left before a drop, 0: no limit
    configVar_t* vmdebug;
    vmPendingRelease_t pending[VM_MAX_PENDING_RELEASES];
    std::int32_t pendingCount;
};
extern vmSystem_t vms;

// Decodes the bytecode once for either engine: instruction positions, lengths and branch targets. Drops
// with a message naming the module when the code is malformed; fills positions[instructionCount].
void VM_DecodeCode(const vm_t* vm, std::span<const std::uint8_t> code, std::span<std::int32_t> positions,
                   const char* engine);

void VM_PrepareInterpreter(vm_t* vm, const bytecodeHeader_t* header, std::span<const std::uint8_t> code);
std::intptr_t VM_RunInterpreted(vm_t* vm, const std::intptr_t* arguments);
void VM_CompileX86(vm_t* vm, const bytecodeHeader_t* header, std::span<const std::uint8_t> code);
std::intptr_t VM_RunCompiled(vm_t* vm, const std::intptr_t* arguments);
// True where generated 32-bit x86 code can run on this host.
bool VM_CanRunCompiled();
// Gives the machine code of a compiled module back to the system.
void VM_FreeCompiled(void* executable, std::int32_t bytes);

// Runs the owner's handler for one system call of a module; args[0] is the call number. An error inside is
// carried to the VM_Call site; a module destroyed under its own call ends that call with a drop error.
std::intptr_t VM_DispatchTrap(vm_t* vm, std::intptr_t* args);
// Counts taken branches against the budget (VM_SetBranchBudget); a block copy counts one per 16 words.
void VM_ChargeBranchBudget(std::int64_t branches = 1);

// One taken branch, cheap while no budget is set.
inline void VM_ChargeOneBranch() {
    if (vms.branchBudget > 0) {
        VM_ChargeBranchBudget(1);
    }
}

inline std::uint32_t VM_ReadWord(const std::uint8_t* at) {
    std::uint32_t value = 0;
    std::memcpy(&value, at, 4);
    return value;
}
inline void VM_WriteWord(std::uint8_t* at, std::uint32_t value) {
    std::memcpy(at, &value, 4);
}
