// Executable memory for the bytecode compiler.
#include "platform/sys.h"

#include <windows.h>

// Hands out pages that start writable and executable, then drops write access and flushes the
// instruction cache once the code is in place.
void* Sys_AllocExecutable(std::int32_t bytes) {
    return VirtualAlloc(nullptr, static_cast<SIZE_T>(bytes), MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
}

bool Sys_ProtectExecutable(void* block, std::int32_t bytes) {
    DWORD previous = 0;
    if (!VirtualProtect(block, static_cast<SIZE_T>(bytes), PAGE_EXECUTE_READ, &previous)) {
        return false;
    }
    FlushInstructionCache(GetCurrentProcess(), block, static_cast<SIZE_T>(bytes));
    return true;
}

void Sys_FreeExecutable(void* block, std::int32_t) {
    if (block != nullptr) {
        // MEM_RELEASE requires size 0 and gives back the whole reservation.
        VirtualFree(block, 0, MEM_RELEASE);
    }
}
