// The user-interface module's life.
#include "client/ui.h"

#include "client/client.h"
#include "client/model_handles.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/vm/vm.h"

void CL_StartUIModule() {
    const std::int32_t mode = serverPure != 0 ? serverVmUi : Cvar_IntegerOf("vm_ui");
    vm_t* vm = VM_Create("vuruvo_ui", CL_DispatchUITrap, mode);
    if (vm == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "VM_Create on UI failed");
    }
    cls.uiVm = vm;
    const std::intptr_t version = VM_Call(vm, UIC_GET_VERSION);
    if (version != UI_API_VERSION) {
        Com_RaiseError(ERRLVL_DROP, "User Interface is version %d, expected %d", static_cast<int>(version),
                       UI_API_VERSION);
    }
    const bool inGame = cls.state >= CP_AUTHORIZING && cls.state <= CP_IN_GAME;
    VM_Call(vm, UIC_STARTUP, static_cast<std::intptr_t>(inGame ? 1 : 0));
    cls.uiStarted = true;
}

void CL_StopUIModule() {
    cls.keyCatchers &= ~CATCH_UI;
    cls.uiStarted = false;
    if (cls.uiVm == nullptr) {
        return;
    }
    VM_Call(cls.uiVm, UIC_SHUTDOWN);
    CL_ForgetModelHandles(cls.uiVm);
    VM_Destroy(cls.uiVm);
    cls.uiVm = nullptr;
}

std::int32_t CL_UIConsoleCommand() {
    return cls.uiVm != nullptr ? static_cast<std::int32_t>(VM_Call(cls.uiVm, UIC_COMMAND, cls.realTime)) : 0;
}
