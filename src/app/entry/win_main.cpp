// The Windows entry.
#include "app/entry/engine_loop.h"
#include "platform/sys.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previousInstance, LPSTR commandLine, int) {
    // Only the previous-instance test of old Windows; a second copy of the program may run.
    if (previousInstance != nullptr) {
        return 0;
    }
    Sys_PrepareProcess(instance);
    Sys_RunEngine(commandLine);
}
