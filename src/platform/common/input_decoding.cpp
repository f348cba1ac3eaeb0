// Input device decoding: buttons, joystick frames and MIDI notes as system events.
#include "platform/common/input_decoding.h"

#include "platform/common/key_translation.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr std::int32_t KEY_JOY16 = KEY_JOY1 + 15;
constexpr std::int32_t ANALOG_AXIS_SCALE = 127;
// Each of these axes owns two direction bits, so together they fill bits 0 to 7, clear of the POV
// bits from 12 up.
constexpr std::int32_t AXES_WITH_DIRECTIONS = 4; // X, Y, Z, R

// POV angles are in hundredths of a degree, clockwise from forward.
constexpr std::uint32_t POV_FORWARD = 0;
constexpr std::uint32_t POV_RIGHT = 9000;
constexpr std::uint32_t POV_BACK = 18000;
constexpr std::uint32_t POV_LEFT = 27000;
constexpr std::int32_t POV_FORWARD_BIT = 12;
constexpr std::int32_t POV_BACK_BIT = 13;
constexpr std::int32_t POV_RIGHT_BIT = 14;
constexpr std::int32_t POV_LEFT_BIT = 15;

constexpr std::int32_t MIDI_NOTE_ON = 0x90;
constexpr std::int32_t MIDI_NOTE_OFF = 0x80;

// Presses for bits newly set, releases for bits newly clear, lowest bit first.
void queueEdges(std::uint32_t previous, std::uint32_t now, std::int32_t bits, std::int32_t (*keyOf)(std::int32_t),
                inputEventList_t& out) {
    // The XOR leaves only the bits that differ, so a button held over two frames queues nothing.
    // From 0b01 to 0b10, bit 0 is released first and then bit 1 is pressed.
    const std::uint32_t changed = previous ^ now;
    for (std::int32_t bit = 0; bit < bits; ++bit) {
        const std::uint32_t mask = 1u << bit;
        if ((changed & mask) != 0) {
            out.push(SYSEV_KEY, keyOf(bit), (now & mask) != 0 ? 1 : 0);
        }
    }
}

// Only the four exact angles match. A diagonal such as 4500 gives no bits, so moving there from
// forward releases the forward key.
std::uint32_t povDirectionBits(std::uint32_t pov) {
    switch (pov) {
    case POV_FORWARD: return 1u << POV_FORWARD_BIT;
    case POV_RIGHT: return 1u << POV_RIGHT_BIT;
    case POV_BACK: return 1u << POV_BACK_BIT;
    case POV_LEFT: return 1u << POV_LEFT_BIT;
    default: return 0; // centred, or between the four directions
    }
}

// An axis that plays a button pair sets its low bit below the threshold and its high bit above it; X when
// joy_xbutton is 0 and Y when joy_ybutton is 0 report their position instead.
std::uint32_t queueAxes(const joystickPosition_t& position, const joystickShape_t& shape,
                        const joystickSettings_t& settings, inputEventList_t& out) {
    std::uint32_t directions = 0;
    const std::int32_t axes = std::min(shape.axes, AXES_WITH_DIRECTIONS);
    for (std::int32_t axis = 0; axis < axes; ++axis) {
        const float value = IN_JoystickAxisValue(position.axes[static_cast<std::size_t>(axis)]);
        // An analog axis sets no direction bits, so if its setting changes while a direction is
        // held, the next edge comparison releases that key.
        const bool analog = (axis == 0 && settings.xButton == 0) || (axis == 1 && settings.yButton == 0);
        if (analog) {
            // Inside the threshold the axis still reports, with 0, so that letting go of the stick
            // stops the motion. The sign is flipped and the fraction dropped: 0.5 with a threshold
            // of 0.15 gives -63.
            const bool outside = value < -settings.threshold || value > settings.threshold;
            const auto scaled = static_cast<std::int32_t>(-value * ANALOG_AXIS_SCALE);
            out.push(SYSEV_JOYSTICK_AXIS, axis, outside ? scaled : 0);
            continue;
        }
        // Axis 2 uses bits 4 and 5. A value exactly on the threshold sets neither.
        if (value < -settings.threshold) {
            directions |= 1u << (2 * axis);
        }
        if (value > settings.threshold) {
            directions |= 1u << (2 * axis + 1);
        }
    }
    return directions;
}

void queueBall(const joystickPosition_t& position, const joystickSettings_t& settings, inputEventList_t& out) {
    const auto ballMotion = [&](std::uint32_t raw) {
        // Both sides become signed before the subtraction, since an unsigned difference would wrap
        // for positions below the centre. The product is cut toward zero and no remainder is
        // carried: 30 above the centre at a scale of 0.02 is 0.6, so it reports no motion.
        const float centred =
            static_cast<float>(static_cast<std::int32_t>(raw) - static_cast<std::int32_t>(JOY_AXIS_CENTRE));
        return static_cast<std::int32_t>(centred * settings.ballScale);
    };
    const std::int32_t dx = ballMotion(position.axes[4]);
    const std::int32_t dy = ballMotion(position.axes[5]);
    if (dx != 0 || dy != 0) {
        out.push(SYSEV_MOUSE, dx, dy);
    }
}
} // namespace

// Indexed by direction bit, so the order must follow the bit layout: low and high bit of X, Y, Z
// and R, then the POV bits. POV forward, bit 12, plays KEY_JOY16 + 8.
const std::array<std::int32_t, JOY_DIRECTION_BITS> joystickDirectionKeys = {
    static_cast<std::int32_t>(engineKey::LeftArrow),
    static_cast<std::int32_t>(engineKey::RightArrow),
    static_cast<std::int32_t>(engineKey::UpArrow),
    static_cast<std::int32_t>(engineKey::DownArrow),
    KEY_JOY16 + 0, // JOY16..JOY27
    KEY_JOY16 + 1,
    KEY_JOY16 + 2,
    KEY_JOY16 + 3,
    KEY_JOY16 + 4,
    KEY_JOY16 + 5,
    KEY_JOY16 + 6,
    KEY_JOY16 + 7,
    KEY_JOY16 + 8,
    KEY_JOY16 + 9,
    KEY_JOY16 + 10,
    KEY_JOY16 + 11,
};

// Keeps no state: the caller must pass the last bits it reported as previousBits, or edges are
// repeated or missed.
void IN_MouseButtonEdges(std::int32_t previousBits, std::int32_t bits, inputEventList_t& out) {
    queueEdges(
        static_cast<std::uint32_t>(previousBits), static_cast<std::uint32_t>(bits), INPUT_MOUSE_BUTTONS,
        [](std::int32_t bit) { return mouseButtonKeys[bit]; }, out);
}

// Maps position 0 to -1, the centre to 0 and twice the centre to 1; the clamp holds anything
// beyond that.
float IN_JoystickAxisValue(std::uint32_t position) {
    const float value =
        (static_cast<float>(position) - static_cast<float>(JOY_AXIS_CENTRE)) / static_cast<float>(JOY_AXIS_CENTRE);
    return std::clamp(value, -1.0f, 1.0f);
}

// The edges object carries the last frame's bits, so one device must keep the same object from
// frame to frame. Buttons are queued first, then analog axes, then direction keys, then ball
// motion.
void IN_DecodeJoystickFrame(const joystickPosition_t& position, const joystickShape_t& shape,
                            const joystickSettings_t& settings, joystickEdges_t& edges, inputEventList_t& out) {
    const std::int32_t buttons = std::clamp(shape.buttons, 0, JOY_MAX_BUTTONS);
    // A full set needs its own case, because shifting a 32-bit value by its whole width is
    // undefined. Four buttons give the mask 0b1111.
    const std::uint32_t buttonMask = buttons == JOY_MAX_BUTTONS ? ~0u : (1u << buttons) - 1u;
    const std::uint32_t buttonBits = position.buttons & buttonMask;
    queueEdges(edges.buttons, buttonBits, buttons, [](std::int32_t bit) { return KEY_JOY1 + bit; }, out);
    edges.buttons = buttonBits;

    std::uint32_t directions = queueAxes(position, shape, settings, out);
    if ((shape.caps & JOY_CAPS_HAS_POV) != 0) {
        directions |= povDirectionBits(position.pov);
    }
    // Compared once, after axes and POV are merged into one word, so that neither source releases
    // the other's bits.
    queueEdges(
        edges.directions, directions, JOY_DIRECTION_BITS,
        [](std::int32_t bit) { return joystickDirectionKeys[static_cast<std::size_t>(bit)]; }, out);
    edges.directions = directions;

    if (shape.axes >= JOY_BALL_AXES) {
        queueBall(position, settings, out);
    }
}

void IN_DecodeMidiMessage(std::uint32_t message, std::uint32_t shortMessage, std::int32_t channel,
                          inputEventList_t& out) {
    if (message != MIDI_MESSAGE_DATA) {
        return;
    }
    const auto status = static_cast<std::int32_t>(shortMessage & 0xFF);
    const auto note = static_cast<std::int32_t>((shortMessage >> 8) & 0xFF);
    const auto velocity = static_cast<std::int32_t>((shortMessage >> 16) & 0xFF);
    // The low four bits hold the channel counted from 0 while the setting counts from 1, so status
    // 0x90 matches channel 1 and a setting outside 1 to 16 matches nothing.
    if ((status & 0x0F) + 1 != channel) {
        return;
    }
    const std::int32_t kind = status & 0xF0;
    if (kind != MIDI_NOTE_ON && kind != MIDI_NOTE_OFF) {
        return;
    }
    const std::int32_t key = note + MIDI_NOTE_KEY_OFFSET;
    if (key < KEY_AUX1 || key > KEY_NUMBER_MAX) {
        return;
    }
    // By MIDI convention a note-on with velocity 0 is a release. Message 0x403C90 is note 60 at
    // velocity 64, a press; 0x003C90 releases it.
    const bool pressed = kind == MIDI_NOTE_ON && velocity != 0;
    out.push(SYSEV_KEY, key, pressed ? 1 : 0);
}
