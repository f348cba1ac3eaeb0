// The input devices besides the keyboard: the mouse, a joystick and MIDI keyboards, each turned into system
// events. Only Windows has them; on the POSIX host these do nothing.
#pragma once

#include <cstdint>

// Mouse button bits handed to IN_Win32MouseButtons: one per button, left first.
enum mouseButtonBit_t : std::int32_t {
    MOUSE_BUTTON_LEFT = 1,
    MOUSE_BUTTON_RIGHT = 2,
    MOUSE_BUTTON_MIDDLE = 4,
    MOUSE_BUTTON_X1 = 8,
    MOUSE_BUTTON_X2 = 16,
};

// Reads the input variables, registers "midiinfo" and starts the mouse, the joystick and MIDI input; from
// the platform's start-up and "in_restart".
void IN_StartInput();
// Releases the mouse and closes every device; safe when nothing was started.
void IN_StopInput();
// The console command "in_restart": stop, then start again (after in_mouse or in_joystick changed).
void IN_Restart_f();
// Once per main-loop pass, before the engine frame: polls the joystick, then takes or releases the mouse
// for the current state and queues its motion.
void IN_PumpMouse();
// The application gained or lost the focus for input; losing it releases the mouse at once.
void IN_SetAppActive(bool active);
// The window's mouse buttons held now (mouseButtonBit_t bits): presses and releases of MOUSE1..MOUSE5.
void IN_Win32MouseButtons(std::int32_t bits);
