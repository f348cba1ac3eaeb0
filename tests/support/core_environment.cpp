/*
 * Builds a scratch game folder, resets the command and variable services, points the file system
 * at that folder and starts it, then undoes this in the destructor.
 */
#include "support/core_environment.h"
#include "support/temp_folder.h"

#include "core/common/events.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace testsupport {
CoreEnvironment::CoreEnvironment() {
    root_ = MakeScratchFolder("vvcore.");
    gameFolder_ = root_ / "base";
    writeGameFile("vuruvo_default.cfg", "// defaults\n");

    Cmd_DropAll();
    Cvar_Setup();
    Cbuf_Setup();
    Cmd_Setup();
    Com_ClearPushedEvents();
    Cvar_Get("dedicated", "0", 0);
    // The paths are assigned before FS_Startup; base and home share the scratch root.
    Cvar_Assign("fs_cdpath", "");
    Cvar_Assign("fs_basepath", root_.string().c_str());
    Cvar_Assign("fs_homepath", root_.string().c_str());
    Cvar_Assign("fs_game", "");
    Cvar_Assign("fs_basegame", "");
    FS_Startup("base");
}

CoreEnvironment::~CoreEnvironment() {
    FS_Teardown();
    Cbuf_Setup();
    std::error_code ignored;
    // The error_code overload reports failure without throwing out of the destructor.
    std::filesystem::remove_all(root_, ignored);
}

void CoreEnvironment::writeGameFile(std::string_view gamePath, std::string_view bytes) const {
    const std::filesystem::path path = gameFolder_ / gamePath;
    // An ofstream does not create missing folders.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

} // namespace testsupport
