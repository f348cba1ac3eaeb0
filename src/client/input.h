// Buttons, mouse and joystick folded into one user command a client frame.
#pragma once

#include "interfaces/game_records.h"

#include <cstdint>

inline constexpr int ACTION_BUTTONS = 15;
inline constexpr std::uint32_t MAX_FRAME_MSEC = 200; // longer frames count as this for the key fractions

// One button, held by up to two keys.
struct kbutton_t {
    std::int32_t down[2];    // key numbers holding it; 0 none, -1 typed at the console
    std::uint32_t downtime;  // ms when it went down, or when its time was last taken
    std::uint32_t msec;      // ms held since the last CL_KeyState
    std::int32_t active;     // held now
    std::int32_t wasPressed; // went down since the last user command
};

// Registers the button commands and the input variables.
void CL_InitInput();
// Builds the commands of this frame (from CP_AWAITING_SNAPSHOT on) into cl.cmds.
void CL_CreateNewCommands();
// A mouse-motion event.
void CL_HandleMouseDelta(std::int32_t dx, std::int32_t dy, std::int32_t time);
// A joystick-axis event: axis 0..5, else a drop error.
void CL_JoystickEvent(std::int32_t axis, std::int32_t value, std::int32_t time);
// The fraction 0..1 of this frame the button was held; takes its time.
float CL_KeyState(kbutton_t* button);
