// What the Windows input files share: the input variables, and each device's start, frame and stop.
// Private to the Windows layer.
#pragma once

#include <cstdint>

struct configVar_t;

// The input variables, fetched by IN_StartInput in this order.
struct inputVariables_t {
    configVar_t* midi;          // in_midi: 0 off
    configVar_t* midiPort;      // in_midiport: only shown by midiinfo
    configVar_t* midiChannel;   // in_midichannel: 1..16
    configVar_t* midiDevice;    // in_mididevice: the device number to open
    configVar_t* mouse;         // in_mouse: 0 none, -1 the Windows cursor, else DirectInput
    configVar_t* joystick;      // in_joystick: 0 off
    configVar_t* joyBallScale;  // in_joyBallScale: trackball units per mouse unit
    configVar_t* debugJoystick; // in_debugjoystick: prints each frame's raw values
    configVar_t* joyThreshold;  // joy_threshold: dead zone, 0..1 of the axis
    configVar_t* joyXButton;    // joy_xbutton: 0 makes X an analog axis
    configVar_t* joyYButton;    // joy_ybutton: 0 makes Y an analog axis
};
extern inputVariables_t inputVariables;

// The mouse (win_mouse.cpp).
void IN_ChooseMouseDevice();
void IN_CaptureMouse();
void IN_ReleaseMouse();
void IN_ReadMouseMotion();
void IN_CloseDirectInput(); // releases the device and the DirectInput object; the library stays loaded
bool IN_MouseStarted();
bool IN_AppActiveForInput();

// The joystick (win_joystick.cpp).
void IN_DetectJoystick();
void IN_PollJoystick();

// MIDI keyboards (win_midi.cpp).
void IN_OpenMidiInput();
void IN_CloseMidiInput(); // closes input and forgets the device table
void IN_MidiInfo_f();
