// Executable memory for the bytecode compiler.
#include "platform/sys.h"

#include <sys/mman.h>

// Maps private anonymous pages that start readable and writable, so code is written first and
// Sys_ProtectExecutable then trades write for execute; freeing takes the byte count again because
// munmap needs a length.
void* Sys_AllocExecutable(std::int32_t bytes) {
    void* block = mmap(nullptr, static_cast<size_t>(bytes), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

bool Sys_ProtectExecutable(void* block, std::int32_t bytes) {
    return mprotect(block, static_cast<size_t>(bytes), PROT_READ | PROT_EXEC) == 0;
}

void Sys_FreeExecutable(void* block, std::int32_t bytes) {
    if (block != nullptr) {
        munmap(block, static_cast<size_t>(bytes));
    }
}
