// The console commands "vminfo" and "vmprofile".
#include "core/common/common.h"
#include "core/memory/zone.h"
#include "core/vm/vm_local.h"

#include <cstdlib>

// Reports on loaded modules: the profile command collects the symbols of the module called last,
// sorts them with this comparison so that the busiest print last, and clears each count once
// printed, while the list command walks the module slots.
int VM_CompareProfileCounts(const void* a, const void* b) {
    const vmSymbol_t* left = *static_cast<vmSymbol_t* const*>(a);
    const vmSymbol_t* right = *static_cast<vmSymbol_t* const*>(b);
    if (left->profileCount < right->profileCount) {
        return -1;
    }
    return left->profileCount > right->profileCount ? 1 : 0;
}

void VM_ProfileCmd() {
    vm_t* vm = vms.vmLastCalled;
    if (vm == nullptr || vm->symbolCount <= 0) {
        return;
    }
    auto** sorted =
        static_cast<vmSymbol_t**>(Z_Malloc(vm->symbolCount * static_cast<std::int32_t>(sizeof(vmSymbol_t*)), TAG_VM));
    double total = 0;
    std::int32_t count = 0;
    // The array has symbolCount entries, so a longer list is cut there; a shorter one leaves count
    // at what was really stored.
    for (vmSymbol_t* symbol = vm->symbols; symbol != nullptr && count < vm->symbolCount; symbol = symbol->next) {
        sorted[count++] = symbol;
        total += symbol->profileCount;
    }
    std::qsort(static_cast<void*>(sorted), static_cast<std::size_t>(count), sizeof(sorted[0]), VM_CompareProfileCounts);
    for (std::int32_t i = 0; i < count; ++i) {
        vmSymbol_t* symbol = sorted[i];
        // A module that ran nothing since the last report has a total of 0: every share is then 0.
        const int percent = total > 0 ? static_cast<int>(symbol->profileCount * 100.0 / total) : 0;
        Com_Print("%2i%% %9i %s\n", percent, symbol->profileCount, symbol->name);
        // Cleared only after its share is worked out; total was summed beforehand, so the
        // remaining shares stay right.
        symbol->profileCount = 0;
    }
    Com_Print("    %9.0f total\n", total);
    Z_Free(static_cast<void*>(sorted));
}

void VM_ListCmd() {
    Com_Print("Registered virtual machines:\n");
    for (const vm_t& vm : vms.modules) {
        // The first unnamed slot ends the list.
        if (vm.name[0] == '\0') {
            break;
        }
        Com_Print("%s : ", vm.name);
        // Without a data image there are no bytecode sizes to print.
        if (vm.dataBase == nullptr) {
            Com_Print("native\n");
            continue;
        }
        Com_Print(vm.compiled ? "compiled on load\n" : "interpreted\n");
        Com_Print("    code length : %7i\n", vm.codeLength);
        Com_Print("    table length: %7i\n", vm.instructionPointersLength);
        // The mask is the image size less one: 0xFFFF prints as 65536.
        Com_Print("    data length : %7i\n", vm.dataMask + 1);
    }
}
