/*
 * Reads tokens for the callers of one source while running directives, dropping skipped text and
 * expanding defines. Tokens come first from a pushed-back list and then from the script on top of
 * the include stack. Expansions, evaluated numbers and look-ahead all go back onto that list, so
 * they are read again like script text. Above this raw reader, one layer handles directives,
 * conditional blocks and defines, and the outermost one joins adjacent strings. Defines are
 * counted by reference and may be shared between sources through a process-wide hash, from which a
 * new source takes its links at load.
 */
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "botlib/botlib_local.h"
#include "botlib/script/precomp_local.h"
#include "core/files/files.h"
#include "core/strings/strings.h"

namespace {

// Defines expanding into defines deeper than this are taken for a circle: the read fails instead of never
// ending.
constexpr std::int32_t kMaxExpansionDepth = 256;
// Define uses one source may expand in all: defines that each use the next twice would otherwise double the
// text with every line.
constexpr std::int32_t kMaxExpansionsPerSource = 1 << 20;
// Include names are kept as game paths of at most 63 characters.
constexpr std::size_t kMaxIncludeName = 63;
// Includes one source may run in all: files that include each other twice over would otherwise be read a
// number of times that doubles with every file.
constexpr std::int32_t kMaxIncludesPerSource = 1024;

// State shared by all sources. While globalMode is set, a #define goes into globalhash instead of
// the hash of the source being read, and sources created afterwards get a link to it.
struct precompGlobals_t {
    precomp_define_t** globalhash = nullptr; // created at the first source load and kept
    bool globalMode = false;
};

precompGlobals_t precomp;

// The mask keeps the index between 0 and DEFINEHASHSIZE - 1 whatever the sign of the mixed sum.
// The global hash and the hash of a source both use this function, so a name has the same bucket
// number in both.
std::int32_t nameHash(const char* name) {
    return Com_MixNameSum(Com_NameSum(name, NAMEHASH_EXACT)) & (DEFINEHASHSIZE - 1);
}

// The type has to be tested too, because subtype holds number flags or a text length for other
// tokens: a five-character name has subtype 5, the same value as P_LOGIC_AND.
bool isPunctuation(const lexer_token_t& token, std::int32_t subtype) {
    return token.type == LEXTOKEN_PUNCTUATION && token.subtype == subtype;
}

// Appends without walking the list. last must be null when the list is empty and must otherwise be
// its final element; the list takes over the token.
void appendToken(lexer_token_t*& first, lexer_token_t*& last, lexer_token_t* token) {
    token->next = nullptr;
    if (last != nullptr) {
        last->next = token;
    } else {
        first = token;
    }
    last = token;
}

// One reference is held by each source link and one by the global hash. The parameters, body and
// name go with the last of them, so the define must not be touched after this call unless the
// caller knows of another reference.
void releaseDefine(precomp_define_t* define) {
    if (--define->references > 0) {
        return;
    }
    Precomp_FreeTokenList(define->parms);
    Precomp_FreeTokenList(define->tokens);
    BotMem_Free(define->name);
    BotMem_Free(define);
}

// Adds a link at the front of the bucket, so a lookup finds it before older links with the same
// name. The link takes its own reference.
void linkDefine(precomp_source_t* source, precomp_define_t* define) {
    // This allocation is not the cleared kind, so both fields of the link have to be set below.
    auto* link = static_cast<precomp_definelink_t*>(BotMem_ZoneAlloc(sizeof(precomp_definelink_t)));
    if (link == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "out of define space");
    }
    const std::int32_t hash = nameHash(define->name);
    link->define = define;
    link->next = source->definehash[hash];
    source->definehash[hash] = link;
    ++define->references;
}

// Unlinks the first define of the name from the source's hash; false when none has it.
bool unlinkDefine(precomp_source_t* source, const char* name) {
    // at points to the pointer that leads to the current link, so the first link of a bucket and a
    // later one are removed by the same assignment.
    for (precomp_definelink_t** at = &source->definehash[nameHash(name)]; *at != nullptr; at = &(*at)->next) {
        if (std::strcmp((*at)->define->name, name) == 0) {
            precomp_definelink_t* link = *at;
            *at = link->next;
            // For a global define this drops just this source's reference. The global hash keeps
            // its own, so other sources still see the define after an #undef here.
            releaseDefine(link->define);
            BotMem_Free(link);
            return true;
        }
    }
    return false;
}

// Opens a conditional block with skip 0 (read its text) or 1 (drop it). source->skip is the sum
// over the open blocks, so text is read only while it is 0. Example: an inner block with skip 0
// inside one with skip 1 leaves the sum at 1, and its text stays dropped.
void pushIndent(precomp_source_t* source, std::int32_t kind, std::int32_t skip) {
    auto* indent = static_cast<precomp_indent_t*>(BotMem_ZoneAlloc(sizeof(precomp_indent_t)));
    if (indent == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "out of memory for conditional blocks");
    }
    indent->kind = kind;
    indent->skip = skip;
    // Remembers which script opened the block, so that popIndent can refuse to close it from an
    // included file.
    indent->script = source->scriptstack;
    indent->next = source->indentstack;
    source->indentstack = indent;
    source->skip += skip;
}

// Closes the innermost block when it was opened in the script being read; false when there is none.
bool popIndent(precomp_source_t* source, std::int32_t* kind, std::int32_t* skip) {
    precomp_indent_t* indent = source->indentstack;
    // An #else or #endif in an included file cannot reach a block of the file that included it.
    if (indent == nullptr || indent->script != source->scriptstack) {
        return false;
    }
    *kind = indent->kind;
    *skip = indent->skip;
    source->indentstack = indent->next;
    source->skip -= indent->skip;
    BotMem_Free(indent);
    return true;
}

// Drops the pushed-back tokens that came out of defines, after a runaway expansion.
void dropExpansionTokens(precomp_source_t* source) {
    // Tokens with depth 0, such as look-ahead put back from the script, stay in the list in their
    // old order. Reading can then go on behind the failed define.
    for (lexer_token_t** at = &source->tokens; *at != nullptr;) {
        if ((*at)->expansionDepth > 0) {
            lexer_token_t* dead = *at;
            *at = dead->next;
            Precomp_FreeToken(dead);
        } else {
            at = &(*at)->next;
        }
    }
}

// Takes over the script: it becomes the bottom of the include stack, or is freed when an
// allocation fails. The cleared allocation gives the source empty token and block lists and zero
// counters.
precomp_source_t* newSource(lexer_script_t* script, const char* name) {
    if (precomp.globalhash == nullptr) {
        precomp.globalhash = static_cast<precomp_define_t**>(
            BotMem_ZoneAllocCleared(DEFINEHASHSIZE * static_cast<std::int32_t>(sizeof(precomp_define_t*))));
    }
    auto* source = static_cast<precomp_source_t*>(BotMem_ZoneAllocCleared(sizeof(precomp_source_t)));
    auto* hash = static_cast<precomp_definelink_t**>(
        BotMem_ZoneAllocCleared(DEFINEHASHSIZE * static_cast<std::int32_t>(sizeof(precomp_definelink_t*))));
    if (precomp.globalhash == nullptr || source == nullptr || hash == nullptr) {
        BotMem_Free(source);
        BotMem_Free(static_cast<void*>(hash));
        Lexer_Free(script);
        return nullptr;
    }
    // Keeps at most 64 characters of the name plus the terminator.
    std::snprintf(source->filename, 65, "%s", name);
    source->scriptstack = script;
    source->definehash = hash;
    // Links the global defines that exist at this moment. A global define added later does not
    // reach this source, and an #undef in this source removes its own link alone.
    for (std::int32_t bucket = 0; bucket < DEFINEHASHSIZE; ++bucket) {
        for (precomp_define_t* define = precomp.globalhash[bucket]; define != nullptr; define = define->globalnext) {
            linkDefine(source, define);
        }
    }
    return source;
}

// ---- arguments and expansion ----

std::int32_t findParm(const precomp_define_t* define, const char* name) {
    std::int32_t index = 0;
    for (const lexer_token_t* parm = define->parms; parm != nullptr; parm = parm->next, ++index) {
        if (std::strcmp(parm->text, name) == 0) {
            return index;
        }
    }
    return -1;
}

// Collects the arguments of a define use into parms, one token list per parameter. It reads raw
// tokens, so defines inside an argument are expanded later, when the result is read again, and the
// arguments may span lines. On failure the lists filled so far stay in parms for the caller to
// free.
std::int32_t readDefineParms(precomp_source_t* source, const precomp_define_t* define, lexer_token_t** parms) {
    lexer_token_t token;
    if (Precomp_ReadSourceToken(source, &token) == 0) {
        Precomp_SourceError(source, "define %s missing parms", define->name);
        return 0;
    }
    // Reading a #define does not limit its parameter count, so this check is what keeps
    // parms[numparms - 1] below inside the array.
    if (define->numparms > MAX_DEFINEPARMS) {
        Precomp_SourceError(source, "define with more than %d parameters", MAX_DEFINEPARMS);
        return 0;
    }
    if (!isPunctuation(token, P_PARENTHESESOPEN)) {
        Precomp_UnreadToken(source, &token);
        Precomp_SourceError(source, "define %s missing parms", define->name);
        return 0;
    }
    for (std::int32_t i = 0;; ++i) {
        if (i >= MAX_DEFINEPARMS) {
            Precomp_SourceError(source, "define %s with too many parms", define->name);
            return 0;
        }
        // Reached when a comma has ended the last declared argument. With two parameters, F(a,b,c)
        // gets here with i = 2 after the comma behind b.
        if (i >= define->numparms) {
            Precomp_SourceWarning(source, "define %s has too many parms", define->name);
            return 0;
        }
        lexer_token_t* last = nullptr;
        bool lastComma = true;
        // Counts open parentheses inside the argument; commas and closing parentheses count as
        // separators at depth 0 only. F(a,(b,c)) therefore yields two arguments: a, and the five
        // tokens (b,c).
        std::int32_t depth = 0;
        for (;;) {
            if (Precomp_ReadSourceToken(source, &token) == 0) {
                Precomp_SourceError(source, "define %s incomplete", define->name);
                return 0;
            }
            if (depth == 0 && isPunctuation(token, P_COMMA)) {
                // Still true when no token has come since the previous separator, so the argument
                // is empty. That gives a warning and leaves its slot null.
                if (lastComma) {
                    Precomp_SourceWarning(source, "too many comma's");
                }
                break;
            }
            lastComma = false;
            if (isPunctuation(token, P_PARENTHESESOPEN)) {
                ++depth;
            } else if (isPunctuation(token, P_PARENTHESESCLOSE)) {
                if (depth == 0) {
                    // An empty last slot, as in F(a) for two parameters, is a warning and the use
                    // still expands, with nothing in place of that parameter.
                    if (parms[define->numparms - 1] == nullptr) {
                        Precomp_SourceWarning(source, "too few define parms");
                    }
                    return 1;
                }
                --depth;
            }
            appendToken(parms[i], last, Precomp_CopyToken(&token));
        }
    }
}

// The argument's texts joined without separators, between double quotes.
lexer_token_t* stringize(const lexer_token_t* argument, const lexer_token_t* model) {
    lexer_token_t* token = Precomp_CopyToken(model);
    std::size_t length = 0;
    token->text[length++] = '"';
    for (const lexer_token_t* t = argument; t != nullptr; t = t->next) {
        const std::size_t add = std::strlen(t->text);
        // length starts at 1, so up to 1021 characters fit at first: with both quotes that makes
        // 1023, and the terminator fills the 1024th byte. Longer text is cut. length cannot pass
        // 1022 here, so the unsigned subtraction does not wrap.
        const std::size_t room = MAX_TOKEN - 2 - length; // keeps the closing quote and the terminator
        const std::size_t take = add < room ? add : room;
        std::memcpy(token->text + length, t->text, take);
        length += take;
    }
    token->text[length++] = '"';
    token->text[length] = '\0';
    token->type = LEXTOKEN_STRING;
    token->subtype = static_cast<std::int32_t>(length);
    token->next = nullptr;
    return token;
}

// Joins first ## second into first; false with a reported error when they cannot merge.
bool mergeTokens(precomp_source_t* source, lexer_token_t* first, const lexer_token_t* second) {
    const std::size_t length1 = std::strlen(first->text);
    const std::size_t length2 = std::strlen(second->text);
    if (first->type == LEXTOKEN_NAME && (second->type == LEXTOKEN_NAME || second->type == LEXTOKEN_NUMBER)) {
        if (length1 + length2 >= MAX_TOKEN) {
            Precomp_SourceError(source, "merged name longer than MAX_TOKEN = %d", MAX_TOKEN);
            return false;
        }
        // The extra byte is the terminator of second.
        std::memcpy(first->text + length1, second->text, length2 + 1);
        first->subtype = static_cast<std::int32_t>(length1 + length2);
        return true;
    }
    if (first->type == LEXTOKEN_STRING && second->type == LEXTOKEN_STRING) {
        if (length1 + length2 - 2 >= MAX_TOKEN) {
            Precomp_SourceError(source, "merged string longer than MAX_TOKEN = %d", MAX_TOKEN);
            return false;
        }
        // Writes over the closing quote of first and skips the opening quote of second. For "ab"
        // and "cd", both of length 4, the 4 bytes copied are c, d, the quote and the terminator,
        // which makes "abcd" with length 4 + 4 - 2 = 6.
        std::memcpy(first->text + length1 - 1, second->text + 1, length2);
        first->subtype = static_cast<std::int32_t>(length1 + length2 - 2);
        return true;
    }
    Precomp_SourceError(source, "can't merge %s with %s", first->text, second->text);
    return false;
}

// Builds the replacement of one define use as a new list in first and last, both null on entry. It
// substitutes arguments and turns # into strings, then applies ## to the finished list. Defines
// named in the result are not expanded here; that happens when the caller's list is read. The
// define cannot be released meanwhile, because the argument reader runs no directives.
std::int32_t expandDefine(precomp_source_t* source, const lexer_token_t* deftoken, precomp_define_t* define,
                          lexer_token_t** first, lexer_token_t** last) {
    // Starting with null in every slot lets all of them be freed on any path, since freeing a null
    // list does nothing.
    lexer_token_t* parms[MAX_DEFINEPARMS] = {};
    if (define->numparms > 0 && readDefineParms(source, define, parms) == 0) {
        for (lexer_token_t* parm : parms) {
            Precomp_FreeTokenList(parm);
        }
        return 0;
    }
    const std::int32_t depth = deftoken->expansionDepth + 1;
    // Gives a token the position of the define use and appends it. Zero linescrossed keeps the
    // whole replacement on the line of the use for Precomp_ReadLine, even when an argument spanned
    // lines. The white space pointers are dropped because the token was not read from that place
    // in the script.
    auto place = [&](lexer_token_t* token) {
        token->line = deftoken->line;
        token->linescrossed = 0;
        token->whitespaceStart = token->whitespaceEnd = nullptr;
        // An argument token may already come from a deeper expansion; taking the larger depth
        // keeps the depth limit from being reset by passing tokens through parameters.
        token->expansionDepth = token->expansionDepth > depth ? token->expansionDepth : depth;
        appendToken(*first, *last, token);
    };
    for (const lexer_token_t* body = define->tokens; body != nullptr; body = body->next) {
        const std::int32_t parm = body->type == LEXTOKEN_NAME ? findParm(define, body->text) : -1;
        if (parm >= 0) {
            // Places copies, because a parameter may occur several times in the body and the
            // argument list is freed afterwards.
            for (const lexer_token_t* t = parms[parm]; t != nullptr; t = t->next) {
                place(Precomp_CopyToken(t));
            }
        } else if (isPunctuation(*body, P_PRECOMP)) {
            const lexer_token_t* next = body->next;
            const std::int32_t target =
                next != nullptr && next->type == LEXTOKEN_NAME ? findParm(define, next->text) : -1;
            // Without a parameter behind it, just the # is dropped; the token after it goes
            // through the loop as usual.
            if (target < 0) {
                Precomp_SourceWarning(source, "stringizing operator without define parameter");
                continue;
            }
            place(stringize(parms[target], next));
            // Steps over the parameter name. Otherwise the argument would follow once more, after
            // its string.
            body = next;
        } else {
            place(Precomp_CopyToken(body));
        }
    }
    // The placed tokens are copies, so the arguments can go before merging starts.
    for (lexer_token_t* parm : parms) {
        Precomp_FreeTokenList(parm);
    }
    // a ## b ## c merges fully: each merge is tried again at the same place
    for (lexer_token_t* t = *first; t != nullptr; t = t->next) {
        // A ## with nothing behind it, for example because its right-hand argument was empty, is
        // left in the list as it is.
        while (t->next != nullptr && isPunctuation(*t->next, P_PRECOMPMERGE) && t->next->next != nullptr) {
            lexer_token_t* op = t->next;
            lexer_token_t* right = op->next;
            if (!mergeTokens(source, t, right)) {
                Precomp_FreeTokenList(*first);
                *first = *last = nullptr;
                return 0;
            }
            t->next = right->next;
            // The caller links the pushed-back tokens behind *last, so it must not keep pointing
            // at the merged token that is freed below.
            if (*last == right) {
                *last = t;
            }
            Precomp_FreeToken(op);
            Precomp_FreeToken(right);
        }
    }
    return 1;
}

// ---- directives ----

std::int32_t directive_undef(precomp_source_t* source) {
    // In skipped text the rest of the line stays unread, and readUnjoinedToken then drops it token
    // by token.
    if (source->skip > 0) {
        return 1;
    }
    lexer_token_t token;
    if (Precomp_ReadLine(source, &token) == 0) {
        Precomp_SourceError(source, "undef without name");
        return 0;
    }
    if (token.type != LEXTOKEN_NAME) {
        Precomp_UnreadToken(source, &token);
        Precomp_SourceError(source, "expected name, found %s", token.text);
        return 0;
    }
    // The result is ignored: undefining an unknown name is no error.
    unlinkDefine(source, token.text);
    return 1;
}

// Called after the opening parenthesis and reads up to the closing one, all on one line or lines
// continued by a backslash. An empty pair of parentheses is accepted and leaves numparms at 0.
std::int32_t readDefineParameters(precomp_source_t* source, precomp_define_t* define) {
    lexer_token_t token;
    // a token on the next line was already put back by the line reader
    if (Precomp_ReadLine(source, &token) != 0) {
        if (isPunctuation(token, P_PARENTHESESCLOSE)) {
            return 1;
        }
        Precomp_UnreadToken(source, &token);
    }
    lexer_token_t* last = nullptr;
    for (;;) {
        if (Precomp_ReadLine(source, &token) == 0) {
            Precomp_SourceError(source, "expected define parameter");
            return 0;
        }
        if (token.type != LEXTOKEN_NAME) {
            Precomp_SourceError(source, "invalid define parameter");
            return 0;
        }
        // findParm returns the first match, so the argument for a second parameter of the same
        // name could not be reached.
        if (findParm(define, token.text) >= 0) {
            Precomp_SourceError(source, "two the same define parameters");
            return 0;
        }
        appendToken(define->parms, last, Precomp_CopyToken(&token));
        ++define->numparms;
        if (Precomp_ReadLine(source, &token) == 0) {
            Precomp_SourceError(source, "define parameters not terminated");
            return 0;
        }
        if (isPunctuation(token, P_PARENTHESESCLOSE)) {
            return 1;
        }
        if (!isPunctuation(token, P_COMMA)) {
            Precomp_SourceError(source, "define not terminated");
            return 0;
        }
    }
}

// Reads a name, optional parameters and the body up to the end of the line. The body is stored
// unexpanded, so defines named in it are looked up at each use, not here.
std::int32_t directive_define(precomp_source_t* source) {
    if (source->skip > 0) {
        return 1;
    }
    lexer_token_t token;
    if (Precomp_ReadLine(source, &token) == 0) {
        Precomp_SourceError(source, "#define without name");
        return 0;
    }
    if (token.type != LEXTOKEN_NAME) {
        Precomp_UnreadToken(source, &token);
        Precomp_SourceError(source, "expected name after #define, found %s", token.text);
        return 0;
    }
    if (Precomp_FindHashedDefine(source, token.text) != nullptr) {
        Precomp_SourceWarning(source, "redefinition of %s", token.text);
        // The name is put back because directive_undef reads it from the source itself.
        Precomp_UnreadToken(source, &token);
        if (directive_undef(source) == 0) {
            return 0;
        }
    }
    auto* define = static_cast<precomp_define_t*>(BotMem_ZoneAllocCleared(sizeof(precomp_define_t)));
    char* name = BotMem_CopyString(token.text);
    if (define == nullptr || name == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "out of define space");
    }
    define->name = name;
    // The define gets its owner before the parameters and body are read, so an early return below
    // leaks nothing. The single reference set here is the global hash's own.
    if (precomp.globalMode) {
        const std::int32_t hash = nameHash(name);
        define->flags |= DEFINEFLAG_GLOBAL;
        define->references = 1;
        define->globalnext = precomp.globalhash[hash];
        precomp.globalhash[hash] = define;
    } else {
        linkDefine(source, define);
    }
    // Must be worked out now, since the next read overwrites token. It is where the name ends in
    // the script text, or null when the name did not come straight from a script.
    const char* nameEnd = token.whitespaceEnd != nullptr ? token.whitespaceEnd + std::strlen(token.text) : nullptr;
    // A name alone on its line makes a define with an empty body, which is enough for #ifdef.
    if (Precomp_ReadLine(source, &token) == 0) {
        return 1;
    }
    // The parenthesis starts a parameter list only when it touches the name. If F is at offset 8,
    // nameEnd is 9: in F(a) the parenthesis has its white space start and end at 9, while in F (a)
    // the end is 10 and the parenthesis becomes the first body token.
    if (isPunctuation(token, P_PARENTHESESOPEN) && nameEnd != nullptr && token.whitespaceStart == nameEnd &&
        token.whitespaceStart == token.whitespaceEnd) {
        if (readDefineParameters(source, define) == 0) {
            return 0;
        }
        if (Precomp_ReadLine(source, &token) == 0) {
            return 1;
        }
    }
    lexer_token_t* last = nullptr;
    do {
        // Catches just the direct case: #define A A + 1 keeps the body + 1. Circles through other
        // defines are stopped by the depth limit at expansion. The continue goes to the loop
        // condition, which reads the next token.
        if (token.type == LEXTOKEN_NAME && std::strcmp(token.text, define->name) == 0) {
            Precomp_SourceError(source, "recursive define (removed recursion)");
            continue;
        }
        lexer_token_t* body = Precomp_CopyToken(&token);
        // The define can outlive the script these pointers refer to, for instance when an included
        // file is finished and freed.
        body->whitespaceStart = body->whitespaceEnd = nullptr;
        // A body continued over lines with a backslash counts as one line from here on.
        body->linescrossed = 0;
        body->expansionDepth = 0;
        appendToken(define->tokens, last, body);
    } while (Precomp_ReadLine(source, &token) != 0);
    // The merge operator needs a token on both sides within the body.
    if (define->tokens != nullptr && last != nullptr &&
        (isPunctuation(*define->tokens, P_PRECOMPMERGE) || isPunctuation(*last, P_PRECOMPMERGE))) {
        Precomp_SourceError(source, "define with misplaced ##");
        return 0;
    }
    return 1;
}

// Every run of slashes and backslashes becomes one backslash.
void convertPath(char* path) {
    // Works in place: out advances at most as fast as in, so no unread character is overwritten.
    // a//b/c becomes a\b\c.
    char* out = path;
    for (const char* in = path; *in != '\0'; ++in) {
        if (*in == '/' || *in == '\\') {
            if (out == path || out[-1] != '\\') {
                *out++ = '\\';
            }
        } else {
            *out++ = *in;
        }
    }
    *out = '\0';
}

// Whether a file is open on the stack under any spelling of its name ("./a.c", "A.C"): both names compare
// in the file system's canonical form of a game path.
bool onScriptStack(const precomp_source_t* source, const char* name) {
    char wanted[MAX_OSPATH];
    // Computed once for all comparisons. If either name has no canonical form, the names as given
    // are compared instead, ignoring case.
    const bool canonical = FS_CanonicalGamePath(name, wanted);
    for (const lexer_script_t* s = source->scriptstack; s != nullptr; s = s->next) {
        char stacked[MAX_OSPATH];
        if (canonical && FS_CanonicalGamePath(s->filename, stacked) ? Str_ICompare(stacked, wanted) == 0
                                                                    : Str_ICompare(s->filename, name) == 0) {
            return true;
        }
    }
    return false;
}

// Loads the named file and puts it on top of the script stack. The next raw read takes tokens from
// it as soon as the pushed-back list is empty, and the including script resumes where it stopped
// once the file ends.
std::int32_t directive_include(precomp_source_t* source) {
    if (source->skip > 0) {
        return 1;
    }
    lexer_token_t token;
    if (Precomp_ReadSourceToken(source, &token) == 0) {
        Precomp_SourceError(source, "#include without file name");
        return 0;
    }
    // The raw reader does not stop at line ends, so a token from the next line has to be noticed
    // and put back here.
    if (token.linescrossed > 0) {
        Precomp_UnreadToken(source, &token);
        Precomp_SourceError(source, "#include without file name");
        return 0;
    }
    char path[MAX_TOKEN] = "";
    if (token.type == LEXTOKEN_STRING) {
        Lexer_StripDoubleQuotes(token.text);
        std::snprintf(path, sizeof(path), "%s", token.text);
    } else if (isPunctuation(token, P_LOGIC_LESS)) {
        bool closed = false;
        while (Precomp_ReadSourceToken(source, &token) != 0) {
            if (token.linescrossed > 0) {
                Precomp_UnreadToken(source, &token);
                break;
            }
            if (isPunctuation(token, P_LOGIC_GREATER)) {
                closed = true;
                break;
            }
            // The lexer splits a name between < and > into several tokens; their texts are joined
            // again without the white space between them. The bound leaves room for the
            // terminator.
            std::strncat(path, token.text, sizeof(path) - std::strlen(path) - 1);
        }
        // A missing > is a warning, and what was collected up to the line end is used as the name.
        if (!closed) {
            Precomp_SourceWarning(source, "#include missing trailing >");
        }
        if (path[0] == '\0') {
            Precomp_SourceError(source, "#include without file name between < >");
            return 0;
        }
    } else {
        Precomp_SourceError(source, "#include without file name");
        return 0;
    }
    convertPath(path);
    // Measured after runs of slashes were folded, so a doubled slash counts as one character.
    if (std::strlen(path) > kMaxIncludeName) {
        Precomp_SourceError(source, "#include file name longer than %d characters", static_cast<int>(kMaxIncludeName));
        return 0;
    }
    if (source->includes >= kMaxIncludesPerSource) {
        Precomp_SourceError(source, "more than %d files included", static_cast<int>(kMaxIncludesPerSource));
        return 0;
    }
    // Counted before the load, so files that cannot be opened or are refused as recursive use up
    // the limit too.
    ++source->includes;
    lexer_script_t* script = Lexer_LoadFile(path);
    if (script == nullptr) {
        Precomp_SourceError(source, "file %s not found", path);
        return 0;
    }
    // Has to come before the new script is pushed, as it would otherwise find itself on the stack.
    // A recursive include is reported and left out, and reading goes on.
    if (onScriptStack(source, script->filename)) {
        Precomp_SourceError(source, "%s recursively included", script->filename);
        Lexer_Free(script);
        return 1;
    }
    script->next = source->scriptstack;
    source->scriptstack = script;
    return 1;
}

// Does not look at source->skip: a block inside skipped text must be pushed as well, or its #endif
// would close the outer one. The name is read raw, so it is tested rather than expanded.
std::int32_t directive_ifdefCommon(precomp_source_t* source, std::int32_t kind) {
    lexer_token_t token;
    if (Precomp_ReadLine(source, &token) == 0) {
        Precomp_SourceError(source, "#ifdef without name");
        return 0;
    }
    if (token.type != LEXTOKEN_NAME) {
        Precomp_UnreadToken(source, &token);
        Precomp_SourceError(source, "expected name after #ifdef, found %s", token.text);
        return 0;
    }
    const bool defined = Precomp_FindHashedDefine(source, token.text) != nullptr;
    // skip is 1 when the test fails: #ifdef with an unknown name, or #ifndef with a known one.
    pushIndent(source, kind, kind == INDENTKIND_IFDEF ? !defined : defined);
    return 1;
}

// Evaluated in skipped text too, since the matching #endif needs a block to close.
std::int32_t directive_if(precomp_source_t* source) {
    std::int32_t value = 0;
    if (Precomp_Evaluate(source, &value, nullptr, true) == 0) {
        return 0;
    }
    pushIndent(source, INDENTKIND_IF, value == 0);
    return 1;
}

// Replaces the innermost block by one of the #elif kind instead of nesting another, so a single
// #endif closes the whole chain.
std::int32_t directive_elif(precomp_source_t* source) {
    std::int32_t kind = 0;
    std::int32_t skip = 0;
    if (!popIndent(source, &kind, &skip) || kind == INDENTKIND_ELSE) {
        Precomp_SourceError(source, "misplaced #elif");
        return 0;
    }
    std::int32_t value = 0;
    if (Precomp_Evaluate(source, &value, nullptr, true) == 0) {
        return 0;
    }
    pushIndent(source, INDENTKIND_ELIF, value == 0);
    return 1;
}

// Swaps the block for one with the opposite skip. After #if 0 the sum goes from 1 to 0 at the pop
// and stays 0 after the push; an enclosing skipped block keeps it above 0. The new kind is what
// lets a second #else be recognised.
std::int32_t directive_else(precomp_source_t* source) {
    std::int32_t kind = 0;
    std::int32_t skip = 0;
    if (!popIndent(source, &kind, &skip)) {
        Precomp_SourceError(source, "misplaced #else");
        return 0;
    }
    if (kind == INDENTKIND_ELSE) {
        Precomp_SourceError(source, "#else after #else");
        return 0;
    }
    pushIndent(source, INDENTKIND_ELSE, skip == 0);
    return 1;
}

// popIndent does the work by taking the block's share off source->skip; kind and skip are not
// needed here.
std::int32_t directive_endif(precomp_source_t* source) {
    std::int32_t kind = 0;
    std::int32_t skip = 0;
    if (!popIndent(source, &kind, &skip)) {
        Precomp_SourceError(source, "misplaced #endif");
        return 0;
    }
    return 1;
}

std::int32_t directive_line(precomp_source_t* source) {
    Precomp_SourceError(source, "#line directive not supported");
    return 0;
}

// Prints the next token and fails the read. token is uninitialised, so its text has to be
// terminated when nothing could be read.
std::int32_t directive_error(precomp_source_t* source) {
    lexer_token_t token;
    if (Precomp_ReadSourceToken(source, &token) == 0) {
        token.text[0] = '\0';
    }
    Precomp_SourceError(source, "#error directive: %s", token.text);
    return 0;
}

std::int32_t directive_pragma(precomp_source_t* source) {
    Precomp_SourceWarning(source, "#pragma directive not supported");
    lexer_token_t token;
    // Stops at the first token of the next line, which Precomp_ReadLine puts back.
    while (Precomp_ReadLine(source, &token) != 0) {
    }
    return 1;
}

// Pushes the evaluated number, and a minus sign in front of it when it is negative.
void unreadSignedNumber(precomp_source_t* source, std::int32_t intvalue, double floatvalue, bool integer) {
    // Zeroed fields matter here: linescrossed 0 keeps the number on the current line, and
    // expansionDepth 0 marks it as not coming from a define.
    lexer_token_t token{};
    token.type = LEXTOKEN_NUMBER;
    token.line = Precomp_CurrentLine(source);
    token.whitespaceStart = token.whitespaceEnd = source->scriptstack->script_p;
    const bool negative = integer ? intvalue < 0 : floatvalue < 0.0;
    if (integer) {
        // Negating in unsigned arithmetic also covers the smallest value: -2147483648 gives
        // 2147483648, where a signed negation would overflow.
        const std::uint32_t magnitude =
            intvalue < 0 ? 0u - static_cast<std::uint32_t>(intvalue) : static_cast<std::uint32_t>(intvalue);
        std::snprintf(token.text, sizeof(token.text), "%u", static_cast<unsigned>(magnitude));
        token.subtype = LEXNUM_DECIMAL | LEXNUM_LONG | LEXNUM_INTEGER;
        token.intvalue = static_cast<std::uint32_t>(magnitude);
        token.floatvalue = static_cast<double>(magnitude);
    } else {
        const double magnitude = std::fabs(floatvalue);
        // The text is rounded to two decimals, so 1.256 reads as 1.26, while floatvalue keeps the
        // full value.
        std::snprintf(token.text, sizeof(token.text), "%1.2f", magnitude);
        token.subtype = LEXNUM_DECIMAL | LEXNUM_LONG | LEXNUM_FLOAT;
        // Converting a double outside the unsigned range is undefined, so larger values are
        // clamped. The comparison is negated so that NaN, for which it is false, takes the clamp
        // as well.
        token.intvalue = !(magnitude < 4294967295.0) ? 0xFFFFFFFFu : static_cast<std::uint32_t>(magnitude); // also NaN
        token.floatvalue = magnitude;
    }
    Precomp_UnreadToken(source, &token);
    // Number tokens carry no sign, so -5 is returned as two tokens. The list is last in, first
    // out, hence the number is pushed before the minus.
    if (negative) {
        lexer_token_t minus = token;
        std::snprintf(minus.text, sizeof(minus.text), "-");
        minus.type = LEXTOKEN_PUNCTUATION;
        minus.subtype = P_SUB;
        minus.intvalue = 0;
        minus.floatvalue = 0.0;
        Precomp_UnreadToken(source, &minus);
    }
}

// The result is pushed back rather than returned. In skipped text it is still evaluated, and
// readUnjoinedToken then drops the number.
std::int32_t directive_eval(precomp_source_t* source, bool integer) {
    std::int32_t intvalue = 0;
    double floatvalue = 0.0;
    if (Precomp_Evaluate(source, &intvalue, &floatvalue, integer) == 0) {
        return 0;
    }
    unreadSignedNumber(source, intvalue, floatvalue, integer);
    return 1;
}

// The counterpart of directive_eval for the dollar form; the expression is read by
// Precomp_DollarEvaluate.
std::int32_t dollar_eval(precomp_source_t* source, bool integer) {
    std::int32_t intvalue = 0;
    double floatvalue = 0.0;
    if (Precomp_DollarEvaluate(source, &intvalue, &floatvalue, integer) == 0) {
        return 0;
    }
    unreadSignedNumber(source, intvalue, floatvalue, integer);
    return 1;
}

// run is called after the directive's name was read and returns 1 to go on reading or 0 to fail
// the current token read.
struct directive_t {
    const char* name;
    std::int32_t (*run)(precomp_source_t*);
};

// Names are matched exactly, including case. The lambdas capture nothing, which lets them convert
// to plain function pointers.
constexpr directive_t kDirectives[] = {
    {"if", directive_if},
    {"ifdef", [](precomp_source_t* s) { return directive_ifdefCommon(s, INDENTKIND_IFDEF); }},
    {"ifndef", [](precomp_source_t* s) { return directive_ifdefCommon(s, INDENTKIND_IFNDEF); }},
    {"elif", directive_elif},
    {"else", directive_else},
    {"endif", directive_endif},
    {"include", directive_include},
    {"define", directive_define},
    {"undef", directive_undef},
    {"line", directive_line},
    {"error", directive_error},
    {"pragma", directive_pragma},
    {"eval", [](precomp_source_t* s) { return directive_eval(s, true); }},
    {"evalfloat", [](precomp_source_t* s) { return directive_eval(s, false); }},
};

constexpr directive_t kDollarDirectives[] = {
    {"evalint", [](precomp_source_t* s) { return dollar_eval(s, true); }},
    {"evalfloat", [](precomp_source_t* s) { return dollar_eval(s, false); }},
};

// Dispatches the name behind a #. The name is read raw, so a define of the same name does not
// replace it. Handlers run in skipped text too and decide for themselves whether to act.
std::int32_t readDirective(precomp_source_t* source) {
    lexer_token_t token;
    if (Precomp_ReadSourceToken(source, &token) == 0) {
        Precomp_SourceError(source, "found # without name");
        return 0;
    }
    if (token.linescrossed > 0) {
        Precomp_UnreadToken(source, &token);
        Precomp_SourceError(source, "found # at end of line");
        return 0;
    }
    if (token.type == LEXTOKEN_NAME) {
        for (const directive_t& directive : kDirectives) {
            if (std::strcmp(directive.name, token.text) == 0) {
                return directive.run(source);
            }
        }
    }
    Precomp_SourceError(source, "unknown precompiler directive %s", token.text);
    return 0;
}

std::int32_t readDollarDirective(precomp_source_t* source) {
    lexer_token_t token;
    if (Precomp_ReadSourceToken(source, &token) == 0) {
        Precomp_SourceError(source, "found $ without name");
        return 0;
    }
    if (token.linescrossed > 0) {
        Precomp_UnreadToken(source, &token);
        Precomp_SourceError(source, "found $ at end of line");
        return 0;
    }
    if (token.type == LEXTOKEN_NAME) {
        for (const directive_t& directive : kDollarDirectives) {
            if (std::strcmp(directive.name, token.text) == 0) {
                return directive.run(source);
            }
        }
    }
    // The token is put back, so the next read starts with it.
    Precomp_UnreadToken(source, &token);
    Precomp_SourceError(source, "unknown precompiler directive %s", token.text);
    return 0;
}

// A finished token without string joining: directives run, skipped tokens dropped, defines expanded.
std::int32_t readUnjoinedToken(precomp_source_t* source, lexer_token_t* token) {
    for (;;) {
        if (Precomp_ReadSourceToken(source, token) == 0) {
            return 0;
        }
        // Directives are tested before the skip check; otherwise the #else or #endif that ends a
        // skipped block would be dropped with its text.
        if (isPunctuation(*token, P_PRECOMP)) {
            if (readDirective(source) == 0) {
                return 0;
            }
            continue;
        }
        if (isPunctuation(*token, P_DOLLAR)) {
            if (readDollarDirective(source) == 0) {
                return 0;
            }
            continue;
        }
        // Comes before the define lookup, so names in skipped text are not expanded.
        if (source->skip > 0) {
            continue;
        }
        if (token->type == LEXTOKEN_NAME) {
            if (precomp_define_t* define = Precomp_FindHashedDefine(source, token->text)) {
                if (Precomp_ExpandDefineIntoSource(source, token, define) == 0) {
                    return 0;
                }
                continue;
            }
        }
        return 1;
    }
}

} // namespace

// ---- tokens ----

lexer_token_t* Precomp_CopyToken(const lexer_token_t* token) {
    auto* copy = static_cast<lexer_token_t*>(BotMem_ZoneAlloc(sizeof(lexer_token_t)));
    if (copy == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "out of token space");
    }
    std::memcpy(copy, token, sizeof(lexer_token_t));
    copy->next = nullptr;
    return copy;
}

void Precomp_FreeToken(lexer_token_t* token) {
    BotMem_Free(token);
}

// next is read before the token is freed. A null list is accepted.
void Precomp_FreeTokenList(lexer_token_t* list) {
    while (list != nullptr) {
        lexer_token_t* next = list->next;
        Precomp_FreeToken(list);
        list = next;
    }
}

// ---- reading ----

std::int32_t Precomp_ReadSourceToken(precomp_source_t* source, lexer_token_t* token) {
    while (source->tokens == nullptr) {
        if (Lexer_ReadToken(source->scriptstack, token) != 0) {
            return 1;
        }
        // The lexer returns 0 for errors as well as at the end; the missing #endif is reported at
        // the real end only.
        if (Lexer_AtEnd(source->scriptstack) != 0) {
            std::int32_t kind = 0;
            std::int32_t skip = 0;
            // Closing leftover blocks here takes their skip off the sum, so an unclosed block in
            // an included file does not hide text in the file around it.
            while (source->indentstack != nullptr && source->indentstack->script == source->scriptstack) {
                Precomp_SourceWarning(source, "missing #endif");
                popIndent(source, &kind, &skip);
            }
        }
        // The bottom script stays on the stack until Precomp_FreeSource, so later messages still
        // have a file name and line.
        if (source->scriptstack->next == nullptr) {
            return 0;
        }
        lexer_script_t* done = source->scriptstack;
        source->scriptstack = done->next;
        Lexer_Free(done);
    }
    lexer_token_t* first = source->tokens;
    std::memcpy(token, first, sizeof(lexer_token_t));
    token->next = nullptr;
    source->tokens = first->next;
    Precomp_FreeToken(first);
    return 1;
}

// Reads a token only if it is on the current line. 0 means the line or the source has ended; a
// token of the next line is put back for later.
std::int32_t Precomp_ReadLine(precomp_source_t* source, lexer_token_t* token) {
    std::int32_t crossline = 0;
    do {
        if (Precomp_ReadSourceToken(source, token) == 0) {
            return 0;
        }
        // The first token may cross no line break, and one behind a backslash may cross one. After
        // a backslash, a token on the next line has linescrossed 1 and is accepted; with a blank
        // line between it has 2 and ends the line.
        if (token->linescrossed > crossline) {
            Precomp_UnreadToken(source, token);
            return 0;
        }
        crossline = 1;
    } while (isPunctuation(*token, P_BACKSLASH));
    return 1;
}

// The pointer stays valid while the source keeps its link, so a caller must not hold it across
// reads that may run an #undef.
precomp_define_t* Precomp_FindHashedDefine(precomp_source_t* source, const char* name) {
    for (precomp_definelink_t* link = source->definehash[nameHash(name)]; link != nullptr; link = link->next) {
        if (std::strcmp(link->define->name, name) == 0) {
            return link->define;
        }
    }
    return nullptr;
}

// Replaces one define use by its expansion at the front of the pushed-back list. deftoken has
// already been taken from the source.
std::int32_t Precomp_ExpandDefineIntoSource(precomp_source_t* source, const lexer_token_t* deftoken,
                                            precomp_define_t* define) {
    // With A defined as B and B as A, a use in the script has depth 0, the next token 1, then 2,
    // until the token with depth 256 is refused. Removing the expansion leftovers lets the next
    // read continue with script text.
    if (deftoken->expansionDepth >= kMaxExpansionDepth) {
        Precomp_SourceError(source, "define %s expands more than %d levels deep", define->name, kMaxExpansionDepth);
        dropExpansionTokens(source);
        return 0;
    }
    // The depth limit does not bound the total: defines that use the next one twice reach over a
    // million uses after 20 levels.
    if (source->expansions >= kMaxExpansionsPerSource) {
        Precomp_SourceError(source, "more than %d define expansions", static_cast<int>(kMaxExpansionsPerSource));
        dropExpansionTokens(source);
        return 0;
    }
    ++source->expansions;
    lexer_token_t* first = nullptr;
    lexer_token_t* last = nullptr;
    if (expandDefine(source, deftoken, define, &first, &last) == 0 || first == nullptr) {
        return 0;
    }
    // Tokens that were already waiting follow the expansion.
    last->next = source->tokens;
    source->tokens = first;
    return 1;
}

// Stores a copy, so the caller's token can be a local. Several tokens must be put back in reverse
// order of reading.
void Precomp_UnreadToken(precomp_source_t* source, const lexer_token_t* token) {
    lexer_token_t* copy = Precomp_CopyToken(token);
    copy->next = source->tokens;
    source->tokens = copy;
}

std::int32_t Precomp_ReadToken(precomp_source_t* source, lexer_token_t* token) {
    if (readUnjoinedToken(source, token) == 0) {
        return 0;
    }
    // Adjacent strings join, also across directives and defines between them; a loop, so a long run of
    // strings costs no stack.
    while (token->type == LEXTOKEN_STRING) {
        lexer_token_t next;
        // The string read so far is still a result, so a failure behind it does not fail this
        // call.
        if (readUnjoinedToken(source, &next) == 0) {
            break;
        }
        if (next.type != LEXTOKEN_STRING) {
            Precomp_UnreadToken(source, &next);
            break;
        }
        const std::size_t length1 = std::strlen(token->text);
        const std::size_t length2 = std::strlen(next.text);
        // Allows at most 1022 characters for the joined text with its quotes.
        if (length1 + length2 - 2 + 1 >= MAX_TOKEN) {
            Precomp_SourceError(source, "string longer than MAX_TOKEN %d", MAX_TOKEN);
            return 0;
        }
        std::memcpy(token->text + length1 - 1, next.text + 1, length2);
        token->subtype = static_cast<std::int32_t>(length1 + length2 - 2);
    }
    return 1;
}

// For optional tokens: a mismatch is put back and no message of its own is printed, so the caller
// can try something else.
std::int32_t Precomp_CheckTokenString(precomp_source_t* source, const char* text) {
    lexer_token_t token;
    if (Precomp_ReadToken(source, &token) == 0) {
        return 0;
    }
    if (Lexer_TokenIs(token, text)) {
        return 1;
    }
    Precomp_UnreadToken(source, &token);
    return 0;
}

std::int32_t Precomp_ExpectAnyToken(precomp_source_t* source, lexer_token_t* token) {
    if (Precomp_ReadToken(source, token) == 0) {
        Precomp_SourceError(source, "couldn't read expected token");
        return 0;
    }
    return 1;
}

// Unlike Precomp_CheckTokenString, this reports a mismatch and does not put the token back.
std::int32_t Precomp_ExpectTokenString(precomp_source_t* source, const char* text) {
    lexer_token_t token;
    if (Precomp_ReadToken(source, &token) == 0) {
        Precomp_SourceError(source, "couldn't find expected %s", text);
        return 0;
    }
    if (!Lexer_TokenIs(token, text)) {
        Precomp_SourceError(source, "expected %s, found %s", text, token.text);
        return 0;
    }
    return 1;
}

// For numbers, every bit in subtype must be present: decimal with integer (0x1008) accepts a long
// one (0x3008) but not a hex integer (0x1100), and 0 accepts any number. Punctuation must match
// exactly. For strings, literals and names subtype is ignored.
std::int32_t Precomp_ExpectTokenType(precomp_source_t* source, std::int32_t type, std::int32_t subtype,
                                     lexer_token_t* token) {
    if (Precomp_ReadToken(source, token) == 0) {
        Precomp_SourceError(source, "couldn't read expected token");
        return 0;
    }
    if (token->type != type) {
        // Indexed by token type; the empty first entry stands for type 0.
        static constexpr const char* kTypeNames[] = {"", "string", "literal", "number", "name", "punctuation"};
        Precomp_SourceError(source, "expected a %s, found %s", type >= 1 && type <= 5 ? kTypeNames[type] : "",
                            token->text);
        return 0;
    }
    if (type == LEXTOKEN_NUMBER && (token->subtype & subtype) != subtype) {
        char wanted[64];
        Lexer_NumberKindText(subtype, wanted);
        Precomp_SourceError(source, "expected %s, found %s", wanted, token->text);
        return 0;
    }
    if (type == LEXTOKEN_PUNCTUATION && token->subtype != subtype) {
        Precomp_SourceError(source, "found %s", token->text);
        return 0;
    }
    return 1;
}

// Reports without stopping anything; the caller has to return its failure. The position is that of
// the script being read now, so for expanded tokens it need not be the line of the define.
void Precomp_SourceError(precomp_source_t* source, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    BotLib_Print(BLPRINT_ERROR, "file %s, line %d: %s\n", Precomp_CurrentScriptName(source),
                 Precomp_CurrentLine(source), text);
}

void Precomp_SourceWarning(precomp_source_t* source, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    Str_VFormat(text, sizeof(text), format, args);
    va_end(args);
    BotLib_Print(BLPRINT_WARNING, "file %s, line %d: %s\n", Precomp_CurrentScriptName(source),
                 Precomp_CurrentLine(source), text);
}

// ---- sources ----

void Precomp_SetBaseFolder(const char* name) {
    Lexer_SetBaseFolder(name);
}

// newSource frees the script itself when it fails, so nothing is left to clean up here.
precomp_source_t* Precomp_LoadSourceFile(const char* name) {
    lexer_script_t* script = Lexer_LoadFile(name);
    return script != nullptr ? newSource(script, name) : nullptr;
}

precomp_source_t* Precomp_LoadSourceMemory(const char* text, std::int32_t length, const char* name) {
    lexer_script_t* script = Lexer_LoadMemory(text, length, name);
    return script != nullptr ? newSource(script, name) : nullptr;
}

// Accepts null. Global defines survive through the reference of the global hash, while those that
// belonged to this source alone are freed with their links.
void Precomp_FreeSource(precomp_source_t* source) {
    if (source == nullptr) {
        return;
    }
    // Frees the including scripts too, for a source given up in the middle of an include.
    while (source->scriptstack != nullptr) {
        lexer_script_t* script = source->scriptstack;
        source->scriptstack = script->next;
        Lexer_Free(script);
    }
    Precomp_FreeTokenList(source->tokens);
    for (std::int32_t bucket = 0; bucket < DEFINEHASHSIZE; ++bucket) {
        while (precomp_definelink_t* link = source->definehash[bucket]) {
            source->definehash[bucket] = link->next;
            releaseDefine(link->define);
            BotMem_Free(link);
        }
    }
    while (precomp_indent_t* indent = source->indentstack) {
        source->indentstack = indent->next;
        BotMem_Free(indent);
    }
    BotMem_Free(static_cast<void*>(source->definehash));
    BotMem_Free(source);
}

const char* Precomp_SourceFileName(const precomp_source_t* source) {
    return source->filename;
}

const char* Precomp_CurrentScriptName(const precomp_source_t* source) {
    return source->scriptstack != nullptr ? source->scriptstack->filename : source->filename;
}

std::int32_t Precomp_CurrentLine(const precomp_source_t* source) {
    return source->scriptstack != nullptr ? source->scriptstack->line : 0;
}

// Applies to every source being read until it is switched back, not to one source.
void Precomp_SetGlobalMode(bool global) {
    precomp.globalMode = global;
}

// Gives up the hash's references and keeps the empty table for later sources. Sources that already
// linked a define keep it until they undefine it or are freed.
void Precomp_ClearGlobalDefines() {
    if (precomp.globalhash == nullptr) {
        return;
    }
    for (std::int32_t bucket = 0; bucket < DEFINEHASHSIZE; ++bucket) {
        while (precomp_define_t* define = precomp.globalhash[bucket]) {
            precomp.globalhash[bucket] = define->globalnext;
            // The define may live on in a source, so it must not keep a pointer to a neighbour
            // that may be freed.
            define->globalnext = nullptr;
            releaseDefine(define);
        }
    }
}

// Expects the opening brace to have been read already, hence depth 1. For a { b } } the depth goes
// 1, 2, 1, 0 and the last brace is consumed. Directives still run inside the section. False means
// the tokens ran out or a read failed before the section closed.
bool Precomp_SkipBracedSection(precomp_source_t* source) {
    lexer_token_t token;
    for (std::int32_t depth = 1; depth > 0;) {
        if (Precomp_ReadToken(source, &token) == 0) {
            return false;
        }
        // A brace inside a quoted string does not count, because the token text keeps its quotes
        // and so differs from a bare brace.
        depth += Lexer_TokenIs(token, "{") ? 1 : Lexer_TokenIs(token, "}") ? -1 : 0;
    }
    return true;
}
