// Files the library writes whole, through the host's file services.
#include "botlib/botlib_local.h"

// Prefers the host's replace service. Without it the file is opened in place for writing, and a
// negative result or a missing service becomes handle 0.
fshandle_t BotFile_OpenForReplace(const char* path) {
    const botlibServices_t& services = botlibGlobals.services;
    if (services.FS_FOpenFileReplace != nullptr) {
        return services.FS_FOpenFileReplace(path);
    }
    fshandle_t handle = 0;
    if (services.FSH_FOpenFile == nullptr || services.FSH_FOpenFile(path, &handle, FSM_WRITE) < 0) {
        return 0;
    }
    return handle;
}

bool BotFile_CloseWritten(fshandle_t handle) {
    const botlibServices_t& services = botlibGlobals.services;
    if (services.FS_CloseWrittenFile != nullptr) {
        return services.FS_CloseWrittenFile(handle);
    }
    // The plain close gives no word on the written bytes, so this path reports true.
    if (services.FS_CloseHandle != nullptr) {
        services.FS_CloseHandle(handle);
    }
    return true;
}
