// Seed: commands without a buffer, until the full command system stands.
#include "core/console/cmd.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"

#include <cctype>
#include <string>
#include <vector>

namespace {
struct Command {
    std::string name;
    commandHandler_t handler;
};
struct CmdState {
    std::vector<Command> commands;
    std::vector<std::string> tokens;
    std::string pending;
};
CmdState cmd;
} // namespace

void Cbuf_AddText(const char* text) {
    cmd.pending += text;
}
void Cbuf_InsertText(const char* text) {
    cmd.pending = std::string(text) + "\n" + cmd.pending;
}

void Cbuf_ExecuteText(execWhen_t when, const char* text) {
    switch (when) {
    case EXEC_NOW: text && *text ? Cmd_RunLine(text) : Cbuf_RunPending(); break;
    case EXEC_PREPEND: Cbuf_InsertText(text); break;
    case EXEC_QUEUE: Cbuf_AddText(text); break;
    default: Com_RaiseError(ERRLVL_FATAL, "Cbuf_ExecuteText: bad exec_when");
    }
}

void Cbuf_RunPending() {
    while (!cmd.pending.empty()) {
        const std::size_t end = cmd.pending.find_first_of(";\n");
        const std::string line = cmd.pending.substr(0, end);
        cmd.pending.erase(0, end == std::string::npos ? end : end + 1);
        Cmd_RunLine(line.c_str());
    }
}

void Cmd_AddCommand(const char* name, commandHandler_t handler) {
    for (const Command& command : cmd.commands) {
        if (Str_ICompare(command.name.c_str(), name) == 0) {
            return;
        }
    }
    cmd.commands.insert(cmd.commands.begin(), Command{name, handler});
}

void Cmd_DropCommand(const char* name) {
    std::erase_if(cmd.commands, [name](const Command& command) { return command.name == name; });
}

int Cmd_ArgCount() {
    return static_cast<int>(cmd.tokens.size());
}

const char* Cmd_ArgAt(int n) {
    return n >= 0 && n < Cmd_ArgCount() ? cmd.tokens[static_cast<std::size_t>(n)].c_str() : "";
}

void Cmd_SplitLine(const char* text) {
    cmd.tokens.clear();
    std::string token;
    for (const char* p = text; *p; ++p) {
        if (std::isspace(static_cast<unsigned char>(*p))) {
            if (!token.empty()) {
                cmd.tokens.push_back(std::move(token));
                token.clear();
            }
        } else {
            token += *p;
        }
    }
    if (!token.empty()) {
        cmd.tokens.push_back(std::move(token));
    }
}

void Cmd_RunLine(const char* text) {
    Cmd_SplitLine(text);
    if (Cmd_ArgCount() == 0) {
        return;
    }
    for (const Command& command : cmd.commands) {
        if (Str_ICompare(command.name.c_str(), Cmd_ArgAt(0)) == 0) {
            if (command.handler) {
                command.handler();
            }
            return;
        }
    }
    if (configVar_t* var = Cvar_Lookup(Cmd_ArgAt(0)); var && Cmd_ArgCount() > 1) {
        Cvar_Assign(var->name, Cmd_ArgAt(1));
        return;
    }
    Com_Print("Unknown command \"%s\"\n", Cmd_ArgAt(0));
}
