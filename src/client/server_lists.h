// The three server lists as the user-interface module edits them (local network, global, favourites): by
// list number, with the bounds of each. Browsing fills them (server_browser.h).
#pragma once

#include "client/server_browser.h"

#include <cstdint>

enum serverListNumber_t : std::int32_t {
    SERVERLIST_LOCAL = 0,
    SERVERLIST_GLOBAL = 1,
    SERVERLIST_FAVOURITES = 2,
};

// A list by number with its count and capacity; entries null for an unknown number.
struct serverListView_t {
    serverInfoEntry_t* entries;
    std::int32_t* count;
    std::int32_t capacity;
};
serverListView_t CL_ServerList(std::int32_t list);
// The entry index of a list, or null when the list is unknown or the index outside its count.
serverInfoEntry_t* CL_ServerListEntry(std::int32_t list, std::int32_t index);

// 1 added, 0 already listed, -1 refused (unknown list, full list, address that does not parse).
std::int32_t CL_AddServerToList(std::int32_t list, const char* hostName, const char* address);
// Removes the first entry with that address (or the first unused one); nothing for an unknown list.
void CL_RemoveServerFromList(std::int32_t list, const char* address);
// Orders entries a and b of a list by sort key (1 host, 2 map, 3 clients, 4 game type, 5 ping): -1, 0, 1.
std::int32_t CL_CompareServers(std::int32_t list, std::int32_t key, std::int32_t descending, std::int32_t a,
                               std::int32_t b);
// The menus' info string of an entry into buffer (size bytes); "" when out of range.
void CL_ServerInfoString(std::int32_t list, std::int32_t index, char* buffer, std::int32_t size);
