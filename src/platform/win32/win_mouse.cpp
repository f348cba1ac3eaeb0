// The mouse: buffered DirectInput, loaded at run time, or the Windows cursor held at the window's centre.
#include "platform/common/input_decoding.h"
#include "platform/common/os_layer.h"
#include "platform/input.h"
#include "platform/win32/win_input_devices.h"
#include "platform/win32/win_platform_state.h"

#include "core/common/common.h"
#include "core/console/cvar.h"

#include <windows.h>

#include <dinput.h>

#include <array>

namespace {
using directInputCreate_t = HRESULT(WINAPI*)(HINSTANCE instance, DWORD version, LPDIRECTINPUTA* out, LPUNKNOWN outer);

// DirectInputCreateA refuses version 0x0800 (that version has its own entry point), so the mouse asks for
// 0x0700, whose buffered elements are the 16-byte records without application data.
constexpr DWORD DIRECT_INPUT_VERSION = 0x0700;
constexpr DWORD MOUSE_BUFFER_EVENTS = 16;
constexpr DWORD BUTTON_PRESSED_BIT = 0x80;
constexpr std::int32_t NT_PLATFORM = 2;
constexpr std::int32_t NT4_MAJOR_VERSION = 4;

struct mouseState_t {
    // Set once in_mouse allows a mouse; capture, release and button messages do nothing without
    // it.
    bool started = false;
    // True while the mouse is captured, so that a second capture does not clip and hide the cursor
    // again.
    bool taken = false;
    bool appActive = false;
    // Screen coordinates set by IN_CaptureMouse; the cursor path measures motion from this point.
    std::int32_t centreX = 0;
    std::int32_t centreY = 0;
    std::int32_t previousButtons = 0;
    sysLibrary_t library = nullptr;
    directInputCreate_t create = nullptr;
    LPDIRECTINPUTA directInput = nullptr;
    LPDIRECTINPUTDEVICEA device = nullptr;
};
mouseState_t mouse;

// The standard mouse layout: relative X and Y, an optional wheel, buttons 0 and 1 and optional 2 and 3, in
// the 16-byte DIMOUSESTATE.
GUID xAxis = GUID_XAxis;
GUID yAxis = GUID_YAxis;
GUID zAxis = GUID_ZAxis;
// DIDFT_OPTIONAL lets a mouse without a wheel or extra buttons accept the format; without the flag
// SetDataFormat would fail for it. A null GUID accepts any button.
std::array<DIOBJECTDATAFORMAT, 7> mouseObjects = {{
    {&xAxis, DIMOFS_X, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&yAxis, DIMOFS_Y, DIDFT_AXIS | DIDFT_ANYINSTANCE, 0},
    {&zAxis, DIMOFS_Z, DIDFT_AXIS | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
    {nullptr, DIMOFS_BUTTON0, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, DIMOFS_BUTTON1, DIDFT_BUTTON | DIDFT_ANYINSTANCE, 0},
    {nullptr, DIMOFS_BUTTON2, DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
    {nullptr, DIMOFS_BUTTON3, DIDFT_BUTTON | DIDFT_ANYINSTANCE | DIDFT_OPTIONAL, 0},
}};
static_assert(sizeof(DIMOUSESTATE) == 16);
using mouseElement_t = DIDEVICEOBJECTDATA_DX3;
static_assert(sizeof(mouseElement_t) == 16);

// The result points into mouseObjects, which lives as long as the program, so it can be returned
// by value. DIDF_RELAXIS makes each state read report the movement since the previous one.
DIDATAFORMAT mouseDataFormat() {
    DIDATAFORMAT format{};
    format.dwSize = sizeof(DIDATAFORMAT);
    format.dwObjSize = sizeof(DIOBJECTDATAFORMAT);
    format.dwFlags = DIDF_RELAXIS;
    format.dwDataSize = sizeof(DIMOUSESTATE);
    format.dwNumObjs = static_cast<DWORD>(mouseObjects.size());
    format.rgodf = mouseObjects.data();
    return format;
}

// The device check matters after a failed start: in_mouse may still ask for DirectInput while the
// cursor path has to serve.
bool usesDirectInput() {
    return inputVariables.mouse->integer != -1 && mouse.device != nullptr;
}

void releaseDevice() {
    if (mouse.device != nullptr) {
        mouse.device->Unacquire();
        mouse.device->Release();
        mouse.device = nullptr;
    }
}

bool failDirectInput(const char* message) {
    Com_Print("%s", message);
    return false;
}

// The library and the entry point are kept between calls, so starting DirectInput again loads
// neither twice; a step that failed is tried again at the next call.
bool loadDirectInput() {
    if (mouse.library == nullptr) {
        mouse.library = Sys_OpenLibrary("dinput.dll");
        if (mouse.library == nullptr) {
            return failDirectInput("Couldn't load dinput.dll\n");
        }
    }
    if (mouse.create == nullptr) {
        mouse.create = reinterpret_cast<directInputCreate_t>(Sys_LibrarySymbol(mouse.library, "DirectInputCreateA"));
        if (mouse.create == nullptr) {
            return failDirectInput("Couldn't get DI proc addr\n");
        }
    }
    return true;
}

// May be run again: an existing DirectInput object is reused, but the device is made anew. A
// failure after the device is created releases it, so usesDirectInput() turns false and the cursor
// path takes over.
bool IN_InitDirectInput() {
    Com_Print("Initializing DirectInput...\n");
    if (!loadDirectInput()) {
        return false;
    }
    if (mouse.directInput == nullptr &&
        FAILED(mouse.create(winPlatformState.instance, DIRECT_INPUT_VERSION, &mouse.directInput, nullptr))) {
        mouse.directInput = nullptr;
        return failDirectInput("iDirectInputCreate failed\n");
    }
    releaseDevice();
    if (FAILED(mouse.directInput->CreateDevice(GUID_SysMouse, &mouse.device, nullptr))) {
        mouse.device = nullptr;
        return failDirectInput("Couldn't open DI mouse device\n");
    }
    const DIDATAFORMAT format = mouseDataFormat();
    if (FAILED(mouse.device->SetDataFormat(&format))) {
        releaseDevice();
        return failDirectInput("Couldn't set DI mouse format\n");
    }
    // Exclusive access keeps mouse messages from the window while the device is acquired.
    // Foreground access is lost when the window leaves the front, which the next read then
    // reports.
    if (FAILED(mouse.device->SetCooperativeLevel(winPlatformState.mainWindow, DISCL_EXCLUSIVE | DISCL_FOREGROUND))) {
        releaseDevice();
        return failDirectInput("Couldn't set DI coop level\n");
    }
    // The size must be set while the device is unacquired; with the default of 0, GetDeviceData
    // would have no elements to return. dwObj is 0 because DIPH_DEVICE addresses the whole device.
    DIPROPDWORD bufferSize{};
    bufferSize.diph.dwSize = sizeof(DIPROPDWORD);
    bufferSize.diph.dwHeaderSize = sizeof(DIPROPHEADER);
    bufferSize.diph.dwObj = 0;
    bufferSize.diph.dwHow = DIPH_DEVICE;
    bufferSize.dwData = MOUSE_BUFFER_EVENTS;
    if (FAILED(mouse.device->SetProperty(DIPROP_BUFFERSIZE, &bufferSize.diph))) {
        releaseDevice();
        return failDirectInput("Couldn't set DI buffersize\n");
    }
    // Two reads empty what the device held from before.
    DIMOUSESTATE discarded{};
    mouse.device->GetDeviceState(sizeof(discarded), &discarded);
    mouse.device->GetDeviceState(sizeof(discarded), &discarded);
    Com_Print("DirectInput initialized.\n");
    return true;
}

// When Acquire fails, the device is rebuilt. The new one is not acquired here: the first read gets
// DIERR_NOTACQUIRED and acquires it. If rebuilding fails too, in_mouse becomes -1.
void IN_AcquireDirectInputMouse() {
    if (SUCCEEDED(mouse.device->Acquire())) {
        return;
    }
    if (!IN_InitDirectInput()) {
        Com_Print("Falling back to Win32 mouse support...\n");
        Cvar_Assign("in_mouse", "-1");
    }
}

// The major version alone would not do: Windows 95 and 98 also report 4, but with another platform
// id.
bool runsOnNt4() {
    const OSVERSIONINFOA& version = winPlatformState.osVersion;
    return version.dwPlatformId == NT_PLATFORM && version.dwMajorVersion == NT4_MAJOR_VERSION;
}

void queueButtonElement(const mouseElement_t& element) {
    // The motion offsets 0, 4 and 8 lie before DIMOFS_BUTTON0 at 12 and give -12, -8 and -4; the
    // four button bytes give 0 to 3.
    const auto button = static_cast<std::int32_t>(element.dwOfs) - static_cast<std::int32_t>(DIMOFS_BUTTON0);
    if (button < 0 || button >= INPUT_MOUSE_BUTTONS) {
        return; // motion; read from the device state below
    }
    const bool pressed = (element.dwData & BUTTON_PRESSED_BIT) != 0;
    Sys_QueEvent(static_cast<std::int32_t>(element.dwTimeStamp), SYSEV_KEY, mouseButtonKeys[button], pressed ? 1 : 0, 0,
                 nullptr);
}

// The buttons come from the buffered elements, each at its own time stamp; the motion from the state.
void IN_ReadDirectInputMouse(std::int32_t& dx, std::int32_t& dy) {
    dx = 0;
    dy = 0;
    for (;;) {
        mouseElement_t element{};
        DWORD elements = 1;
        const HRESULT result = mouse.device->GetDeviceData(
            sizeof(element), reinterpret_cast<LPDIDEVICEOBJECTDATA>(&element), &elements, 0);
        // The device is acquired again for a later frame; this one reports no motion, as dx and dy
        // are still 0.
        if (result == DIERR_INPUTLOST || result == DIERR_NOTACQUIRED) {
            mouse.device->Acquire();
            return;
        }
        // A buffer overflow is reported as a success code, so the loop goes on and drains what is
        // left.
        if (FAILED(result) || elements == 0) {
            break;
        }
        queueButtonElement(element);
    }
    DIMOUSESTATE state{};
    if (FAILED(mouse.device->GetDeviceState(sizeof(state), &state))) {
        return;
    }
    dx = static_cast<std::int32_t>(state.lX);
    dy = static_cast<std::int32_t>(state.lY);
}
} // namespace

bool IN_MouseStarted() {
    return mouse.started;
}

bool IN_AppActiveForInput() {
    return mouse.appActive;
}

void IN_SetAppActive(bool active) {
    mouse.appActive = active;
    // Losing focus frees the mouse at once; gaining it only sets the flag and captures nothing
    // here.
    if (!active) {
        IN_ReleaseMouse();
    }
}

void IN_ChooseMouseDevice() {
    mouse.started = false;
    if (inputVariables.mouse->integer == 0) {
        Com_Print("Mouse control not active.\n");
        return;
    }
    if (runsOnNt4()) {
        Com_Print("Disallowing DirectInput on NT 4.0\n");
        Cvar_Assign("in_mouse", "-1");
    }
    mouse.started = true;
    if (inputVariables.mouse->integer == -1) {
        Com_Print("Skipping check for DirectInput\n");
        return;
    }
    if (!IN_InitDirectInput()) {
        Com_Print("Falling back to Win32 mouse support...\n");
    }
}

void IN_CaptureMouse() {
    if (!mouse.started) {
        return;
    }
    if (inputVariables.mouse->integer == 0) {
        mouse.taken = false;
        return;
    }
    if (mouse.taken) {
        return;
    }
    mouse.taken = true;
    if (usesDirectInput()) {
        IN_AcquireDirectInputMouse();
    }
    RECT rect{};
    GetWindowRect(winPlatformState.mainWindow, &rect);
    const std::int32_t screenWidth = GetSystemMetrics(SM_CXSCREEN);
    const std::int32_t screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The clip area is kept on the primary screen: a window from -8 to 1032 on a screen 1920 wide
    // is clipped to 0..1032, with its centre at 516.
    rect.left = std::max<LONG>(rect.left, 0);
    rect.top = std::max<LONG>(rect.top, 0);
    rect.right = std::min<LONG>(rect.right, screenWidth - 1);
    rect.bottom = std::min<LONG>(rect.bottom, screenHeight - 1);
    mouse.centreX = (rect.left + rect.right) / 2;
    mouse.centreY = (rect.top + rect.bottom) / 2;
    SetCursorPos(mouse.centreX, mouse.centreY);
    SetCapture(winPlatformState.mainWindow);
    ClipCursor(&rect);
    // ShowCursor keeps a count and the cursor shows while it is 0 or more, so the call repeats
    // until the count is negative.
    while (ShowCursor(FALSE) >= 0) {
    }
}

void IN_ReleaseMouse() {
    if (!mouse.started || !mouse.taken) {
        return;
    }
    mouse.taken = false;
    if (mouse.device != nullptr) {
        mouse.device->Unacquire();
    }
    ClipCursor(nullptr);
    ReleaseCapture();
    while (ShowCursor(TRUE) < 0) {
    }
}

// Relies on an earlier IN_CaptureMouse for the centre. The cursor path puts the cursor back there
// after each read, so a call sees only new movement: with the centre at 516 and the cursor at 520,
// dx is 4.
void IN_ReadMouseMotion() {
    std::int32_t dx = 0;
    std::int32_t dy = 0;
    if (usesDirectInput()) {
        IN_ReadDirectInputMouse(dx, dy);
    } else {
        POINT cursor{};
        GetCursorPos(&cursor);
        dx = cursor.x - mouse.centreX;
        dy = cursor.y - mouse.centreY;
        SetCursorPos(mouse.centreX, mouse.centreY);
    }
    if (dx != 0 || dy != 0) {
        Sys_QueEvent(0, SYSEV_MOUSE, dx, dy, 0, nullptr);
    }
}

// The device is released before the object that created it, and both pointers become null so that
// a later start builds them again.
void IN_CloseDirectInput() {
    releaseDevice();
    if (mouse.directInput != nullptr) {
        mouse.directInput->Release();
        mouse.directInput = nullptr;
    }
}

// bits is the whole set of held buttons, so comparing it with previousButtons gives the changes,
// possibly several in one call. The new set is stored only after the comparison has used the old
// one.
void IN_Win32MouseButtons(std::int32_t bits) {
    if (!mouse.started) {
        return;
    }
    inputEventList_t events;
    IN_MouseButtonEdges(mouse.previousButtons, bits, events);
    for (std::int32_t i = 0; i < events.count; ++i) {
        const inputEvent_t& event = events.events[static_cast<std::size_t>(i)];
        Sys_QueEvent(winPlatformState.messageTime, event.type, event.value, event.value2, 0, nullptr);
    }
    mouse.previousButtons = bits;
}
