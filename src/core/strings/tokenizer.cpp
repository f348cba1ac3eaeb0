// The shared tokenizer (shader texts, server scripts, symbol files) and the script compactor.
#include "core/strings/strings.h"

#include <cstring>

namespace {

// Cuts text into tokens one at a time and, separately, squeezes a script in place. A read skips
// blanks and comments in a loop, then hands the first other byte to the quoted or the plain
// reader, which fills the one static token buffer and returns where the cursor goes next. Callers
// get a pointer into that buffer, so a token has to be used or copied before the next read. The
// brace skipper is built on the same reads and overwrites the token too, while the line skipper
// and the compactor leave it alone.
struct TokenizerState {
    char textToken[MAX_TOKEN_CHARS + 1];
};
TokenizerState tokenizer;

// The terminator counts as blank as well, which is what ends the loop in readRun; Text_SkipBlanks
// therefore tests for it before stepping on.
bool isBlank(char c) {
    // Signed, so bytes 128..255 count as blanks too.
    return static_cast<signed char>(c) <= 32;
}

// Past a "/*" comment: after its "*/", or on the terminator.
const char* skipBlockComment(const char* p) {
    const char* end = std::strstr(p + 2, "*/");
    return end != nullptr ? end + 2 : p + std::strlen(p);
}

// Stops on the newline, not after it, so that Text_ReadToken still notices the line end and
// Text_CompressScript still keeps it.
const char* skipLineComment(const char* p) {
    while (*p != '\0' && *p != '\n') {
        ++p;
    }
    return p;
}

// A quoted token: up to the closing quote (the first MAX_TOKEN_CHARS kept); the cursor after the quote.
const char* readQuoted(const char* p) {
    int length = 0;
    ++p;
    while (*p != '\0' && *p != '"') {
        if (length < MAX_TOKEN_CHARS) {
            tokenizer.textToken[length++] = *p;
        }
        ++p;
    }
    tokenizer.textToken[length] = '\0';
    return *p == '"' ? p + 1 : p;
}

// A run of bytes above 32; a run too long for the token gives the empty token.
const char* readRun(const char* p) {
    int length = 0;
    while (!isBlank(*p)) {
        if (length < MAX_TOKEN_CHARS) {
            tokenizer.textToken[length] = *p;
        }
        ++length;
        ++p;
    }
    // With the limit at 1024, a run of 1023 bytes is kept whole and one of 1024 already gives the
    // empty token; p is past the run either way.
    tokenizer.textToken[length < MAX_TOKEN_CHARS ? length : 0] = '\0';
    return p;
}

} // namespace

const char* Text_SkipBlanks(const char* text, bool* crossed) {
    while (isBlank(*text)) {
        if (*text == '\0') {
            return nullptr;
        }
        if (*text == '\n' && crossed != nullptr) {
            *crossed = true;
        }
        ++text;
    }
    return text;
}

const char* Text_ReadToken(const char** cursor, bool crossLines) {
    tokenizer.textToken[0] = '\0';
    if (cursor == nullptr || *cursor == nullptr) {
        return tokenizer.textToken;
    }
    const char* p = *cursor;
    bool crossed = false;
    for (;;) {
        p = Text_SkipBlanks(p, &crossed);
        if (p == nullptr) {
            *cursor = nullptr;
            return tokenizer.textToken;
        }
        // crossed survives the comments skipped in this loop, but a newline inside a block comment
        // does not set it. The next call starts with crossed false and so reads on from p.
        if (crossed && !crossLines) {
            *cursor = p;
            return tokenizer.textToken;
        }
        if (p[0] == '/' && p[1] == '/') {
            p = skipLineComment(p);
        } else if (p[0] == '/' && p[1] == '*') {
            p = skipBlockComment(p);
        } else {
            break;
        }
    }
    *cursor = *p == '"' ? readQuoted(p) : readRun(p);
    return tokenizer.textToken;
}

const char* Text_ReadTokenMultiline(const char** cursor) {
    return Text_ReadToken(cursor, true);
}

void Text_SkipBracedBlock(const char** cursor) {
    int depth = 0;
    do {
        const char* token = Text_ReadTokenMultiline(cursor);
        if (token[0] != '\0' && token[1] == '\0') {
            if (token[0] == '{') {
                ++depth;
            } else if (token[0] == '}') {
                --depth;
            }
        }
    } while (depth > 0 && *cursor != nullptr);
}

void Text_SkipLine(const char** cursor) {
    const char* p = *cursor;
    if (p == nullptr) {
        return;
    }
    while (*p != '\0') {
        if (*p++ == '\n') {
            break;
        }
    }
    *cursor = p;
}

int Text_CompressScript(char* text) {
    const char* in = text;
    // Writing in place works because out never overtakes in: a flushed character stands for at
    // least one skipped blank or line break.
    char* out = text;
    bool blankPending = false;
    bool newlinePending = false;
    auto flushSpace = [&] {
        // A line break outranks blanks, so "a \n b" keeps just the newline between its letters.
        // Blanks at the end of the text are never flushed and vanish.
        if (newlinePending) {
            *out++ = '\n';
        } else if (blankPending) {
            *out++ = ' ';
        }
        blankPending = newlinePending = false;
    };
    while (*in != '\0') {
        if (in[0] == '/' && in[1] == '/') {
            in = skipLineComment(in);
        } else if (in[0] == '/' && in[1] == '*') {
            in = skipBlockComment(in);
        } else if (*in == ' ' || *in == '\t') {
            blankPending = true;
            ++in;
        } else if (*in == '\r' || *in == '\n') {
            newlinePending = true;
            ++in;
        } else if (*in == '"') {
            flushSpace();
            *out++ = *in++;
            while (*in != '\0' && *in != '"') {
                *out++ = *in++;
            }
            if (*in == '"') {
                *out++ = *in++;
            }
        } else {
            flushSpace();
            *out++ = *in++;
        }
    }
    *out = '\0';
    return static_cast<int>(out - text);
}
