// Loads each input as "vm/fuzz.jxvm" and calls it; every outcome but a clean result or a drop error is a
// fault. System calls read their arguments through the checked reader.
#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/vm/vm.h"
#include "core/vm/vm_args.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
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

} // namespace
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    folder = (std::filesystem::temp_directory_path() / ("vv-fuzz-vm-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder + "/base/vm");
    FILE* defaults = std::fopen((folder + "/base/vuruvo_default.cfg").c_str(), "wb");
    std::fclose(defaults);
    Cvar_Setup();
    Cmd_Setup();
    Cvar_Assign("fs_cdpath", "");
    Cvar_Assign("fs_basepath", folder.c_str());
    Cvar_Assign("fs_homepath", folder.c_str());
    Cvar_Assign("fs_game", "");
    Cvar_Assign("fs_basegame", "");
    FS_Startup("base");
    Hunk_StartupClear();
    VM_Startup();
    // Every input may end in an error; a clock that moves a second per reading keeps them from looking rapid,
    // which would make the error path fatal.
    coreHooks = Com_DefaultHooks();
    coreHooks.timeMsec = [] {
        static std::int32_t clock = 1 << 20;
        return clock += 1000;
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Images up to a gigabyte are allowed; the harness keeps to small ones so that runs stay fast.
    if (size >= sizeof(bytecodeHeader_t)) {
        bytecodeHeader_t header;
        std::memcpy(&header, data, sizeof(header));
        if (static_cast<std::int64_t>(header.dataLength) + header.litLength + header.bssLength > (8 << 20)) {
            return 0;
        }
    }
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
    // What Hunk_Reset does after the owners stopped: modules go, then level memory.
    VM_ReleaseAll();
    Hunk_Reset();
    return 0;
}
