// The test program's own loader of native modules: "lib<name>x86.so" from the build's tests folder, with
// the exports that a game folder's library must have. The engine's platform layer owns the real one.
#include "platform/common/os_layer.h"
#include "platform/sys.h"

#include <cstdlib>
#include <string>

sysLibrary_t Sys_LoadNativeModule(const char* name, sysModuleEntry_t* entry, sysSystemCall_t systemCall) {
    const char* folder = std::getenv("VV_BINARY_DIR");
    if (folder == nullptr) {
        return nullptr;
    }
    const std::string path = std::string(folder) + "/tests/lib" + name + "x86.so";
    sysLibrary_t library = Sys_OpenLibrary(path.c_str());
    if (library == nullptr) {
        return nullptr;
    }
    auto* dllEntry = reinterpret_cast<void (*)(sysSystemCall_t)>(Sys_LibrarySymbol(library, "dllEntry"));
    *entry = reinterpret_cast<sysModuleEntry_t>(Sys_LibrarySymbol(library, "vmMain"));
    if (dllEntry == nullptr || *entry == nullptr) {
        Sys_CloseLibrary(library);
        return nullptr;
    }
    dllEntry(systemCall);
    return library;
}

void Sys_UnloadDll(sysLibrary_t library) {
    if (library != nullptr) {
        Sys_CloseLibrary(library);
    }
}
