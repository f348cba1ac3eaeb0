// One-line text editors (the console's input line and the chat line), their keys and name completion.
#pragma once

#include <cstdint>

inline constexpr int EDIT_FIELD_CHARS = 256; // text bytes, the terminator included
inline constexpr int CONSOLE_HISTORY = 32;   // lines kept, a ring

// A one-line editor; shared with the user-interface module, so the layout is kept.
struct editField_t {
    std::int32_t cursor; // index into text
    std::int32_t scroll; // first visible character
    std::int32_t widthInChars;
    char text[EDIT_FIELD_CHARS];
};
static_assert(sizeof(editField_t) == 268);

// The console line, its history and the chat line.
struct consoleLine_t {
    editField_t field;
    editField_t history[CONSOLE_HISTORY];
    std::int32_t nextHistoryLine;
    std::int32_t historyLine;
    std::int32_t fieldWidth; // the console field width, characters
    editField_t chatField;
    std::int32_t chatTeam;   // flag
    std::int32_t chatTarget; // client number, -1 none
    std::int32_t overstrike; // 0 insert, 1 overstrike; global for every field
};

extern consoleLine_t consoleLine;

// Empty text, cursor and scroll 0.
void EditField_Clear(editField_t* field);
// One typed character: control codes edit (Ctrl-v pastes, Ctrl-c clears, backspace, Ctrl-a, Ctrl-e).
void EditField_TypeChar(editField_t* field, std::int32_t character);
// One pressed key: cursor movement, delete, insert mode, Shift-Ins pastes.
void EditField_HandleKey(editField_t* field, std::int32_t key);
// The platform clipboard's first line, typed in.
void EditField_PasteClipboard(editField_t* field);

// The console line's key handler.
void Con_HandleConsoleKey(std::int32_t key);
// The console line's character handler.
void Con_HandleConsoleChar(std::int32_t character);
// The chat line's key handler.
void Chat_HandleKey(std::int32_t key);
// The chat line's character handler.
void Chat_HandleChar(std::int32_t character);
// Completes the first word of the console line against command and variable names (Tab), and lists the
// names when several match.
void Con_TabCompleteField();
// The same completion; without listMatches the line is only completed (as Enter does before running it).
void Con_CompleteField(bool listMatches);

// Opens or closes the console ("toggleconsole").
void Con_ToggleConsole();
// The width of the console line in characters (from the video width).
void Con_SetFieldWidth(std::int32_t width);
// Scrolling the console's text; the console's buffer answers these.
void Con_PageUp();
void Con_PageDown();
void Con_Top();
void Con_Bottom();
// Clears the console line and its history and gives them the console field width.
void Con_ResetLine();

struct editField_t;
// Draws a field with horizontal scrolling; size 8 uses small characters, any other size big ones. The width
// argument is not used; a field of 1024 characters or more is a drop error.
void EditField_DrawSized(const editField_t* field, std::int32_t x, std::int32_t y, std::int32_t width,
                         std::int32_t size, bool showCursor);
void EditField_DrawSmall(const editField_t* field, std::int32_t x, std::int32_t y, std::int32_t width, bool showCursor);
void EditField_DrawLarge(const editField_t* field, std::int32_t x, std::int32_t y, std::int32_t width, bool showCursor);
