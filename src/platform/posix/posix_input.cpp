// The POSIX host has no window, so no mouse, joystick or MIDI input: the input calls have nothing to do.
#include "platform/input.h"

void IN_StartInput() {}
void IN_StopInput() {}
void IN_Restart_f() {}
void IN_PumpMouse() {}
void IN_SetAppActive(bool) {}
void IN_Win32MouseButtons(std::int32_t) {}
