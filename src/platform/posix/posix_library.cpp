// Shared libraries of the POSIX host.
#include "platform/common/os_layer.h"

#include <dlfcn.h>

// Wraps the dynamic loader; RTLD_NOW makes a library with unresolved functions fail at opening,
// not at a later call.
sysLibrary_t Sys_OpenLibrary(const char* path) {
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

void* Sys_LibrarySymbol(sysLibrary_t library, const char* name) {
    return dlsym(library, name);
}

bool Sys_CloseLibrary(sysLibrary_t library) {
    return dlclose(library) == 0;
}
