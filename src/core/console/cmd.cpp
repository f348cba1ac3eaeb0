// Registered commands, the splitting of a line into tokens, and the running of one line.
#include "core/console/cmd.h"

#include "core/common/common.h"
#include "core/common/hooks.h"
#include "core/console/cmd_private.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {
// Splits console text into tokens, keeps them as the one current line, and offers that line in
// turn to the registered commands, the variables, the game modules and finally the server.
// Handlers take no parameters; they read their tokens from this shared state through the Cmd_Arg
// functions. There is only one current line, so a nested split or run replaces it, and a handler
// must copy any token it still needs afterwards. The exec and vstr commands insert their text at
// the front of the command buffer instead of running it themselves.
struct CommandLine {
    int count;
    char* tokens[MAX_STRING_TOKENS];
    // Copies of the tokens lie here end to end, each with its terminator. A line has at most 8191
    // characters and 1024 tokens, so at most 8191 + 1024 = 9215 of the 9216 bytes are used;
    // raising either limit means raising MAX_TOKEN_TEXT too.
    char tokenText[MAX_TOKEN_TEXT];
    char wholeLine[MAX_WHOLE_LINE];
};

struct CmdState {
    commandEntry_t* commands;
    CommandLine line;
    char joined[MAX_CMD_LINE];     // Cmd_ArgsJoined
    char joinedFrom[MAX_CMD_LINE]; // Cmd_ArgsJoinedFrom
};
CmdState cmd;

bool startsComment(const char* p) {
    return p[0] == '/' && (p[1] == '/' || p[1] == '*');
}

// Where the next token of a line starts, past separators and comments; null when the line holds no more.
// Control bytes, the blank and bytes 128 to 255 separate tokens.
const char* tokenStart(const char* p) {
    for (;;) {
        while (*p != '\0' && (static_cast<unsigned char>(*p) <= ' ' || static_cast<unsigned char>(*p) >= 128)) {
            ++p;
        }
        if (*p == '\0' || (p[0] == '/' && p[1] == '/')) {
            return nullptr;
        }
        if (p[0] != '/' || p[1] != '*') {
            return p;
        }
        const char* end = std::strstr(p + 2, "*/");
        if (end == nullptr) {
            return nullptr;
        }
        p = end + 2;
    }
}

// The view points into the text being read, so that text must outlive the token.
struct Token {
    std::string_view text; // without its quotes
    const char* rest;      // where the line goes on
};

// The token that starts at p; double quotes group one unless the line is literal.
Token readToken(const char* p, bool literal) {
    // A missing closing quote lets the token run to the end of the line, and rest then stays on
    // the terminator. Empty quotes give an empty token that still counts.
    if (!literal && *p == '"') {
        const char* begin = ++p;
        while (*p != '\0' && *p != '"') {
            ++p;
        }
        const std::string_view text(begin, static_cast<std::size_t>(p - begin));
        return {text, *p == '"' ? p + 1 : p};
    }
    const char* begin = p;
    // A quote or a comment ends a bare token without a blank: ab"c d" gives ab and c d. In a
    // literal line the same text gives ab"c and d".
    while (static_cast<unsigned char>(*p) > ' ' && !startsComment(p) && (literal || *p != '"')) {
        ++p;
    }
    return {std::string_view(begin, static_cast<std::size_t>(p - begin)), p};
}

// Tokens beyond the 1024th are ignored. A null text leaves no tokens but keeps the earlier
// wholeLine.
void split(const char* text, bool literal) {
    CommandLine& line = cmd.line;
    line.count = 0;
    if (text == nullptr) {
        return;
    }
    Jx_strncpyz(line.wholeLine, text, sizeof(line.wholeLine));
    const char* p = line.wholeLine;
    char* out = line.tokenText;
    while (line.count < MAX_STRING_TOKENS) {
        p = tokenStart(p);
        if (p == nullptr) {
            return;
        }
        const Token token = readToken(p, literal);
        line.tokens[line.count++] = out;
        out = std::copy(token.text.begin(), token.text.end(), out);
        *out++ = '\0';
        p = token.rest;
    }
}

// Blanks go only between tokens, and the quotes that grouped a token are gone: say "a b" c joined
// from 1 gives a b c. Text that does not fit is cut, leaving room for the terminator.
const char* join(char* buffer, int size, int first) {
    buffer[0] = '\0';
    int length = 0;
    for (int i = std::max(first, 0); i < cmd.line.count; ++i) {
        const char* token = cmd.line.tokens[i];
        for (const char* p = (i > std::max(first, 0)) ? " " : ""; *p && length < size - 1; ++p) {
            buffer[length++] = *p;
        }
        for (const char* p = token; *p && length < size - 1; ++p) {
            buffer[length++] = *p;
        }
    }
    buffer[length] = '\0';
    return buffer;
}

// Appends ".cfg" when the last path component has no '.'.
void addDefaultExtension(char* path, int size, const char* extension) {
    // Only the part from the last '/' counts, so "my.dir/auto" still gets the extension although
    // its directory holds a '.'.
    const char* last = std::strrchr(path, '/');
    if (std::strchr(last != nullptr ? last : path, '.') == nullptr) {
        Jx_strcat(path, size, extension);
    }
}

void listCommand() {
    const char* pattern = Cmd_ArgCount() > 1 ? Cmd_ArgAt(1) : nullptr;
    int printed = 0;
    for (const commandEntry_t* entry = cmd.commands; entry != nullptr; entry = entry->next) {
        if (pattern == nullptr || coreHooks.matchPattern(pattern, entry->name)) {
            Com_Print("%s\n", entry->name);
            ++printed;
        }
    }
    Com_Print("%i commands\n", printed);
}

void execCommand() {
    // Both names share this handler, so the typed word tells them apart.
    const bool quiet = Str_ICompare(Cmd_ArgAt(0), "execq") == 0;
    if (Cmd_ArgCount() != 2) {
        Com_Print("exec%s <filename> : execute a script file%s\n", quiet ? "q" : "",
                  quiet ? " without notification" : "");
        return;
    }
    char name[MAX_JXPATH];
    Jx_strncpyz(name, Cmd_ArgAt(1), sizeof(name));
    addDefaultExtension(name, sizeof(name), ".cfg");
    void* text = nullptr;
    FS_ReadFile(name, &text);
    if (text == nullptr) {
        Com_Print("couldn't exec %s\n", name);
        return;
    }
    // Inserting at the front makes the script run before whatever already waits behind the exec
    // line. The buffer copies the text, so the file can be freed right after.
    Cbuf_InsertText(static_cast<const char*>(text));
    FS_FreeFile(text);
}

void vstrCommand() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("vstr <variablename> : execute a variable command\n");
        return;
    }
    // An unknown variable reads as "", which inserts just an empty line.
    Cbuf_InsertText(Cvar_TextOf(Cmd_ArgAt(1)));
}

void echoCommand() {
    Com_Print("%s\n", Cmd_ArgsJoined());
}

void waitCommand() {
    // The -1 marks a missing argument and, like a negative one, becomes 1. After "wait 2" the
    // current run and the next one stop, and the lines behind it go on in the run after that;
    // "wait 0" stops nothing.
    const int count = Cmd_ArgCount() == 2 ? Str_ToInt(Cmd_ArgAt(1)) : -1;
    Cbuf_SetWait(count >= 0 ? count : 1);
}
} // namespace

void Cmd_Setup() {
    Cmd_AddCommand("cmdlist", listCommand);
    Cmd_AddCommand("exec", execCommand);
    Cmd_AddCommand("execq", execCommand);
    Cmd_AddCommand("vstr", vstrCommand);
    Cmd_AddCommand("echo", echoCommand);
    Cmd_AddCommand("wait", waitCommand);
}

void Cmd_DropAll() {
    while (commandEntry_t* entry = cmd.commands) {
        // The entry is unlinked before it is freed, because its next pointer lies in the freed
        // block.
        cmd.commands = entry->next;
        Z_Free(entry->name);
        Z_Free(entry);
    }
}

void Cmd_AddCommand(const char* name, commandHandler_t handler) {
    for (const commandEntry_t* entry = cmd.commands; entry != nullptr; entry = entry->next) {
        if (Str_ICompare(name, entry->name) == 0) {
            // A null handler only announces a name, so repeating one is silent. Either way the
            // first entry and its handler stay.
            if (handler != nullptr) {
                Com_Print("Cmd_AddCommand: %s already defined\n", name);
            }
            return;
        }
    }
    auto* entry = static_cast<commandEntry_t*>(Z_Malloc(sizeof(commandEntry_t), TAG_SMALL, true));
    entry->name = Z_DupString(name);
    entry->handler = handler;
    entry->next = cmd.commands;
    cmd.commands = entry;
}

void Cmd_DropCommand(const char* name) {
    // Walking the links instead of the entries lets the head and a middle entry be removed alike.
    for (commandEntry_t** link = &cmd.commands; *link != nullptr; link = &(*link)->next) {
        if (std::strcmp(name, (*link)->name) == 0) {
            commandEntry_t* entry = *link;
            *link = entry->next;
            Z_Free(entry->name);
            Z_Free(entry);
            return;
        }
    }
}

void Cmd_ForEachCommandName(void (*callback)(const char* name)) {
    for (const commandEntry_t* entry = cmd.commands; entry != nullptr; entry = entry->next) {
        // The next pointer is read after the callback returns, so the callback must not remove the
        // command it was given.
        callback(entry->name);
    }
}

int Cmd_ArgCount() {
    return cmd.line.count;
}

const char* Cmd_ArgAt(int n) {
    return n >= 0 && n < cmd.line.count ? cmd.line.tokens[n] : "";
}

void Cmd_ArgAtInto(int n, char* buffer, int size) {
    Jx_strncpyz(buffer, Cmd_ArgAt(n), size);
}

// Quotes and comments are still in this text, and Cmd_CleanArgs does not alter it, since the
// tokens are separate copies.
const char* Cmd_WholeLine() {
    return cmd.line.wholeLine;
}

// The result lies in a shared buffer that the next call overwrites. Cmd_ArgsJoinedFrom has its own
// buffer, so one result of each can be held together.
const char* Cmd_ArgsJoined() {
    return join(cmd.joined, sizeof(cmd.joined), 1);
}

void Cmd_ArgsJoinedInto(char* buffer, int size) {
    Jx_strncpyz(buffer, Cmd_ArgsJoined(), size);
}

const char* Cmd_ArgsJoinedFrom(int n) {
    return join(cmd.joinedFrom, sizeof(cmd.joinedFrom), n);
}

void Cmd_CleanArgs() {
    for (int i = 1; i < cmd.line.count; ++i) {
        // Tokens are changed in place, which only ever shortens them or swaps single characters,
        // so no token runs into its neighbour.
        char* token = cmd.line.tokens[i];
        if (std::strlen(token) > 255) {
            token[255] = '\0';
        }
        for (char* p = token; *p != '\0'; ++p) {
            if (*p == '\n' || *p == '\r' || *p == ';') {
                *p = ' ';
            }
        }
    }
}

void Cmd_SplitLine(const char* text) {
    split(text, false);
}

void Cmd_SplitLineLiteral(const char* text) {
    split(text, true);
}

// Works on its own copy and leaves the current line alone, so it can be called while a command is
// still reading its arguments.
bool Cmd_LineRunsOneOf(const char* text, std::span<const char* const> names) {
    if (text == nullptr) {
        return false;
    }
    // The line as Cmd_RunLine keeps it, so a name cut short by the limit is the name that would run.
    const std::string line(text, strnlen(text, MAX_WHOLE_LINE - 1));
    const char* start = tokenStart(line.c_str());
    if (start == nullptr) {
        return false;
    }
    const std::string command(readToken(start, false).text);
    return std::any_of(names.begin(), names.end(),
                       [&](const char* name) { return Str_ICompare(command.c_str(), name) == 0; });
}

void Cmd_RunLine(const char* text) {
    split(text, false);
    if (cmd.line.count == 0) {
        return;
    }
    for (commandEntry_t** link = &cmd.commands; *link != nullptr; link = &(*link)->next) {
        commandEntry_t* entry = *link;
        if (Str_ICompare(cmd.line.tokens[0], entry->name) != 0) {
            continue;
        }
        // Commands that run often stay near the front.
        *link = entry->next;
        // The move happens before the handler runs, because the handler may change the list or
        // even remove its own entry. Neither link nor entry is read after the call. For an entry
        // already in front, the steps put it back where it was.
        entry->next = cmd.commands;
        cmd.commands = entry;
        if (entry->handler != nullptr) {
            entry->handler();
            return;
        }
        // A name without a handler is known but not run here, so the line goes on to the takers
        // below.
        break;
    }
    if (Cvar_HandleCommand()) {
        return;
    }
    // Read once, before the hooks run, so both client-side hooks follow the same answer.
    const bool clientRunning = Cvar_IntegerOf("cl_running") != 0;
    if (clientRunning && coreHooks.cgameCommand()) {
        return;
    }
    if (Cvar_IntegerOf("sv_running") != 0 && coreHooks.serverGameCommand()) {
        return;
    }
    if (clientRunning && coreHooks.uiCommand()) {
        return;
    }
    // Reached when nobody took the line, which includes mistyped commands.
    coreHooks.forwardToServer();
}
