// The platform's share of the engine's start-up, in the order every system follows.
#include "platform/common/event_ring.h"
#include "platform/common/os_layer.h"

#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "platform/input.h"
#include "platform/net_sys.h"

void Sys_PlatformInit() {
    Sys_AdoptEventThread(); // device threads start below; their overflows are this thread's to report
    Sys_BeginTimerPeriod();
    Cmd_AddCommand("net_restart", NET_Restart_f);
    Sys_CheckSystemVersion();
    Sys_RegisterWindowVariables();
    Cvar_Assign("username", Sys_GetUserName());
    Cmd_AddCommand("in_restart", IN_Restart_f);
    IN_StartInput();
}
