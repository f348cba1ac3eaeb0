// The POSIX host's entry: the arguments, joined by spaces, are the command line.
#include "app/entry/engine_loop.h"
#include "platform/sys.h"

#include <string>

int main(int argc, char** argv) {
    Sys_PrepareProcess(nullptr);
    std::string commandLine;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) {
            commandLine += ' ';
        }
        commandLine += argv[i];
    }
    Sys_RunEngine(commandLine.c_str());
}
