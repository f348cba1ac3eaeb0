// Lines for an attached debugger.
#include "platform/common/os_layer.h"

#include <windows.h>

void Sys_DebugOutput(const char* text) {
    OutputDebugStringA(text);
}
