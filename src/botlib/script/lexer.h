// The script lexer: turns one bot-library script (a file below the base folder, or a block of memory) into
// strings, literals, numbers, names and punctuation with their values, white space and lines.
#pragma once

#include <cstdint>

#include "core/common/common.h"

// Size of a token text with its terminator.
inline constexpr std::int32_t MAX_TOKEN = 1024;

enum lexerFlag_t : std::int32_t {
    LEXFLAG_NOERRORS = 0x1,     // Lexer_Error prints nothing
    LEXFLAG_NOWARNINGS = 0x2,   // Lexer_Warning prints nothing
    LEXFLAG_NOSTRINGJOIN = 0x4, // adjacent quoted texts stay apart
    LEXFLAG_NOESCAPES = 0x8,    // a backslash inside quotes is an ordinary character
};

enum lexerTokenType_t : std::int32_t {
    LEXTOKEN_STRING = 1,
    LEXTOKEN_LITERAL = 2,
    LEXTOKEN_NUMBER = 3,
    LEXTOKEN_NAME = 4,
    LEXTOKEN_PUNCTUATION = 5,
};

enum lexerNumberFlag_t : std::int32_t {
    LEXNUM_DECIMAL = 0x8,
    LEXNUM_HEX = 0x100,
    LEXNUM_OCTAL = 0x200,
    LEXNUM_BINARY = 0x400,
    LEXNUM_FLOAT = 0x800,
    LEXNUM_INTEGER = 0x1000,
    LEXNUM_LONG = 0x2000,
    LEXNUM_UNSIGNED = 0x4000,
};

// Punctuation subtypes the precompiler and its expressions test (positions in the punctuation table).
enum lexerPunctuation_t : std::int32_t {
    P_RSHIFT_ASSIGN = 1,
    P_LSHIFT_ASSIGN = 2,
    P_PARMS = 3,
    P_PRECOMPMERGE = 4,
    P_LOGIC_AND = 5,
    P_LOGIC_OR = 6,
    P_LOGIC_GEQ = 7,
    P_LOGIC_LEQ = 8,
    P_LOGIC_EQ = 9,
    P_LOGIC_UNEQ = 10,
    P_INC = 16,
    P_DEC = 17,
    P_RSHIFT = 21,
    P_LSHIFT = 22,
    P_MUL = 26,
    P_DIV = 27,
    P_MOD = 28,
    P_ADD = 29,
    P_SUB = 30,
    P_BIN_AND = 32,
    P_BIN_OR = 33,
    P_BIN_XOR = 34,
    P_BIN_NOT = 35,
    P_LOGIC_NOT = 36,
    P_LOGIC_GREATER = 37,
    P_LOGIC_LESS = 38,
    P_COMMA = 40,
    P_COLON = 42,
    P_QUESTIONMARK = 43,
    P_PARENTHESESOPEN = 44,
    P_PARENTHESESCLOSE = 45,
    P_BACKSLASH = 50,
    P_PRECOMP = 51,
    P_DOLLAR = 52,
};

struct lexer_punctuation_t {
    const char* text;
    std::int32_t subtype;
};

// One token; also the element of the precompiler's token lists.
struct lexer_token_t {
    char text[MAX_TOKEN];        // as written; strings and literals keep their quotes
    std::int32_t type;           // lexerTokenType_t, 0 when cleared
    std::int32_t subtype;        // number flags, punctuation subtype, or text length
    std::uint32_t intvalue;      // numbers only
    double floatvalue;           // numbers only
    const char* whitespaceStart; // read position before the white space in front of the token
    const char* whitespaceEnd;   // where the token starts
    std::int32_t line;
    std::int32_t linescrossed;   // line breaks in the white space in front of the token
    std::int32_t expansionDepth; // defines expanded to produce this token (0 for script text)
    lexer_token_t* next;
};

// One loaded script; the text follows the record in the same block.
struct lexer_script_t {
    char filename[1024];
    char* buffer;
    const char* script_p;
    const char* end_p;
    std::int32_t length;
    std::int32_t line;
    std::int32_t lastline;
    std::int32_t flags;
    const lexer_punctuation_t** punctuationChains; // 256 chains, longest first
    lexer_script_t* next;                          // the script that included this one
};

// Sets the folder (at most 63 characters) below which Lexer_LoadFile opens names.
void Lexer_SetBaseFolder(const char* name);
// Loads and compacts a file; null when it cannot be opened (no message) or memory runs out.
lexer_script_t* Lexer_LoadFile(const char* name);
// Copies length bytes (>= 0) into a new script; null when memory runs out.
lexer_script_t* Lexer_LoadMemory(const char* buffer, std::int32_t length, const char* name);
void Lexer_Free(lexer_script_t* script);
void Lexer_SetFlags(lexer_script_t* script, std::int32_t flags);
// 1 with the next token, or 0 at the end of the text or on a reported error.
std::int32_t Lexer_ReadToken(lexer_script_t* script, lexer_token_t* token);
// 1 when the next token has the type and, for numbers, the subtype bits, for punctuation the subtype.
std::int32_t Lexer_ExpectTokenType(lexer_script_t* script, std::int32_t type, std::int32_t subtype,
                                   lexer_token_t* token);
std::int32_t Lexer_AtEnd(const lexer_script_t* script);
// Removes one leading and one trailing double quote in place.
void Lexer_StripDoubleQuotes(char* text);
// The text of the punctuation with this subtype, or "unknown".
const char* Lexer_PunctuationText(std::int32_t subtype);
// The number kind that subtype bits ask for, as the messages name it: the last base set ("decimal", "hex",
// "octal" or "binary"), then " long", " unsigned", " float" and " integer" for the qualifiers set.
void Lexer_NumberKindText(std::int32_t subtype, char (&text)[64]);
// True when the token's text is text exactly.
bool Lexer_TokenIs(const lexer_token_t& token, const char* text);
void Lexer_Error(lexer_script_t* script, const char* format, ...) VV_PRINTF(2, 3);
void Lexer_Warning(lexer_script_t* script, const char* format, ...) VV_PRINTF(2, 3);
