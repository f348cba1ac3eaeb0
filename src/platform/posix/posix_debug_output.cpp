// A POSIX host has no debugger output window: the lines go nowhere.
#include "platform/common/os_layer.h"

void Sys_DebugOutput(const char* text) {
    (void)text;
}
