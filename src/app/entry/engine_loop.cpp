// Start-up and the endless frame loop, shared by the POSIX and Windows entry points.
#include "app/entry/engine_loop.h"

#include "app/engine_hooks.h"
#include "core/common/common.h"
#include "core/console/cvar.h"
#include "platform/input.h"
#include "platform/net_sys.h"
#include "platform/sys.h"

#include <chrono>
#include <thread>

void Sys_RunEngine(const char* commandLine) {
    static char kept[SYS_COMMAND_LINE_BYTES];
    Sys_KeepCommandLine(kept, commandLine);
    App_InstallEngineHooks();
    Sys_TimeMsec(0); // latches the engine clock's base
    Com_Startup(kept);
    Sys_TestMemory();
    NET_StartWinsock();
    if (Cvar_IntegerOf("dedicated") == 0 && Cvar_IntegerOf("viewlog") == 0) {
        Sys_ShowConsole(0, 0);
    }
    App_ProgramStarted();
    for (;;) {
        // A dedicated server or a minimised game has no frame rate to keep: give the machine back.
        if (Sys_AppMinimized() || Cvar_IntegerOf("dedicated") != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        IN_PumpMouse();
        Com_RunFrame();
    }
}
