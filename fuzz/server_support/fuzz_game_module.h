// A bytecode game module for the fuzz targets that make system calls: assembled from text, written once into
// the home game folder as vm/<name>.jxvm and loaded against the real game dispatcher.
#pragma once

#include "core/console/cvar.h"
#include "core/vm/vm.h"
#include "server/sv_local.h"
#include "support/bytecode_assembler.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace fuzzsupport {

inline vm_t* loadGameModule(const char* name, const std::string& text) {
    const std::filesystem::path file =
        std::filesystem::path(Cvar_TextOf("fs_homepath")) / "base" / "vm" / (std::string(name) + ".jxvm");
    if (!std::filesystem::exists(file)) {
        const assembledModule_t module = VM_Assemble(text);
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(reinterpret_cast<const char*>(module.file.data()), static_cast<std::streamsize>(module.file.size()));
    }
    return VM_Create(name, SV_DispatchGameTrap, VMLOAD_INTERPRETED);
}

} // namespace fuzzsupport
