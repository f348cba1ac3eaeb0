// The Windows system timer: the multimedia timer, in ms, wrapping at 2^32.
#include "platform/common/os_layer.h"

#include <windows.h>

#include <mmsystem.h>

std::uint32_t Sys_SystemTimerMsec() {
    return timeGetTime();
}
