// The engine core a fuzz target stands on, started once per process: variables, commands and a file system
// over a fresh scratch folder holding "base/vuruvo_default.cfg", with errors that never count as rapid.
#pragma once

#include "../net_support/quiet_errors.h"

#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fuzzsupport {

// Starts the core under `dedicated` and returns the scratch root (the game folder is root + "/base"); every
// later call returns the same root. subfolder, when given, is created below the game folder first.
inline const std::string& startScratchCore(const char* dedicated, const char* subfolder = nullptr) {
    static const std::string root = [&] {
        std::string pattern = (std::filesystem::temp_directory_path() / "vv_fuzz_XXXXXX").string();
        const std::string made = mkdtemp(pattern.data());
        std::filesystem::create_directories(made + "/base" + (subfolder ? std::string("/") + subfolder : ""));
        if (std::FILE* defaults = std::fopen((made + "/base/vuruvo_default.cfg").c_str(), "wb")) {
            std::fputs("// defaults\n", defaults);
            std::fclose(defaults);
        }
        quietErrors();
        Cvar_Setup();
        Cbuf_Setup();
        Cmd_Setup();
        Cvar_Get("dedicated", dedicated, 0);
        Cvar_Assign("dedicated", dedicated);
        Cvar_Assign("fs_cdpath", "");
        Cvar_Assign("fs_basepath", made.c_str());
        Cvar_Assign("fs_homepath", made.c_str());
        Cvar_Assign("fs_game", "");
        Cvar_Assign("fs_basegame", "");
        // as at a program's launch, so that a restart into folders without the defaults goes back to these
        FS_FirstInit();
        return made;
    }();
    return root;
}

} // namespace fuzzsupport
