// Drawing an edit field: the visible part of its text and the blinking cursor.
#include "client/client.h"
#include "client/console_line.h"
#include "client/screen.h"

#include "core/common/common.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Draws the part of a field's text that fits its width, then the cursor over it. The small and
// large entry points differ only in the character size they pass to EditField_DrawSized, which
// also selects the drawing functions. The field itself is not changed: a scroll column that is too
// large is corrected in a local copy.
constexpr std::int32_t CURSOR_BLINK_BIT = 0x100; // the cursor shows in alternate 256 ms periods
constexpr char INSERT_CURSOR = 10;
constexpr char OVERSTRIKE_CURSOR = 11;

} // namespace

void EditField_DrawSized(const editField_t* field, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t size,
                         bool showCursor) {
    std::int32_t drawLength = field->widthInChars;
    // Counts one cell past the text, where the cursor stands when it is at the end.
    const std::int32_t length = static_cast<std::int32_t>(std::strlen(field->text)) + 1;

    std::int32_t first = 0;
    if (length > drawLength) {
        std::int32_t scroll = field->scroll;
        // Pulls the window back so that it ends with the text: 12 characters give length 13, so
        // with width 10 a scroll of 5 becomes 3.
        if (scroll + drawLength > length) {
            scroll = std::max(0, length - drawLength);
        }
        first = scroll;
    }
    drawLength = std::min(drawLength, length - first);
    // Must precede the copy, as visible needs room for drawLength characters and a NUL.
    if (drawLength >= MAX_STRING_CHARS) {
        Com_RaiseError(ERRLVL_DROP, "drawLen >= MAX_STRING_CHARS");
    }
    // A negative count would turn into a huge size in memcpy.
    drawLength = std::max(drawLength, 0);

    char visible[MAX_STRING_CHARS];
    std::memcpy(visible, field->text + first, drawLength);
    visible[drawLength] = '\0';

    if (size == SMALL_CHAR_WIDTH) {
        SCR_DrawSmallStringExt(x, y, visible, colorTable[7], false);
    } else {
        SCR_DrawBigString(x, y, visible, 1.0f);
    }

    if (!showCursor || (cls.realTime & CURSOR_BLINK_BIT) != 0) {
        return;
    }
    const char cursor = consoleLine.overstrike != 0 ? OVERSTRIKE_CURSOR : INSERT_CURSOR;
    // Color codes take up characters but no columns, so the cursor moves left by their number. For
    // "^1abc" in a wide field, 6 - 3 - 1 = 2 are hidden, and a cursor at 5 is drawn in column 3.
    const std::int32_t hidden = drawLength - SCR_VisibleLength(visible) - 1;
    const std::int32_t cursorX = x + (field->cursor - first - hidden) * size;
    if (size == SMALL_CHAR_WIDTH) {
        SCR_DrawSmallChar(cursorX, y, cursor);
    } else {
        const char text[2] = {cursor, '\0'};
        SCR_DrawBigString(cursorX, y, text, 1.0f);
    }
}

void EditField_DrawSmall(const editField_t* field, std::int32_t x, std::int32_t y, std::int32_t width,
                         bool showCursor) {
    EditField_DrawSized(field, x, y, width, SMALL_CHAR_WIDTH, showCursor);
}

void EditField_DrawLarge(const editField_t* field, std::int32_t x, std::int32_t y, std::int32_t width,
                         bool showCursor) {
    EditField_DrawSized(field, x, y, width, BIG_CHAR_SIZE, showCursor);
}
