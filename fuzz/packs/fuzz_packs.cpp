// Hostile ".pk3" archives: each input is written as a pack, indexed, and every member is read whole,
// opened with a private reader, seeked and listed. Nothing may crash, hang or read out of bounds.
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/files/fs_local.h"
#include "core/memory/zone.h"
#include "platform/sys.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {
std::string packPath;

void startOnce() {
    if (!packPath.empty()) {
        return;
    }
    char pattern[] = "/tmp/vvfuzz.XXXXXX";
    const std::string root = mkdtemp(pattern);
    const std::string folder = root + "/base";
    Sys_MakeDirectory(folder.c_str());
    Cvar_Assign("fs_basepath", root.c_str());
    Cvar_Assign("fs_homepath", root.c_str());
    FS_Startup("base");
    packPath = folder + "/fuzz.pk3.bin"; // not ".pk3", so that no restart indexes it on its own
}

void exerciseMember(const char* name) {
    if (name[0] == '\0') {
        return; // an empty game path is the caller's fault, fatal by design
    }
    void* data = nullptr;
    if (FS_ReadFile(name, &data) >= 0) {
        FS_FreeFile(data);
    }
    fshandle_t handle = 0;
    const std::int32_t length = FSH_FOpenFile(name, &handle, FSM_READ);
    if (handle == 0) {
        return;
    }
    char buffer[256];
    FS_Read(buffer, sizeof buffer, handle);
    FS_Seek(handle, length / 2, FS_SEEK_START);
    FS_Read(buffer, sizeof buffer, handle);
    FS_Seek(handle, 10, FS_SEEK_HERE);
    FS_HandleOffset(handle);
    FS_CloseHandle(handle);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    startOnce();
    if (std::FILE* file = std::fopen(packPath.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    packarchive_t* pack = FS_OpenPackArchive(packPath.c_str(), "fuzz.pk3");
    if (pack == nullptr) {
        return 0;
    }
    searchentry_t node{fs.searchPath, pack, nullptr};
    fs.searchPath = &node;
    for (std::int32_t i = 0; i < pack->entryCount && i < 64; ++i) {
        exerciseMember(pack->entries[i].name);
    }
    std::int32_t count = 0;
    FS_ReleaseFileList(FS_CollectFiles("", "", &count));
    fs.searchPath = node.next;
    FS_ClosePackArchive(pack);
    return 0;
}
