// Input start-up, shutdown and the per-frame pump over the three devices.
#include "platform/input.h"

#include "platform/game_window_hooks.h"
#include "platform/win32/win_input_devices.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"

// Gathers the input variables into one shared record, then starts the mouse, joystick and MIDI
// input in that order. Each pump polls the joystick, then either captures the mouse and reads its
// motion or lets it go, depending on focus, full screen, open catchers and connection phase. The
// start must run before the record's pointers are used.
inputVariables_t inputVariables{};

namespace {
void fetchInputVariables() {
    inputVariables_t& v = inputVariables;
    v.midi = Cvar_Get("in_midi", "0", CVAR_ARCHIVE);
    v.midiPort = Cvar_Get("in_midiport", "1", CVAR_ARCHIVE);
    v.midiChannel = Cvar_Get("in_midichannel", "1", CVAR_ARCHIVE);
    v.midiDevice = Cvar_Get("in_mididevice", "0", CVAR_ARCHIVE);
    v.mouse = Cvar_Get("in_mouse", "-1", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
    v.joystick = Cvar_Get("in_joystick", "0", CVAR_ARCHIVE | CVAR_APPLY_ON_RESTART);
    v.joyBallScale = Cvar_Get("in_joyBallScale", "0.02", CVAR_ARCHIVE);
    v.debugJoystick = Cvar_Get("in_debugjoystick", "0", CVAR_TRANSIENT);
    v.joyThreshold = Cvar_Get("joy_threshold", "0.15", CVAR_ARCHIVE);
    v.joyXButton = Cvar_Get("joy_xbutton", "1", CVAR_ARCHIVE);
    v.joyYButton = Cvar_Get("joy_ybutton", "0", CVAR_ARCHIVE);
}

bool fullscreen() {
    return Cvar_IntegerOf("r_fullscreen") != 0;
}

// A window that is not full screen gives the mouse back while the console is down, and while connecting
// unless a menu wants it.
bool mouseWanted() {
    if (!IN_AppActiveForInput()) {
        return false;
    }
    if (fullscreen()) {
        return true;
    }
    const std::int32_t catchers = sysGameWindowHooks.keyCatchers();
    // Tested before the menu bit, so a console over an open menu still frees the mouse.
    if ((catchers & SYS_CATCH_CONSOLE) != 0) {
        return false;
    }
    const std::int32_t phase = sysGameWindowHooks.connectionPhase();
    const bool settled = phase == SYS_PHASE_DISCONNECTED || phase == SYS_PHASE_IN_GAME;
    // While connecting, the mouse is held only if the UI bit is set.
    return settled || (catchers & SYS_CATCH_UI) != 0;
}
} // namespace

void IN_StartInput() {
    fetchInputVariables();
    Cmd_AddCommand("midiinfo", IN_MidiInfo_f);
    Com_Print("\n------- Input Initialization -------\n");
    IN_ChooseMouseDevice();
    IN_DetectJoystick();
    IN_OpenMidiInput();
    Com_Print("------------------------------------\n");
    // The devices have just started with the current values, so earlier changes count as dealt
    // with.
    inputVariables.mouse->modified = 0;
    inputVariables.joystick->modified = 0;
}

void IN_StopInput() {
    IN_ReleaseMouse();
    IN_CloseDirectInput();
    IN_CloseMidiInput();
    Cmd_DropCommand("midiinfo");
}

void IN_Restart_f() {
    // Stopping first drops the midiinfo command and closes the devices that the start sets up
    // again.
    IN_StopInput();
    IN_StartInput();
}

void IN_PumpMouse() {
    // Comes before the mouse checks, whose early returns would otherwise skip the joystick.
    IN_PollJoystick();
    if (!IN_MouseStarted()) {
        return;
    }
    if (!mouseWanted()) {
        IN_ReleaseMouse();
        return;
    }
    IN_CaptureMouse();
    IN_ReadMouseMotion();
}
