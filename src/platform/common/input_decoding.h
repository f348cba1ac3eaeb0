// The pure half of the input devices besides the keyboard: mouse button edges, a joystick frame and MIDI
// messages become system events here, so that the rules run and are tested on any host. The Windows layer
// only reads the devices and queues what comes out.
#pragma once

#include "platform/sys.h"

#include <array>
#include <cstdint>

// One event to queue: its type and two values (see systemEventType_t).
struct inputEvent_t {
    systemEventType_t type;
    std::int32_t value;
    std::int32_t value2;
};

// The events of one decoding step; no step yields more than 64 (32 buttons, 4 axes, 16 directions, the ball).
struct inputEventList_t {
    std::array<inputEvent_t, 64> events{};
    std::int32_t count = 0;

    void push(systemEventType_t type, std::int32_t value, std::int32_t value2) {
        if (count < static_cast<std::int32_t>(events.size())) {
            events[static_cast<std::size_t>(count++)] = {type, value, value2};
        }
    }
};

// Mouse buttons: bit n (0..4: left, right, middle, the two extra buttons) is key MOUSE1 + n.
inline constexpr std::int32_t INPUT_MOUSE_BUTTONS = 5;
inline constexpr std::int32_t KEY_MOUSE1 = 179;
// The key of each mouse button bit: MOUSE1..MOUSE5.
inline constexpr std::int32_t mouseButtonKeys[INPUT_MOUSE_BUTTONS] = {KEY_MOUSE1, KEY_MOUSE1 + 1, KEY_MOUSE1 + 2,
                                                                      KEY_MOUSE1 + 3, KEY_MOUSE1 + 4};

// Key presses and releases for the mouse buttons that changed from previousBits to bits.
void IN_MouseButtonEdges(std::int32_t previousBits, std::int32_t bits, inputEventList_t& out);

// ---------------------------------------------------------------------------------------------------------
// Joystick

inline constexpr std::int32_t KEY_JOY1 = 186;            // JOY1..JOY32 are 186..217
inline constexpr std::uint32_t JOY_CAPS_HAS_POV = 0x10;  // the capability bit of a point-of-view hat
inline constexpr std::uint32_t JOY_POV_CENTRED = 0xFFFF; // the hat's value when nothing is pushed
inline constexpr std::int32_t JOY_MAX_BUTTONS = 32;      //
inline constexpr std::int32_t JOY_DIRECTION_BITS = 16;   //
inline constexpr std::int32_t JOY_BALL_AXES = 6;         // a device with U and V carries a trackball
inline constexpr std::uint32_t JOY_AXIS_CENTRE = 32768;  // raw axis positions run 0..65535

// By direction bit: 0/1 X below/above the threshold, 2/3 Y, 4/5 Z, 6/7 R, 8..11 unused, 12 POV forward,
// 13 back, 14 right, 15 left.
extern const std::array<std::int32_t, JOY_DIRECTION_BITS> joystickDirectionKeys;

// What one poll of the device gave: raw positions 0..65535 for X, Y, Z, R, U, V, the button bits and the
// hat in hundredths of a degree.
struct joystickPosition_t {
    std::array<std::uint32_t, 6> axes;
    std::uint32_t buttons;
    std::uint32_t pov;
};

// From the device's capabilities: buttons and axes it has, and its capability bits.
struct joystickShape_t {
    std::int32_t buttons;
    std::int32_t axes;
    std::uint32_t caps;
};

// The settings the frame reads: joy_threshold, joy_xbutton, joy_ybutton, in_joyBallScale.
struct joystickSettings_t {
    float threshold;
    std::int32_t xButton;
    std::int32_t yButton;
    float ballScale;
};

// What the frames remember: the button and direction bits of the last frame.
struct joystickEdges_t {
    std::uint32_t buttons = 0;
    std::uint32_t directions = 0;
};

// The axis as -1..1: (position - 32768) / 32768, clamped.
float IN_JoystickAxisValue(std::uint32_t position);

// One joystick frame: button edges, analog axis events, direction keys and the trackball motion, in that
// order; edges carries the bits from frame to frame.
void IN_DecodeJoystickFrame(const joystickPosition_t& position, const joystickShape_t& shape,
                            const joystickSettings_t& settings, joystickEdges_t& edges, inputEventList_t& out);

// ---------------------------------------------------------------------------------------------------------
// MIDI

inline constexpr std::uint32_t MIDI_MESSAGE_DATA = 0x3C3; // MIM_DATA: a short message arrived
inline constexpr std::int32_t KEY_AUX1 = 218;             // MIDI note 60: notes 60..75 are AUX1..AUX16
inline constexpr std::int32_t MIDI_NOTE_KEY_OFFSET = 158; // key number = note + 158

// One MIDI input message: only note on and note off on the chosen channel (1..16) give a key event.
// shortMessage holds the status byte in its low byte, then the note, then the velocity.
void IN_DecodeMidiMessage(std::uint32_t message, std::uint32_t shortMessage, std::int32_t channel,
                          inputEventList_t& out);
