// OpenAL on a POSIX host: the shared library's soname, and the default device for every name, since the
// Windows device names mean nothing here.
#include "platform/common/os_layer.h"

const char* Sys_OpenALLibraryName() {
    return "libopenal.so.1";
}

const char* Sys_OpenALDeviceName(const char* requested) {
    (void)requested;
    return nullptr;
}
