// Mouse buttons, joystick frames and MIDI messages as the events the engine sees.
#include "platform/common/input_decoding.h"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

namespace {
using Events = std::vector<std::tuple<int, int, int>>;

Events listOf(const inputEventList_t& list) {
    Events out;
    for (std::int32_t i = 0; i < list.count; ++i) {
        const inputEvent_t& e = list.events[static_cast<std::size_t>(i)];
        out.emplace_back(e.type, e.value, e.value2);
    }
    return out;
}

constexpr std::uint32_t CENTRE = 32768;
constexpr int LEFTARROW = 134, RIGHTARROW = 135, UPARROW = 132, DOWNARROW = 133;
constexpr int JOY25 = 210, JOY26 = 211;

// A two-axis stick with four buttons and a hat; X plays buttons, Y is analog, as the defaults have it.
struct Stick {
    joystickShape_t shape{4, 2, JOY_CAPS_HAS_POV};
    joystickSettings_t settings{0.15f, 1, 0, 0.02f};
    joystickEdges_t edges;

    Events frame(std::uint32_t x, std::uint32_t y, std::uint32_t buttons = 0, std::uint32_t pov = JOY_POV_CENTRED) {
        inputEventList_t out;
        IN_DecodeJoystickFrame({{x, y, CENTRE, CENTRE, CENTRE, CENTRE}, buttons, pov}, shape, settings, edges, out);
        return listOf(out);
    }
};
} // namespace

TEST(MouseButtons, OnlyChangedButtonsGiveEventsLowestFirst) {
    inputEventList_t out;
    IN_MouseButtonEdges(0b00001, 0b10010, out); // left up, right and the second extra button down
    EXPECT_EQ(listOf(out), (Events{{SYSEV_KEY, 179, 0}, {SYSEV_KEY, 180, 1}, {SYSEV_KEY, 183, 1}}));
    inputEventList_t none;
    IN_MouseButtonEdges(0b10010, 0b10010, none);
    EXPECT_EQ(none.count, 0);
}

TEST(JoystickFrame, AButtonAxisPressesOnceAndReleasesInsideTheThreshold) {
    Stick stick;
    EXPECT_EQ(stick.frame(0, CENTRE), (Events{{SYSEV_JOYSTICK_AXIS, 1, 0}, {SYSEV_KEY, LEFTARROW, 1}}));
    EXPECT_EQ(stick.frame(0, CENTRE), (Events{{SYSEV_JOYSTICK_AXIS, 1, 0}})); // held: no new press
    EXPECT_EQ(stick.frame(CENTRE + 1000, CENTRE), (Events{{SYSEV_JOYSTICK_AXIS, 1, 0}, {SYSEV_KEY, LEFTARROW, 0}}));
    EXPECT_EQ(stick.frame(65535, CENTRE), (Events{{SYSEV_JOYSTICK_AXIS, 1, 0}, {SYSEV_KEY, RIGHTARROW, 1}}));
}

TEST(JoystickFrame, AnAnalogAxisReportsItsNegatedPositionCutTowardZero) {
    Stick stick;
    // v = (49152 - 32768) / 32768 = 0.5: -0.5 * 127 = -63.5, cut to -63; inside the threshold, 0.
    EXPECT_EQ(stick.frame(CENTRE, 49152), (Events{{SYSEV_JOYSTICK_AXIS, 1, -63}}));
    EXPECT_EQ(stick.frame(CENTRE, 0), (Events{{SYSEV_JOYSTICK_AXIS, 1, 127}}));
    EXPECT_EQ(stick.frame(CENTRE, CENTRE + 4000), (Events{{SYSEV_JOYSTICK_AXIS, 1, 0}}));
    stick.settings.yButton = 1; // Y now plays UPARROW / DOWNARROW
    EXPECT_EQ(stick.frame(CENTRE, 0), (Events{{SYSEV_KEY, UPARROW, 1}}));
    EXPECT_EQ(stick.frame(CENTRE, 65535), (Events{{SYSEV_KEY, UPARROW, 0}, {SYSEV_KEY, DOWNARROW, 1}}));
}

TEST(JoystickFrame, ButtonsAreJoyKeysAndOnlyThoseTheDeviceHasCount) {
    Stick stick;
    stick.settings.yButton = 1;
    EXPECT_EQ(stick.frame(CENTRE, CENTRE, 0b1001 | 0x100), (Events{{SYSEV_KEY, 186, 1}, {SYSEV_KEY, 189, 1}}));
    EXPECT_EQ(stick.frame(CENTRE, CENTRE, 0b1000), (Events{{SYSEV_KEY, 186, 0}}));
}

TEST(JoystickFrame, TheHatMovesBetweenItsFourDirections) {
    Stick stick;
    stick.settings.yButton = 1;
    EXPECT_EQ(stick.frame(CENTRE, CENTRE, 0, 9000), (Events{{SYSEV_KEY, JOY26, 1}}));
    EXPECT_EQ(stick.frame(CENTRE, CENTRE, 0, 18000), (Events{{SYSEV_KEY, JOY25, 1}, {SYSEV_KEY, JOY26, 0}}));
    EXPECT_EQ(stick.frame(CENTRE, CENTRE, 0, 4500), (Events{{SYSEV_KEY, JOY25, 0}})); // between: nothing held
    stick.shape.caps = 0;                                                             // no hat: its value is noise
    EXPECT_EQ(stick.frame(CENTRE, CENTRE, 0, 0), Events{});
}

TEST(JoystickFrame, ATrackballInUAndVMovesTheMouse) {
    Stick stick;
    stick.shape.axes = 6;
    stick.settings.yButton = 1;
    inputEventList_t out;
    // Z and R centred; U 1000 right of centre, V 60 below: 20 and -1.2 -> -1 at the default scale.
    IN_DecodeJoystickFrame({{CENTRE, CENTRE, CENTRE, CENTRE, CENTRE + 1000, CENTRE - 60}, 0, JOY_POV_CENTRED},
                           stick.shape, stick.settings, stick.edges, out);
    EXPECT_EQ(listOf(out), (Events{{SYSEV_MOUSE, 20, -1}}));
}

TEST(MidiMessages, NotesOnTheChosenChannelAreAuxKeys) {
    struct Case {
        std::uint32_t message;
        std::uint32_t status, note, velocity;
        Events expected;
    };
    const Case cases[] = {
        {MIDI_MESSAGE_DATA, 0x90, 60, 100, {{SYSEV_KEY, 218, 1}}}, // note on, channel 1: AUX1
        {MIDI_MESSAGE_DATA, 0x90, 60, 0, {{SYSEV_KEY, 218, 0}}},   // velocity 0 is a release
        {MIDI_MESSAGE_DATA, 0x80, 75, 64, {{SYSEV_KEY, 233, 0}}},  // note off: AUX16 up
        {MIDI_MESSAGE_DATA, 0x90, 76, 1, {{SYSEV_KEY, 234, 1}}},   // the last key number
        {MIDI_MESSAGE_DATA, 0x90, 77, 1, {}},                      // past the last key
        {MIDI_MESSAGE_DATA, 0x90, 59, 100, {}},                    // below AUX1
        {MIDI_MESSAGE_DATA, 0x91, 60, 100, {}},                    // channel 2
        {MIDI_MESSAGE_DATA, 0xB0, 60, 100, {}},                    // a controller, not a note
        {0x3C4, 0x90, 60, 100, {}},                                // not a data message
    };
    for (const Case& c : cases) {
        inputEventList_t out;
        IN_DecodeMidiMessage(c.message, c.status | (c.note << 8) | (c.velocity << 16), 1, out);
        EXPECT_EQ(listOf(out), c.expected) << std::hex << c.status << std::dec << " note " << c.note;
    }
}
