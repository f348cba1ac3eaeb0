// Console commands and the command buffer.
#pragma once

#include <cstdint>
#include <span>

// A console command's function; it reads its arguments with Cmd_ArgCount and Cmd_ArgAt.
using commandHandler_t = void (*)();

enum execWhen_t : std::int32_t {
    EXEC_NOW = 0,     // run the text at once (an empty text runs the buffer)
    EXEC_PREPEND = 1, // insert before what waits in the buffer
    EXEC_QUEUE = 2,   // append to the buffer
};

inline constexpr int MAX_STRING_TOKENS = 1024;
inline constexpr int CMD_BUFFER_SIZE = 131072; // bytes of buffered command text
inline constexpr int MAX_CMD_LINE = 1024;      // a buffered line runs as at most 1023 characters
inline constexpr int MAX_WHOLE_LINE = 8192;    // the copy of the current line holds at most 8191 characters
inline constexpr int MAX_TOKEN_TEXT = 9216;    // the tokens of the current line, each terminated

// A registered command, a TAG_SMALL zone block in one list (newest or most recently run first).
struct commandEntry_t {
    commandEntry_t* next;
    char* name;               // zone copy
    commandHandler_t handler; // null: a name that the game modules handle
};

// An empty command buffer.
void Cbuf_Setup();

// Appends text to the command buffer unchanged (no newline added).
void Cbuf_AddText(const char* text);
// Inserts text and a newline at the front of the buffer.
void Cbuf_InsertText(const char* text);
// EXEC_NOW runs a text at once (an empty one runs the buffer), EXEC_PREPEND inserts, EXEC_QUEUE appends.
void Cbuf_ExecuteText(execWhen_t when, const char* text);
// The same for a word that a module passed: any other value is the module's fault, not the engine's, so it
// drops the game with "Cbuf_ExecuteText: bad exec_when <when>" instead of stopping the program.
void Cbuf_ExecuteTextForModule(std::int32_t when, const char* text);
// Runs the buffered lines.
void Cbuf_RunPending();

// Registers the built-in commands: cmdlist, exec, execq, vstr, echo, wait.
void Cmd_Setup();
// Removes every command (a fresh start for tests and restarts).
void Cmd_DropAll();
// Registers a command; an existing name (case-insensitive) is kept.
void Cmd_AddCommand(const char* name, commandHandler_t handler);
// Removes a command; an unknown name is ignored.
void Cmd_DropCommand(const char* name);
// Tokens of the running command, its name included.
int Cmd_ArgCount();
// Token n, "" when n is negative or not below the count.
const char* Cmd_ArgAt(int n);
// Calls back with every registered name in list order.
void Cmd_ForEachCommandName(void (*callback)(const char* name));
// Token n copied into a buffer of size bytes.
void Cmd_ArgAtInto(int n, char* buffer, int size);
// The copy of the whole current line (at most 8191 characters).
const char* Cmd_WholeLine();
// Tokens 1 to the last joined by single blanks (at most 1023 characters).
const char* Cmd_ArgsJoined();
void Cmd_ArgsJoinedInto(char* buffer, int size);
// Tokens n to the last (a negative n counts as 0), joined by single blanks (at most 1023 characters).
const char* Cmd_ArgsJoinedFrom(int n);
// Every token after the first cut to 255 characters, with line breaks and ';' turned into blanks.
void Cmd_CleanArgs();
// Makes the text the current command line (at most 1024 tokens); double quotes group a token.
void Cmd_SplitLine(const char* text);
// The same, with double quotes as ordinary characters.
void Cmd_SplitLineLiteral(const char* text);
// Splits and runs one line.
void Cmd_RunLine(const char* text);
// Whether the command that Cmd_RunLine would run for the text (its first token) is one of the names, in any
// case. A module's line that would unload or replace the module is queued instead of run under the module's call.
bool Cmd_LineRunsOneOf(const char* text, std::span<const char* const> names);
