/*
 * Cuts script text into tokens, one per call. A script is loaded from a file or from memory into a
 * block that also holds its text; Lexer_ReadToken then skips blanks and comments, looks at the
 * next character and passes control to the reader for strings, numbers, names or punctuation. Each
 * reader fills the token and moves the script's read position, while the line count follows the
 * newlines passed. Messages carry file and line unless the script's flags silence them. The base
 * folder applies to loads made after it is set, and every loaded script must be given to
 * Lexer_Free.
 */
#include "botlib/script/lexer.h"

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "botlib/botlib_local.h"
#include "core/strings/strings.h"

namespace {

// The number beside each text becomes the token's subtype and is what Lexer_ExpectTokenType
// compares, so an entry must keep its number. Order in the table matters only between entries of
// equal length.
constexpr std::array<lexer_punctuation_t, 53> kPunctuation{{
    {">>=", 1}, {"<<=", 2}, {"...", 3}, {"##", 4},  {"&&", 5},  {"||", 6},  {">=", 7},  {"<=", 8},  {"==", 9},
    {"!=", 10}, {"*=", 11}, {"/=", 12}, {"%=", 13}, {"+=", 14}, {"-=", 15}, {"++", 16}, {"--", 17}, {"&=", 18},
    {"|=", 19}, {"^=", 20}, {">>", 21}, {"<<", 22}, {"->", 23}, {"::", 24}, {".*", 25}, {"*", 26},  {"/", 27},
    {"%", 28},  {"+", 29},  {"-", 30},  {"=", 31},  {"&", 32},  {"|", 33},  {"^", 34},  {"~", 35},  {"!", 36},
    {">", 37},  {"<", 38},  {".", 39},  {",", 40},  {";", 41},  {":", 42},  {"?", 43},  {"(", 44},  {")", 45},
    {"{", 46},  {"}", 47},  {"[", 48},  {"]", 49},  {"\\", 50}, {"#", 51},  {"$", 52},  {"@", 53},
}};

// Per first character, the punctuations that begin with it, longest first (equal lengths in table order),
// ending with null. The same for every script, so it is built once.
struct punctuationIndex_t {
    // One place more than there are punctuations, so a chain ends with null even if all of them
    // shared a first character.
    std::array<std::array<const lexer_punctuation_t*, kPunctuation.size() + 1>, 256> chains{};
};

// Built on the first call and kept. The chains point into kPunctuation, which lives as long as the
// program.
const punctuationIndex_t& punctuationIndex() {
    static const punctuationIndex_t index = [] {
        punctuationIndex_t built;
        for (const lexer_punctuation_t& p : kPunctuation) {
            auto& chain = built.chains[static_cast<unsigned char>(p.text[0])];
            std::size_t at = 0;
            // Walks past entries at least as long as the new one. For '>' this gives ">>=", ">=",
            // ">>", ">"; the reader takes the first match, so a shorter text placed earlier would
            // split a longer one.
            while (chain[at] != nullptr && std::strlen(chain[at]->text) >= std::strlen(p.text)) {
                ++at;
            }
            // Moves the tail one place back, from the end, so that no entry is overwritten before
            // it is copied.
            for (std::size_t i = chain.size() - 1; i > at; --i) {
                chain[i] = chain[i - 1];
            }
            chain[at] = &p;
        }
        return built;
    }();
    return index;
}

// Empty until Lexer_SetBaseFolder is called; Lexer_LoadFile then uses names as they are.
char baseFolder[64];

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isHexDigit(char c) {
    return Str_HexDigit(c) >= 0;
}
// Call only after isHexDigit said yes; the negative answer for other characters would turn into a
// huge number.
std::uint32_t hexValue(char c) {
    return static_cast<std::uint32_t>(Str_HexDigit(c));
}

// The line printed is where reading has got to, which for a token joined over several lines is not
// the line it began on.
void printScriptMessage(const lexer_script_t* script, std::int32_t kind, const char* format, va_list args) {
    char text[1024];
    Str_VFormat(text, sizeof(text), format, args);
    BotLib_Print(kind, "file %s, line %d: %s\n", script->filename, script->line, text);
}

// Skips blanks and comments; false at the end of the text.
bool skipWhiteSpace(lexer_script_t* script) {
    for (;;) {
        // The signed comparison makes bytes from 0x80 up negative, so they are skipped as blanks:
        // 0xE9 counts as -23. The terminating zero passes the test too and is therefore checked
        // first inside.
        while (static_cast<signed char>(*script->script_p) <= 32) {
            if (*script->script_p == '\0') {
                return false;
            }
            if (*script->script_p == '\n') {
                ++script->line;
            }
            ++script->script_p;
        }
        if (script->script_p[0] != '/') {
            return true;
        }
        if (script->script_p[1] == '/') {
            script->script_p += 2;
            while (*script->script_p != '\n') {
                if (*script->script_p == '\0') {
                    return false;
                }
                ++script->script_p;
            }
            // The loop above stops on the newline without passing it, so it is counted and skipped
            // here.
            ++script->line;
            ++script->script_p;
        } else if (script->script_p[1] == '*') {
            script->script_p += 2;
            while (script->script_p[0] != '*' || script->script_p[1] != '/') {
                if (*script->script_p == '\0') {
                    return false;
                }
                if (*script->script_p == '\n') {
                    ++script->line;
                }
                ++script->script_p;
            }
            script->script_p += 2;
        } else {
            // A lone slash is left for the punctuation reader.
            return true;
        }
    }
}

// Reads the escape after a backslash; the read position is on the character after the backslash.
char readEscape(lexer_script_t* script) {
    const char c = *script->script_p;
    switch (c) {
    case '\\': ++script->script_p; return '\\';
    case 'n': ++script->script_p; return '\n';
    case 'r': ++script->script_p; return '\r';
    case 't': ++script->script_p; return '\t';
    case 'v': ++script->script_p; return '\v';
    case 'b': ++script->script_p; return '\b';
    case 'f': ++script->script_p; return '\f';
    case 'a': ++script->script_p; return '\a';
    case '\'': ++script->script_p; return '\'';
    case '"': ++script->script_p; return '"';
    case '?': ++script->script_p; return '?';
    default: break;
    }
    std::uint32_t value = 0;
    if (c == 'x') {
        ++script->script_p;
        while (isHexDigit(*script->script_p)) {
            // Growth stops once the value exceeds 255, which prevents overflow while the remaining
            // digits are still consumed. "\x1234" goes 1, 18, 291, stays at 291 and ends as 255
            // with a warning.
            value = value > 255 ? value : value * 16 + hexValue(*script->script_p);
            ++script->script_p;
        }
    } else if (isDigit(c)) {
        // Digits after a backslash are decimal, not octal as in C: "\65" is the character 'A'.
        while (isDigit(*script->script_p)) {
            value = value > 255 ? value : value * 10 + static_cast<std::uint32_t>(*script->script_p - '0');
            ++script->script_p;
        }
    } else {
        // the character itself is read again as ordinary text
        Lexer_Error(script, "unknown escape char");
        return '\0';
    }
    if (value > 255) {
        Lexer_Warning(script, "too large value in escape character");
        value = 255;
    }
    return static_cast<char>(value);
}

// Reads double-quoted strings and single-quoted literals by the same rules. The token's text keeps
// one pair of quotes and its subtype is the length with them: "ab" "cd" is joined into "abcd" with
// subtype 6.
std::int32_t readString(lexer_script_t* script, lexer_token_t* token, char quote, std::int32_t type) {
    // The longest content plus two quotes and the terminating zero still fits the token's text.
    constexpr std::int32_t kMaxBetweenQuotes = MAX_TOKEN - 4;
    std::int32_t length = 0;
    token->type = type;
    token->text[length++] = quote;
    ++script->script_p;
    for (;;) {
        const char c = *script->script_p;
        if (c == quote) {
            ++script->script_p;
            if ((script->flags & LEXFLAG_NOSTRINGJOIN) != 0) {
                break;
            }
            // Finding out whether another piece follows means skipping blanks and comments. If
            // none does, position and line go back, so the next token reports that whitespace and
            // its line crossings as its own.
            const char* afterQuote = script->script_p;
            const std::int32_t lineAfterQuote = script->line;
            // Only the same quote character continues the string; a double-quoted piece followed
            // by a single-quoted one makes two tokens.
            if (skipWhiteSpace(script) && *script->script_p == quote) {
                ++script->script_p;
                continue;
            }
            script->script_p = afterQuote;
            script->line = lineAfterQuote;
            break;
        }
        if (c == '\0') {
            token->text[length] = '\0';
            Lexer_Error(script, "missing trailing quote");
            return 0;
        }
        // A string can't run over a line end; a newline in it has to be written as an escape, or
        // the string split into pieces that are joined.
        if (c == '\n') {
            token->text[length] = '\0';
            Lexer_Error(script, "newline inside string %s", token->text);
            return 0;
        }
        // The opening quote is already in length, hence the subtraction.
        if (length - 1 >= kMaxBetweenQuotes) {
            token->text[length] = '\0';
            Lexer_Error(script, "string longer than MAX_TOKEN = %d", MAX_TOKEN);
            return 0;
        }
        // With LEXFLAG_NOESCAPES a backslash is ordinary text, so a quote right after it ends the
        // string.
        if (c == '\\' && (script->flags & LEXFLAG_NOESCAPES) == 0) {
            ++script->script_p;
            token->text[length++] = readEscape(script);
        } else {
            token->text[length++] = c;
            ++script->script_p;
        }
    }
    token->text[length++] = quote;
    token->text[length] = '\0';
    token->subtype = length;
    return 1;
}

// The first character is taken unchecked because Lexer_ReadToken has tested it; this is how '@'
// can begin a name but not continue one. A slash does continue it, so "models/box" is one name,
// and a "//" directly after a name is taken into it.
std::int32_t readName(lexer_script_t* script, lexer_token_t* token) {
    std::int32_t length = 0;
    token->type = LEXTOKEN_NAME;
    do {
        if (length >= MAX_TOKEN - 1) {
            token->text[length] = '\0';
            Lexer_Error(script, "name longer than MAX_TOKEN = %d", MAX_TOKEN);
            return 0;
        }
        token->text[length++] = *script->script_p++;
    } while (isLetter(*script->script_p) || isDigit(*script->script_p) || *script->script_p == '_' ||
             *script->script_p == '/');
    token->text[length] = '\0';
    token->subtype = length;
    return 1;
}

// The integer value of the number's text, by its kind.
void computeIntegerValue(lexer_token_t* token) {
    const char* digits = token->text;
    std::uint32_t value = 0;
    if ((token->subtype & LEXNUM_HEX) != 0) {
        // Skips the "0x" prefix. In all four bases the value wraps at 32 bits, so 4294967296 reads
        // as 0.
        for (digits += 2; *digits != '\0'; ++digits) {
            value = value * 16 + hexValue(*digits);
        }
    } else if ((token->subtype & LEXNUM_BINARY) != 0) {
        for (digits += 2; *digits != '\0'; ++digits) {
            value = value * 2 + static_cast<std::uint32_t>(*digits - '0');
        }
    } else if ((token->subtype & LEXNUM_OCTAL) != 0) {
        // Only the leading zero is skipped: "017" gives 1 * 8 + 7 = 15, and a plain "0", which
        // counts as octal, has no digits left and gives 0.
        for (digits += 1; *digits != '\0'; ++digits) {
            value = value * 8 + static_cast<std::uint32_t>(*digits - '0');
        }
    } else {
        for (; *digits != '\0'; ++digits) {
            value = value * 10 + static_cast<std::uint32_t>(*digits - '0');
        }
    }
    token->intvalue = value;
    token->floatvalue = static_cast<double>(value);
}

void computeFloatValue(lexer_token_t* token) {
    double value = 0.0;
    double fraction = 0.1;
    bool pointSeen = false;
    for (const char* c = token->text; *c != '\0'; ++c) {
        if (*c == '.') {
            // A second point ends the reading: "1.2.3" keeps 1.2 as its float value, with an
            // integer value of 0.
            if (pointSeen) {
                token->floatvalue = value;
                token->intvalue = 0;
                return;
            }
            pointSeen = true;
        } else if (pointSeen) {
            value += (*c - '0') * fraction;
            fraction *= 0.1;
        } else {
            value = value * 10.0 + (*c - '0');
        }
    }
    token->floatvalue = value;
    // Capped first, because converting a double beyond the integer's range is undefined. Otherwise
    // the fraction is cut, so 2.75 gives 2.
    token->intvalue = value >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value);
}

// Reads unsigned numbers only; a minus sign before one is a punctuation token of its own.
std::int32_t readNumber(lexer_script_t* script, lexer_token_t* token) {
    std::int32_t length = 0;
    token->type = LEXTOKEN_NUMBER;
    const char* p = script->script_p;
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const bool binary = p[0] == '0' && (p[1] == 'b' || p[1] == 'B');
    if (hex || binary) {
        token->text[length++] = *script->script_p++;
        token->text[length++] = *script->script_p++;
        while (hex ? isHexDigit(*script->script_p) : (*script->script_p == '0' || *script->script_p == '1')) {
            if (length >= MAX_TOKEN - 1) {
                token->text[length] = '\0';
                if (hex) {
                    Lexer_Error(script, "hexadecimal number longer than MAX_TOKEN = %d", MAX_TOKEN);
                } else {
                    Lexer_Error(script, "binary number longer than MAX_TOKEN = %d", MAX_TOKEN);
                }
                return 0;
            }
            token->text[length++] = *script->script_p++;
        }
        token->subtype = hex ? LEXNUM_HEX : LEXNUM_BINARY;
    } else {
        bool point = false;
        bool octal = *script->script_p == '0';
        while (isDigit(*script->script_p) || *script->script_p == '.') {
            if (length >= MAX_TOKEN - 2) {
                token->text[length] = '\0';
                Lexer_Error(script, "number longer than MAX_TOKEN = %d", MAX_TOKEN);
                return 0;
            }
            const char c = *script->script_p++;
            point = point || c == '.';
            // A leading zero means octal until an 8 or 9 turns up: "010" is octal, "019" decimal.
            octal = octal && c != '8' && c != '9';
            token->text[length++] = c;
        }
        token->subtype = (octal ? LEXNUM_OCTAL : LEXNUM_DECIMAL) | (point ? LEXNUM_FLOAT : 0);
    }
    token->text[length] = '\0';
    // Accepts one 'l' and one 'u' in either order, and no 'u' after a number with a point.
    // Suffixes set flags but are not added to the text, which the value functions below read as
    // digits. In "10uu" the second 'u' is left to start the next token.
    for (int suffix = 0; suffix < 2; ++suffix) {
        const char c = *script->script_p;
        if ((c == 'l' || c == 'L') && (token->subtype & LEXNUM_LONG) == 0) {
            token->subtype |= LEXNUM_LONG;
        } else if ((c == 'u' || c == 'U') && (token->subtype & (LEXNUM_UNSIGNED | LEXNUM_FLOAT)) == 0) {
            token->subtype |= LEXNUM_UNSIGNED;
        } else {
            break;
        }
        ++script->script_p;
    }
    // Tested before the base, since "0.5" is marked octal as well as float and must be read by the
    // decimal float routine.
    if ((token->subtype & LEXNUM_FLOAT) != 0) {
        computeFloatValue(token);
    } else {
        computeIntegerValue(token);
        token->subtype |= LEXNUM_INTEGER;
    }
    return 1;
}

// Leaves the read position alone when nothing matches and returns 0, which Lexer_ReadToken reports
// as an error.
std::int32_t readPunctuation(lexer_script_t* script, lexer_token_t* token) {
    const auto& chain = punctuationIndex().chains[static_cast<unsigned char>(*script->script_p)];
    // Keeps a match from reaching past the end of the script's text.
    const std::size_t available = static_cast<std::size_t>(script->end_p - script->script_p);
    for (const lexer_punctuation_t* p : chain) {
        if (p == nullptr) {
            break;
        }
        const std::size_t length = std::strlen(p->text);
        if (length <= available && std::strncmp(script->script_p, p->text, length) == 0) {
            std::memcpy(token->text, p->text, length + 1);
            token->type = LEXTOKEN_PUNCTUATION;
            token->subtype = p->subtype;
            script->script_p += length;
            return 1;
        }
    }
    return 0;
}

lexer_script_t* newScript(std::int32_t length, const char* name) {
    // Refuses a negative length and one whose total block size would overflow a 32-bit int.
    if (length < 0 || length > INT32_MAX - static_cast<std::int32_t>(sizeof(lexer_script_t)) - 1) {
        return nullptr;
    }
    // Script and text share one block, so a single free releases both. The extra cleared byte ends
    // the text with a zero, which the reading loops rely on to stop.
    auto* script = static_cast<lexer_script_t*>(
        BotMem_ZoneAllocCleared(static_cast<std::int32_t>(sizeof(lexer_script_t)) + length + 1));
    if (script == nullptr) {
        return nullptr;
    }
    std::snprintf(script->filename, sizeof(script->filename), "%s", name);
    script->buffer = reinterpret_cast<char*>(script + 1);
    script->script_p = script->buffer;
    script->length = length;
    script->end_p = script->buffer + length;
    script->line = 1;
    script->lastline = 1;
    return script;
}

} // namespace

void Lexer_SetBaseFolder(const char* name) {
    std::snprintf(baseFolder, sizeof(baseFolder), "%s", name);
}

lexer_script_t* Lexer_LoadFile(const char* name) {
    char path[64];
    const int written = baseFolder[0] != '\0' ? std::snprintf(path, sizeof(path), "%s/%s", baseFolder, name)
                                              : std::snprintf(path, sizeof(path), "%s", name);
    const botlibServices_t& services = botlibGlobals.services;
    // A cut path would open another file than the one named.
    if (written < 0 || written >= static_cast<int>(sizeof(path)) || services.FSH_FOpenFile == nullptr) {
        return nullptr;
    }
    fshandle_t handle = 0;
    const std::int32_t length = services.FSH_FOpenFile(path, &handle, FSM_READ);
    // The handle decides whether the open worked, not the length; a negative length is refused by
    // newScript, and the handle is then closed.
    if (handle == 0) {
        return nullptr;
    }
    lexer_script_t* script = newScript(length, name);
    if (script == nullptr) {
        services.FS_CloseHandle(handle);
        return nullptr;
    }
    const std::int32_t got = services.FS_ReadStreamed(script->buffer, length, handle);
    services.FS_CloseHandle(handle);
    // A short or failed read ends the text at the bytes that arrived.
    script->buffer[got > 0 ? got : 0] = '\0';
    // The text may be shorter after this call, so length and end are set again from its result.
    script->length = Text_CompressScript(script->buffer);
    script->end_p = script->buffer + script->length;
    return script;
}

// The text is copied, so the caller's buffer need not outlive the call, and it is not compressed
// as a file's is. A length of 0 gives an empty script and leaves the buffer unread.
lexer_script_t* Lexer_LoadMemory(const char* buffer, std::int32_t length, const char* name) {
    lexer_script_t* script = newScript(length, name);
    if (script != nullptr && length > 0) {
        std::memcpy(script->buffer, buffer, static_cast<std::size_t>(length));
    }
    return script;
}

void Lexer_Free(lexer_script_t* script) {
    BotMem_Free(script);
}

void Lexer_SetFlags(lexer_script_t* script, std::int32_t flags) {
    script->flags = flags;
}

// Returns 0 both at the end of the text and after an error; only the error prints a message.
std::int32_t Lexer_ReadToken(lexer_script_t* script, lexer_token_t* token) {
    const char* before = script->script_p;
    script->lastline = script->line;
    *token = {};
    if (script->script_p >= script->end_p || !skipWhiteSpace(script)) {
        return 0;
    }
    // Both pointers lead into the script's own buffer and are dead once it is freed.
    token->whitespaceStart = before;
    token->whitespaceEnd = script->script_p;
    token->line = script->line;
    // Newlines passed since the previous token, so 0 means both stand on the same line.
    token->linescrossed = script->line - script->lastline;
    const char c = *script->script_p;
    if (c == '"') {
        return readString(script, token, '"', LEXTOKEN_STRING);
    }
    if (c == '\'') {
        return readString(script, token, '\'', LEXTOKEN_LITERAL);
    }
    // The digit test after the point makes ".5" a number, while "." and "..." remain punctuation.
    if (isDigit(c) || (c == '.' && isDigit(script->script_p[1]))) {
        return readNumber(script, token);
    }
    // Comes before punctuation, so '@' starts a name although the punctuation table lists it too.
    if (isLetter(c) || c == '_' || c == '@') {
        return readName(script, token);
    }
    if (readPunctuation(script, token) == 0) {
        Lexer_Error(script, "can't read token");
        return 0;
    }
    return 1;
}

const char* Lexer_PunctuationText(std::int32_t subtype) {
    for (const lexer_punctuation_t& p : kPunctuation) {
        if (p.subtype == subtype) {
            return p.text;
        }
    }
    return "unknown";
}

// The token is consumed even when it does not fit; nothing is put back for another try. The
// subtype matters only for numbers and punctuation.
std::int32_t Lexer_ExpectTokenType(lexer_script_t* script, std::int32_t type, std::int32_t subtype,
                                   lexer_token_t* token) {
    if (Lexer_ReadToken(script, token) == 0) {
        Lexer_Error(script, "couldn't read expected token");
        return 0;
    }
    if (token->type != type) {
        static constexpr const char* kTypeNames[] = {"", "string", "literal", "number", "name", "punctuation"};
        const char* wanted = type >= 1 && type <= 5 ? kTypeNames[type] : "";
        Lexer_Error(script, "expected a %s, found %s", wanted, token->text);
        return 0;
    }
    // For numbers the subtype is a set of flags that must all be present, so 0 accepts any number.
    // Punctuation below must match exactly.
    if (type == LEXTOKEN_NUMBER && (token->subtype & subtype) != subtype) {
        char wanted[64];
        Lexer_NumberKindText(subtype, wanted);
        Lexer_Error(script, "expected %s, found %s", wanted, token->text);
        return 0;
    }
    if (type == LEXTOKEN_PUNCTUATION) {
        if (subtype < 0) {
            Lexer_Error(script, "BUG: wrong punctuation subtype");
            return 0;
        }
        if (token->subtype != subtype) {
            Lexer_Error(script, "expected %s, found %s", Lexer_PunctuationText(subtype), token->text);
            return 0;
        }
    }
    return 1;
}

// Compares positions only: with nothing but blanks left it still answers 0, and the next
// Lexer_ReadToken finds no token.
std::int32_t Lexer_AtEnd(const lexer_script_t* script) {
    return script->script_p >= script->end_p ? 1 : 0;
}

void Lexer_StripDoubleQuotes(char* text) {
    if (text[0] == '"') {
        // The count covers the remaining characters and the terminating zero, as the old length is
        // one more than the new.
        std::memmove(text, text + 1, std::strlen(text));
    }
    const std::size_t length = std::strlen(text);
    // The length check covers text that was empty or a lone quote. Each end is handled by itself,
    // so a single unpaired quote is removed too.
    if (length > 0 && text[length - 1] == '"') {
        text[length - 1] = '\0';
    }
}

void Lexer_Error(lexer_script_t* script, const char* format, ...) {
    if ((script->flags & LEXFLAG_NOERRORS) != 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    printScriptMessage(script, BLPRINT_ERROR, format, args);
    va_end(args);
}

void Lexer_Warning(lexer_script_t* script, const char* format, ...) {
    if ((script->flags & LEXFLAG_NOWARNINGS) != 0) {
        return;
    }
    va_list args;
    va_start(args, format);
    printScriptMessage(script, BLPRINT_WARNING, format, args);
    va_end(args);
}

// The base word comes first and the qualifiers are appended: hex, long and unsigned together give
// "hex long unsigned". Without a base the text starts with a blank, as in " integer".
void Lexer_NumberKindText(std::int32_t subtype, char (&text)[64]) {
    constexpr std::pair<std::int32_t, const char*> kBases[] = {
        {LEXNUM_DECIMAL, "decimal"}, {LEXNUM_HEX, "hex"}, {LEXNUM_OCTAL, "octal"}, {LEXNUM_BINARY, "binary"}};
    constexpr std::pair<std::int32_t, const char*> kQualifiers[] = {
        {LEXNUM_LONG, " long"}, {LEXNUM_UNSIGNED, " unsigned"}, {LEXNUM_FLOAT, " float"}, {LEXNUM_INTEGER, " integer"}};
    text[0] = '\0';
    for (const auto& [bit, word] : kBases) {
        if ((subtype & bit) != 0) {
            std::snprintf(text, sizeof(text), "%s", word);
        }
    }
    for (const auto& [bit, word] : kQualifiers) {
        if ((subtype & bit) != 0) {
            std::strncat(text, word, sizeof(text) - std::strlen(text) - 1);
        }
    }
}

// Compares text alone, not the type. A string token still has its quotes, so it does not equal the
// bare word.
bool Lexer_TokenIs(const lexer_token_t& token, const char* text) {
    return std::strcmp(token.text, text) == 0;
}
