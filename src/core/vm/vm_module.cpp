// Module records: creation, restart, destruction and calls.
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/vm/vm_guard.h"
#include "core/vm/vm_ids.h"
#include "core/vm/vm_local.h"
#include "platform/sys.h"

#include <bit>
#include <cstdarg>

// Static storage starts as zero, so before VM_Startup no record has a name, no module is active
// and no branch budget is set.
vmSystem_t vms;

namespace {
// Owns a buffer from FS_ReadFile and gives it back on each way out of the scope, also when an
// error is thrown while the file is being used. Pass it by reference: a copy would free the same
// buffer twice.
struct fileBuffer_t {
    void* data = nullptr;
    std::int32_t length = -1;
    ~fileBuffer_t() {
        if (data != nullptr) {
            FS_FreeFile(data);
        }
    }
};

// Marks a record free (its name becomes empty) and gives it a new generation, which makes every
// earlier moduleMark_t for it stale. It releases nothing itself, so VM_Destroy calls releaseCode
// first.
void clearRecord(vm_t* vm) {
    const std::uint32_t generation = ++vms.generations;
    std::memset(static_cast<void*>(vm), 0, sizeof(*vm));
    vm->generation = generation;
    if (vms.vmActive == vm) {
        vms.vmActive = nullptr;
    }
    if (vms.vmLastCalled == vm) {
        vms.vmLastCalled = nullptr;
    }
}

// Reads "vm/<name>.jxvm"; false when the file is missing.
bool readBytecodeFile(const vm_t* vm, fileBuffer_t& file, char (&path)[MAX_JXPATH]) {
    Com_sprintf(path, sizeof(path), "vm/%s.jxvm", vm->name);
    Com_Print("Loading vm file %s.\n", path);
    file.length = FS_ReadFile(path, &file.data);
    return file.data != nullptr && file.length >= 0;
}

// The header, checked against the file it came from: every range must lie inside the file and every size
// must fit an image. Drops with "%s has bad header" otherwise.
bytecodeHeader_t checkedHeader(vm_t* vm, const fileBuffer_t& file, const char* path) {
    bytecodeHeader_t header{};
    bool good = file.length >= static_cast<std::int32_t>(sizeof(header));
    if (good) {
        std::memcpy(&header, file.data, sizeof(header));
        // Widened to 64 bits so that sums of header fields cannot wrap: an offset of 0x7FFFFFFF
        // plus a length of 16 is then too large for the file instead of negative.
        const std::int64_t length = file.length;
        const std::int64_t data = header.dataLength;
        const std::int64_t lit = header.litLength;
        const std::int64_t bss = header.bssLength;
        // The size limit sets heap and stack aside first, so the image rounded up in loadBytecode
        // is at most 0x40000000 bytes and still fits a 32-bit integer with its padding.
        good = header.magic == VM_MAGIC && header.instructionCount >= 1 && header.codeLength >= 1 && data >= 0 &&
               lit >= 0 && bss >= 0 && header.codeOffset >= 0 && header.dataOffset >= 0 &&
               header.codeOffset + static_cast<std::int64_t>(header.codeLength) <= length &&
               header.dataOffset + data + lit <= length &&
               data + lit + bss <= VM_MAX_IMAGE_BYTES - VM_LOCAL_HEAP_BYTES - VM_STACK_BYTES &&
               header.instructionCount <= header.codeLength;
    }
    if (!good) {
        clearRecord(vm);
        Com_RaiseError(ERRLVL_DROP, "%s has bad header", path);
    }
    return header;
}

// The lit bytes follow the data bytes in the file and in the image, so one copy serves both. The
// bss range behind them has no bytes in the file and is not touched here.
void copyInitialisedData(vm_t* vm, const fileBuffer_t& file, const bytecodeHeader_t& header) {
    const auto* bytes = static_cast<const std::uint8_t*>(file.data);
    std::memcpy(vm->dataBase, bytes + header.dataOffset,
                static_cast<std::size_t>(header.dataLength) + static_cast<std::size_t>(header.litLength));
}

void freshHeap(vm_t* vm) {
    vm->heapHead = 0;
    vm->heapTail = VM_LOCAL_HEAP_BYTES;
}

bool loadNative(vm_t* vm) {
    Com_Print("Loading dll file %s.\n", vm->name);
    sysModuleEntry_t entry = nullptr;
    vm->libraryHandle = Sys_LoadNativeModule(vm->name, &entry, VM_NativeTrapBridge);
    // A library that loads but yields no entry point counts as a failure too. The handle is
    // cleared after unloading, or releaseCode would later unload it a second time.
    if (vm->libraryHandle == nullptr || entry == nullptr) {
        Sys_UnloadDll(vm->libraryHandle);
        vm->libraryHandle = nullptr;
        Com_Print("Failed to load dll, looking for jxvm.\n");
        return false;
    }
    vm->entry = entry;
    vm->heapBase = 0;
    freshHeap(vm);
    // A native module has no image, so its heap gets a block of its own. Its dataBase stays null,
    // which is how VM_Restart and VM_HostPointerFor tell it from bytecode.
    vm->nativeHeap = static_cast<std::uint8_t*>(Hunk_Grab(VM_LOCAL_HEAP_BYTES));
    return true;
}

// Loads the bytecode into a fresh image and prepares one of the engines. False when there is no file.
bool loadBytecode(vm_t* vm, std::int32_t loadMode) {
    fileBuffer_t file;
    char path[MAX_JXPATH];
    if (!readBytecodeFile(vm, file, path)) {
        Com_Print("Failed.\n");
        clearRecord(vm);
        return false;
    }
    const bytecodeHeader_t header = checkedHeader(vm, file, path);
    vm->dataSize = header.dataLength + header.litLength + header.bssLength;
    // A power of two lets dataMask keep an address inside the image with a single AND: if 100000
    // bytes are needed, the image has 131072 and the mask is 0x1FFFF.
    const auto imageSize = static_cast<std::int32_t>(std::bit_ceil(
        static_cast<std::uint32_t>(vm->dataSize) + static_cast<std::uint32_t>(VM_LOCAL_HEAP_BYTES + VM_STACK_BYTES)));
    vm->heapBase = vm->dataSize;
    freshHeap(vm);
    vm->dataBase = static_cast<std::uint8_t*>(Hunk_Grab(imageSize + VM_IMAGE_PADDING));
    vm->dataMask = imageSize - 1;
    copyInitialisedData(vm, file, header);
    vm->instructionCount = header.instructionCount;
    vm->bytecodeLength = header.codeLength;
    vm->instructionPointersLength = header.instructionCount * 4;
    vm->instructionPointers = static_cast<std::intptr_t*>(
        Hunk_Grab(header.instructionCount * static_cast<std::int32_t>(sizeof(std::intptr_t))));
    vm->codeLength = header.codeLength;
    // The stack takes the last bytes of the image and programStack starts at its upper end.
    // Whatever the rounding added lies between the heap and the stack.
    vm->stackBottom = imageSize - VM_STACK_BYTES;
    vm->programStack = imageSize;

    // Only a view into the file buffer, which is freed when this function returns: an engine must
    // take what it needs while it prepares.
    const std::span<const std::uint8_t> code(static_cast<const std::uint8_t*>(file.data) + header.codeOffset,
                                             static_cast<std::size_t>(header.codeLength));
    try {
        // A request for compiled code settles for the interpreter where the host cannot run the
        // generated code. runModule later picks the engine by vm->compiled.
        if (loadMode >= VMLOAD_COMPILED && VM_CanRunCompiled()) {
            vm->compiled = 1;
            VM_CompileX86(vm, &header, code);
        } else {
            vm->compiled = 0;
            VM_PrepareInterpreter(vm, &header, code);
        }
    } catch (...) {
        // With its name still set, the half-loaded record would be found by the next VM_Create and
        // returned as a working module.
        clearRecord(vm);
        throw;
    }
    return true;
}

void releaseNow(void* library, void* executable, std::int32_t executableBytes) {
    if (executable != nullptr) {
        VM_FreeCompiled(executable, executableBytes);
    }
    Sys_UnloadDll(library);
}

// Frees the code of a record, or keeps it for later while it may still be on the host stack.
void releaseCode(vm_t* vm) {
    if (vm->libraryHandle == nullptr && vm->executable == nullptr) {
        return;
    }
    // callNesting counts the frames of all modules, so code may wait here although only another
    // module is running. The handles are copied because VM_Destroy clears the record right
    // afterwards.
    if (vms.callNesting > 0 && vms.pendingCount < VM_MAX_PENDING_RELEASES) {
        vms.pending[vms.pendingCount++] = {vm->libraryHandle, vm->executable, vm->executableBytes};
    } else {
        releaseNow(vm->libraryHandle, vm->executable, vm->executableBytes);
    }
}

// Called by leaveCall once the nesting is back at zero, when no frame of a module can return into
// the code being freed.
void releasePending() {
    while (vms.pendingCount > 0) {
        const vmPendingRelease_t release = vms.pending[--vms.pendingCount];
        releaseNow(release.library, release.executable, release.executableBytes);
    }
}

// Remembers which module a record held at one moment. A mark with generation 7 is dead once the
// slot is cleared to 8, and stays dead when a new module is loaded there as 9, even under the same
// name.
struct moduleMark_t {
    vm_t* vm;
    std::uint32_t generation;
    bool alive() const { return vm != nullptr && vm->generation == generation && vm->name[0] != '\0'; }
};

// A native entry point gets words 0 to 16 spelt out as arguments, so VM_CALL_ARGS must not fall
// below 16; the engines take the array itself.
std::intptr_t runModule(vm_t* vm, const std::intptr_t* words) {
    if (vm->entry != nullptr) {
        return vm->entry(words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8],
                         words[9], words[10], words[11], words[12], words[13], words[14], words[15], words[16]);
    }
    return vm->compiled ? VM_RunCompiled(vm, words) : VM_RunInterpreted(vm, words);
}

// After a call, normal or unwinding: the previous module becomes active again, and the callee's program
// stack is back where the call found it.
void leaveCall(const moduleMark_t& callee, const moduleMark_t& previous, std::int32_t programStack,
               std::int32_t running) {
    // If the callee was destroyed during its call, the record is now empty or holds another
    // module, and writing the old values back would corrupt it.
    if (callee.alive()) {
        --callee.vm->callDepth;
        callee.vm->programStack = programStack;
        callee.vm->running = running;
    }
    // With no previous module, the callee stays active after the outermost call, so VM_GetActive
    // still names it.
    if (previous.alive()) {
        vms.vmActive = previous.vm;
    } else if (callee.alive()) {
        vms.vmActive = callee.vm;
    } else {
        vms.vmActive = nullptr;
    }
    if (--vms.callNesting == 0) {
        releasePending();
    }
}

std::intptr_t callModule(vm_t* vm, const std::intptr_t* words) {
    // Tested before any state changes, so this drop needs no leaveCall. With a limit of 32, the
    // 33rd nested call fails.
    if (vms.callNesting >= VM_MAX_CALL_NESTING) {
        Com_RaiseError(ERRLVL_DROP, "VM_Call: calls nested more than %d deep", VM_MAX_CALL_NESTING);
    }
    const moduleMark_t previous{vms.vmActive, vms.vmActive ? vms.vmActive->generation : 0};
    const moduleMark_t callee{vm, vm->generation};
    const std::int32_t programStack = vm->programStack;
    const std::int32_t running = vm->running;
    vms.vmActive = vm;
    vms.vmLastCalled = vm;
    ++vm->callDepth;
    ++vms.callNesting;
    std::intptr_t result = 0;
    try {
        result = VM_ForeignCall([vm, words] { return runModule(vm, words); });
    } catch (...) {
        // An error passes through here on its way to the caller. Without this step callNesting
        // would stay raised and the pending code would not be freed.
        leaveCall(callee, previous, programStack, running);
        throw;
    }
    leaveCall(callee, previous, programStack, running);
    return result;
}
} // namespace

void VM_Startup() {
    Cvar_Get("vm_cgame", "0", CVAR_ARCHIVE | CVAR_IN_SYSTEMINFO);
    Cvar_Get("vm_game", "0", CVAR_ARCHIVE | CVAR_IN_SYSTEMINFO);
    Cvar_Get("vm_ui", "0", CVAR_ARCHIVE | CVAR_IN_SYSTEMINFO);
    vms.vmdebug = Cvar_Get("vmdebug", "1", 0);
    Cmd_AddCommand("vmprofile", VM_ProfileCmd);
    Cmd_AddCommand("vminfo", VM_ListCmd);
    // The records are wiped, not released: a module still loaded would lose its library or machine
    // code, so VM_ReleaseAll has to come before a second start.
    for (vm_t& vm : vms.modules) {
        clearRecord(&vm);
    }
    vms.vmActive = nullptr;
    vms.vmLastCalled = nullptr;
}

// A name that is already loaded, compared without regard to case, gives back the existing record;
// the handler and load mode passed in are then ignored. The result is null when no bytecode file
// exists, while bad arguments or a full table are fatal.
vm_t* VM_Create(const char* name, vmTrapHandler_t trapHandler, std::int32_t loadMode) {
    if (name == nullptr || name[0] == '\0' || trapHandler == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "VM_Create: bad parms");
    }
    if (vms.vmdebug == nullptr) {
        vms.vmdebug = Cvar_Get("vmdebug", "1", 0);
    }
    vm_t* vm = nullptr;
    for (vm_t& record : vms.modules) {
        if (record.name[0] != '\0' && Str_ICompare(record.name, name) == 0) {
            return &record;
        }
        // The free record is only remembered, because the name may still turn up further on. With
        // slot 0 free and the module in slot 1, stopping early would load it twice.
        if (record.name[0] == '\0' && vm == nullptr) {
            vm = &record;
        }
    }
    if (vm == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "VM_Create: no free vm_t");
    }
    clearRecord(vm);
    Jx_strncpyz(vm->name, name, sizeof(vm->name));
    vm->trapHandler = trapHandler;

    if (loadMode == VMLOAD_NATIVE) {
        if (loadNative(vm)) {
            return vm;
        }
        loadMode = VMLOAD_COMPILED;
    }
    if (!loadBytecode(vm, loadMode)) {
        return nullptr;
    }
    VM_ReadSymbolFile(vm);
    return vm;
}

// Callers must go on with the returned pointer: a native module is destroyed and created again,
// perhaps in another record, and the result can be null. A bytecode module keeps its record and
// its image address.
vm_t* VM_Restart(vm_t* vm) {
    if (vm->dataBase == nullptr) {
        // Copied out first, because VM_Destroy zeroes the record that holds the name and the
        // handler.
        char name[sizeof(vm->name)];
        Jx_strncpyz(name, vm->name, sizeof(name));
        const vmTrapHandler_t handler = vm->trapHandler;
        VM_Destroy(vm);
        return VM_Create(name, handler, VMLOAD_NATIVE);
    }
    Com_Print("VM_Restart()\n");
    fileBuffer_t file;
    char path[MAX_JXPATH];
    if (!readBytecodeFile(vm, file, path)) {
        Com_RaiseError(ERRLVL_DROP, "VM_Restart failed.\n");
    }
    const bytecodeHeader_t header = checkedHeader(vm, file, path);
    // Code, tables and symbols stay: a file of other sizes does not fit them.
    if (header.instructionCount != vm->instructionCount || header.codeLength != vm->bytecodeLength ||
        header.dataLength + header.litLength + header.bssLength != vm->dataSize) {
        Com_RaiseError(ERRLVL_DROP, "VM_Restart: %s no longer has the sizes of the loaded module", path);
    }
    FS_CloseModuleHandles(vm); // the module starts over and has no way to know them again
    // Covers bss and heap as well, which the copy from the file does not fill. The stack at the
    // end of the image is left alone.
    std::memset(vm->dataBase, 0, static_cast<std::size_t>(vm->dataSize) + VM_LOCAL_HEAP_BYTES);
    copyInitialisedData(vm, file, header);
    freshHeap(vm);
    return vm;
}

// clearRecord must come last, since releaseCode needs the handles it wipes. A module may be
// destroyed from inside its own system call: its code then waits in the pending list and
// VM_DispatchTrap ends the interrupted call.
void VM_Destroy(vm_t* vm) {
    if (vm == nullptr) {
        return;
    }
    releaseCode(vm);
    VM_IdReleaseModule(vm);
    FS_CloseModuleHandles(vm);
    clearRecord(vm);
}

void VM_ReleaseAll() {
    for (vm_t& vm : vms.modules) {
        if (vm.name[0] != '\0') {
            VM_Destroy(&vm);
        }
    }
    vms.vmActive = nullptr;
    vms.vmLastCalled = nullptr;
}

// Arguments are read as std::intptr_t, so callers must pass that type; a plain int has a different
// size on a 64-bit host.
std::intptr_t VM_Call(vm_t* vm, std::intptr_t command, ...) {
    if (vm == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "VM_Call with NULL vm");
    }
    std::intptr_t words[1 + VM_CALL_ARGS];
    words[0] = command;
    va_list args;
    va_start(args, command);
    for (int i = 1; i <= VM_CALL_ARGS; ++i) {
        words[i] = va_arg(args, std::intptr_t);
    }
    va_end(args);
    return callModule(vm, words);
}

vm_t* VM_GetActive() {
    return vms.vmActive;
}

vm_t* VM_GetLastCalled() {
    return vms.vmLastCalled;
}

// Gives null for a zero word, and also while no module is active, even if vm itself is valid.
void* VM_HostPointerFor(vm_t* vm, std::intptr_t value) {
    if (value == 0 || vm == nullptr || vms.vmActive == nullptr) {
        return nullptr;
    }
    if (vm->dataBase == nullptr) {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the call word is a native module's pointer
        return reinterpret_cast<void*>(value);
    }
    // The mask wraps an address into the image: with 0x20000 bytes, 0x20010 becomes offset 0x10
    // and -4 becomes 0x1FFFC. It bounds the start only, not the length a caller goes on to use.
    return vm->dataBase + (static_cast<std::uint32_t>(value) & static_cast<std::uint32_t>(vm->dataMask));
}

void* VM_HostPointer(std::intptr_t value) {
    return VM_HostPointerFor(vms.vmActive, value);
}

std::intptr_t VM_DispatchTrap(vm_t* vm, std::intptr_t* args) {
    // Taken before the handler runs, since the handler may destroy the module and even load
    // another into the same record.
    const moduleMark_t caller{vm, vm->generation};
    return VM_ServiceCall([vm, args, caller] {
        const std::intptr_t result = vm->trapHandler(args);
        if (!caller.alive()) {
            // Its image and code may be gone: the interrupted code must not run on.
            Com_RaiseError(ERRLVL_DROP, "VM_Call: a module was destroyed inside its own system call");
        }
        return result;
    });
}

// A library's system call does not say which module made it, so vmActive decides whose handler
// runs. That is why callModule sets it and leaveCall puts it back. With no active module the
// answer is 0.
std::intptr_t VM_NativeTrapBridge(std::intptr_t number, ...) {
    vm_t* vm = vms.vmActive;
    if (vm == nullptr) {
        return 0;
    }
    std::intptr_t args[1 + VM_MAX_TRAP_ARGS];
    args[0] = number;
    va_list list;
    va_start(list, number);
    for (int i = 1; i <= VM_MAX_TRAP_ARGS; ++i) {
        args[i] = va_arg(list, std::intptr_t);
    }
    va_end(list);
    return VM_DispatchTrap(vm, args);
}

void VM_SetBranchBudget(std::int64_t branches) {
    vms.branchBudget = branches;
}

void VM_ChargeBranchBudget(std::int64_t branches) {
    if (vms.branchBudget <= 0) {
        return; // no budget is set
    }
    // The charge that brings the budget to zero is the one that drops: with 3 set, two single
    // branches pass and the third raises the error.
    vms.branchBudget -= branches;
    if (vms.branchBudget <= 0) {
        vms.branchBudget = 1; // stays spent: every later branch drops too
        Com_RaiseError(ERRLVL_DROP, "VM: branch budget used up");
    }
}
