// The command buffer: console text from every source waits here and is cut into lines that run one by one.
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cmd_private.h"

#include <cstring>

namespace {
// Commands one run of the buffer may start, nested runs included. A configuration file fills the buffer with at
// most 65,536 commands and start-up queues a few such files, so this is far above any script that ends; a
// variable that runs itself (`set a "vstr a"; vstr a`) reaches it in well under a second instead of spinning for
// ever, and the frame loop, a "quit" and a signal get their turn again.
constexpr int MAX_COMMANDS_PER_RUN = 1 << 20;

// The text lives in [start, start + size) so that taking a line from the front costs nothing; inserting at the
// front uses the room before start when there is some.
struct CommandBuffer {
    char text[CMD_BUFFER_SIZE];
    int start;
    int size;
    int wait; // runs still to skip
};
CommandBuffer cbuf;

struct RunBudget {
    int depth;    // runs of the buffer under way (a command may run the buffer itself)
    int commands; // commands the outermost run has started
};
RunBudget budget;

// Counts one more command of this run; false once the run has started too many, and the buffer is then emptied.
bool spendCommand() {
    if (++budget.commands <= MAX_COMMANDS_PER_RUN) {
        return true;
    }
    Com_Print("^3Cbuf_RunPending: more than %i commands in one run, the rest of the buffer is dropped; "
              "does a script run itself?\n",
              MAX_COMMANDS_PER_RUN);
    cbuf.start = 0;
    cbuf.size = 0;
    return false;
}

void moveToEnd() {
    const int to = CMD_BUFFER_SIZE - cbuf.size;
    std::memmove(cbuf.text + to, cbuf.text + cbuf.start, static_cast<std::size_t>(cbuf.size));
    cbuf.start = to;
}

void moveToFront() {
    std::memmove(cbuf.text, cbuf.text + cbuf.start, static_cast<std::size_t>(cbuf.size));
    cbuf.start = 0;
}

// Where the first line of the buffer ends, by the quote and comment rules of console text.
struct LineCut {
    int length;       // characters of the line
    int consumed;     // the line and its separator
    bool insideAtCut; // the character after the longest runnable line lies inside quotes or a comment
};

LineCut cutLine(const char* text, int size, bool& inBlockComment) {
    bool inQuotes = false;
    bool inLineComment = false;
    LineCut cut{size, size, false};
    for (int i = 0; i < size; ++i) {
        if (i == MAX_CMD_LINE - 1) {
            cut.insideAtCut = inQuotes || inLineComment || inBlockComment;
        }
        const char c = text[i];
        if (c == '"') {
            inQuotes = !inQuotes;
        }
        if (!inQuotes) {
            if (i + 1 < size) {
                const char next = text[i + 1];
                if (!inBlockComment && c == '/' && next == '/') {
                    inLineComment = true;
                } else if (!inLineComment && c == '/' && next == '*') {
                    inBlockComment = true;
                } else if (inBlockComment && c == '*' && next == '/') {
                    // The line ends after the '*'; the '/' is its separator.
                    inBlockComment = false;
                    return {i + 1, i + 2, cut.insideAtCut};
                }
            }
            if (!inLineComment && !inBlockComment && c == ';') {
                return {i, i + 1, cut.insideAtCut};
            }
        }
        if (!inBlockComment && (c == '\n' || c == '\r')) {
            return {i, i + 1, cut.insideAtCut};
        }
    }
    return cut;
}
} // namespace

void Cbuf_Setup() {
    cbuf.start = 0;
    cbuf.size = 0;
    cbuf.wait = 0;
    budget.commands = 0;
}

void Cbuf_SetWait(int count) {
    cbuf.wait = count;
}

void Cbuf_AddText(const char* text) {
    if (text == nullptr) {
        return;
    }
    const auto length = static_cast<int>(std::strlen(text));
    if (cbuf.size + length >= CMD_BUFFER_SIZE) {
        Com_Print("Cbuf_AddText: overflow\n");
        return;
    }
    if (cbuf.start + cbuf.size + length > CMD_BUFFER_SIZE) {
        moveToFront();
    }
    std::memcpy(cbuf.text + cbuf.start + cbuf.size, text, static_cast<std::size_t>(length));
    cbuf.size += length;
}

void Cbuf_InsertText(const char* text) {
    if (text == nullptr) {
        text = "";
    }
    const auto length = static_cast<int>(std::strlen(text));
    if (cbuf.size + length + 1 > CMD_BUFFER_SIZE) {
        Com_Print("Cbuf_InsertText overflowed\n");
        return;
    }
    if (cbuf.start < length + 1) {
        moveToEnd();
    }
    cbuf.start -= length + 1;
    std::memcpy(cbuf.text + cbuf.start, text, static_cast<std::size_t>(length));
    cbuf.text[cbuf.start + length] = '\n';
    cbuf.size += length + 1;
}

void Cbuf_ExecuteText(execWhen_t when, const char* text) {
    switch (when) {
    case EXEC_NOW:
        if (text != nullptr && text[0] != '\0') {
            Com_DevPrint("^3EXEC_NOW %s\n", text);
            Cmd_RunLine(text);
        } else {
            Cbuf_RunPending();
            Com_DevPrint("^3EXEC_NOW %.*s\n", cbuf.size, cbuf.text + cbuf.start);
        }
        break;
    case EXEC_PREPEND: Cbuf_InsertText(text); break;
    case EXEC_QUEUE: Cbuf_AddText(text); break;
    default: Com_RaiseError(ERRLVL_FATAL, "Cbuf_ExecuteText: bad exec_when");
    }
}

void Cbuf_ExecuteTextForModule(std::int32_t when, const char* text) {
    switch (when) {
    case EXEC_NOW:
    case EXEC_PREPEND:
    case EXEC_QUEUE: Cbuf_ExecuteText(static_cast<execWhen_t>(when), text); break;
    default: Com_RaiseError(ERRLVL_DROP, "Cbuf_ExecuteText: bad exec_when %i", when);
    }
}

void Cbuf_RunPending() {
    // An error thrown out of a command leaves through here as well, so the depth is kept by a guard.
    struct Nesting {
        Nesting() {
            if (budget.depth++ == 0) {
                budget.commands = 0;
            }
        }
        ~Nesting() { --budget.depth; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;
    } nesting;
    bool inBlockComment = false;
    while (cbuf.size > 0) {
        if (cbuf.wait > 0) {
            --cbuf.wait;
            break;
        }
        LineCut cut = cutLine(cbuf.text + cbuf.start, cbuf.size, inBlockComment);
        if (cut.length > MAX_CMD_LINE - 1) {
            if (cut.insideAtCut) {
                // The rest of an overlong line inside quotes or a comment is no command of its own: drop it.
                cut.length = MAX_CMD_LINE - 1;
            } else {
                cut = {MAX_CMD_LINE - 1, MAX_CMD_LINE, false};
                inBlockComment = false;
            }
        }
        char line[MAX_CMD_LINE];
        std::memcpy(line, cbuf.text + cbuf.start, static_cast<std::size_t>(cut.length));
        line[cut.length] = '\0';
        cbuf.start += cut.consumed;
        cbuf.size -= cut.consumed;
        if (cbuf.size == 0) {
            cbuf.start = 0;
        }
        if (line[0] != '\0' && !spendCommand()) {
            break;
        }
        Cmd_RunLine(line);
    }
}
