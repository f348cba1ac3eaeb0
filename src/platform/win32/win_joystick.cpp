// A joystick through the multimedia joystick interface: buttons, axes, the hat and a trackball.
#include "platform/common/input_decoding.h"
#include "platform/win32/win_input_devices.h"
#include "platform/win32/win_platform_state.h"

#include "core/common/common.h"
#include "core/console/cvar.h"

#include <windows.h>

#include <mmsystem.h>

namespace {
// Finds one joystick and turns its state into engine events. IN_DetectJoystick stores the first
// device that answers, with its capabilities, in the shared record and marks it active as its last
// step. IN_PollJoystick does nothing until then; afterwards each call reads the device, passes
// position, shape, settings and the stored edges to IN_DecodeJoystickFrame, and queues the events
// that come back.
struct joystickState_t {
    bool active = false;
    UINT device = 0;
    JOYCAPSA caps{};
    joystickEdges_t edges;
};
joystickState_t joystick;

joystickShape_t shapeOf(const JOYCAPSA& caps) {
    return {static_cast<std::int32_t>(caps.wNumButtons), static_cast<std::int32_t>(caps.wNumAxes), caps.wCaps};
}

// The axes are handed over by position as X, Y, Z, R, U, V, so their order here must stay as it
// is.
joystickPosition_t positionOf(const JOYINFOEX& info) {
    return {{info.dwXpos, info.dwYpos, info.dwZpos, info.dwRpos, info.dwUpos, info.dwVpos}, info.dwButtons, info.dwPOV};
}

// The first four axes print as converted values, U and V as signed offsets from JOY_AXIS_CENTRE.
// The casts come before the subtraction so that a position below the centre prints as a negative
// number.
void printDebugLine(const JOYINFOEX& info) {
    Com_Print("%8x %5i %5.2f %5.2f %5.2f %5.2f %6i %6i\n", static_cast<unsigned>(info.dwButtons),
              static_cast<int>(info.dwPOV), static_cast<double>(IN_JoystickAxisValue(info.dwXpos)),
              static_cast<double>(IN_JoystickAxisValue(info.dwYpos)),
              static_cast<double>(IN_JoystickAxisValue(info.dwZpos)),
              static_cast<double>(IN_JoystickAxisValue(info.dwRpos)),
              static_cast<int>(info.dwUpos) - static_cast<int>(JOY_AXIS_CENTRE),
              static_cast<int>(info.dwVpos) - static_cast<int>(JOY_AXIS_CENTRE));
}
} // namespace

void IN_DetectJoystick() {
    // Cleared first, so that each early return below leaves polling off.
    joystick.active = false;
    if (inputVariables.joystick->integer == 0) {
        Com_Print("Joystick is not active.\n");
        return;
    }
    const UINT devices = joyGetNumDevs();
    if (devices == 0) {
        Com_Print("joystick not found -- driver not present\n");
        return;
    }
    MMRESULT result = JOYERR_UNPLUGGED;
    // joyGetNumDevs counts the slots the driver supports, not the sticks attached, so the slots
    // are probed in turn: with a stick only in slot 2, slots 0 and 1 fail and the loop stops with
    // device at 2.
    for (joystick.device = 0; joystick.device < devices; ++joystick.device) {
        JOYINFOEX info{};
        info.dwSize = sizeof(info);
        info.dwFlags = JOY_RETURNCENTERED;
        result = joyGetPosEx(joystick.device, &info);
        if (result == JOYERR_NOERROR) {
            break;
        }
    }
    if (result != JOYERR_NOERROR) {
        Com_Print("joystick not found -- no valid joysticks (%x)\n", static_cast<unsigned>(result));
        return;
    }
    joystick.caps = {};
    result = joyGetDevCapsA(joystick.device, &joystick.caps, sizeof(joystick.caps));
    if (result != JOYERR_NOERROR) {
        Com_Print("joystick not found -- invalid joystick capabilities (%x)\n", static_cast<unsigned>(result));
        return;
    }
    const JOYCAPSA& caps = joystick.caps;
    Com_Print("Joystick found.\n");
    Com_Print("Pname: %s\n", caps.szPname);
    Com_Print("OemVxD: %s\n", caps.szOEMVxD);
    Com_Print("RegKey: %s\n", caps.szRegKey);
    Com_Print("Numbuttons: %i / %i\n", static_cast<int>(caps.wNumButtons), static_cast<int>(caps.wMaxButtons));
    Com_Print("Axis: %i / %i\n", static_cast<int>(caps.wNumAxes), static_cast<int>(caps.wMaxAxes));
    Com_Print("Caps: 0x%x\n", static_cast<unsigned>(caps.wCaps));
    Com_Print((caps.wCaps & JOY_CAPS_HAS_POV) != 0 ? "HASPOV\n" : "no POV\n");
    // A repeated detection must not carry over edges remembered from the earlier one.
    joystick.edges = {};
    joystick.active = true;
}

void IN_PollJoystick() {
    if (!joystick.active) {
        return;
    }
    JOYINFOEX info{};
    info.dwSize = sizeof(info);
    info.dwFlags = JOY_RETURNALL;
    // A failed read queues nothing and leaves the stored edges as they were for the next good
    // read.
    if (joyGetPosEx(joystick.device, &info) != JOYERR_NOERROR) {
        return;
    }
    if (inputVariables.debugJoystick->integer != 0) {
        printDebugLine(info);
    }
    const joystickSettings_t settings{inputVariables.joyThreshold->number, inputVariables.joyXButton->integer,
                                      inputVariables.joyYButton->integer, inputVariables.joyBallScale->number};
    inputEventList_t events;
    IN_DecodeJoystickFrame(positionOf(info), shapeOf(joystick.caps), settings, joystick.edges, events);
    for (std::int32_t i = 0; i < events.count; ++i) {
        const inputEvent_t& event = events.events[static_cast<std::size_t>(i)];
        Sys_QueEvent(winPlatformState.messageTime, event.type, event.value, event.value2, 0, nullptr);
    }
}
