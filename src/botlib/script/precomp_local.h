// The precompiler's records, shared by its reader and its expression evaluator.
#pragma once

#include "botlib/script/precomp.h"

inline constexpr std::int32_t DEFINEHASHSIZE = 1024;
inline constexpr std::int32_t MAX_DEFINEPARMS = 128;

enum defineFlag_t : std::int32_t {
    DEFINEFLAG_GLOBAL = 0x2,
};

enum indentKind_t : std::int32_t {
    INDENTKIND_IF = 1,
    INDENTKIND_ELSE = 2,
    INDENTKIND_ELIF = 4,
    INDENTKIND_IFDEF = 8,
    INDENTKIND_IFNDEF = 16,
};

// A define; shared between the global table and every source that linked it, so it is counted.
struct precomp_define_t {
    char* name;
    std::int32_t flags;
    std::int32_t numparms;
    lexer_token_t* parms;
    lexer_token_t* tokens;
    std::int32_t references;
    precomp_define_t* globalnext; // next in the global table's bucket
};

// A source's own link to a define: each source chains its defines without touching the define itself.
struct precomp_definelink_t {
    precomp_define_t* define;
    precomp_definelink_t* next;
};

struct precomp_indent_t {
    std::int32_t kind;
    std::int32_t skip;
    lexer_script_t* script;
    precomp_indent_t* next;
};

struct precomp_source_t {
    char filename[1024];
    lexer_script_t* scriptstack;
    lexer_token_t* tokens;
    precomp_definelink_t** definehash;
    precomp_indent_t* indentstack;
    std::int32_t skip;
    std::int32_t includes;   // files included so far, capped
    std::int32_t expansions; // define uses expanded so far, capped
};

// Helpers of the reader that the evaluator uses.
std::int32_t Precomp_ReadSourceToken(precomp_source_t* source, lexer_token_t* token);
std::int32_t Precomp_ReadLine(precomp_source_t* source, lexer_token_t* token);
precomp_define_t* Precomp_FindHashedDefine(precomp_source_t* source, const char* name);
// Expands a define use and pushes the expansion in front of the pushed-back tokens; 0 on failure or when the
// expansion is empty.
std::int32_t Precomp_ExpandDefineIntoSource(precomp_source_t* source, const lexer_token_t* deftoken,
                                            precomp_define_t* define);
lexer_token_t* Precomp_CopyToken(const lexer_token_t* token);
void Precomp_FreeToken(lexer_token_t* token);
void Precomp_FreeTokenList(lexer_token_t* list);

// The expression evaluator; both outs may be null and are 0 on failure.
std::int32_t Precomp_EvaluateTokens(precomp_source_t* source, lexer_token_t* tokens, std::int32_t* intvalue,
                                    double* floatvalue, bool integer);
std::int32_t Precomp_Evaluate(precomp_source_t* source, std::int32_t* intvalue, double* floatvalue, bool integer);
std::int32_t Precomp_DollarEvaluate(precomp_source_t* source, std::int32_t* intvalue, double* floatvalue, bool integer);
