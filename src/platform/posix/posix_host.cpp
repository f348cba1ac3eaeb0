// The POSIX host's process: start-up, signals as "quit", the fatal exit and the normal exit, and what it
// tells of the machine and its user.
#include "platform/common/os_layer.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace {
constexpr int FATAL_EXIT_CODE = 1;

struct HostState {
    volatile std::sig_atomic_t quitRequested = 0;
    int exitCode = 0; // FATAL_EXIT_CODE once a fatal error ends the program
};
HostState host;

// A first SIGINT or SIGTERM asks the engine to quit at its next frame; a second one, should that shutdown
// hang, ends the process at once.
extern "C" void requestQuit(int) {
    if (host.quitRequested) {
        _exit(1);
    }
    host.quitRequested = 1;
}
} // namespace

void Sys_PrepareProcess(void*) {
    struct sigaction action{};
    action.sa_handler = requestQuit;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    // A reader that went away must not kill the process: writes then fail and printing drops them.
    std::signal(SIGPIPE, SIG_IGN);
}

void Sys_BeginTimerPeriod() {} // the monotonic clock needs no resolution request

void Sys_CheckSystemVersion() {
    Cvar_Assign("arch", "posix");
}

void Sys_RegisterWindowVariables() {} // no game window, so nothing for a renderer to find

bool Sys_AppMinimized() {
    return false;
}

void* Sys_WindowStateRecord() {
    return nullptr; // no game window here
}

void Sys_PumpMessages() {
    // Not through the command buffer, which a `wait` can hold or an overflow can drop the line from.
    if (host.quitRequested) {
        Com_RequestQuit();
    }
}

void Sys_FatalError(const char* format, ...) {
    char text[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", text);
    std::fflush(stderr);
    if (host.exitCode != 0) {
        std::fflush(nullptr);
        std::_Exit(FATAL_EXIT_CODE); // a second fatal error on the way out: leave now
    }
    // The normal quit frees memory and flushes every stream still open (the log, a demo), so nothing
    // written so far is lost; only the exit code tells of the error.
    host.exitCode = FATAL_EXIT_CODE;
    Com_ShutdownAndQuit();
    std::_Exit(FATAL_EXIT_CODE);
}

void Sys_ShutdownAndExit() {
    Z_ShutdownZone();
    Z_ReleaseHunkTags();
    std::fflush(nullptr);
    std::_Exit(host.exitCode);
}

std::uint64_t Sys_PhysicalMemoryBytes() {
    const auto pages = sysconf(_SC_PHYS_PAGES);
    const auto pageSize = sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) : 0;
}

bool Sys_SystemUserName(char* buffer, std::int32_t size) {
    passwd entry{};
    passwd* found = nullptr;
    char scratch[1024];
    if (getpwuid_r(getuid(), &entry, scratch, sizeof(scratch), &found) != 0 || found == nullptr) {
        return false;
    }
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", found->pw_name);
    return true;
}

char* Sys_SystemClipboardText() {
    return nullptr; // the POSIX host has no clipboard
}

bool Sys_AskToGoOn(const char*, const char* question) {
    Com_Print("%s\n", question); // no one to ask: the answer is no
    return false;
}
