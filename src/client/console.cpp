// The console's text ring: printing with colour and word wrap, resizing to the video width, the drop-down and
// notify drawing, and the console commands.
#include "client/console.h"

#include "client/client.h"
#include "client/client_active.h"
#include "client/console_line.h"
#include "client/screen.h"

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "core/vm/vm.h"

#include <algorithm>
#include <cstring>
#include <vector>

// Stores printed text in a ring of character cells and draws it as a drop-down, a full-screen view
// or short-lived lines over the game. Printing writes at column x of line current, and each line
// end moves current on and stamps a notify time. Line numbers keep counting up and are reduced
// modulo totallines to find a row, so text has to be moved whenever linewidth or totallines
// changes. Drawing checks the video width first and then reads the same record, upwards from
// display, which follows current unless the view is scrolled back.
console_t con = {};

namespace {

constexpr char SKIP_NOTIFY[] = "[skipnotify]";
constexpr int DEFAULT_LINE_WIDTH = 78;
constexpr int MAX_CHAT_TARGET = 64;
constexpr char VERSION_TEXT[] = "VURUVO VANT V1.03";

// Both pointers are null until Con_Init runs; the code reading them then uses 3, the same as the
// registered defaults.
struct consoleVars_t {
    configVar_t* notifyTime = nullptr;
    configVar_t* speed = nullptr;
};
consoleVars_t conVars;

// A caret before another caret is plain text: in "^^1" the first caret is stored as a character
// and the remaining "^1" sets colour 1.
bool IsColourCode(const char* text) {
    return text[0] == '^' && text[1] != '\0' && text[1] != '^';
}

std::uint16_t* Row(std::int32_t line) {
    return con.text + (line % con.totallines) * con.linewidth;
}

// A blank is a white space, not a zero cell; DrawRow and Condump_f recognise it by its low byte.
void FillBlank(std::uint16_t* cells, std::size_t count) {
    std::fill(cells, cells + count, CON_BLANK_CELL);
}

// A time of 0 makes DrawNotify pass over the line. A skipped line still takes its slot, replacing
// the time of the line four before it.
void MarkLineTime(std::int32_t line, bool skipNotify) {
    con.times[line % CON_NOTIFY_TIMES] = skipNotify ? 0 : cls.realTime;
}

// The length of the word starting here, up to a character at or below the blank (bytes from 128 end a word).
std::int32_t WordLength(const char* text) {
    std::int32_t length = 0;
    // Stopping at the line width is enough to tell the caller that the word cannot share a line.
    // The terminating null is below the blank, so it ends the scan too.
    while (length < con.linewidth && static_cast<signed char>(text[length]) > ' ') {
        ++length;
    }
    return length;
}

void ResizeKeepingText(std::int32_t width) {
    const std::int32_t oldWidth = con.linewidth;
    const std::int32_t oldTotal = con.totallines;
    const std::int32_t oldCurrent = con.current;
    // The ring is rebuilt in place with rows of another length, so the old rows have to be read
    // from a copy.
    std::vector<std::uint16_t> old(con.text, con.text + CON_TEXT_SIZE);
    FillBlank(con.text, CON_TEXT_SIZE);
    con.linewidth = width;
    con.totallines = CON_TEXT_SIZE / width;
    // Going from 78 to 126 columns cuts the ring from 2520 to 1560 rows: the newest 1560 lines are
    // carried over, 78 cells of each, and the rest of each row stays blank.
    const std::int32_t lines = std::min(oldTotal, con.totallines);
    const std::int32_t columns = std::min(oldWidth, width);
    for (std::int32_t i = 0; i < lines; ++i) {
        const std::int32_t fromLine = oldCurrent - i;
        if (fromLine < 0) {
            break;
        }
        const std::uint16_t* from = old.data() + (fromLine % oldTotal) * oldWidth;
        // The newest line lands on the last row, which is the line Con_CheckResize then makes
        // current.
        std::uint16_t* to = con.text + (con.totallines - 1 - i) * width;
        std::copy(from, from + columns, to);
    }
    // The lines get new numbers, so the old times would now belong to other lines.
    Con_ClearNotify();
}

// ---- Commands ------------------------------------------------------------------------------------------

void ToggleConsole_f() {
    Con_ToggleConsole();
}

// SendChat looks at the target first and at the team flag only when the target is -1.
void OpenChat(std::int32_t target, std::int32_t team, std::int32_t width) {
    consoleLine.chatTarget = target;
    consoleLine.chatTeam = team;
    EditField_Clear(&consoleLine.chatField);
    consoleLine.chatField.widthInChars = width;
    cls.keyCatchers ^= CATCH_CHAT;
}

void MessageMode_f() {
    OpenChat(-1, 0, 30);
}
void MessageMode2_f() {
    OpenChat(-1, 1, 25);
}

void MessageModeTarget(std::int32_t command) {
    // The target comes from the cgame module, so without one the command does nothing.
    if (cls.cgameVm == nullptr) {
        return;
    }
    const std::intptr_t target = VM_Call(cls.cgameVm, command);
    // Only a real client number opens the chat; anything else names nobody.
    if (target >= 0 && target < MAX_CHAT_TARGET) {
        OpenChat(static_cast<std::int32_t>(target), 0, 30);
    } else {
        consoleLine.chatTarget = -1;
    }
}
void MessageMode3_f() {
    MessageModeTarget(CGC_MESSAGEMODE3_TARGET);
}
void MessageMode4_f() {
    MessageModeTarget(CGC_MESSAGEMODE4_TARGET);
}

void Clear_f() {
    FillBlank(con.text, CON_TEXT_SIZE);
    // Only the cells are blanked. current and x stay, so printing goes on in the same line, and a
    // view scrolled back returns to the bottom.
    con.display = con.current;
}

void Condump_f() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("%s\n", SE_Lookup("CON_TEXT_DUMP_USAGE"));
        return;
    }
    char name[64];
    Jx_strncpyz(name, Cmd_ArgAt(1), sizeof(name));
    if (std::strchr(name, '.') == nullptr) {
        Jx_strcat(name, sizeof(name), ".txt");
    }
    Com_Print("Dumped console text to %s.\n", name);
    const fshandle_t file = FS_FOpenFileReplace(name);
    if (file == 0) {
        Com_Print("ERROR: couldn't open %s.\n", name);
        return;
    }
    // The oldest line the ring still holds; a lower number would map to a row that a newer line
    // has reused.
    std::int32_t line = std::max(0, con.current - con.totallines + 1);
    for (; line <= con.current; ++line) {
        const std::uint16_t* row = Row(line);
        // Skips the blank lines at the top only. The next loop goes on from the line found here,
        // so blank lines further down are written.
        if (!std::all_of(row, row + con.linewidth, [](std::uint16_t c) { return (c & 0xFF) == ' '; })) {
            break;
        }
    }
    std::vector<char> buffer(con.linewidth + 3);
    for (; line <= con.current; ++line) {
        const std::uint16_t* row = Row(line);
        std::int32_t length = con.linewidth;
        // Trailing blanks are cut, so a blank line comes out as its newline alone.
        while (length > 0 && (row[length - 1] & 0xFF) == ' ') {
            --length;
        }
        for (std::int32_t i = 0; i < length; ++i) {
            buffer[i] = static_cast<char>(row[i] & 0xFF);
        }
        buffer[length] = '\n';
        FS_Write(buffer.data(), length + 1, file);
    }
    FS_CloseHandle(file);
}

// ---- Drawing -------------------------------------------------------------------------------------------

void DrawRow(const std::uint16_t* row, float x0, float y) {
    std::int32_t colour = 7;
    re.setColor(colorTable[colour]);
    for (std::int32_t i = 0; i < con.linewidth; ++i) {
        const std::int32_t c = row[i] & 0xFF;
        const std::int32_t cellColour = (row[i] >> 8) & 7;
        // Passed over before the colour test, so a blank of another colour costs no setColor call.
        if (c == ' ') {
            continue;
        }
        if (cellColour != colour) {
            colour = cellColour;
            re.setColor(colorTable[colour]);
        }
        // Cell 0 starts one character in from x0: with x0 at 1, cells 0 and 1 are drawn at 9 and
        // 17.
        SCR_DrawSmallChar(static_cast<std::int32_t>(x0 + 8 * (i + 1)), static_cast<std::int32_t>(y), c);
    }
}

// The local player's movement type under which notify lines show beneath the menus and the client game.
constexpr std::int32_t PM_TYPE_SHOWS_NOTIFY = 5;

void DrawNotify() {
    // A module holding the keys hides the chat prompt, and also the notify lines unless the
    // movement type is the one above.
    const bool modalModule = (cls.keyCatchers & (CATCH_UI | CATCH_CGAME)) != 0;
    std::int32_t y = 0;
    if (!modalModule || cl.snap.ps.pm_type == PM_TYPE_SHOWS_NOTIFY) {
        const float notifyMsec = (conVars.notifyTime != nullptr ? conVars.notifyTime->number : 3.0f) * 1000.0f;
        // Four lines for four time slots; with a longer span two lines would read the same slot.
        for (std::int32_t line = con.current - 3; line <= con.current; ++line) {
            if (line < 0) {
                continue;
            }
            const std::int32_t time = con.times[line % CON_NOTIFY_TIMES];
            // At the default of 3 a line goes once it is more than 3000 ms old.
            if (time == 0 || static_cast<float>(cls.realTime - time) > notifyMsec) {
                continue;
            }
            DrawRow(Row(line), Cvar_NumberOf("cl_conXOffset") + con.xadjust, static_cast<float>(y));
            // Moves down only for a line that was drawn, so the shown lines close up and the chat
            // prompt follows right below them.
            y += 16;
        }
    }
    re.setColor(nullptr);
    if ((cls.keyCatchers & CATCH_CHAT) != 0 && !modalModule) {
        const char* label = SE_LookupInFile("MP_SVGAME", consoleLine.chatTeam != 0 ? "SAY_TEAM" : "SAY");
        SCR_DrawBigString(8, y, label, 1.0f);
        const std::int32_t skip = static_cast<std::int32_t>(std::strlen(label)) + 1;
        EditField_DrawLarge(&consoleLine.chatField, skip * BIG_CHAR_SIZE, y, SCREEN_WIDTH - (skip + 1) * BIG_CHAR_SIZE,
                            true);
    }
}

} // namespace

void Con_Init() {
    conVars.notifyTime = Cvar_Get("con_notifytime", "3", 0);
    conVars.speed = Cvar_Get("scr_conspeed", "3", 0);
    Con_ResetLine();
    Cmd_AddCommand("toggleconsole", ToggleConsole_f);
    Cmd_AddCommand("messagemode", MessageMode_f);
    Cmd_AddCommand("messagemode2", MessageMode2_f);
    Cmd_AddCommand("messagemode3", MessageMode3_f);
    Cmd_AddCommand("messagemode4", MessageMode4_f);
    Cmd_AddCommand("clear", Clear_f);
    Cmd_AddCommand("condump", Condump_f);
    con.initialized = 0;
}

void Con_ClearNotify() {
    std::fill(std::begin(con.times), std::end(con.times), 0);
}

// Clearing both fractions hides the console at once; clearing the key catch alone would let
// Con_RunConsole slide it shut.
void Con_Close() {
    EditField_Clear(&consoleLine.field);
    cls.keyCatchers &= ~CATCH_CONSOLE;
    Con_ClearNotify();
    con.finalFrac = 0;
    con.displayFrac = 0;
}

void Con_Linefeed(bool skipNotify) {
    if (con.current >= 0) {
        MarkLineTime(con.current, skipNotify);
    }
    con.x = 0;
    // Compared before current moves: a view at the bottom follows the new line, one scrolled back
    // stays on its text.
    if (con.display == con.current) {
        ++con.display;
    }
    ++con.current;
    // Once the ring is full this row still holds the oldest line, which must be gone before new
    // characters are stored.
    FillBlank(Row(con.current), con.linewidth);
}

void Con_CheckResize() {
    // A video 640 wide gives 640 / 8 - 2 = 78 columns, and 196608 / 78 = 2520 rows.
    std::int32_t width = cls.videoConfig.vidWidth / 8 - 2;
    // Without a usable video width the console is 78 wide. Deciding that before the comparison keeps a width
    // of -1 (video 8 to 15 pixels wide) from passing as "unchanged" on the first print and leaving no lines.
    const bool noVideo = width < 1;
    if (noVideo) {
        width = DEFAULT_LINE_WIDTH;
    }
    if (width == con.linewidth) {
        return;
    }
    if (noVideo) {
        con.linewidth = DEFAULT_LINE_WIDTH;
        con.totallines = CON_TEXT_SIZE / DEFAULT_LINE_WIDTH;
        FillBlank(con.text, CON_TEXT_SIZE);
    } else {
        ResizeKeepingText(width);
    }
    con.xadjust = 1.0f;
    con.yadjust = 1.0f;
    con.current = con.totallines - 1;
    con.display = con.current;
    // A narrower console cut the line being written; the next character must not land past its end.
    if (con.x >= con.linewidth) {
        Con_Linefeed(false);
    }
}

void Con_PrintToBuffer(const char* text) {
    bool skipNotify = false;
    if (std::strncmp(text, SKIP_NOTIFY, sizeof(SKIP_NOTIFY) - 1) == 0) {
        skipNotify = true;
        text += sizeof(SKIP_NOTIFY) - 1;
    }
    // Tested after the longer marker has been removed, so text starting with "[skipnotify]*" loses
    // both.
    if (text[0] == '*') {
        skipNotify = true;
        ++text;
    }
    // Leaves before the first layout, so with cl_noprint set nothing is stored and the record is
    // not touched.
    if (Cvar_IntegerOf("cl_noprint") != 0) {
        return;
    }
    if (con.initialized == 0) {
        std::copy(std::begin(colorTable[7]), std::end(colorTable[7]), con.color);
        con.linewidth = -1;
        Con_CheckResize();
        con.initialized = 1;
    }

    std::int32_t colour = 7;
    bool atWordStart = true;
    while (*text != '\0') {
        if (IsColourCode(text)) {
            // Only the low three bits count: '1' (0x31) gives colour 1, '8' (0x38) gives colour 0.
            colour = static_cast<std::uint8_t>(text[1]) & 7;
            text += 2;
            continue;
        }
        // Wrapping is decided where a word starts; deciding it again inside a word longer than the line would
        // break that word at an arbitrary point instead of at the line's end.
        if (atWordStart) {
            const std::int32_t word = WordLength(text);
            // On a 78-wide line at column 70, a word of 7 stays and a word of 8 moves to the next
            // line. A word that fills or exceeds the line has length 78 here; it is not moved and
            // breaks at the line's end.
            if (word != con.linewidth && con.x + word >= con.linewidth) {
                Con_Linefeed(skipNotify);
            }
        }
        // Bytes from 128 are negative as signed char, so they end a word here just as in
        // WordLength.
        atWordStart = static_cast<signed char>(*text) <= ' ';
        const char c = *text++;
        if (c == '\n') {
            Con_Linefeed(skipNotify);
        } else if (c == '\r') {
            con.x = 0;
        } else {
            // The unsigned cast stops a byte from 128 up from spreading its sign into the colour
            // bits.
            Row(con.current)[con.x] = static_cast<std::uint16_t>((colour << 8) | static_cast<std::uint8_t>(c));
            // Wrapping as soon as the row is full keeps x inside the row for the next write.
            if (++con.x >= con.linewidth) {
                Con_Linefeed(skipNotify);
            }
        }
    }

    if (con.current >= 0) {
        if (skipNotify) {
            const std::int32_t previous = con.current % CON_NOTIFY_TIMES - 1;
            con.times[previous < 0 ? CON_NOTIFY_TIMES - 1 : previous] = 0;
        } else {
            // The line still being written gets a time too, so text without a newline also shows
            // over the game.
            con.times[con.current % CON_NOTIFY_TIMES] = cls.realTime;
        }
    }
}

void Con_RunConsole(std::int32_t realFrameMsec) {
    con.finalFrac = (cls.keyCatchers & CATCH_CONSOLE) != 0 ? 0.5f : 0.0f;
    const float speed = conVars.speed != nullptr ? conVars.speed->number : 3.0f;
    // At speed 3 a frame of 16 ms moves the edge by 0.048 of the screen, so the half-screen drop
    // takes about 167 ms.
    const float step = speed * static_cast<float>(realFrameMsec) * 0.001f;
    if (con.finalFrac < con.displayFrac) {
        // The clamp stops a long frame from carrying the edge past its target.
        con.displayFrac = std::max(con.finalFrac, con.displayFrac - step);
    } else if (con.finalFrac > con.displayFrac) {
        con.displayFrac = std::min(con.finalFrac, con.displayFrac + step);
    }
}

void Con_DrawSolidConsole(float frac) {
    const std::int32_t width = cls.videoConfig.vidWidth;
    const std::int32_t height = cls.videoConfig.vidHeight;
    const std::int32_t lines = std::min(Math_TruncateToInt(static_cast<float>(height) * frac), height);
    if (lines <= 0) {
        return;
    }
    if (lines - 2 >= 1) {
        SCR_DrawPic(0, 0, static_cast<float>(width), static_cast<float>(lines - 2), cls.consoleShader);
    }
    re.setColor(colorTable[1]);
    SCR_DrawPic(0, static_cast<float>(lines - 2), static_cast<float>(width), 4, cls.whiteShader);
    const std::int32_t versionLength = static_cast<std::int32_t>(sizeof(VERSION_TEXT) - 1);
    for (std::int32_t i = 0; i < versionLength; ++i) {
        // Counted back from the right edge, so the last character starts one character width
        // before it.
        SCR_DrawSmallChar(width - (versionLength - i) * SMALL_CHAR_WIDTH, lines - 24, VERSION_TEXT[i]);
    }
    con.vislines = lines;

    std::int32_t rows = (lines - 8) / 8;
    std::int32_t y = lines - 48;
    // Scrolled back: a caret in every fourth column marks the view and takes up one text row.
    if (con.display != con.current) {
        re.setColor(colorTable[1]);
        for (std::int32_t column = 0; column < con.linewidth; column += 4) {
            SCR_DrawSmallChar(static_cast<std::int32_t>(con.xadjust) + 8 * (column + 1), y, '^');
        }
        y -= 8;
        --rows;
    }
    std::int32_t line = con.display;
    // With x at 0, as after a newline, the bottom line has nothing new yet, so drawing starts one
    // line higher.
    if (con.x == 0) {
        --line;
    }
    for (std::int32_t row = 0; row < rows; ++row, y -= 8, --line) {
        // Beyond the oldest line kept, the remainder in Row would wrap round and show newer text
        // again.
        if (line < 0 || con.current - line >= con.totallines) {
            break;
        }
        DrawRow(Row(line), con.xadjust, static_cast<float>(y));
    }
    re.setColor(nullptr);

    // While the console slides shut in a connected client it is still drawn, but without the input
    // line, as it no longer has the keys.
    if (cls.state == CP_DISCONNECTED || (cls.keyCatchers & CATCH_CONSOLE) != 0) {
        re.setColor(con.color);
        SCR_DrawSmallChar(static_cast<std::int32_t>(con.xadjust) + 8, lines - 32, ']');
        EditField_DrawSmall(&consoleLine.field, static_cast<std::int32_t>(con.xadjust) + 16, lines - 32, width - 24,
                            true);
        re.setColor(nullptr);
    }
}

void Con_DrawConsole() {
    Con_CheckResize();
    // Disconnected and with no module holding the keys, the console fills the screen whatever
    // displayFrac is.
    if (cls.state == CP_DISCONNECTED && (cls.keyCatchers & (CATCH_UI | CATCH_CGAME)) == 0) {
        Con_DrawSolidConsole(1.0f);
        return;
    }
    if (con.displayFrac != 0.0f) {
        Con_DrawSolidConsole(con.displayFrac);
        return;
    }
    if (cls.state == CP_IN_GAME) {
        DrawNotify();
    }
}

// Stops at the oldest line kept: with 2520 rows and current at 3000 that is 3000 - 2520 + 1 = 481.
void Con_PageUp() {
    con.display = std::max(con.display - 2, con.current - con.totallines + 1);
}

// Stops at current, where Con_Linefeed makes the view follow new lines again.
void Con_PageDown() {
    con.display = std::min(con.display + 2, con.current);
}

void Con_Top() {
    con.display = std::max(con.totallines, con.current - con.totallines + 1);
}

void Con_Bottom() {
    con.display = con.current;
}
