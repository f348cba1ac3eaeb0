// A scratch tree of game roots for file-system tests: the CD, base and home roots under one temporary
// folder, packs made by the system's zip tool, and a search path started over them.
#pragma once

#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/files/fs_local.h"
#include "core/memory/zone.h"
#include "platform/sys.h"
#include "support/table_guard.h"
#include "support/temp_folder.h"

#include "support/host_shell.h"
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <zip.h>

namespace fstest {
namespace stdfs = std::filesystem;

// Runs a shell command; its standard output.
inline std::string run(const std::string& command) {
    std::string output;
    if (!testsupport::HOST_SHELL) {
        return output;
    }
    if (std::FILE* pipe = popen(command.c_str(), "r")) {
        char block[4096];
        for (std::size_t got; (got = std::fread(block, 1, sizeof block, pipe)) > 0;) {
            output.append(block, got);
        }
        pclose(pipe);
    }
    return output;
}

inline std::string quoted(const stdfs::path& path) {
    return "'" + path.string() + "'";
}

inline void writeBytes(const stdfs::path& path, const std::string& bytes) {
    stdfs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline std::string readBytes(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// True where the Info-ZIP tools run (not under Wine): the packs and the oracle of most tests come from them.
inline bool haveZipTools() {
    static const bool have = run("zip -v 2>&1").find("Info-ZIP") != std::string::npos &&
                             run("unzip -v 2>&1").find("UnZip") != std::string::npos;
    return have;
}

// Makes a zip archive with the zip library, which writes member names exactly as given (the zip tool would
// clean up hostile ones).
inline void makePackWithLibrary(const stdfs::path& pack, const std::map<std::string, std::string>& members,
                                int level = 6) {
    stdfs::create_directories(pack.parent_path());
    zipFile zip = zipOpen64(pack.string().c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : members) {
        zipOpenNewFileInZip(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, level ? Z_DEFLATED : 0, level);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

// Makes a zip archive of the members, in the map's order: with the zip tool where it runs, else with the zip
// library. Level 0 stores, 9 deflates hardest.
inline void makePack(const stdfs::path& pack, const std::map<std::string, std::string>& members, int level = 6) {
    stdfs::create_directories(pack.parent_path());
    stdfs::remove(pack);
    if (!haveZipTools()) {
        makePackWithLibrary(pack, members, level);
        return;
    }
    const stdfs::path staging = pack.parent_path() / (pack.filename().string() + ".staging");
    const stdfs::path names = pack.parent_path() / (pack.filename().string() + ".names");
    stdfs::remove_all(staging);
    std::string list;
    for (const auto& [name, bytes] : members) {
        writeBytes(staging / name, bytes);
        list += name + "\n";
    }
    // The names go to zip one by one, because a folder walk gives the order of the file system underneath
    // (tmpfs lists the newest entry first), and listings follow the members' order in the pack.
    writeBytes(names, list);
    const std::string command = "cd " + quoted(staging) + " && zip -q -X -D -" + std::to_string(level) + " " +
                                quoted(stdfs::absolute(pack)) + " -@ < " + quoted(stdfs::absolute(names));
    run(command);
    stdfs::remove_all(staging);
    stdfs::remove(names);
}

// The whole file as the file system reads it, or "<missing>".
inline std::string readGameFile(const char* gamePath) {
    void* data = nullptr;
    const std::int32_t length = FS_ReadFile(gamePath, &data);
    if (length < 0) {
        return "<missing>";
    }
    std::string bytes(static_cast<const char*>(data), static_cast<std::size_t>(length));
    FS_FreeFile(data);
    return bytes;
}

// A new empty folder under the system's temporary folder.
inline stdfs::path freshFolder() {
    static int serial = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    stdfs::path folder;
    do {
        folder = stdfs::temp_directory_path() / ("vvfs." + std::to_string(stamp) + "." + std::to_string(serial++));
    } while (!stdfs::create_directory(folder));
    return folder;
}

class GameRoots : public testing::Test {
protected:
    stdfs::path top, cd, base, home;

    void SetUp() override {
        top = freshFolder();
        cd = top / "cd";
        base = top / "base";
        home = top / "home";
        for (const stdfs::path& root : {cd, base, home}) {
            stdfs::create_directories(root / "base");
        }
        writeBytes(base / "base" / "vuruvo_default.cfg", "// defaults\n"); // a restart needs it
        Cvar_Assign("fs_cdpath", "");
        Cvar_Assign("fs_basepath", base.string().c_str());
        Cvar_Assign("fs_homepath", home.string().c_str());
        Cvar_Assign("fs_game", "");
        Cvar_Assign("fs_basegame", "");
        Cvar_Assign("fs_dirbeforepak", "0");
        Cvar_Assign("fs_copyfiles", "0");
        Cvar_Assign("fs_debug", "0");
        Cvar_Assign("com_buildScript", "0"); // left set, it turns every error fatal
    }

    void TearDown() override {
        FS_ClearPureList();
        FS_SetServerReferencedPacks("", "");
        FS_Teardown();
        for (fshandle_t handle = 1; handle < MAX_FILE_HANDLES; ++handle) {
            if (fs.handles[handle].stream || fs.handles[handle].reader) {
                ADD_FAILURE() << "handle " << handle << " left open: " << fs.handles[handle].gamePath;
                fs.handles[handle] = openfile_t{};
            }
        }
        stdfs::remove_all(top);
    }

    void start(const char* game = "base") { FS_Startup(game); }
    void restart() {
        FS_Teardown();
        FS_Startup("base");
    }

    TableGuard tables;
};
} // namespace fstest
