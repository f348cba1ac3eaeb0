// Downloads of the packs a server references and this client lacks: one file at a time, in blocks of the
// server message svc_download, each acknowledged with "nextdl <block>". Files go to the home root as
// "<local name>.tmp" and take their name only once complete. Progress is published in cl_download* cvars.
#pragma once

#include <cstdint>

struct bitmsg_t;

inline constexpr int MAX_DOWNLOAD_BLOCK = 49152; // bytes of one block at most

// The download state of the connection; cleared when the connection ends.
struct clientDownload_t {
    std::int32_t file;           // fshandle_t of the temporary file, 0 none
    char downloadTempName[256];  // local name + ".tmp"
    char downloadName[256];      // the local name, relative to the home root
    std::int32_t downloadBlock;  // the block expected next (counts past 65535; the wire carries it modulo 65536)
    std::int64_t downloadCount;  // bytes received
    std::int64_t downloadSize;   // bytes announced by the server
    char downloadList[1024];     // "@remote@local" pairs still to fetch
    bool downloadRestart;        // a download finished: the file system must be rebuilt
    std::int32_t filesBegun;     // downloads this connection started, bounded so that game states cannot chain
    std::int64_t announcedTotal; // bytes the server announced for them, bounded by cl_maxDownloadTotal
};
extern clientDownload_t clDownload;

// The caps on what downloads may announce: cl_maxDownloadSize (one file) and cl_maxDownloadTotal (one
// connection), in bytes.
void CL_RegisterDownloadVariables();
// After each game state: fetches what is missing (cl_allowDownload) or warns, then goes on to the level.
void CL_InitDownloads();
// Starts the next file of the list, or finishes.
void CL_NextDownload();
// Starts one file.
void CL_BeginDownload(const char* localName, const char* remoteName);
// One svc_download block. A refusal, a size above cl_maxDownloadSize or a connection's total above
// cl_maxDownloadTotal (checked before anything is written), a failed write or a file that does not arrive
// whole is a drop error, and the partial file goes.
void CL_ParseDownload(bitmsg_t* msg);
// Closes an unfinished download (the partial ".tmp" stays) and clears the names.
void CL_AbortDownload();
