/*
 * Turns console text into what the window and the command queue need: leading markers are skipped
 * in place, printed text is rewritten into a caller's buffer, and typed lines gather in a waiting
 * buffer. The functions share no state. The append finds its place by the terminator, so the
 * waiting text must already have one.
 */
#include "platform/common/console_text.h"

#include <algorithm>
#include <cstring>
#include <string_view>

const char* Sys_StripConsolePrefixes(const char* text) {
    constexpr std::string_view skipNotify = "[skipnotify]";
    if (std::strncmp(text, skipNotify.data(), skipNotify.size()) == 0) {
        text += skipNotify.size();
    }
    if (*text == '*') {
        ++text;
    }
    return text;
}

std::int32_t Sys_ConvertConsoleText(const char* text, std::span<char> output) {
    if (output.empty()) {
        return 0;
    }
    const std::size_t length = std::strlen(text);
    if (length > static_cast<std::size_t>(CONSOLE_APPEND_MAX_INPUT)) {
        text += length - CONSOLE_APPEND_MAX_INPUT;
    }
    // One byte is kept for the terminator; an empty output has already returned, as its size minus
    // one would wrap.
    const std::size_t limit = output.size() - 1;
    std::size_t out = 0;
    while (*text != '\0' && out < limit) {
        const char c = text[0];
        if (c == '\r' || c == '\n') {
            if (out + 2 > limit) {
                break; // a line break is never cut in half
            }
            output[out++] = '\r';
            output[out++] = '\n';
            text += (c == '\n' && text[1] == '\r') ? 2 : 1;
        } else if (c == '^' && text[1] != '\0' && text[1] != '^') {
            text += 2;
        } else {
            output[out++] = c;
            ++text;
        }
    }
    output[out] = '\0';
    return static_cast<std::int32_t>(out);
}

void Sys_AppendCommandLine(char* commandText, const char* line) {
    const std::size_t current = std::strlen(commandText);
    // Text that already reached the limit takes no more of the line, never a negative count.
    const std::size_t room =
        current < static_cast<std::size_t>(CONSOLE_COMMAND_TEXT_LIMIT) ? CONSOLE_COMMAND_TEXT_LIMIT - current : 0;
    const std::size_t take = std::min(std::strlen(line), room);
    std::memcpy(commandText + current, line, take);
    std::size_t end = current + take;
    // At the 507 limit the break lands at index 507 and the terminator at 508.
    if (end + 1 < static_cast<std::size_t>(CONSOLE_COMMAND_TEXT_BYTES)) {
        commandText[end++] = '\n';
    }
    commandText[end] = '\0';
}
