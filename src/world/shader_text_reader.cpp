#include "world/shader_text_reader.h"

namespace {
// Skips blanks and comments; returns false at the end of the text, or at a line end when lines may not be
// crossed.
bool skipWhite(shaderTextCursor_t& cursor, bool crossLines) {
    const char*& p = cursor.at;
    for (;;) {
        while (*p != '\0' && static_cast<unsigned char>(*p) <= ' ') {
            if (*p == '\n' && !crossLines) {
                return false;
            }
            ++p;
        }
        if (*p == '\0') {
            return false;
        }
        if (p[0] == '/' && p[1] == '/') {
            while (*p != '\0' && *p != '\n') {
                ++p;
            }
            continue;
        }
        if (p[0] == '/' && p[1] == '*') {
            p += 2;
            while (*p != '\0' && !(p[0] == '*' && p[1] == '/')) {
                if (*p == '\n' && !crossLines) {
                    return false;
                }
                ++p;
            }
            if (*p != '\0') {
                p += 2;
            }
            continue;
        }
        return true;
    }
}
} // namespace

std::string_view ShaderText_ReadToken(shaderTextCursor_t& cursor, bool crossLines) {
    if (!skipWhite(cursor, crossLines)) {
        return {};
    }
    const char*& p = cursor.at;
    if (*p == '"') {
        const char* start = ++p;
        while (*p != '\0' && *p != '"') {
            ++p;
        }
        const std::string_view token(start, static_cast<std::size_t>(p - start));
        if (*p == '"') {
            ++p;
        }
        return token;
    }
    const char* start = p;
    while (static_cast<unsigned char>(*p) > ' ') {
        ++p;
    }
    return {start, static_cast<std::size_t>(p - start)};
}

void ShaderText_SkipLine(shaderTextCursor_t& cursor) {
    while (*cursor.at != '\0' && *cursor.at != '\n') {
        ++cursor.at;
    }
    if (*cursor.at == '\n') {
        ++cursor.at;
    }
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
    return skipWhite(cursor, true);
}
