// MIDI keyboards through multimedia MIDI input: notes on one channel become the AUX keys.
#include "platform/common/input_decoding.h"
#include "platform/win32/win_input_devices.h"
#include "platform/win32/win_platform_state.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"

#include <windows.h>

#include <mmsystem.h>

#include <array>

namespace {
// Opens one MIDI input device and turns its messages into engine events. IN_OpenMidiInput fills
// the device table and starts the input; from then on IN_MidiInputCallback decodes each message
// for the chosen channel and queues the result, until IN_CloseMidiInput stops the input and clears
// the record. The table serves only to show device details, in the warning and in IN_MidiInfo_f.
// The input variables must have been fetched before any of this runs.
constexpr std::size_t MAX_DESCRIBED_DEVICES = 8;

struct midiState_t {
    // The count as the system reports it, which may exceed the table; loops over the devices use
    // describedDevices() instead.
    std::int32_t deviceCount = 0;
    std::array<MIDIINCAPSA, MAX_DESCRIBED_DEVICES> devices{};
    HMIDIIN input = nullptr;
};
midiState_t midi;

// With 10 devices reported this gives 8, so the highest index used is 7.
std::int32_t describedDevices() {
    return std::min(midi.deviceCount, static_cast<std::int32_t>(MAX_DESCRIBED_DEVICES));
}

// Runs on the system's multimedia thread: it reads only the channel and the message time, and queues into
// the event ring, whose appends are serialised.
void CALLBACK IN_MidiInputCallback(HMIDIIN, UINT message, DWORD_PTR, DWORD_PTR firstParameter, DWORD_PTR) {
    inputEventList_t events;
    IN_DecodeMidiMessage(message, static_cast<std::uint32_t>(firstParameter), inputVariables.midiChannel->integer,
                         events);
    for (std::int32_t i = 0; i < events.count; ++i) {
        const inputEvent_t& event = events.events[static_cast<std::size_t>(i)];
        Sys_QueEvent(winPlatformState.messageTime, event.type, event.value, event.value2, 0, nullptr);
    }
}
} // namespace

void IN_OpenMidiInput() {
    if (inputVariables.midi->number == 0.0f) {
        return;
    }
    midi.deviceCount = static_cast<std::int32_t>(midiInGetNumDevs());
    for (std::int32_t i = 0; i < describedDevices(); ++i) {
        midiInGetDevCapsA(static_cast<UINT_PTR>(i), &midi.devices[static_cast<std::size_t>(i)], sizeof(MIDIINCAPSA));
    }
    const std::int32_t device = inputVariables.midiDevice->integer;
    const MMRESULT result = midiInOpen(&midi.input, static_cast<UINT>(device),
                                       reinterpret_cast<DWORD_PTR>(&IN_MidiInputCallback), 0, CALLBACK_FUNCTION);
    if (result != MMSYSERR_NOERROR) {
        // A null handle tells IN_CloseMidiInput that there is nothing to stop or close.
        midi.input = nullptr;
        // Only described devices have a name to show.
        const char* name =
            device >= 0 && device < describedDevices() ? midi.devices[static_cast<std::size_t>(device)].szPname : "";
        Com_Print("WARNING: could not open MIDI device %d: '%s'\n", device, name);
        return;
    }
    // An opened input delivers no messages until it is started.
    midiInStart(midi.input);
}

void IN_CloseMidiInput() {
    if (midi.input != nullptr) {
        // Stopping comes first, because the handle is no longer valid after the close.
        midiInStop(midi.input);
        midiInClose(midi.input);
    }
    midi = {};
}

// The table is filled only by IN_OpenMidiInput, so after a close the count is 0 and no devices are
// listed.
void IN_MidiInfo_f() {
    Com_Print("\nMIDI control:       %s\n", inputVariables.midi->integer != 0 ? "enabled" : "disabled");
    Com_Print("port:               %d\n", inputVariables.midiPort->integer);
    Com_Print("channel:            %d\n", inputVariables.midiChannel->integer);
    Com_Print("current device:     %d\n", inputVariables.midiDevice->integer);
    Com_Print("number of devices:  %d\n", midi.deviceCount);
    for (std::int32_t i = 0; i < describedDevices(); ++i) {
        const MIDIINCAPSA& caps = midi.devices[static_cast<std::size_t>(i)];
        Com_Print("%s", i == inputVariables.midiDevice->integer ? "***" : "...");
        Com_Print("device %2d:       %s\n", i, caps.szPname);
        Com_Print("...manufacturer ID: 0x%hx\n", static_cast<unsigned short>(caps.wMid));
        Com_Print("...product ID:      0x%hx\n", static_cast<unsigned short>(caps.wPid));
        Com_Print("\n");
    }
}
