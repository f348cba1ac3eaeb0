// The POSIX host's console: printed text to stdout, lines typed on stdin. A closed stdin (end of file, or
// none at all) is no error: input simply stops, and nothing is polled again.
#include "platform/common/os_layer.h"

#include "core/common/common.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <string_view>
#include <unistd.h>

namespace {
constexpr std::size_t MAX_CONSOLE_LINE = 1024;

struct ConsoleState {
    char pending[MAX_CONSOLE_LINE]; // bytes read but not yet handed out as a line
    std::size_t pendingLength = 0;
    bool discarding = false; // the current line outgrew the buffer; drop it up to its end
    bool closed = false;
    char line[MAX_CONSOLE_LINE];
    std::int32_t visLevel = 1;
};
ConsoleState console;

// The next complete line of the pending bytes, moved into console.line; false when none is complete.
bool takePendingLine() {
    void* end = std::memchr(console.pending, '\n', console.pendingLength);
    if (end == nullptr) {
        if (console.pendingLength == sizeof(console.pending)) {
            console.pendingLength = 0; // a line too long for the console: drop it whole
            console.discarding = true;
        }
        return false;
    }
    const auto length = static_cast<std::size_t>(static_cast<char*>(end) - console.pending);
    const bool keep = !console.discarding;
    if (keep) {
        std::memcpy(console.line, console.pending, length);
        console.line[length] = '\0';
        if (length > 0 && console.line[length - 1] == '\r') {
            console.line[length - 1] = '\0';
        }
    }
    console.discarding = false;
    console.pendingLength -= length + 1;
    std::memmove(console.pending, console.pending + length + 1, console.pendingLength);
    return keep;
}

void readWaitingBytes() {
    pollfd input{STDIN_FILENO, POLLIN, 0};
    if (poll(&input, 1, 0) <= 0) {
        return;
    }
    if ((input.revents & (POLLIN | POLLHUP)) == 0) {
        console.closed = true; // POLLNVAL or POLLERR: there is no usable stdin
        return;
    }
    const ssize_t got =
        read(STDIN_FILENO, console.pending + console.pendingLength, sizeof(console.pending) - console.pendingLength);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
        console.closed = true;
        if (console.pendingLength > 0 && console.pendingLength < sizeof(console.pending)) {
            console.pending[console.pendingLength++] = '\n'; // the last line had no line break
        }
        return;
    }
    if (got > 0) {
        console.pendingLength += static_cast<std::size_t>(got);
    }
}
} // namespace

void Sys_ConsoleWindowPrint(const char* text) {
    constexpr std::string_view skipNotify = "[skipnotify]";
    if (std::strncmp(text, skipNotify.data(), skipNotify.size()) == 0) {
        text += skipNotify.size();
    }
    if (*text == '*') {
        ++text;
    }
    for (std::size_t left = std::strlen(text); left > 0;) {
        const ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0) {
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return; // stdout gone: printing is best effort
        }
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

const char* Sys_ConsoleWindowInput() {
    if (takePendingLine()) {
        return console.line;
    }
    if (console.closed) {
        return nullptr;
    }
    readWaitingBytes();
    return takePendingLine() ? console.line : nullptr;
}

void Sys_ShowConsole(std::int32_t visLevel, std::int32_t) {
    if (visLevel == console.visLevel) {
        return;
    }
    if (visLevel < 0 || visLevel > 2) {
        Sys_FatalError("Invalid visLevel %d sent to Sys_ShowConsole\n", visLevel);
    }
    console.visLevel = visLevel; // the terminal cannot be hidden; the level is only kept
}
