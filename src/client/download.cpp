// Fetching missing packs from the server.
#include "client/download.h"

#include "client/client.h"
#include "client/client_channel.h"
#include "client/client_commands.h"
#include "client/client_main.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/net/bitmsg.h"
#include "core/strings/strings.h"

#include <cstdio>
#include <cstring>
#include <string>

clientDownload_t clDownload;

namespace {

constexpr int LIST_TEXT_SIZE = 1024;
constexpr std::int32_t WRAPPED_BLOCK_HALF = 32768; // a block 0 this far in is a wrapped number, not the first

// Packs one connection may fetch, however many game states name another: each finished download makes the
// server send a new game state, which a hostile server can go on filling with packs to fetch.
constexpr int MAX_DOWNLOADS_PER_CONNECTION = 128;

// A name the server may make us write: a ".pk3" game path below the home root, with room for ".tmp", that is
// none of the game's own packs, which start-up trusts with its configuration. Its canonical form goes to
// `canonical`, so that the file lands on the name that was checked.
bool TakePackName(const char* name, char (&canonical)[MAX_OSPATH]) {
    if (!FS_CanonicalGamePath(name, canonical) || std::strchr(canonical, '@') != nullptr) {
        return false;
    }
    const std::size_t length = std::strlen(canonical);
    if (length <= 4 || length + 4 >= MAX_OSPATH || Str_ICompare(canonical + length - 4, ".pk3") != 0) {
        return false;
    }
    const std::string stem(canonical, length - 4);
    return FS_IsAssetPack(stem.c_str(), "base") == 0 && FS_IsAssetPack(stem.c_str(), "missionpack") == 0;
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

// Bytes one download and all downloads of one connection may announce. The defaults leave room for the
// largest pack a server sends (2048-byte blocks numbered in 16 bits, 128 MB), and for four of them.
std::int64_t DownloadCap(const char* name, const char* byDefault) {
    return Cvar_Get(name, byDefault, CVAR_ARCHIVE)->integer;
}

// The size the server announced, checked against the caps before anything is written.
void TakeAnnouncedSize(std::int32_t size) {
    const std::int64_t fileCap = DownloadCap("cl_maxDownloadSize", "134217728");
    const std::int64_t connectionCap = DownloadCap("cl_maxDownloadTotal", "536870912");
    if (size > fileCap) {
        CL_AddReliableCommand("stopdl");
        FailDownload(Str_FormatTemp("the server announced %d bytes, more than cl_maxDownloadSize (%lld)", size,
                                    static_cast<long long>(fileCap)));
    }
    if (clDownload.announcedTotal + size > connectionCap) {
        CL_AddReliableCommand("stopdl");
        FailDownload(Str_FormatTemp("this connection's downloads would pass cl_maxDownloadTotal (%lld bytes)",
                                    static_cast<long long>(connectionCap)));
    }
    clDownload.announcedTotal += size;
    clDownload.downloadSize = size;
    SetCountCvar("cl_downloadSize", size);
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

void CL_RegisterDownloadVariables() {
    DownloadCap("cl_maxDownloadSize", "134217728");
    DownloadCap("cl_maxDownloadTotal", "536870912");
}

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
    char remoteName[MAX_OSPATH];
    char localName[MAX_OSPATH];
    const bool usable = TakePackName(list, remoteName) && TakePackName(local, localName);
    if (localEnd != nullptr) {
        std::memmove(clDownload.downloadList, localEnd, std::strlen(localEnd + 1) + 2);
        clDownload.downloadList[0] = '@';
    } else {
        clDownload.downloadList[0] = '\0';
    }
    if (!usable) {
        clDownload.downloadList[0] = '\0';
        Com_RaiseError(ERRLVL_DROP, "Server referenced a pack with an unusable name: %s",
                       CL_PrintablePeerText(list).text);
    }
    if (clDownload.filesBegun >= MAX_DOWNLOADS_PER_CONNECTION) {
        clDownload.downloadList[0] = '\0';
        Com_RaiseError(ERRLVL_DROP, "Server asked for more than %d downloads in one connection",
                       MAX_DOWNLOADS_PER_CONNECTION);
    }
    ++clDownload.filesBegun;
    CL_BeginDownload(localName, remoteName);
    clDownload.downloadRestart = true;
}

void CL_BeginDownload(const char* localName, const char* remoteName) {
    Com_DevPrint("***** CL_BeginDownload *****\nLocalname: %s\nRemotename: %s\n****************************\n",
                 localName, remoteName);
    // Begun again (a new game state came in the middle of it): the file starts afresh with the next block 0.
    if (clDownload.file != 0) {
        FS_CloseHandle(clDownload.file);
        clDownload.file = 0;
    }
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
    // Only the true first block carries the size; a block number that wrapped to 0 does not. Only the first
    // copy of it counts: a block 0 sent again must not change the size once bytes were taken on its word.
    if (block == 0 && clDownload.downloadBlock < WRAPPED_BLOCK_HALF) {
        const std::int32_t size = MSG_GetLong(msg);
        if (size < 0) {
            Com_RaiseError(ERRLVL_DROP, "%s", MSG_GetString(msg));
        }
        if (clDownload.downloadBlock == 0 && clDownload.file == 0 && clDownload.downloadTempName[0] != '\0') {
            TakeAnnouncedSize(size);
        }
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
