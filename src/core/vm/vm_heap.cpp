// The local heap of the active module: permanent blocks from its start, temporary ones from its end.
#include "core/common/common.h"
#include "core/vm/vm_local.h"

namespace {
constexpr std::int64_t roundUp4(std::int64_t value) {
    return (value + 3) & ~std::int64_t{3};
}

// The module-side address of a heap offset: a VM address for bytecode, a host address for native.
std::intptr_t moduleAddress(const vm_t* vm, std::int32_t offset) {
    if (vm->dataBase == nullptr) {
        return reinterpret_cast<std::intptr_t>(vm->nativeHeap + offset);
    }
    return vm->heapBase + offset;
}

std::uint8_t* hostAddress(const vm_t* vm, std::int32_t offset) {
    return vm->dataBase == nullptr ? vm->nativeHeap + offset : vm->dataBase + vm->heapBase + offset;
}

// overflow: the drop error's format, with (new head, tail).
std::intptr_t allocate(std::int32_t size, bool aligned, const char* function, const char* overflow) {
    vm_t* vm = vms.vmActive;
    if (vm == nullptr) {
        return 0;
    }
    if (size < 0) {
        Com_RaiseError(ERRLVL_DROP, "%s: negative size %d", function, size);
    }
    const auto start = static_cast<std::int32_t>(aligned ? roundUp4(vm->heapHead) : vm->heapHead);
    const std::int64_t end = std::int64_t{start} + size;
    if (end > vm->heapTail) {
        Com_RaiseError(ERRLVL_DROP, overflow, static_cast<int>(end), vm->heapTail);
    }
    vm->heapHead = static_cast<std::int32_t>(end);
    return moduleAddress(vm, start);
}
} // namespace

std::intptr_t VM_Local_Alloc(std::int32_t size) {
    return allocate(size, true, "VM_Local_Alloc", "VM_Local_Alloc: buffer exceeded tail (%d > %d)");
}

std::intptr_t VM_Local_AllocUnaligned(std::int32_t size) {
    return allocate(size, false, "VM_Local_AllocUnaligned", "VM_Local_AllocUnaligned: buffer exceeded tail (%d > %d)");
}

std::intptr_t VM_Local_CopyString(const char* text) {
    vm_t* vm = vms.vmActive;
    if (vm == nullptr) {
        return 0;
    }
    const auto length = static_cast<std::int32_t>(std::strlen(text));
    const std::intptr_t address = VM_Local_Alloc(length + 1);
    const auto offset = static_cast<std::int32_t>(address - moduleAddress(vm, 0));
    // the module's text may lie in the free part of its own heap, where the copy now goes
    std::memmove(hostAddress(vm, offset), text, static_cast<std::size_t>(length) + 1);
    return address;
}

std::intptr_t VM_Local_TempAlloc(std::int32_t size) {
    vm_t* vm = vms.vmActive;
    if (vm == nullptr) {
        return 0;
    }
    if (size < 0) {
        Com_RaiseError(ERRLVL_DROP, "VM_Local_TempAlloc: negative size %d", size);
    }
    const std::int64_t tail = vm->heapTail - roundUp4(size);
    if (tail < vm->heapHead) {
        Com_RaiseError(ERRLVL_DROP, "VM_Local_TempAlloc: buffer exceeded head (%d > %d)", static_cast<int>(tail),
                       vm->heapHead);
    }
    vm->heapTail = static_cast<std::int32_t>(tail);
    return moduleAddress(vm, vm->heapTail);
}

void BG_TempFree(std::int32_t size) {
    vm_t* vm = vms.vmActive;
    if (vm == nullptr) {
        return;
    }
    if (size < 0) {
        Com_RaiseError(ERRLVL_DROP, "BG_TempFree: negative size %d", size);
    }
    const std::int64_t tail = vm->heapTail + roundUp4(size);
    if (tail > VM_LOCAL_HEAP_BYTES) {
        Com_RaiseError(ERRLVL_DROP, "BG_TempFree: tail greater than size (%d > %d)", static_cast<int>(tail),
                       VM_LOCAL_HEAP_BYTES);
    }
    vm->heapTail = static_cast<std::int32_t>(tail);
}
