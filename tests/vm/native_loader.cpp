// The test program's own loader of native modules: "lib<name>x86.so" from the test program's folder, with
// the exports that a game folder's library must have. The engine's platform layer owns the real one.
#include "platform/sys.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

sysLibrary_t Sys_LoadNativeModule(const char* name, sysModuleEntry_t* entry, sysSystemCall_t systemCall) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::read_symlink("/proc/self/exe", error).parent_path();
    const std::string path = (folder / ("lib" + std::string(name) + "x86.so")).string();
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    auto* dllEntry = reinterpret_cast<void (*)(sysSystemCall_t)>(dlsym(library, "dllEntry"));
    *entry = reinterpret_cast<sysModuleEntry_t>(dlsym(library, "vmMain"));
    if (dllEntry == nullptr || *entry == nullptr) {
        dlclose(library);
        return nullptr;
    }
    dllEntry(systemCall);
    return library;
}

void Sys_UnloadDll(sysLibrary_t library) {
    if (library != nullptr) {
        dlclose(library);
    }
}
