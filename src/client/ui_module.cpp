// The user-interface module's life.
#include "client/ui.h"

#include "client/client.h"
#include "client/client_main.h"
#include "client/model_handles.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/strings/strings.h"
#include "core/vm/vm.h"

namespace {

// The game folder and load mode of the last menus that started: what a failed start goes back to.
struct workingMenus_t {
    char gameFolder[MAX_CVAR_VALUE_STRING];
    std::int32_t loadMode;
    bool known;
};
workingMenus_t workingMenus{};

std::int32_t UILoadMode() {
    return serverPure != 0 ? serverVmUi : Cvar_IntegerOf("vm_ui");
}

// The menus did not load. What a server's system info chose (a load mode, which it may also write into the
// user's vm_ui, a game folder, or a pure list that leaves out this game's packs) must not end the client: each
// goes back to what worked last, and a connection is dropped, whose recovery starts the menus again. Only the
// user's own settings failing is fatal.
vm_t* RecoverMenus() {
    const bool folderChanged = workingMenus.known && Str_ICompare(Cvar_TextOf("fs_game"), workingMenus.gameFolder) != 0;
    const bool modeChanged = workingMenus.known && UILoadMode() != workingMenus.loadMode;
    const bool connected = cls.state >= CP_CONNECTED && cls.state <= CP_IN_GAME;
    if (!folderChanged && !modeChanged) {
        if (connected && serverPure != 0) {
            CL_RefuseModuleLoad("UI");
        }
        Com_RaiseError(ERRLVL_FATAL, "VM_Create on UI failed");
    }
    Com_Print("^3WARNING: the menus did not load from game folder \"%s\" in mode %d; back to \"%s\" in mode %d\n",
              Cvar_TextOf("fs_game"), UILoadMode(), workingMenus.gameFolder, workingMenus.loadMode);
    if (Cvar_IntegerOf("vm_ui") != workingMenus.loadMode) {
        char mode[16];
        Com_sprintf(mode, sizeof(mode), "%d", workingMenus.loadMode);
        Cvar_Assign("vm_ui", mode);
    }
    if (folderChanged) {
        Cvar_Assign("fs_game", workingMenus.gameFolder);
        FS_RestartIfNeeded(clConn.checksumFeed);
    }
    if (connected) {
        CL_RefuseModuleLoad("UI");
    }
    vm_t* vm = VM_Create("vuruvo_ui", CL_DispatchUITrap, UILoadMode());
    if (vm == nullptr) {
        Com_RaiseError(ERRLVL_FATAL, "VM_Create on UI failed");
    }
    return vm;
}

} // namespace

void CL_StartUIModule() {
    vm_t* vm = VM_Create("vuruvo_ui", CL_DispatchUITrap, UILoadMode());
    if (vm == nullptr) {
        vm = RecoverMenus();
    }
    Jx_strncpyz(workingMenus.gameFolder, Cvar_TextOf("fs_game"), sizeof(workingMenus.gameFolder));
    workingMenus.loadMode = UILoadMode();
    workingMenus.known = true;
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
