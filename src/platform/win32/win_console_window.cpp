// The system console window: a plain Win32 window that shows everything the engine prints, takes typed
// command lines, and after a fatal error shows a blinking banner. The only interface of a dedicated server.
#include "platform/win32/win_console_window.h"

#include "platform/common/console_text.h"
#include "platform/console_field_hooks.h"
#include "platform/sys.h"
#include "platform/win32/win_platform_state.h"

#include "core/console/cvar.h"
#include "core/memory/zone.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {
// Keeps one window and its controls in a single record, con, which the window procedures and the
// Sys_ functions share. Printed text goes to standard output if there is one, then is converted
// and added to the log control. A line typed into the input control joins a pending buffer, which
// Sys_ConsoleWindowInput hands out and empties. Opening fills the record and closing resets it; a
// null window handle marks the time before, after or without a window. After a fatal error the
// banner takes the place of the input line, and Close and Quit end the message loop directly.
constexpr const char* CONSOLE_CLASS_NAME = "VURUVO WinConsole";
constexpr const char* CONSOLE_TITLE = "Tessaruk Console";
constexpr std::int32_t CLIENT_WIDTH = 540;
constexpr std::int32_t CLIENT_HEIGHT = 450;
constexpr WORD ICON_RESOURCE = 1;

// Control identifiers.
enum consoleControl : WORD {
    CONTROL_COPY = 1,
    CONTROL_QUIT = 2,
    CONTROL_CLEAR = 3,
    CONTROL_ERROR_BANNER = 10,
    CONTROL_OUTPUT = 100,
    CONTROL_INPUT = 101,
};

constexpr UINT_PTR BLINK_TIMER = 1;
constexpr UINT BLINK_PERIOD_MSEC = 1000;
// Serves both as the log control's own limit and as the count past which an append starts the log
// over.
constexpr LRESULT OUTPUT_TEXT_LIMIT = 0x7FFF;
// More lines than 32767 characters can form; the control stops scrolling at its last line.
constexpr WPARAM SCROLL_TO_END_LINES = 0xFFFF;
constexpr COLORREF OUTPUT_BACKGROUND = RGB(142, 162, 98);
constexpr COLORREF BANNER_BACKGROUND = RGB(128, 128, 128);
constexpr COLORREF BANNER_BLINK_TEXT = RGB(255, 0, 0);
constexpr COLORREF BLACK_TEXT = RGB(0, 0, 0);
constexpr std::int32_t INPUT_LINE_MAX = 1023; // characters read from the input line
constexpr std::int32_t EDIT_LINE_MAX = 255;   // characters of the client console's edit line
constexpr std::int32_t ERROR_TEXT_BYTES = 80; // banner text, terminator included
constexpr std::int32_t FONT_POINTS = 8;
constexpr std::int32_t FONT_WEIGHT = 300;
constexpr const char* QUIT_COMMAND = "quit";

struct ConsoleWindowState {
    HWND window = nullptr;
    HWND output = nullptr;
    HWND input = nullptr;
    HWND errorBanner = nullptr;
    HWND buttons[3] = {};
    HFONT font = nullptr;
    HBRUSH outputBrush = nullptr;
    HBRUSH bannerBrush = nullptr;
    // The edit control's own procedure. Messages that ConWnd_InputLineProc does not swallow are
    // passed on to it.
    WNDPROC previousInputProc = nullptr;
    std::int32_t visLevel = 1;
    // Nonzero makes Close and Quit post WM_QUIT instead of hiding the window or queueing a quit
    // line.
    std::int32_t quitOnClose = 0;
    // Converted characters added since the log was last emptied, counted here rather than asked of
    // the control.
    std::int32_t outputBudget = 0;
    // Flipped by the timer and read when the banner is painted.
    bool blink = false;
    char consoleCommandText[CONSOLE_COMMAND_TEXT_BYTES] = {};
    // A second buffer, so that the text handed to the caller survives while new lines gather in
    // consoleCommandText.
    char returnedCommandText[CONSOLE_COMMAND_TEXT_BYTES] = {};
    char errorText[ERROR_TEXT_BYTES] = {};
};
ConsoleWindowState con;

// A "quit" console line, as if typed: what Close and Quit do where quitting must go through the engine.
void queueQuitLine() {
    // The terminator counts: "quit" gives 5 bytes.
    const auto size = static_cast<std::int32_t>(std::strlen(QUIT_COMMAND) + 1);
    // The event carries a pointer, so the text gets its own zone block; nothing here frees it.
    auto* copy = static_cast<char*>(Z_Malloc(size, TAG_EVENT));
    std::memcpy(copy, QUIT_COMMAND, static_cast<std::size_t>(size));
    Sys_QueEvent(0, SYSEV_CONSOLE, 0, 0, size, copy);
}

bool isDedicated() {
    const configVar_t* dedicated = Cvar_Lookup("dedicated");
    // A variable that is not registered yet counts as not dedicated.
    return dedicated != nullptr && dedicated->integer != 0;
}

void selectAllOutput() {
    // The range 0 to -1 means the whole text. Copying, clearing and restarting the log all act on
    // this selection.
    SendMessageA(con.output, EM_SETSEL, 0, -1);
}

void showInInputLine(const char* text) {
    SetWindowTextA(con.input, text);
    const auto end = static_cast<WPARAM>(std::strlen(text));
    // Equal start and end select nothing and put the caret behind the last character: "map" gives
    // 3 and 3.
    SendMessageA(con.input, EM_SETSEL, end, static_cast<LPARAM>(end));
}

// The history is the client console's, so lines entered here and there are one list.
void stepHistory(std::int32_t step) {
    char line[EDIT_LINE_MAX + 1];
    // When recall returns false the buffer is not used, and what the user has typed stays.
    if (sysConsoleFieldHooks.recall(step, line, sizeof(line))) {
        showInInputLine(line);
    }
}

// The line is read before the control is emptied, then goes three ways: to the pending commands,
// to the log as an echo, and to the shared history.
void enterLine() {
    char line[INPUT_LINE_MAX + 1];
    GetWindowTextA(con.input, line, sizeof(line));
    Sys_AppendCommandLine(con.consoleCommandText, line);
    SetWindowTextA(con.input, "");

    // The bracket, 1023 characters, the newline and the terminator need 1026 bytes; there are
    // 1027.
    char echo[INPUT_LINE_MAX + 4];
    std::snprintf(echo, sizeof(echo), "]%s\n", line);
    Sys_ConsoleWindowPrint(echo);

    sysConsoleFieldHooks.enter(line);
}

void completeLine() {
    char line[EDIT_LINE_MAX + 1];
    GetWindowTextA(con.input, line, sizeof(line));
    // The hook edits the buffer in place, and whatever it leaves there replaces the typed text.
    sysConsoleFieldHooks.complete(line, sizeof(line));
    showInInputLine(line);
}

// Sits in front of the edit control's own procedure: returning 0 swallows a message, while leaving
// the switch passes it on.
LRESULT CALLBACK ConWnd_InputLineProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KILLFOCUS: {
        // NOLINTNEXTLINE(performance-no-int-to-ptr): the message's word is the window that takes the focus
        const auto gainer = reinterpret_cast<HWND>(wParam);
        // A click on the bare window or the banner must not take the keyboard from the input line.
        // The log and the buttons are not tested for, so they can still take the focus.
        if (gainer != nullptr && (gainer == con.window || gainer == con.errorBanner)) {
            SetFocus(window);
            return 0;
        }
        break;
    }
    case WM_CHAR:
        // Swallowed, because a single-line edit control answers Enter with a beep.
        if (wParam == '\r') {
            enterLine();
            return 0;
        }
        if (wParam == '\t') {
            completeLine();
        }
        break;
    case WM_KEYDOWN:
        // Swallowed as well, or the edit control would also move its caret. Up steps back by one,
        // Down forward by one.
        if (wParam == VK_UP || wParam == VK_DOWN) {
            stepHistory(wParam == VK_UP ? -1 : 1);
            return 0;
        }
        break;
    default: break;
    }
    return CallWindowProcA(con.previousInputProc, window, message, wParam, lParam);
}

// Keeps viewlog in step with the window outside a dedicated server: minimizing turns 1 into 2,
// restoring turns 2 into 1. Any other value, such as 0 for a hidden window, is left alone.
void followMinimizeInViewlog(WPARAM wParam) {
    const configVar_t* viewlog = Cvar_Lookup("viewlog");
    const configVar_t* dedicated = Cvar_Lookup("dedicated");
    if (viewlog == nullptr || dedicated == nullptr || dedicated->integer != 0) {
        return;
    }
    // The high word of WM_ACTIVATE's wParam is nonzero when the window is minimized.
    const bool minimized = HIWORD(wParam) != 0;
    if (viewlog->integer == 1 && minimized) {
        Cvar_Assign("viewlog", "2");
    } else if (viewlog->integer == 2 && !minimized) {
        Cvar_Assign("viewlog", "1");
    }
}

void closeRequested() {
    // After a fatal error quitting is all that is left, whatever the server would have done.
    if (con.quitOnClose != 0) {
        PostQuitMessage(0);
    } else if (isDedicated()) {
        queueQuitLine();
    } else {
        con.quitOnClose = 0;
        if (con.visLevel != 0) {
            ShowWindow(con.window, SW_HIDE);
            con.visLevel = 0;
        }
        // Set even if the window was already hidden, so that the variable agrees with visLevel 0.
        Cvar_Assign("viewlog", "0");
    }
}

void copyOutputToClipboard() {
    selectAllOutput();
    SendMessageA(con.output, WM_COPY, 0, 0);
}

void clearOutput() {
    selectAllOutput();
    // Replacing the selection works on a read-only control too, as that style stops only the
    // user's typing. FALSE means the change cannot be undone.
    SendMessageA(con.output, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(""));
    // Must go back to 0 with the text, or the next appends would restart the log too early.
    con.outputBudget = 0;
    UpdateWindow(con.window);
}

LRESULT CALLBACK ConWnd_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    // Arrives while CreateWindowExA is still running, so con.window is not set yet and the timer
    // needs the window parameter.
    case WM_CREATE:
        con.outputBrush = CreateSolidBrush(OUTPUT_BACKGROUND);
        con.bannerBrush = CreateSolidBrush(BANNER_BACKGROUND);
        SetTimer(window, BLINK_TIMER, BLINK_PERIOD_MSEC, nullptr);
        break;
    case WM_ACTIVATE:
        // The input line is null until the controls are made, and again once the banner has
        // replaced it.
        if (LOWORD(wParam) != WA_INACTIVE && con.input != nullptr) {
            SetFocus(con.input);
        }
        followMinimizeInViewlog(wParam);
        break;
    // Returning 0 keeps DefWindowProcA from destroying the window, so a hidden one keeps its log
    // and can be shown again.
    case WM_CLOSE: closeRequested(); return 0;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case CONTROL_COPY: copyOutputToClipboard(); break;
        case CONTROL_QUIT:
            // Unlike Close, Quit ends the program on a client too, by way of the engine's event
            // queue unless a fatal error has already happened.
            if (con.quitOnClose != 0) {
                PostQuitMessage(0);
            } else {
                queueQuitLine();
            }
            break;
        case CONTROL_CLEAR: clearOutput(); break;
        default: break;
        }
        break;
    case WM_TIMER:
        if (wParam == BLINK_TIMER) {
            con.blink = !con.blink;
            if (con.errorBanner != nullptr) {
                // Repainting makes the banner ask for its colours again below, so its text turns
                // red for one second and black for the next.
                InvalidateRect(con.errorBanner, nullptr, FALSE);
            }
        }
        break;
    // A read-only edit control sends this message instead of WM_CTLCOLOREDIT, so the log is
    // coloured here along with the banner.
    case WM_CTLCOLORSTATIC: {
        // The message's words are the control's drawing context and the control.
        const auto dc = reinterpret_cast<HDC>(wParam);       // NOLINT(performance-no-int-to-ptr)
        const auto control = reinterpret_cast<HWND>(lParam); // NOLINT(performance-no-int-to-ptr)
        if (control == con.output) {
            SetBkMode(dc, TRANSPARENT);
            SetBkColor(dc, OUTPUT_BACKGROUND);
            SetTextColor(dc, BLACK_TEXT);
            // The system paints the control's background with the returned brush but does not take
            // it over; Sys_CloseConsoleWindow deletes it.
            return reinterpret_cast<LRESULT>(con.outputBrush);
        }
        if (control == con.errorBanner) {
            SetBkMode(dc, TRANSPARENT);
            SetBkColor(dc, BANNER_BACKGROUND);
            SetTextColor(dc, con.blink ? BANNER_BLINK_TEXT : BLACK_TEXT);
            return reinterpret_cast<LRESULT>(con.bannerBrush);
        }
        return 0;
    }
    default: break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Needs con.window, the parent. The identifier comes back in the low word of WM_COMMAND's wParam.
HWND createControl(const char* className, const char* text, DWORD style, std::int32_t x, std::int32_t y,
                   std::int32_t width, std::int32_t height, WORD identifier) {
    // A child window takes its control identifier where a top-level window takes its menu.
    return CreateWindowExA(
        0, className, text, WS_CHILD | WS_VISIBLE | style, x, y, width, height, con.window,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(identifier)), // NOLINT(performance-no-int-to-ptr)
        winPlatformState.instance, nullptr);
}

void setFont(HWND control) {
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(con.font), 0);
}

void scrollOutputToEnd() {
    SendMessageA(con.output, EM_LINESCROLL, 0, SCROLL_TO_END_LINES);
}
} // namespace

// On either early return con.window stays null, and the functions that test it carry on without a
// window. The order matters: the window first, then the font measured on it, then the controls
// that use both.
void Sys_OpenConsoleWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ConWnd_WindowProc;
    windowClass.hInstance = winPlatformState.instance;
    windowClass.hIcon = LoadIconA(winPlatformState.instance, MAKEINTRESOURCEA(ICON_RESOURCE));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    // A system colour's index plus one stands for that colour's brush.
    // NOLINTNEXTLINE(performance-no-int-to-ptr)
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1));
    windowClass.lpszClassName = CONSOLE_CLASS_NAME;
    if (RegisterClassA(&windowClass) == 0) {
        return;
    }

    constexpr DWORD style = WS_POPUPWINDOW | WS_DLGFRAME | WS_MINIMIZEBOX;
    RECT rect{0, 0, CLIENT_WIDTH, CLIENT_HEIGHT};
    // Grows the client area to the outer size. The left and top edges become negative, which is
    // why the size is taken as a difference.
    AdjustWindowRect(&rect, style, FALSE);
    const std::int32_t width = rect.right - rect.left + 1;
    const std::int32_t height = rect.bottom - rect.top + 1;
    const std::int32_t x = (GetSystemMetrics(SM_CXSCREEN) - CLIENT_WIDTH) / 2;
    const std::int32_t y = (GetSystemMetrics(SM_CYSCREEN) - CLIENT_HEIGHT) / 2;
    con.window = CreateWindowExA(0, CONSOLE_CLASS_NAME, CONSOLE_TITLE, style, x, y, width, height, nullptr, nullptr,
                                 winPlatformState.instance, nullptr);
    if (con.window == nullptr) {
        return;
    }

    HDC dc = GetDC(con.window);
    // Points are 1/72 inch: 8 points at 96 dots per inch is 10.67, rounded to 11. The minus sign
    // asks for the height of the characters rather than of the whole cell.
    const std::int32_t fontHeight = -MulDiv(FONT_POINTS, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(con.window, dc);
    con.font = CreateFontA(fontHeight, 0, 0, 0, FONT_WEIGHT, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                           CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FIXED_PITCH | FF_MODERN, "Courier New");

    // From the top down: the banner's strip at 5 to 35, the log at 40 to 394, the input line at
    // 400 to 420 and the buttons at 425 to 449, inside a client height of 450.
    con.input =
        createControl("edit", nullptr, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 400, width - 20, 20, CONTROL_INPUT);
    constexpr DWORD buttonStyle = WS_TABSTOP | BS_DEFPUSHBUTTON;
    con.buttons[0] = createControl("button", "Copy", buttonStyle, 5, 425, 72, 24, CONTROL_COPY);
    con.buttons[1] = createControl("button", "Clear", buttonStyle, 82, 425, 72, 24, CONTROL_CLEAR);
    con.buttons[2] = createControl("button", "Quit", buttonStyle, width - 92, 425, 72, 24, CONTROL_QUIT);
    con.output = createControl("edit", nullptr,
                               WS_BORDER | WS_VSCROLL | WS_TABSTOP | ES_READONLY | ES_AUTOVSCROLL | ES_MULTILINE, 6, 40,
                               width - 20, 354, CONTROL_OUTPUT);
    setFont(con.output);
    setFont(con.input);

    // NOLINTNEXTLINE(performance-no-int-to-ptr): the window's previous procedure comes back as a word
    con.previousInputProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(con.input, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ConWnd_InputLineProc)));
    SendMessageA(con.output, EM_SETLIMITTEXT, OUTPUT_TEXT_LIMIT, 0);

    ShowWindow(con.window, SW_SHOWDEFAULT);
    UpdateWindow(con.window);
    SetForegroundWindow(con.window);
    SetFocus(con.input);
    con.visLevel = 1;
}

void Sys_CloseConsoleWindow() {
    if (con.window == nullptr) {
        return;
    }
    KillTimer(con.window, BLINK_TIMER);
    // Brushes and fonts do not go away with the window, so each is deleted by hand.
    DeleteObject(con.outputBrush);
    DeleteObject(con.bannerBrush);
    DeleteObject(con.font);
    ShowWindow(con.window, SW_HIDE);
    CloseWindow(con.window);
    DestroyWindow(con.window);
    // Clears the handles, so a second call returns at the top and later appends are dropped.
    // Command text still pending is lost too.
    con = ConsoleWindowState{};
}

bool Sys_ConsoleWindowExists() {
    return con.window != nullptr;
}

void Sys_ConsoleWindowAppend(const char* text) {
    if (con.window == nullptr) {
        return;
    }
    // Static, so each call overwrites the last conversion.
    static char converted[CONSOLE_APPEND_BUFFER_BYTES];
    const std::int32_t length = Sys_ConvertConsoleText(text, converted);

    // A selection made by Copy would be replaced by the new text: append at the end whatever is selected.
    const auto end = static_cast<WPARAM>(GetWindowTextLengthA(con.output));
    SendMessageA(con.output, EM_SETSEL, end, static_cast<LPARAM>(end));
    con.outputBudget += length;
    // With 32000 characters counted, 1000 more make 33000, above 32767: all old text is selected,
    // the new text replaces it, and the count restarts at 1000.
    if (con.outputBudget > OUTPUT_TEXT_LIMIT) {
        selectAllOutput(); // the log is full: start again with the newest text
        con.outputBudget = length;
    }
    scrollOutputToEnd();
    SendMessageA(con.output, EM_SCROLLCARET, 0, 0);
    // Replaces whatever the steps above selected: nothing at the end, which appends, or the whole
    // log, which starts it over.
    SendMessageA(con.output, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(converted));
}

void Sys_ConsoleWindowPrint(const char* text) {
    // Stripped once, ahead of both outputs, so that they show the same text.
    text = Sys_StripConsolePrefixes(text);
    // A program started from a shell (or under Wine) also has a standard output; a windowed one has none.
    if (HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE); output != nullptr && output != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(output, text, static_cast<DWORD>(std::strlen(text)), &written, nullptr);
    }
    Sys_ConsoleWindowAppend(text);
}

// Returns null when no line is waiting. Otherwise the text stays valid until the next call that
// finds one.
const char* Sys_ConsoleWindowInput() {
    if (con.consoleCommandText[0] == '\0') {
        return nullptr;
    }
    std::memcpy(con.returnedCommandText, con.consoleCommandText, sizeof(con.returnedCommandText));
    con.consoleCommandText[0] = '\0';
    return con.returnedCommandText;
}

void Sys_ShowErrorBanner(const char* text) {
    // The text goes through "%s" so that percent signs in it are not taken as formats, and is cut
    // to 79 characters.
    std::snprintf(con.errorText, sizeof(con.errorText), "%s", text);
    if (con.window == nullptr || con.errorBanner != nullptr) {
        return;
    }
    RECT outer{};
    GetWindowRect(con.window, &outer);
    const std::int32_t width = outer.right - outer.left + 1;
    con.errorBanner = createControl("static", nullptr, SS_SUNKEN, 6, 5, width - 20, 30, CONTROL_ERROR_BANNER);
    setFont(con.errorBanner);
    SetWindowTextA(con.errorBanner, con.errorText);
    DestroyWindow(con.input);
    // The null tells WM_ACTIVATE that there is no input line left to focus.
    con.input = nullptr;
}

void Sys_ShowConsole(std::int32_t visLevel, std::int32_t quitOnClose) {
    // Stored ahead of the early return: a fatal error asks for level 1, which may already be
    // showing, and Close must still change its meaning.
    con.quitOnClose = quitOnClose;
    if (visLevel == con.visLevel) {
        return;
    }
    // Stored before the range check. Sys_FatalError calls back in here with level 1, which differs
    // from the bad level just stored, so the window is still brought up.
    con.visLevel = visLevel;
    if (con.window == nullptr) {
        // The switch below is not reached without a window, so the range is checked here.
        if (visLevel < 0 || visLevel > 2) {
            Sys_FatalError("Invalid visLevel %d sent to Sys_ShowConsole\n", visLevel);
        }
        return;
    }
    switch (visLevel) {
    case 0: ShowWindow(con.window, SW_HIDE); break;
    case 1:
        ShowWindow(con.window, SW_SHOWNORMAL);
        scrollOutputToEnd();
        break;
    case 2: ShowWindow(con.window, SW_MINIMIZE); break;
    default: Sys_FatalError("Invalid visLevel %d sent to Sys_ShowConsole\n", visLevel);
    }
}
