// The three server lists the menus show (local network, global, favourites) and their cache file
// "servercache.dat". Browsing fills them; the user-interface module reads and edits them.
#pragma once

#include "core/net/netaddr.h"

#include <cstddef>
#include <cstdint>

// One server as the lists and the cache file keep it (little-endian, 184 bytes).
struct serverInfoEntry_t {
    peeraddr_t adr;
    char hostName[32];
    char mapName[32];
    char game[32]; // the mod folder
    std::int32_t netType;
    char gameType[32];
    std::int32_t clients;
    std::int32_t maxClients;
    std::int32_t minPing;
    std::int32_t maxPing;
    std::int32_t ping; // -1: not pinged yet
    std::int32_t visible;
    std::int32_t allowAnonymous;
    std::int32_t needPassword;
};
static_assert(sizeof(serverInfoEntry_t) == 184);
static_assert(offsetof(serverInfoEntry_t, hostName) == 20 && offsetof(serverInfoEntry_t, mapName) == 52);
static_assert(offsetof(serverInfoEntry_t, game) == 84 && offsetof(serverInfoEntry_t, netType) == 116);
static_assert(offsetof(serverInfoEntry_t, gameType) == 120 && offsetof(serverInfoEntry_t, clients) == 152);
static_assert(offsetof(serverInfoEntry_t, ping) == 168 && offsetof(serverInfoEntry_t, needPassword) == 180);

inline constexpr int MAX_LOCAL_SERVERS = 128;
inline constexpr int MAX_GLOBAL_SERVERS = 2048;
inline constexpr int MAX_FAVOURITE_SERVERS = 128;

enum serverListNumber_t : std::int32_t {
    SERVERLIST_LOCAL = 0,
    SERVERLIST_GLOBAL = 1,
    SERVERLIST_FAVOURITES = 2,
};

// The lists; they persist across connections.
struct serverLists_t {
    std::int32_t localCount;
    serverInfoEntry_t local[MAX_LOCAL_SERVERS];
    std::int32_t globalCount;
    serverInfoEntry_t global[MAX_GLOBAL_SERVERS];
    std::int32_t favouriteCount;
    serverInfoEntry_t favourites[MAX_FAVOURITE_SERVERS];
    std::int32_t masterAddressCount; // addresses the master server has sent
};
extern serverLists_t serverLists;

// The header and both arrays of the cache file.
inline constexpr char SERVER_CACHE_FILE[] = "servercache.dat";
inline constexpr std::int32_t SERVER_CACHE_PAYLOAD =
    static_cast<std::int32_t>((MAX_GLOBAL_SERVERS + MAX_FAVOURITE_SERVERS) * sizeof(serverInfoEntry_t));
static_assert(SERVER_CACHE_PAYLOAD == 400384);

// A list by number with its count and capacity; entries null for an unknown number.
struct serverListView_t {
    serverInfoEntry_t* entries;
    std::int32_t* count;
    std::int32_t capacity;
};
serverListView_t CL_ServerList(std::int32_t list);
// The entry index of a list, or null when the list is unknown or the index outside its count.
serverInfoEntry_t* CL_ServerListEntry(std::int32_t list, std::int32_t index);

// Reads the cache (missing: empty lists; a wrong size word: empty lists).
void CL_LoadServerCache();
// Writes the cache into the home folder, aside and renamed.
void CL_SaveServerCache();
// 1 added, 0 already listed, -1 refused (unknown list, full list, address that does not parse).
std::int32_t CL_AddServerToList(std::int32_t list, const char* hostName, const char* address);
// Removes the first entry with that address (or the first unused one); nothing for an unknown list.
void CL_RemoveServerFromList(std::int32_t list, const char* address);
// Orders entries a and b of a list by sort key (1 host, 2 map, 3 clients, 4 game type, 5 ping): -1, 0, 1.
std::int32_t CL_CompareServers(std::int32_t list, std::int32_t key, std::int32_t descending, std::int32_t a,
                               std::int32_t b);
// The menus' info string of an entry into buffer (size bytes); "" when out of range.
void CL_ServerInfoString(std::int32_t list, std::int32_t index, char* buffer, std::int32_t size);
