// Console commands and the command buffer.
#pragma once

#include <cstdint>

// A console command's function; it reads its arguments with Cmd_ArgCount and Cmd_ArgAt.
using commandHandler_t = void (*)();

enum execWhen_t : std::int32_t {
    EXEC_NOW = 0,     // run the text at once (an empty text runs the buffer)
    EXEC_PREPEND = 1, // insert before what waits in the buffer
    EXEC_QUEUE = 2,   // append to the buffer
};

inline constexpr int MAX_STRING_TOKENS = 1024;

// Appends text to the command buffer unchanged (no newline added).
void Cbuf_AddText(const char* text);
// Inserts text and a newline at the front of the buffer.
void Cbuf_InsertText(const char* text);
void Cbuf_ExecuteText(execWhen_t when, const char* text);
// Runs the buffered lines.
void Cbuf_RunPending();

// Registers a command; an existing name (case-insensitive) is kept.
void Cmd_AddCommand(const char* name, commandHandler_t handler);
// Removes a command; an unknown name is ignored.
void Cmd_DropCommand(const char* name);
// Tokens of the running command, its name included.
int Cmd_ArgCount();
// Token n, "" when n is negative or not below the count.
const char* Cmd_ArgAt(int n);
// Makes the text the current command line.
void Cmd_SplitLine(const char* text);
// Splits and runs one line.
void Cmd_RunLine(const char* text);
