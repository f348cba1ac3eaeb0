// The one-line editor shared by the console line and the chat line.
#include "client/console_line.h"
#include "client/keys.h"

#include "core/memory/zone.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstring>

// Edits a single line of text in place, keeping the string terminated and the cursor and scroll
// column in step with it. Input arrives two ways: characters and control codes through
// EditField_TypeChar, and movement or editing keys through EditField_HandleKey. Both can start a
// paste, which sends the clipboard through the same typing rules one character at a time. The
// overstrike switch lives in consoleLine rather than in the field, so toggling it affects every
// field.
consoleLine_t consoleLine = {};

namespace {

// Leaves one place for the terminating NUL.
constexpr int MAX_EDIT_LENGTH = EDIT_FIELD_CHARS - 1;
// A control code is the letter's place in the alphabet; CTRL_H (8) is also what backspace sends.
constexpr int CTRL_A = 1, CTRL_C = 3, CTRL_E = 5, CTRL_H = 8, CTRL_V = 22;

bool ControlHeld() {
    return Key_IsPressed(K_CTRL) != 0;
}
bool ShiftHeld() {
    return Key_IsPressed(K_SHIFT) != 0;
}

std::int32_t Length(const editField_t& field) {
    return static_cast<std::int32_t>(std::strlen(field.text));
}

void InsertPrintable(editField_t* field, char c) {
    const std::int32_t length = Length(*field);
    if (consoleLine.overstrike != 0) {
        if (field->cursor == MAX_EDIT_LENGTH) {
            return;
        }
        field->text[field->cursor] = c;
    } else {
        if (length == MAX_EDIT_LENGTH) {
            return;
        }
        // Moves the tail together with its NUL: for "abcd" with the cursor at 1 that is 4 + 1 - 1
        // = 4 bytes. The cursor must lie within 0..length, or the count is wrong.
        std::memmove(field->text + field->cursor + 1, field->text + field->cursor, length + 1 - field->cursor);
        field->text[field->cursor] = c;
    }
    ++field->cursor;
    if (field->cursor >= field->widthInChars) {
        ++field->scroll;
    }
    // Overstriking at the end of the text replaces the NUL, so a new one is needed: "abc" with the
    // cursor at 3 ends with the cursor at 4 and the NUL written there. After an insert the NUL is
    // already in place.
    if (field->cursor == length + 1) {
        field->text[field->cursor] = '\0';
    }
}

// The typing rules; a paste feeds its characters here with pasting itself turned off.
void TypeChar(editField_t* field, std::int32_t c, bool allowPaste) {
    switch (c) {
    case CTRL_V:
        // Without this test a Ctrl-V code inside the clipboard text would paste the clipboard
        // again, without end.
        if (allowPaste) {
            EditField_PasteClipboard(field);
        }
        return;
    case CTRL_C: EditField_Clear(field); return;
    case CTRL_H:
        if (field->cursor > 0) {
            const std::int32_t length = Length(*field);
            std::memmove(field->text + field->cursor - 1, field->text + field->cursor, length + 1 - field->cursor);
            --field->cursor;
            if (field->cursor < field->scroll) {
                --field->scroll;
            }
        }
        return;
    case CTRL_A:
        field->cursor = 0;
        field->scroll = 0;
        return;
    case CTRL_E: {
        const std::int32_t length = Length(*field);
        field->cursor = length;
        // A line shorter than the field would scroll to a negative column.
        field->scroll = std::max(0, length - field->widthInChars);
        return;
    }
    default: break;
    }
    // Drops the remaining control codes, so the line breaks and tabs of pasted text disappear and
    // the field stays one line.
    if (c < 32 || c > 255) {
        return;
    }
    InsertPrintable(field, static_cast<char>(c));
}

} // namespace

void EditField_Clear(editField_t* field) {
    std::memset(field->text, 0, sizeof(field->text));
    field->cursor = 0;
    field->scroll = 0;
}

void EditField_TypeChar(editField_t* field, std::int32_t character) {
    TypeChar(field, character, true);
}

void EditField_PasteClipboard(editField_t* field) {
    char* clipboard = Sys_ReadClipboardText();
    if (clipboard == nullptr) {
        return;
    }
    for (const char* c = clipboard; *c != '\0'; ++c) {
        // The cast keeps bytes above 127 positive; as a signed char they would fail the range
        // check in TypeChar.
        TypeChar(field, static_cast<std::uint8_t>(*c), false);
    }
    // The clipboard text belongs to the caller and is freed here.
    Z_Free(clipboard);
}

void EditField_HandleKey(editField_t* field, std::int32_t key) {
    const std::int32_t length = Length(*field);
    // Must be tested before the plain K_INS case at the end, which toggles overstrike.
    if ((key == K_INS || key == K_KP_INS) && ShiftHeld()) {
        EditField_PasteClipboard(field);
        return;
    }
    const bool ctrl = ControlHeld();
    if (key == K_DEL) {
        if (field->cursor < length) {
            // The count includes the NUL: deleting at 1 in "abcd" moves the 3 bytes of "cd" and
            // its terminator.
            std::memmove(field->text + field->cursor, field->text + field->cursor + 1, length - field->cursor);
        }
    } else if (key == K_RIGHTARROW) {
        if (field->cursor < length) {
            ++field->cursor;
        }
        // Scrolls once the cursor leaves the last visible column: with width 10 and scroll 0,
        // moving to column 10 makes scroll 1.
        if (field->cursor >= field->scroll + field->widthInChars && field->cursor <= length) {
            ++field->scroll;
        }
    } else if (key == K_LEFTARROW) {
        if (field->cursor > 0) {
            --field->cursor;
        }
        if (field->cursor < field->scroll) {
            --field->scroll;
        }
    } else if (key == K_HOME || (ctrl && (key == 'a' || key == 'A'))) {
        field->cursor = 0;
    } else if (key == K_END || (ctrl && (key == 'e' || key == 'E'))) {
        field->cursor = length;
    } else if (key == K_INS) {
        consoleLine.overstrike = consoleLine.overstrike != 0 ? 0 : 1;
    }
}
