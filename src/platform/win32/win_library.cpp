// Libraries on Windows.
#include "platform/common/os_layer.h"

#include <windows.h>

// Wraps LoadLibraryA, GetProcAddress and FreeLibrary behind one handle type; a failed load or
// lookup gives null, a failed close false.
sysLibrary_t Sys_OpenLibrary(const char* path) {
    return reinterpret_cast<sysLibrary_t>(LoadLibraryA(path));
}

void* Sys_LibrarySymbol(sysLibrary_t library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

bool Sys_CloseLibrary(sysLibrary_t library) {
    return FreeLibrary(static_cast<HMODULE>(library)) != 0;
}
