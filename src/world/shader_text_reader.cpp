// Token reading for shader texts and terrain definitions, over the shared tokenizer. The cursor never becomes
// null: at the end of the text it rests on an empty string, so callers can always look at it.
#include "world/shader_text_reader.h"

#include "core/strings/strings.h"

namespace {
const char* const END_OF_TEXT = "";

void keepInText(shaderTextCursor_t& cursor) {
    if (cursor.at == nullptr) {
        cursor.at = END_OF_TEXT;
    }
}
} // namespace

std::string_view ShaderText_ReadToken(shaderTextCursor_t& cursor, bool crossLines) {
    const char* token = Text_ReadToken(&cursor.at, crossLines);
    keepInText(cursor);
    return token ? std::string_view(token) : std::string_view();
}

void ShaderText_SkipLine(shaderTextCursor_t& cursor) {
    Text_SkipLine(&cursor.at);
    keepInText(cursor);
}

void ShaderText_SkipBraced(shaderTextCursor_t& cursor, int depth) {
    while (depth > 0) {
        const std::string_view token = ShaderText_ReadToken(cursor, true);
        if (token.empty()) {
            return;
        }
        if (token[0] == '{') {
            ++depth;
        } else if (token[0] == '}') {
            --depth;
        }
    }
}

bool ShaderText_SkipBlanks(shaderTextCursor_t& cursor) {
    bool crossed = false;
    const char* next = Text_SkipBlanks(cursor.at, &crossed);
    if (next == nullptr) {
        cursor.at = END_OF_TEXT;
        return false;
    }
    cursor.at = next;
    return true;
}
