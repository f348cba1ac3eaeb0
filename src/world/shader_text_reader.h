// Reading shader texts and terrain definitions token by token, with the shared tokenizer's rules: quoted texts,
// runs of bytes above 32, comments skipped.
#pragma once

#include <string_view>

struct shaderTextCursor_t {
    const char* at; // the next character; the text ends at a zero byte
};

// The next token, crossing line ends when allowed; empty at the end of the text (or of the line). The view is
// the shared token text: valid until the next read.
std::string_view ShaderText_ReadToken(shaderTextCursor_t& cursor, bool crossLines);
// Skips the rest of the current line.
void ShaderText_SkipLine(shaderTextCursor_t& cursor);
// Skips braced text until the depth given falls to 0 (depth 1: just after an opening brace).
void ShaderText_SkipBraced(shaderTextCursor_t& cursor, int depth);
// Skips blanks and comments across lines; false at the end of the text.
bool ShaderText_SkipBlanks(shaderTextCursor_t& cursor);
