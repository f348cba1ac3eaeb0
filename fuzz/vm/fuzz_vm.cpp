// Loads each input as "vm/fuzz.jxvm" and calls it; every outcome but a clean result or a drop error is a
// fault. System calls read their arguments through the checked reader.
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/vm/vm.h"
#include "core/vm/vm_args.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {
std::string folder;

std::intptr_t trap(std::intptr_t* words) {
    const vmArgs_t args(words);
    switch (args.number() % 4) {
    case 0: return static_cast<std::intptr_t>(args.text(1).size());
    case 1: {
        const std::span<std::byte> buffer = args.buffer(1, args.integer(2) & 0xFFFF);
        return buffer.empty() ? 0 : static_cast<std::intptr_t>(buffer[0]);
    }
    case 2: return VM_Local_Alloc(args.integer(1) & 0xFF);
    default: return args.integer(1) + 1;
    }
}

// Loaders of native modules are not part of this target.
} // namespace

void* Sys_LoadNativeModule(const char*, std::intptr_t (**)(std::intptr_t, ...), std::intptr_t (*)(std::intptr_t, ...)) {
    return nullptr;
}
void Sys_UnloadDll(void*) {}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = (std::filesystem::temp_directory_path() / ("vv-fuzz-vm-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder + "/base/vm");
    Cvar_Assign("fs_basepath", folder.c_str());
    VM_Startup();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FILE* file = std::fopen((folder + "/base/vm/fuzz.jxvm").c_str(), "wb");
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    VM_SetBranchBudget(20000);
    try {
        vm_t* vm = VM_Create("fuzz", trap, VMLOAD_INTERPRETED);
        if (vm != nullptr) {
            VM_Call(vm, 0, std::intptr_t{1}, std::intptr_t{2}, std::intptr_t{3});
            VM_Call(vm, 1, std::intptr_t{4});
        }
    } catch (const ErrorUnwind&) {
    }
    VM_ReleaseAll();
    return 0;
}
