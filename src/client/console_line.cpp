// The console line's and the chat line's own keys: running a line, history, scrolling, sending chat.
#include "client/console_line.h"
#include "client/cgame.h"
#include "client/client.h"
#include "client/console.h"
#include "client/keys.h"
#include "client/screen.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/strings/strings.h"

#include <cstring>

namespace {

// Turns key presses into edits, console commands, chat messages and scrolling, all working on the
// shared consoleLine record. Enter on the console line echoes it, runs it or says it, files it in
// the history ring and empties the field. Enter on the chat line sends a reliable command to the
// server and closes the prompt. Keys with no meaning of their own here go on to the field editor.
constexpr int CHAT_COMMAND_CHARS = 1024;

bool ControlHeld() {
    return Key_IsPressed(K_CTRL) != 0;
}
bool ShiftHeld() {
    return Key_IsPressed(K_SHIFT) != 0;
}

bool IsCommandText(const char* text) {
    return text[0] == '\\' || text[0] == '/';
}

void RunConsoleLine() {
    editField_t& field = consoleLine.field;
    // Outside a game there is nobody to chat with, so plain text becomes a command: "status" turns
    // into "\status", and the cursor moves one on to stay at the same character.
    if (cls.state != CP_IN_GAME && !IsCommandText(field.text)) {
        char rewritten[EDIT_FIELD_CHARS];
        Com_sprintf(rewritten, sizeof(rewritten), "\\%s", field.text);
        Jx_strncpyz(field.text, rewritten, sizeof(field.text));
        ++field.cursor;
    } else {
        // The line the player sees run is the one echoed below; a list of other names would only bury it.
        Con_CompleteField(false);
    }
    Com_Print("]%s\n", field.text);

    if (IsCommandText(field.text) && Com_IsQuitLine(field.text + 1)) {
        Com_RequestQuit(); // not behind whatever the buffer holds or waits for
    } else if (IsCommandText(field.text)) {
        CL_QueueCommandThroughCGame(field.text + 1);
    } else if (field.text[0] != '\0') {
        // The three pieces join into one buffered command, so "hello" runs as "cmd say hello".
        Cbuf_AddText("cmd say ");
        Cbuf_AddText(field.text);
        Cbuf_AddText("\n");
    }

    consoleLine.history[consoleLine.nextHistoryLine % CONSOLE_HISTORY] = field;
    ++consoleLine.nextHistoryLine;
    // Points just past the newest line, so the next step back shows the line that was just run.
    consoleLine.historyLine = consoleLine.nextHistoryLine;
    EditField_Clear(&field);
    field.widthInChars = consoleLine.fieldWidth;
    // Nothing else redraws a disconnected client at once: show the line and what it printed now.
    if (cls.state == CP_DISCONNECTED) {
        SCR_UpdateScreen();
    }
}

void HistoryBack() {
    if (consoleLine.nextHistoryLine - consoleLine.historyLine < CONSOLE_HISTORY && consoleLine.historyLine > 0) {
        --consoleLine.historyLine;
    }
    consoleLine.field = consoleLine.history[consoleLine.historyLine % CONSOLE_HISTORY];
}

void HistoryForward() {
    if (consoleLine.historyLine == consoleLine.nextHistoryLine) {
        return;
    }
    ++consoleLine.historyLine;
    consoleLine.field = consoleLine.history[consoleLine.historyLine % CONSOLE_HISTORY];
}

void CloseChat() {
    cls.keyCatchers &= ~CATCH_CHAT;
    EditField_Clear(&consoleLine.chatField);
}

void SendChat() {
    const char* text = consoleLine.chatField.text;
    // Nothing is sent, yet Chat_HandleKey still closes the prompt.
    if (text[0] == '\0' || cls.state != CP_IN_GAME) {
        return;
    }
    char command[CHAT_COMMAND_CHARS];
    // A target wins over the team flag.
    if (consoleLine.chatTarget != -1) {
        Com_sprintf(command, sizeof(command), "tell %i \"%s\"\n", consoleLine.chatTarget, text);
    } else if (consoleLine.chatTeam != 0) {
        Com_sprintf(command, sizeof(command), "say_team \"%s\"\n", text);
    } else {
        Com_sprintf(command, sizeof(command), "say \"%s\"\n", text);
    }
    CL_AddReliableCommand(command);
}

} // namespace

// The order of the tests matters: the wheel with Shift must be matched as history before the plain
// wheel scrolls. Home and End scroll only with Ctrl and otherwise reach the field editor.
void Con_HandleConsoleKey(std::int32_t key) {
    const bool ctrl = ControlHeld();
    const bool shift = ShiftHeld();
    if (ctrl && (key == 'l' || key == 'L')) {
        Cbuf_AddText("clear\n");
    } else if (key == K_ENTER || key == K_KP_ENTER) {
        RunConsoleLine();
    } else if (key == K_TAB) {
        Con_TabCompleteField();
    } else if (key == K_UPARROW || key == K_KP_UPARROW || (key == K_MWHEELUP && shift) || (ctrl && key == 'p')) {
        HistoryBack();
    } else if (key == K_DOWNARROW || key == K_KP_DOWNARROW || (key == K_MWHEELDOWN && shift) || (ctrl && key == 'n')) {
        HistoryForward();
    } else if (key == K_PGUP) {
        Con_PageUp();
    } else if (key == K_PGDN) {
        Con_PageDown();
    } else if (key == K_MWHEELUP) {
        // Each call scrolls two lines, so a wheel step moves 2 lines, or 6 with Ctrl.
        for (int page = 0; page < (ctrl ? 3 : 1); ++page) {
            Con_PageUp();
        }
    } else if (key == K_MWHEELDOWN) {
        for (int page = 0; page < (ctrl ? 3 : 1); ++page) {
            Con_PageDown();
        }
    } else if (key == K_HOME && ctrl) {
        Con_Top();
    } else if (key == K_END && ctrl) {
        Con_Bottom();
    } else {
        EditField_HandleKey(&consoleLine.field, key);
    }
}

void Con_HandleConsoleChar(std::int32_t character) {
    EditField_TypeChar(&consoleLine.field, character);
}

void Chat_HandleKey(std::int32_t key) {
    if (key == K_ESCAPE) {
        CloseChat();
    } else if (key == K_ENTER || key == K_KP_ENTER) {
        // Sent first, because CloseChat empties the field the message is read from.
        SendChat();
        CloseChat();
    } else {
        EditField_HandleKey(&consoleLine.chatField, key);
    }
}

void Chat_HandleChar(std::int32_t character) {
    EditField_TypeChar(&consoleLine.chatField, character);
}

void Con_SetFieldWidth(std::int32_t width) {
    // Kept apart from the field, so that later resets can give the width back.
    consoleLine.fieldWidth = width;
    consoleLine.field.widthInChars = width;
}

void Con_ResetLine() {
    // Uses 78 only while no width has been set, so a width given earlier is kept.
    if (consoleLine.fieldWidth == 0) {
        consoleLine.fieldWidth = 78;
    }
    EditField_Clear(&consoleLine.field);
    consoleLine.field.widthInChars = consoleLine.fieldWidth;
    for (editField_t& line : consoleLine.history) {
        EditField_Clear(&line);
        line.widthInChars = consoleLine.fieldWidth;
    }
    consoleLine.nextHistoryLine = 0;
    consoleLine.historyLine = 0;
}

void Con_ToggleConsole() {
    // With the console alone holding the keys of a disconnected client, toggling queues "d1" and
    // releases the keys instead of flipping the console bit.
    if (cls.state == CP_DISCONNECTED && cls.keyCatchers == CATCH_CONSOLE) {
        Cbuf_AddText("d1\n");
        cls.keyCatchers = 0;
        return;
    }
    // Text typed but not run is dropped on opening and on closing alike.
    EditField_Clear(&consoleLine.field);
    consoleLine.field.widthInChars = consoleLine.fieldWidth;
    cls.keyCatchers ^= CATCH_CONSOLE;
    Con_ClearNotify();
}
