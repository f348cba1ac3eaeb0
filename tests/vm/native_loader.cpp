// The test program's own loader of native modules: "lib<name>x86.so" from the build's tests folder, with
// the exports that a game folder's library must have. The engine's platform layer owns the real one.
#include "platform/sys.h"

#include <dlfcn.h>

#include <cstdlib>
#include <string>

sysLibrary_t Sys_LoadNativeModule(const char* name, sysModuleEntry_t* entry, sysSystemCall_t systemCall) {
    const char* folder = std::getenv("VV_BINARY_DIR");
    if (folder == nullptr) {
        return nullptr;
    }
    const std::string path = std::string(folder) + "/tests/lib" + name + "x86.so";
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
