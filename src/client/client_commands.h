// Console commands of the connection that the client serves itself, and the server-text expansion.
#pragma once

#include <cstdint>

inline constexpr int EXPANDED_TEXT_SIZE = 1024; // bytes of an expanded server text, terminator included

// Registers "cmd", "disconnect", "reconnect" and "model".
void CL_RegisterConnectionCommands();
// An unknown console command: forwarded to the server while connected, else "Unknown command".
void CL_PassCommandToServer();
// A peer's text bound for the console, the terminal and the log, in place: the control codes a terminal or a
// log reader acts on (escape sequences, carriage returns that overwrite a line) become '.'; line feeds and
// tabs stay.
void CL_StripTerminalControls(char* text);
// A copy of a peer's text (cut at 1023 characters) with those codes made '.', to print within one statement:
// Com_Print("%s", CL_PrintablePeerText(name).text).
struct printableText_t {
    char text[EXPANDED_TEXT_SIZE];
};
printableText_t CL_PrintablePeerText(const char* text);
// Copies a server text, replacing "@@@KEY" by the string-package text of "MP_SVGAME_KEY"; cut at 1023.
// Control codes other than line feeds and tabs become '.'.
void CL_ExpandServerText(char* out, const char* in);
