// The precompiler: a token-level preprocessor over the lexer with includes, conditional blocks, defines with
// parameters, stringizing and merging, and expressions. Every configuration file of the bot AI is read
// through it, and the modules borrow it through the script-source slots.
#pragma once

#include <cstdint>

#include "botlib/script/lexer.h"

struct precomp_source_t;

// Sets the folder below which sources and their includes are opened.
void Precomp_SetBaseFolder(const char* name);
// Opens a source; null when the file cannot be opened. It sees every global define that exists now.
precomp_source_t* Precomp_LoadSourceFile(const char* name);
// Opens a source over a block of text (tests and the entity parser); null when memory runs out.
precomp_source_t* Precomp_LoadSourceMemory(const char* text, std::int32_t length, const char* name);
void Precomp_FreeSource(precomp_source_t* source);
// 1 with the next finished token; 0 at the end of the input or after a reported failure (the source stays
// usable and the next read goes on after the failure).
std::int32_t Precomp_ReadToken(precomp_source_t* source, lexer_token_t* token);
void Precomp_UnreadToken(precomp_source_t* source, const lexer_token_t* token);
std::int32_t Precomp_CheckTokenString(precomp_source_t* source, const char* text);
std::int32_t Precomp_ExpectAnyToken(precomp_source_t* source, lexer_token_t* token);
std::int32_t Precomp_ExpectTokenString(precomp_source_t* source, const char* text);
std::int32_t Precomp_ExpectTokenType(precomp_source_t* source, std::int32_t type, std::int32_t subtype,
                                     lexer_token_t* token);
// Reads to the end of a section whose "{" is read, counting nested braces; false when the source ends first.
bool Precomp_SkipBracedSection(precomp_source_t* source);
void Precomp_SourceError(precomp_source_t* source, const char* format, ...) VV_PRINTF(2, 3);
void Precomp_SourceWarning(precomp_source_t* source, const char* format, ...) VV_PRINTF(2, 3);

// The source's name (first 64 characters) and the line of the script being read (0 when none).
const char* Precomp_SourceFileName(const precomp_source_t* source);
const char* Precomp_CurrentScriptName(const precomp_source_t* source);
std::int32_t Precomp_CurrentLine(const precomp_source_t* source);

// While set, every #define goes to the global define table instead of the source being read.
void Precomp_SetGlobalMode(bool global);
// Releases the global table's hold on its defines; sources that linked them keep them until they are freed.
void Precomp_ClearGlobalDefines();
