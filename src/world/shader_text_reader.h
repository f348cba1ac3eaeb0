// A narrow reader of shader texts: whitespace-separated tokens, quoted strings and // and /* */ comments.
// It stands in until the shared tokenizer serves the world model.
#pragma once

#include <string_view>

struct shaderTextCursor_t {
    const char* at; // the next character; the text ends at a zero byte
};

// The next token, crossing line ends when allowed; empty at the end of the text (or of the line). The view
// points into the text, except that quotes are left out.
std::string_view ShaderText_ReadToken(shaderTextCursor_t& cursor, bool crossLines);
// Skips the rest of the current line.
void ShaderText_SkipLine(shaderTextCursor_t& cursor);
// Skips braced text until the depth given falls to 0 (depth 1: just after an opening brace).
void ShaderText_SkipBraced(shaderTextCursor_t& cursor, int depth);
// Skips blanks and comments across lines; false at the end of the text.
bool ShaderText_SkipBlanks(shaderTextCursor_t& cursor);
