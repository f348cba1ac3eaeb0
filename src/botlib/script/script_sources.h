// The precompiler lent to the modules: script sources by handle 1..63 and the global defines.
#pragma once

#include <cstdint>

#include "botlib/botlib.h"

// Slot 127: does nothing and returns 1.
std::int32_t BotLibGlobalDefineAdd(const char* text);
// Slot 128: the lowest free handle 1..63 with the file opened from the root of the search path; 0 on failure.
std::int32_t BotLibSourceLoad(const char* filename);
// Slot 129: 1 when the handle was open and is now closed, else 0.
std::int32_t BotLibSourceFree(std::int32_t handle);
// Slot 130: reads the next finished token into the record (strings without their quotes); 0 at the end.
std::int32_t BotLibSourceReadToken(std::int32_t handle, botlib_script_token_t* token);
// Slot 131: the source's name (at most 63 characters and the terminator, in a buffer of at least 64) and current line.
std::int32_t BotLibSourceFileLine(std::int32_t handle, char* filename, std::int32_t* line);
// Slot 132: reads a file whose defines become global defines; 1 when it could be opened.
std::int32_t BotLibGlobalDefinesLoad(const char* filename);
// Slot 133: frees the global defines; sources that linked them keep their own references.
std::int32_t BotLibGlobalDefinesClear();
// Reports every handle still open ("file %s still open in precompiler").
void Precomp_CheckOpenSources();
