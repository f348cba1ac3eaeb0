// A server on the sample map for the fuzz targets: started once, restarted after any error an input caused.
#pragma once

#include "../net_support/quiet_errors.h"
#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/net/netchan.h"
#include "core/vm/vm.h"
#include "server/sv_local.h"
#include "support/server_delivery.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>

namespace fuzzsupport {

// Sets up the core once over a scratch copy of the sample game folder.
inline void startCoreOnce() {
    static bool started = false;
    if (started) {
        return;
    }
    started = true;
    const std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("vvfuzz." + std::to_string(std::random_device{}()));
    std::filesystem::remove_all(root);
    std::filesystem::create_directories(root);
    std::filesystem::copy(VV_SAMPLE_BASE, root / "base", std::filesystem::copy_options::recursive);
    Cvar_Setup();
    Cbuf_Setup();
    Cmd_Setup();
    Cvar_Get("dedicated", "1", 0);
    Cvar_Get("timescale", "1", 0);
    Cvar_Get("vm_game", "0", 0);
    Cvar_Get("developer", "0", 0);
    Cvar_Assign("fs_basepath", root.string().c_str());
    Cvar_Assign("fs_homepath", root.string().c_str());
    Cvar_Assign("fs_cdpath", "");
    Cvar_Assign("fs_game", "");
    FS_Startup("base");
    Netchan_Startup(0);
    VM_Startup();
    zoneServices.shutdownGame = SV_UnloadGameModule;
    SV_InitSubsystem();
    Cvar_Assign("sv_pure", "0");
    // Inputs that get the client dropped reconnect at once.
    Cvar_Assign("sv_reconnectlimit", "0");
}

// A running map, loaded again when an earlier input stopped it.
inline void ensureMap() {
    quietErrors();
    startCoreOnce();
    if (Cvar_IntegerOf("sv_running") != 0 && sv.state == SRV_GAME) {
        return;
    }
    try {
        Cmd_RunLine("map vuruvo_arena");
    } catch (...) {
        std::abort();
    }
}

inline void sendFrom(const peeraddr_t& from, const std::uint8_t* data, std::size_t size) {
    testsupport::deliverToServer(from, data, size);
}

} // namespace fuzzsupport
