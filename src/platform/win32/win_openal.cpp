// OpenAL on Windows: the system's OpenAL32.dll, with the device names as the library knows them.
#include "platform/common/os_layer.h"

const char* Sys_OpenALLibraryName() {
    return "OpenAL32.dll";
}

const char* Sys_OpenALDeviceName(const char* requested) {
    return requested;
}
