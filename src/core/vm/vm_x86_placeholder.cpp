/*
 * Reports compiled mode as unavailable; compiling and freeing do nothing, and running yields 0.
 */
#include "core/vm/vm_local.h"
bool VM_CanRunCompiled() {
    return false;
}
void VM_FreeCompiled(void*, std::int32_t) {}
void VM_CompileX86(vm_t*, const bytecodeHeader_t*, std::span<const std::uint8_t>) {}
std::intptr_t VM_RunCompiled(vm_t*, const std::intptr_t*) {
    return 0;
}
