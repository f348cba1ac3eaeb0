// User commands: the buttons that the bindings drive, the mouse and joystick, and the command a frame.
#include "client/input.h"

#include "client/client.h"
#include "client/client_active.h"
#include "client/keys.h"
#include "client/screen.h"

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"
#include "core/vm/vm.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace {

// Command bits with fixed meanings beside the action buttons.
constexpr std::int32_t BUTTON_ANY_CATCHER = 2; // a key catcher is set
// Bits 1, 4 and 8 of the command belong to this constant and its two neighbours, and the alias
// table below has no name at those three indices.
constexpr std::int32_t BUTTON_WALKING = 0x10;  // the player walks
constexpr std::int32_t BUTTON_ANY_KEY = 0x100; // a key is down with no catcher
constexpr float WALK_SPEED = 46;
// 127 is also the top of a signed byte, so a run key held for the whole frame just fits the move
// fields.
constexpr float RUN_SPEED = 127;
constexpr float MAX_PITCH_STEP = 90; // degrees a command

enum angleIndex_t { PITCH = 0, YAW = 1, ROLL = 2 };

// Everything the console commands record between two user commands. The "+name" and "-name"
// handlers write the buttons, and CL_CreateCmd later drains them through CL_KeyState and
// CL_CmdButtons. frameMsec is set before each command is built, because the key fractions divide
// by it.
struct inputState_t {
    kbutton_t strafe, speed, left, right, forward, back, lookup, lookdown, moveleft, moveright, moveup, movedown;
    kbutton_t actions[ACTION_BUTTONS];
    std::int32_t mlookActive;
    std::uint32_t frameMsec;
    std::int32_t oldFrameTime;
};
inputState_t in = {};

// Pointers stay null until CL_InitInput has filled them, and the code below follows them without a
// check.
struct inputVars_t {
    configVar_t *yawspeed, *pitchspeed, *anglespeedkey, *run, *sensitivity, *mouseAccel, *freelook, *showmouserate;
    configVar_t *mPitch, *mYaw, *mForward, *mSide, *mFilter, *debugMove, *nodelta;
};
inputVars_t vars = {};

// ---- Buttons -------------------------------------------------------------------------------------------

void IN_KeyDown(kbutton_t* b) {
    // A bound key arrives as "+forward 119 5000": argument 1 is the key number and argument 2 the
    // event time in ms. Typed by hand there is no number, so -1 stands for the holder, because 0
    // marks a free slot.
    const char* keyText = Cmd_ArgAt(1);
    const std::int32_t key = keyText[0] != '\0' ? Str_ToInt(keyText) : -1;
    if (key == b->down[0] || key == b->down[1]) {
        return; // auto-repeat
    }
    // Two slots let two keys bound to one button overlap: the button stays active until both have
    // been released.
    if (b->down[0] == 0) {
        b->down[0] = key;
    } else if (b->down[1] == 0) {
        b->down[1] = key;
    } else {
        // The third key is not stored, so its later release matches neither slot and IN_KeyUp
        // ignores it.
        Com_Print("Three keys down for a button!\n");
        return;
    }
    // A second key joins a button that is already running. Restarting downtime here would lose the
    // time the first key has been held.
    if (b->active != 0) {
        return;
    }
    b->downtime = static_cast<std::uint32_t>(Str_ToInt(Cmd_ArgAt(2)));
    b->active = 1;
    // Stays set after a release, so a tap that starts and ends between two commands still reaches
    // CL_CmdButtons.
    b->wasPressed = 1;
}

void IN_KeyUp(kbutton_t* b) {
    const char* keyText = Cmd_ArgAt(1);
    // Without a key number, as when typed by hand, the release lets go of both slots whatever key
    // holds them, and adds no held time.
    if (keyText[0] == '\0') {
        b->down[0] = b->down[1] = 0;
        b->active = 0;
        return;
    }
    const std::int32_t key = Str_ToInt(keyText);
    if (b->down[0] == key) {
        b->down[0] = 0;
    } else if (b->down[1] == key) {
        b->down[1] = 0;
    } else {
        // A key that holds no slot, such as a third key, must not end the hold of the others.
        return;
    }
    if (b->down[0] != 0 || b->down[1] != 0) {
        return;
    }
    b->active = 0;
    const char* timeText = Cmd_ArgAt(2);
    if (timeText[0] != '\0') {
        // Only the part not yet taken is added, since CL_KeyState moves downtime forward. Pressed
        // at 1000 and released at 1012 with no command between, the button gains 12 ms, which is
        // 0.6 of a 20 ms frame.
        b->msec += static_cast<std::uint32_t>(Str_ToInt(timeText)) - b->downtime;
    } else {
        // With no release time, the button is assumed to have been held for half of the last
        // frame.
        b->msec += in.frameMsec / 2;
    }
}

// The "+name" and "-name" commands of each button.
template <kbutton_t inputState_t::* Button>
void Down() {
    // A command handler takes no arguments, so the button is fixed at compile time and every
    // button gets its own function.
    IN_KeyDown(&(in.*Button));
}
template <kbutton_t inputState_t::* Button>
void Up() {
    IN_KeyUp(&(in.*Button));
}
template <int Index>
void ActionDown() {
    IN_KeyDown(&in.actions[Index]);
}
template <int Index>
void ActionUp() {
    IN_KeyUp(&in.actions[Index]);
}

// Index 0 with the alias "attack" registers +button0, -button0, +attack and -attack; a null alias
// leaves just the numbered pair. Both names drive the same button.
template <int Index>
void AddActionCommands(const char* alias) {
    char down[32];
    char up[32];
    Com_sprintf(down, sizeof(down), "+button%i", Index);
    Com_sprintf(up, sizeof(up), "-button%i", Index);
    Cmd_AddCommand(down, ActionDown<Index>);
    Cmd_AddCommand(up, ActionUp<Index>);
    if (alias != nullptr) {
        Com_sprintf(down, sizeof(down), "+%s", alias);
        Com_sprintf(up, sizeof(up), "-%s", alias);
        Cmd_AddCommand(down, ActionDown<Index>);
        Cmd_AddCommand(up, ActionUp<Index>);
    }
}

// The index is a template argument of the handlers, so a run-time loop cannot supply it; the fold
// expands one call for each index instead.
template <int... Index>
void AddAllActionCommands(std::integer_sequence<int, Index...>) {
    // The position is the bit number in the command: "reload" stands at 6 and so sets 1 << 6 = 64.
    // Moving an entry changes what is sent. Indices 1, 4 and 8 share their bits with the fixed
    // constants 2, 0x10 and 0x100.
    constexpr const char* aliases[ACTION_BUTTONS] = {"attack",  nullptr,    "goggles",   "lean",     nullptr,
                                                     "use",     "reload",   "altattack", nullptr,    "zoomin",
                                                     "zoomout", "firemode", "leanright", "leanleft", nullptr};
    (AddActionCommands<Index>(aliases[Index]), ...);
}

// Angles in the snapshot count 65536 to a full turn, so 16384 gives 90 degrees.
float DeltaPitchDegrees() {
    return static_cast<float>(cl.snap.ps.delta_angles[PITCH]) * 360.0f / 65536.0f;
}

// The snapshot's delta and the view pitch cancel out, so their sum is level.
void CenterView_f() {
    cl.viewangles[PITCH] = -DeltaPitchDegrees();
}

void MLookDown_f() {
    in.mlookActive = 1;
}

void MLookUp_f() {
    in.mlookActive = 0;
    // With freelook on, the mouse goes on steering the pitch after the key is released, so the
    // view is left where it is.
    if (vars.freelook->integer == 0) {
        CenterView_f();
    }
}

// ---- Building a command --------------------------------------------------------------------------------

std::int8_t ClampMove(std::int32_t value) {
    return static_cast<std::int8_t>(std::clamp(value, -128, 127));
}

void CL_AdjustAngles() {
    float speed = static_cast<float>(cls.frameTime) * 0.001f;
    if (in.speed.active != 0) {
        speed *= vars.anglespeedkey->number;
    }
    // CL_KeyState empties a button, so left and right can be read once a command. Without strafe
    // they are spent here on turning; with it they are left for CL_KeyMove to spend on side
    // movement.
    if (in.strafe.active == 0) {
        cl.viewangles[YAW] -= speed * vars.yawspeed->number * CL_KeyState(&in.right);
        cl.viewangles[YAW] += speed * vars.yawspeed->number * CL_KeyState(&in.left);
    }
    cl.viewangles[PITCH] -= speed * vars.pitchspeed->number * CL_KeyState(&in.lookup);
    cl.viewangles[PITCH] += speed * vars.pitchspeed->number * CL_KeyState(&in.lookdown);
}

void CL_CmdButtons(inputcmd_t* cmd) {
    for (int i = 0; i < ACTION_BUTTONS; ++i) {
        if (in.actions[i].active != 0 || in.actions[i].wasPressed != 0) {
            cmd->buttons |= 1 << i;
        }
        // Cleared after the test, so a tap appears in exactly one command while a held button goes
        // on through active.
        in.actions[i].wasPressed = 0;
    }
    if (cls.keyCatchers != 0) {
        cmd->buttons |= BUTTON_ANY_CATCHER;
    }
    if (Key_AnyKeyDown() && cls.keyCatchers == 0) {
        cmd->buttons |= BUTTON_ANY_KEY;
    }
}

// The speed key inverts the cl_run setting. With cl_run 1 the player runs and the key makes him
// walk; with 0 it is the other way round. Since active is 0 or 1, other values of cl_run never
// match, and the player runs.
bool Walking() {
    return vars.run->integer == in.speed.active;
}

// Each product is cut to a whole number before the next term is applied.
std::int32_t Term(float speed, kbutton_t* button) {
    // Half a frame of running gives 63.5, cut to 63. Right held fully and left for half therefore
    // gives 127 - 63 = 64, where one cut at the end would give 63.
    return static_cast<std::int32_t>(speed * CL_KeyState(button));
}

void CL_KeyMove(inputcmd_t* cmd) {
    const bool walking = Walking();
    if (walking) {
        cmd->buttons |= BUTTON_WALKING;
    } else {
        // Action button 4 has the same bit, so whatever CL_CmdButtons put there is replaced by the
        // walking state.
        cmd->buttons &= ~BUTTON_WALKING;
    }
    const float speed = walking ? WALK_SPEED : RUN_SPEED;
    std::int32_t side = 0;
    // With strafe, right and moveright can both count, reaching 254 before ClampMove brings the
    // sum back to 127.
    if (in.strafe.active != 0) {
        side += Term(speed, &in.right);
        side -= Term(speed, &in.left);
    }
    side += Term(speed, &in.moveright);
    side -= Term(speed, &in.moveleft);
    std::int32_t forward = Term(speed, &in.forward);
    forward -= Term(speed, &in.back);
    std::int32_t up = Term(speed, &in.moveup);
    up -= Term(speed, &in.movedown);
    // These assignments overwrite the moves, so the mouse and joystick, which add to them, have to
    // come later.
    cmd->rightmove = ClampMove(side);
    cmd->forwardmove = ClampMove(forward);
    cmd->upmove = ClampMove(up);
}

void CL_MouseMove(inputcmd_t* cmd) {
    float mx = 0.0f;
    float my = 0.0f;
    // The filter averages the motion of this command with that of the one before, which is still
    // in the other slot.
    if (vars.mFilter->integer != 0) {
        mx = static_cast<float>(cl.mouseDx[0] + cl.mouseDx[1]) * 0.5f;
        my = static_cast<float>(cl.mouseDy[0] + cl.mouseDy[1]) * 0.5f;
    } else {
        mx = static_cast<float>(cl.mouseDx[cl.mouseIndex]);
        my = static_cast<float>(cl.mouseDy[cl.mouseIndex]);
    }
    // Flipping after the read keeps the motion just used for the filter, and clears the older slot
    // to collect the events of the next command.
    cl.mouseIndex ^= 1;
    cl.mouseDx[cl.mouseIndex] = 0;
    cl.mouseDy[cl.mouseIndex] = 0;

    // A frame of 0 ms (two frames in one clock tick) would make the rate, and then the view angles, NaN.
    const float rate = std::sqrt(mx * mx + my * my) / static_cast<float>(std::max(in.frameMsec, 1u));
    // Speed in counts per ms raises the sensitivity. With sensitivity 5, no acceleration and a
    // client game factor of 1, 10 counts become 50, and m_yaw 0.022 turns that into 1.1 degrees.
    const float accel = (vars.sensitivity->number + rate * vars.mouseAccel->number) * cl.cgameSensitivity;
    if (rate != 0.0f && vars.showmouserate->integer != 0) {
        Com_Print("%f : %f\n", static_cast<double>(rate), static_cast<double>(accel));
    }
    mx *= accel;
    my *= accel;
    if (mx == 0.0f && my == 0.0f) {
        return;
    }
    if (in.strafe.active != 0) {
        cmd->rightmove = ClampMove(Math_TruncateToInt(cmd->rightmove + vars.mSide->number * mx));
    } else {
        cl.viewangles[YAW] -= vars.mYaw->number * mx;
    }
    // Vertical motion pitches the view when mouse look is on and strafe is up; otherwise it
    // becomes forward movement, where a positive my moves back.
    if ((in.mlookActive != 0 || vars.freelook->integer != 0) && in.strafe.active == 0) {
        cl.viewangles[PITCH] += vars.mPitch->number * my;
    } else {
        cmd->forwardmove = ClampMove(Math_TruncateToInt(cmd->forwardmove - vars.mForward->number * my));
    }
}

void CL_JoystickMove(inputcmd_t* cmd) {
    if (Cvar_IntegerOf("in_joystick") == 0) {
        return;
    }
    if (Walking()) {
        cmd->buttons |= BUTTON_WALKING;
    }
    float anglespeed = static_cast<float>(cls.frameTime) * 0.001f;
    if (in.speed.active != 0) {
        anglespeed *= vars.anglespeedkey->number;
    }
    // Axis values are positions that stay until the next event, so a stick held still acts on
    // every command, unlike the mouse counts.
    const std::int32_t* axis = cl.joystickAxis;
    if (in.strafe.active == 0) {
        // An axis value of 100 turns as fast as a turn key held for the whole frame.
        cl.viewangles[YAW] += vars.yawspeed->number / 100.0f * anglespeed * static_cast<float>(axis[0]);
    } else {
        cmd->rightmove = ClampMove(cmd->rightmove + axis[0]);
    }
    // Unlike in CL_MouseMove, strafe has no say in whether this axis looks or walks.
    if (in.mlookActive == 0 && vars.freelook->integer == 0) {
        cmd->forwardmove = ClampMove(cmd->forwardmove + axis[1]);
    } else {
        cl.viewangles[PITCH] += vars.pitchspeed->number / 100.0f * anglespeed * static_cast<float>(axis[1]);
    }
    cmd->upmove = ClampMove(cmd->upmove + axis[2]);
}

void CL_FinishMove(inputcmd_t* cmd) {
    cmd->weapon = static_cast<std::uint8_t>(cl.cgameUserCmdValue);
    cmd->serverTime = cl.serverTime;
    // The remainder is exact, so the angle is the one a plain cast would give wherever that one is defined;
    // a view turned without end by a setting or a module's sensitivity still converts.
    for (int i = 0; i < 3; ++i) {
        // Packs degrees into 16 bits: 90 becomes 16384, -90 becomes -16384 and then 49152 through
        // the mask, and 450 gives the same 16384 as 90.
        cmd->angles[i] = Math_TruncateToInt(std::fmod(cl.viewangles[i] * 65536.0f / 360.0f, 65536.0f)) & 65535;
    }
}

// Builds one command from all the input gathered since the last. CL_KeyMove must precede the mouse
// and joystick steps, which add to its moves, and CL_FinishMove must come after every change to
// the view angles, because it copies them into the command.
inputcmd_t CL_CreateCmd() {
    const float oldAngles[3] = {cl.viewangles[0], cl.viewangles[1], cl.viewangles[2]};
    CL_AdjustAngles();
    inputcmd_t cmd{};
    CL_CmdButtons(&cmd);
    CL_KeyMove(&cmd);
    CL_MouseMove(&cmd);
    CL_JoystickMove(&cmd);
    // Limits keys, mouse and joystick together to 90 degrees of pitch in one command, measured
    // from the angle saved at the start.
    cl.viewangles[PITCH] =
        std::clamp(cl.viewangles[PITCH], oldAngles[PITCH] - MAX_PITCH_STEP, oldAngles[PITCH] + MAX_PITCH_STEP);
    CL_FinishMove(&cmd);
    if (vars.debugMove->integer == 1) {
        SCR_DebugGraph(std::fabs(cl.viewangles[YAW] - oldAngles[YAW]), 0);
    } else if (vars.debugMove->integer == 2) {
        SCR_DebugGraph(std::fabs(cl.viewangles[PITCH] - oldAngles[PITCH]), 0);
    }
    return cmd;
}

} // namespace

// Reading takes the time: msec is emptied and a held button starts again from now. Pressed at 1008
// and read at 1016 in a 16 ms frame it gives 0.5; released at 1020, it gives 4 / 16 = 0.25 at the
// next read. A second read in the same frame finds nothing left.
float CL_KeyState(kbutton_t* button) {
    std::uint32_t msec = button->msec;
    button->msec = 0;
    const std::uint32_t now = static_cast<std::uint32_t>(commonFrameTime);
    if (button->active != 0) {
        msec += button->downtime == 0 ? now : now - button->downtime;
        button->downtime = now;
    }
    // A frame of zero length has no fraction; the clamp below keeps the result in range.
    const float frame = in.frameMsec != 0 ? static_cast<float>(in.frameMsec) : 1.0f;
    // Held time can exceed the frame, since frameMsec is capped: 500 ms against 200 would give 2.5
    // and becomes 1.
    return std::clamp(static_cast<float>(msec) / frame, 0.0f, 1.0f);
}

// Has to run before the first command is built, because the variable pointers are null until then.
// It also drops any button state still held.
void CL_InitInput() {
    in = {};
    Cmd_AddCommand("+moveup", Down<&inputState_t::moveup>);
    Cmd_AddCommand("-moveup", Up<&inputState_t::moveup>);
    Cmd_AddCommand("+movedown", Down<&inputState_t::movedown>);
    Cmd_AddCommand("-movedown", Up<&inputState_t::movedown>);
    Cmd_AddCommand("+left", Down<&inputState_t::left>);
    Cmd_AddCommand("-left", Up<&inputState_t::left>);
    Cmd_AddCommand("+right", Down<&inputState_t::right>);
    Cmd_AddCommand("-right", Up<&inputState_t::right>);
    Cmd_AddCommand("+forward", Down<&inputState_t::forward>);
    Cmd_AddCommand("-forward", Up<&inputState_t::forward>);
    Cmd_AddCommand("+back", Down<&inputState_t::back>);
    Cmd_AddCommand("-back", Up<&inputState_t::back>);
    Cmd_AddCommand("+lookup", Down<&inputState_t::lookup>);
    Cmd_AddCommand("-lookup", Up<&inputState_t::lookup>);
    Cmd_AddCommand("+lookdown", Down<&inputState_t::lookdown>);
    Cmd_AddCommand("-lookdown", Up<&inputState_t::lookdown>);
    Cmd_AddCommand("+strafe", Down<&inputState_t::strafe>);
    Cmd_AddCommand("-strafe", Up<&inputState_t::strafe>);
    Cmd_AddCommand("+moveleft", Down<&inputState_t::moveleft>);
    Cmd_AddCommand("-moveleft", Up<&inputState_t::moveleft>);
    Cmd_AddCommand("+moveright", Down<&inputState_t::moveright>);
    Cmd_AddCommand("-moveright", Up<&inputState_t::moveright>);
    Cmd_AddCommand("+speed", Down<&inputState_t::speed>);
    Cmd_AddCommand("-speed", Up<&inputState_t::speed>);
    AddAllActionCommands(std::make_integer_sequence<int, ACTION_BUTTONS>());
    Cmd_AddCommand("centerview", CenterView_f);
    // Mouse look is a plain flag, not a kbutton_t, so it does not count the keys that hold it.
    Cmd_AddCommand("+mlook", MLookDown_f);
    Cmd_AddCommand("-mlook", MLookUp_f);

    vars.nodelta = Cvar_Get("cl_nodelta", "0", 0);
    vars.debugMove = Cvar_Get("cl_debugMove", "0", 0);
    vars.yawspeed = Cvar_Get("cl_yawspeed", "140", CVAR_ARCHIVE);
    vars.pitchspeed = Cvar_Get("cl_pitchspeed", "140", CVAR_ARCHIVE);
    vars.anglespeedkey = Cvar_Get("cl_anglespeedkey", "1.5", CVAR_ARCHIVE);
    vars.run = Cvar_Get("cl_run", "1", CVAR_ARCHIVE);
    vars.sensitivity = Cvar_Get("sensitivity", "5", CVAR_ARCHIVE);
    vars.mouseAccel = Cvar_Get("cl_mouseAccel", "0", CVAR_ARCHIVE);
    vars.freelook = Cvar_Get("cl_freelook", "1", CVAR_ARCHIVE);
    vars.showmouserate = Cvar_Get("cl_showmouserate", "0", 0);
    vars.mPitch = Cvar_Get("m_pitch", "0.022", CVAR_ARCHIVE);
    vars.mYaw = Cvar_Get("m_yaw", "0.022", CVAR_ARCHIVE);
    vars.mForward = Cvar_Get("m_forward", "0.25", CVAR_ARCHIVE);
    vars.mSide = Cvar_Get("m_side", "0.25", CVAR_ARCHIVE);
    vars.mFilter = Cvar_Get("m_filter", "0", CVAR_ARCHIVE);
}

void CL_CreateNewCommands() {
    if (cls.state < CP_AWAITING_SNAPSHOT) {
        return;
    }
    // The unsigned cast turns a clock that went back into a huge value, which the cap cuts to 200
    // like any long gap, such as the wait before the first command.
    in.frameMsec = std::min(static_cast<std::uint32_t>(commonFrameTime - in.oldFrameTime), MAX_FRAME_MSEC);
    in.oldFrameTime = commonFrameTime;
    ++cl.cmdNumber;
    // The mask makes cmds a ring in which new commands overwrite the oldest; it works just while
    // CMD_BACKUP is a power of two.
    cl.cmds[cl.cmdNumber & (CMD_BACKUP - 1)] = CL_CreateCmd();
}

// The menus come before the client game. When neither catches, motion adds up over all events
// until the next command, even if the console or chat line has the keys.
void CL_HandleMouseDelta(std::int32_t dx, std::int32_t dy, std::int32_t) {
    if ((cls.keyCatchers & CATCH_UI) != 0) {
        CL_SendModuleCommand(cls.uiVm, UIC_MOUSE_MOVE, dx, dy);
    } else if ((cls.keyCatchers & CATCH_CGAME) != 0) {
        CL_SendModuleCommand(cls.cgameVm, CGC_MOUSE_MOVE, dx, dy);
    } else {
        cl.mouseDx[cl.mouseIndex] += dx;
        cl.mouseDy[cl.mouseIndex] += dy;
    }
}

void CL_JoystickEvent(std::int32_t axis, std::int32_t value, std::int32_t) {
    if (axis < 0 || axis >= JOYSTICK_AXES) {
        Com_RaiseError(ERRLVL_DROP, "CL_JoystickEvent: bad axis %i", axis);
    }
    // Replaces the old position and does not add to it; CL_JoystickMove reads it for each command.
    cl.joystickAxis[axis] = value;
}
