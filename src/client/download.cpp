// Fetching missing packs from the server.
#include "client/download.h"

#include "client/client.h"
#include "client/client_channel.h"
#include "client/client_main.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/net/bitmsg.h"
#include "core/strings/strings.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

clientDownload_t clDownload;

namespace {

constexpr int LIST_TEXT_SIZE = 1024;
constexpr int NAME_TEXT_SIZE = 256;
constexpr std::int32_t WRAPPED_BLOCK_HALF = 32768; // a block 0 this far in is a wrapped number, not the first

// A name the server may make us write: a plain ".pk3" path below the home root.
bool IsSafePackName(std::string_view name) {
    const auto endsWithPack = [&]() {
        return name.size() > 4 && Str_ICompare(std::string(name.substr(name.size() - 4)).c_str(), ".pk3") == 0;
    };
    return !name.empty() && endsWithPack() && name.find("..") == std::string_view::npos &&
           name.find_first_of("@:\\") == std::string_view::npos && name.front() != '/';
}

void SetCountCvar(const char* name, std::int64_t value) {
    char text[32];
    Com_sprintf(text, sizeof(text), "%lld", static_cast<long long>(value));
    Cvar_Assign(name, text);
}

void RemoveHomeRootFile(const char* name) {
    if (name[0] == '\0') {
        return;
    }
    char path[MAX_OSPATH];
    Com_sprintf(path, sizeof(path), "%s/%s", Cvar_TextOf("fs_homepath"), name);
    std::remove(path);
}

// A file that did not arrive whole must never take the pack's name.
[[noreturn]] void FailDownload(const char* reason) {
    if (clDownload.file != 0) {
        FS_CloseHandle(clDownload.file);
        clDownload.file = 0;
    }
    RemoveHomeRootFile(clDownload.downloadTempName);
    char text[MAX_STRING_CHARS];
    Com_sprintf(text, sizeof(text), "Download of %s failed: %s", clDownload.downloadName, reason);
    clDownload.downloadTempName[0] = '\0';
    clDownload.downloadName[0] = '\0';
    Cvar_Assign("cl_downloadName", "");
    Com_RaiseError(ERRLVL_DROP, "%s", text);
}

void FinishFile() {
    // The last bytes may reach the disk only now, as the stream is flushed.
    const bool written = FS_CloseWrittenFile(clDownload.file);
    clDownload.file = 0;
    if (!written) {
        FailDownload("could not write the file");
    }
    if (clDownload.downloadCount != clDownload.downloadSize) {
        FailDownload("the file arrived short");
    }
    FS_SV_Rename(clDownload.downloadTempName, clDownload.downloadName);
    clDownload.downloadTempName[0] = '\0';
    clDownload.downloadName[0] = '\0';
    Cvar_Assign("cl_downloadName", "");
    // The acknowledgement of the last block leaves at once rather than after the download's pacing.
    CL_WritePacket();
    CL_WritePacket();
    CL_NextDownload();
}

} // namespace

void CL_InitDownloads() {
    if (Cvar_IntegerOf("cl_allowDownload") == 0) {
        char missing[LIST_TEXT_SIZE];
        if (FS_ListMissingPacks(missing, sizeof(missing), false) != 0) {
            Com_Print(
                "\nWARNING: You are missing some files referenced by the server:\n%sYou might not be able to "
                "join the game\nSet cl_allowDownload 1 to fetch them from the server, or get the file elsewhere\n\n",
                missing);
        }
        CL_DownloadsComplete();
        return;
    }
    if (FS_ListMissingPacks(clDownload.downloadList, sizeof(clDownload.downloadList), true) != 0) {
        Com_Print("Need paks: %s\n", clDownload.downloadList);
        if (clDownload.downloadList[0] != '\0') {
            cls.state = CP_CONNECTED;
            CL_NextDownload();
            return;
        }
    }
    CL_DownloadsComplete();
}

void CL_NextDownload() {
    char* list = clDownload.downloadList;
    if (list[0] == '\0') {
        CL_DownloadsComplete();
        return;
    }
    if (list[0] == '@') {
        ++list;
    }
    char* remoteEnd = std::strchr(list, '@');
    if (remoteEnd == nullptr) {
        clDownload.downloadList[0] = '\0';
        CL_DownloadsComplete();
        return;
    }
    *remoteEnd = '\0';
    char* local = remoteEnd + 1;
    char* localEnd = std::strchr(local, '@');
    if (localEnd != nullptr) {
        *localEnd = '\0';
    }
    char remoteName[NAME_TEXT_SIZE];
    char localName[NAME_TEXT_SIZE];
    Jx_strncpyz(remoteName, list, sizeof(remoteName));
    Jx_strncpyz(localName, local, sizeof(localName));
    if (localEnd != nullptr) {
        std::memmove(clDownload.downloadList, localEnd, std::strlen(localEnd + 1) + 2);
        clDownload.downloadList[0] = '@';
    } else {
        clDownload.downloadList[0] = '\0';
    }
    if (!IsSafePackName(remoteName) || !IsSafePackName(localName)) {
        clDownload.downloadList[0] = '\0';
        Com_RaiseError(ERRLVL_DROP, "Server referenced a pack with an unusable name: %s", remoteName);
    }
    CL_BeginDownload(localName, remoteName);
    clDownload.downloadRestart = true;
}

void CL_BeginDownload(const char* localName, const char* remoteName) {
    Com_DevPrint("***** CL_BeginDownload *****\nLocalname: %s\nRemotename: %s\n****************************\n",
                 localName, remoteName);
    Jx_strncpyz(clDownload.downloadName, localName, sizeof(clDownload.downloadName));
    Com_sprintf(clDownload.downloadTempName, sizeof(clDownload.downloadTempName), "%s.tmp", localName);
    Cvar_Assign("cl_downloadName", remoteName);
    Cvar_Assign("cl_downloadSize", "0");
    Cvar_Assign("cl_downloadCount", "0");
    SetCountCvar("cl_downloadTime", cls.realTime);
    cls.downloading = true;
    clDownload.downloadBlock = 0;
    clDownload.downloadCount = 0;
    clDownload.downloadSize = 0;
    char command[MAX_RELIABLE_COMMAND_TEXT];
    Com_sprintf(command, sizeof(command), "download %s", remoteName);
    CL_AddReliableCommand(command);
}

void CL_ParseDownload(bitmsg_t* msg) {
    const std::int32_t block = MSG_GetShort(msg) & 0xffff;
    // Only the true first block carries the size; a block number that wrapped to 0 does not.
    if (block == 0 && clDownload.downloadBlock < WRAPPED_BLOCK_HALF) {
        const std::int32_t size = MSG_GetLong(msg);
        if (size < 0) {
            Com_RaiseError(ERRLVL_DROP, "%s", MSG_GetString(msg));
        }
        clDownload.downloadSize = size;
        SetCountCvar("cl_downloadSize", size);
    }
    const std::int32_t size = MSG_GetShort(msg) & 0xffff;
    if (size > MAX_DOWNLOAD_BLOCK || MSG_ReadPastEnd(msg)) {
        Com_RaiseError(ERRLVL_DROP, "CL_ParseDownload: bad block of %d bytes", size);
    }
    static std::uint8_t data[MAX_DOWNLOAD_BLOCK];
    MSG_GetBlock(msg, data, size);
    if (MSG_ReadPastEnd(msg)) {
        Com_RaiseError(ERRLVL_DROP, "CL_ParseDownload: block runs past the message");
    }
    if ((clDownload.downloadBlock & 0xffff) != block) {
        Com_DevPrint("CL_ParseDownload: Expected block %d, got %d\n", clDownload.downloadBlock & 0xffff, block);
        return;
    }
    if (clDownload.file == 0) {
        if (clDownload.downloadTempName[0] == '\0') {
            Com_Print("Server sending download, but no download was requested\n");
            CL_AddReliableCommand("stopdl");
            return;
        }
        clDownload.file = FS_SV_FOpenFileWrite(clDownload.downloadTempName);
        if (clDownload.file == 0) {
            Com_Print("Could not create %s\n", clDownload.downloadTempName);
            CL_AddReliableCommand("stopdl");
            CL_NextDownload();
            return;
        }
    }
    // A server that goes on sending past the size it announced would fill the disk.
    if (clDownload.downloadCount + size > clDownload.downloadSize) {
        CL_AddReliableCommand("stopdl");
        FailDownload("the server sent more than the size it announced");
    }
    if (size > 0 && FS_Write(data, size, clDownload.file) != size) {
        CL_AddReliableCommand("stopdl");
        FailDownload("could not write the file");
    }
    char command[MAX_RELIABLE_COMMAND_TEXT];
    Com_sprintf(command, sizeof(command), "nextdl %d", block);
    CL_AddReliableCommand(command);
    ++clDownload.downloadBlock;
    clDownload.downloadCount += size;
    SetCountCvar("cl_downloadCount", clDownload.downloadCount);
    if (size == 0) {
        FinishFile();
    }
}

void CL_AbortDownload() {
    if (clDownload.file != 0) {
        FS_CloseHandle(clDownload.file);
    }
    clDownload = {};
    cls.downloading = false;
    Cvar_Assign("cl_downloadName", "");
}
