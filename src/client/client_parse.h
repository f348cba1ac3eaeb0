// Reading the sequenced messages of a server: commands, the game state and snapshots.
#pragma once

#include "client/client_active.h"

#include <cstdint>

struct bitmsg_t;

// Operations of a server message.
enum serverMessageOp_t : std::int32_t {
    svc_bad = 0,
    svc_nop = 1,
    svc_gamestate = 2,
    svc_configstring = 3,
    svc_baseline = 4,
    svc_serverCommand = 5,
    svc_download = 6,
    svc_snapshot = 7,
    svc_mapchange = 8,
    svc_end = 9,
};

inline constexpr int ENTITY_NUMBER_BITS = 10;
inline constexpr int NO_PING = 999;

// Reads one whole message; the read position is just after the channel header. Any violation is a drop.
void CL_ParseServerMessage(bitmsg_t* msg);
// The configstrings and baselines of a new level.
void CL_ParseGamestate(bitmsg_t* msg);
// One snapshot into the snapshot ring; a snapshot without its delta base is read and discarded.
void CL_ParseSnapshot(bitmsg_t* msg);
// The entity list of a snapshot, against old (or null) into the entity ring.
void CL_ParsePacketEntities(bitmsg_t* msg, const clientSnapshot_t* old, clientSnapshot_t* snapshot);
// Applies configstring 1 (the system info) to local variables and the file system's pure lists.
void CL_SystemInfoChanged();
// The text of configstring index of the current game state.
const char* CL_ConfigString(int index);
