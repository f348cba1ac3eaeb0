// The system console window's text rules, apart from the window so that they can be tested on any host.
#pragma once

#include <cstdint>
#include <span>

// The longest printed text the output area takes at once; a longer one keeps its last characters.
inline constexpr std::int32_t CONSOLE_APPEND_MAX_INPUT = 16383;
// The converted text's buffer, terminator included.
inline constexpr std::int32_t CONSOLE_APPEND_BUFFER_BYTES = 65536;
// Bytes of typed lines waiting to be taken, terminator included.
inline constexpr std::int32_t CONSOLE_COMMAND_TEXT_BYTES = 512;
// The waiting lines stop growing at this length, so that a line and its break always fit.
inline constexpr std::int32_t CONSOLE_COMMAND_TEXT_LIMIT = 507;

// The text after a leading "[skipnotify]" and then a leading '*'.
const char* Sys_StripConsolePrefixes(const char* text);

// Converts printed text for the output area into output (terminated): line breaks become "\r\n" (a "\n\r"
// pair makes one), colour codes ('^' and the character after it, unless that is another '^') are dropped,
// and only the last CONSOLE_APPEND_MAX_INPUT characters of the input count. Returns the converted length,
// at most output.size() - 1.
std::int32_t Sys_ConvertConsoleText(const char* text, std::span<char> output);

// Appends a typed line and "\n" to the waiting text (of CONSOLE_COMMAND_TEXT_BYTES bytes, terminated); the
// line is cut to what fits under CONSOLE_COMMAND_TEXT_LIMIT, and nothing but the break is added once the
// waiting text has reached it.
void Sys_AppendCommandLine(char* commandText, const char* line);
