// Console commands of the connection that the client serves itself, and the server-text expansion.
#pragma once

#include <cstdint>

inline constexpr int EXPANDED_TEXT_SIZE = 1024; // bytes of an expanded server text, terminator included

// Registers "cmd", "disconnect", "reconnect" and "model".
void CL_RegisterConnectionCommands();
// An unknown console command: forwarded to the server while connected, else "Unknown command".
void CL_PassCommandToServer();
// Copies a server text, replacing "@@@KEY" by the string-package text of "MP_SVGAME_KEY"; cut at 1023.
// Control codes other than line feeds and tabs become '.'.
void CL_ExpandServerText(char* out, const char* in);
