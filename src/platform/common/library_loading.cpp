// Loading the renderer and native game modules: where a library may come from, and what it must export.
#include "platform/common/os_layer.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace {
using dllEntry_t = void (*)(sysSystemCall_t systemCall);

// The game folders a library is searched in, after its plain relative name: base, home and CD roots, each
// joined with fs_game; empty roots are skipped.
template <typename Try>
sysLibrary_t searchGameFolders(const char* name, Try tryLoad) {
    const char* game = Cvar_TextOf("fs_game");
    for (const char* rootVariable : {"fs_basepath", "fs_homepath", "fs_cdpath"}) {
        const char* root = Cvar_TextOf(rootVariable);
        if (*root == '\0' && std::strcmp(rootVariable, "fs_basepath") != 0) {
            continue;
        }
        if (sysLibrary_t library = tryLoad(FS_MakeSystemPath(root, game, name))) {
            return library;
        }
    }
    return nullptr;
}

// A renderer name names a file in the game folders, nothing else: no folder, drive or parent step.
bool isPlainFileName(const char* name) {
    return *name != '\0' && std::strpbrk(name, "/\\:") == nullptr && std::strstr(name, "..") == nullptr;
}

// A module file that exists only inside a pack is not loaded: a library is never written out of a pack.
bool Sys_CheckModuleFile(const char* path) {
    return FS_ReadFile(path, nullptr) >= 1;
}
} // namespace

sysLibrary_t Sys_LoadLibraryFromPaths(const char* name, bool tryPlainFirst) {
    if (name == nullptr || !isPlainFileName(name)) {
        Com_Print("^1Sys_LoadLibraryFromPaths: refusing library name \"%s\"\n", name ? name : "");
        return nullptr;
    }
    if (tryPlainFirst) {
        if (sysLibrary_t library = Sys_OpenLibrary(name)) {
            return library;
        }
    }
    return searchGameFolders(name, Sys_OpenLibrary);
}

sysLibrary_t Sys_LoadNativeModule(const char* name, sysModuleEntry_t* entry, sysSystemCall_t systemCall) {
    char file[MAX_JXPATH];
    const int length = std::snprintf(file, sizeof(file), "mp/%sx86.dll", name);
    if (length < 0 || length >= static_cast<int>(sizeof(file)) || !Sys_CheckModuleFile(file)) {
        return nullptr;
    }
    sysLibrary_t library = Sys_OpenLibrary(file);
    if (library == nullptr) {
        library = searchGameFolders(file, Sys_OpenLibrary);
    }
    if (library == nullptr) {
        return nullptr;
    }
    auto dllEntry = reinterpret_cast<dllEntry_t>(Sys_LibrarySymbol(library, "dllEntry"));
    auto vmMain = reinterpret_cast<sysModuleEntry_t>(Sys_LibrarySymbol(library, "vmMain"));
    if (dllEntry == nullptr || vmMain == nullptr) {
        Sys_CloseLibrary(library);
        return nullptr;
    }
    *entry = vmMain;
    dllEntry(systemCall);
    return library;
}

void Sys_UnloadDll(sysLibrary_t library) {
    if (library != nullptr && !Sys_CloseLibrary(library)) {
        Com_RaiseError(ERRLVL_FATAL, "Sys_UnloadDll FreeLibrary failed");
    }
}
