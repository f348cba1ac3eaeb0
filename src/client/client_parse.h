// Reading the sequenced messages of a server: commands, the game state and snapshots.
#pragma once

#include "client/client_active.h"

#include <cstdint>

struct bitmsg_t;

inline constexpr int NO_PING = 999;

// Reads one whole message; the read position is just after the channel header. Any violation is a drop.
void CL_ParseServerMessage(bitmsg_t* msg);
// The configstrings and baselines of a new level.
void CL_ParseGamestate(bitmsg_t* msg);
// One snapshot into the snapshot ring; a snapshot without its delta base is read and discarded.
void CL_ParseSnapshot(bitmsg_t* msg);
// The entity list of a snapshot, against old (or null) into the entity ring.
void CL_ParsePacketEntities(bitmsg_t* msg, const clientSnapshot_t* old, clientSnapshot_t* snapshot);
// The random-map block at the end of a game state; any random map is a drop.
void CL_ParseRandomMapData(bitmsg_t* msg);
// Applies configstring 1 (the system info) to local variables and the file system's pure lists.
void CL_SystemInfoChanged();
// The text of configstring index of the current game state.
const char* CL_ConfigString(int index);
