// The server lists as the menus edit them.
#include "client/server_lists.h"

#include "core/common/common.h"
#include "core/strings/strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Gives the menus one set of operations over the server lists kept in browser, so callers pass a
// list number instead of an array. CL_ServerList turns the number into a view pointing into
// browser itself, and the other operations reach the entries through it, so a write by way of a
// view changes the shared list at once. Adding appends at the end and removing closes the gap, so
// an index held across a removal may name another server. An unknown list number shows up as null
// entries, which the operations test before touching anything.
constexpr int INFO_TEXT_BYTES = 1024;

// Reduces a text comparison to its sign, so that text keys give the same -1, 0 or 1 as the numeric
// ones.
std::int32_t Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

std::int32_t Numeric(std::int32_t a, std::int32_t b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

serverListView_t CL_ServerList(std::int32_t list) {
    switch (list) {
    case SERVERLIST_LOCAL: return {browser.localServers, &browser.numLocalServers, MAX_OTHER_SERVERS};
    case SERVERLIST_GLOBAL: return {browser.globalServers, &browser.numGlobalServers, MAX_GLOBAL_SERVERS};
    case SERVERLIST_FAVOURITES: return {browser.favoriteServers, &browser.numFavoriteServers, MAX_OTHER_SERVERS};
    default: return {nullptr, nullptr, 0};
    }
}

serverInfoEntry_t* CL_ServerListEntry(std::int32_t list, std::int32_t index) {
    const serverListView_t view = CL_ServerList(list);
    // The comparison is signed, so a global list counting -1 has no valid index: index 0 already
    // fails because 0 >= -1.
    if (view.entries == nullptr || index < 0 || index >= *view.count) {
        return nullptr;
    }
    return &view.entries[index];
}

std::int32_t CL_AddServerToList(std::int32_t list, const char* hostName, const char* address) {
    const serverListView_t view = CL_ServerList(list);
    if (view.entries == nullptr) {
        return -1;
    }
    // A count below zero (a list not yet fetched) is an empty list, so nothing lands before the array.
    *view.count = std::max(*view.count, 0);
    // Fullness is tested before the address is looked up, so a full list answers -1 even for a
    // server it already holds.
    if (*view.count >= view.capacity) {
        return -1;
    }
    peeraddr_t parsed{};
    if (NET_ParseAddress(address, &parsed) == 0) {
        return -1;
    }
    for (std::int32_t i = 0; i < *view.count; ++i) {
        // A duplicate leaves the stored entry as it is, so adding a known address again does not
        // change its host name.
        if (NET_CompareAdr(view.entries[i].adr, parsed) != 0) {
            return 0;
        }
    }
    // The count is also the index of the first free slot: with 3 entries the new one goes to index
    // 3 and the count becomes 4.
    serverInfoEntry_t& entry = view.entries[*view.count];
    entry.adr = parsed;
    Jx_strncpyz(entry.hostName, hostName, sizeof(entry.hostName));
    entry.visible = 1;
    ++*view.count;
    return 1;
}

void CL_RemoveServerFromList(std::int32_t list, const char* address) {
    const serverListView_t view = CL_ServerList(list);
    if (view.entries == nullptr) {
        return;
    }
    peeraddr_t parsed{};
    NET_ParseAddress(address, &parsed);
    for (std::int32_t i = 0; i < *view.count; ++i) {
        if (view.entries[i].adr.type == ADR_BAD || NET_CompareAdr(view.entries[i].adr, parsed) != 0) {
            // Keeps the order of the remaining entries. Removing index 1 of 4 moves 4 - 1 - 1 = 2
            // entries down; removing the last one moves zero bytes.
            std::memmove(&view.entries[i], &view.entries[i + 1],
                         static_cast<std::size_t>(*view.count - i - 1) * sizeof(serverInfoEntry_t));
            --*view.count;
            return;
        }
    }
}

std::int32_t CL_CompareServers(std::int32_t list, std::int32_t key, std::int32_t descending, std::int32_t a,
                               std::int32_t b) {
    const serverInfoEntry_t* first = CL_ServerListEntry(list, a);
    const serverInfoEntry_t* second = CL_ServerListEntry(list, b);
    if (first == nullptr || second == nullptr) {
        return 0;
    }
    std::int32_t order = 0;
    switch (key) {
    case 1: order = Sign(Str_ICompare(first->hostName, second->hostName)); break;
    case 2: order = Sign(Str_ICompare(first->mapName, second->mapName)); break;
    case 3: order = Numeric(first->clients, second->clients); break;
    case 4: order = Sign(Str_ICompare(first->gameType, second->gameType)); break;
    // An entry not yet pinged holds -1 and so sorts before one that is waiting (0) and before the
    // measured times.
    case 5: order = Numeric(first->ping, second->ping); break;
    default: break;
    }
    // Negating leaves ties at 0, so equal entries stay equal in both directions.
    return descending != 0 ? -order : order;
}

void CL_ServerInfoString(std::int32_t list, std::int32_t index, char* buffer, std::int32_t size) {
    // A missing module buffer arrives as size 0, so this test must stay ahead of the first write
    // to buffer.
    if (size <= 0) {
        return;
    }
    const serverInfoEntry_t* entry = CL_ServerListEntry(list, index);
    if (entry == nullptr) {
        buffer[0] = '\0';
        return;
    }
    char info[INFO_TEXT_BYTES] = {};
    char number[16];
    auto setNumber = [&](const char* key, std::int32_t value) {
        Com_sprintf(number, sizeof(number), "%i", value);
        Info_SetValueForKey(info, key, number);
    };
    // Each pair goes in front of the others, so the keys are set last to first.
    setNumber("sv_allowAnonymous", entry->allowAnonymous);
    Info_SetValueForKey(info, "addr", NET_AddressText(entry->adr));
    Info_SetValueForKey(info, "gametype", entry->gameType);
    Info_SetValueForKey(info, "game", entry->game);
    setNumber("needpass", entry->needPassword);
    setNumber("nettype", entry->netType);
    setNumber("maxping", entry->maxPing);
    setNumber("minping", entry->minPing);
    setNumber("ping", entry->ping);
    setNumber("sv_maxclients", entry->maxClients);
    setNumber("clients", entry->clients);
    Info_SetValueForKey(info, "mapname", entry->mapName);
    Info_SetValueForKey(info, "hostname", entry->hostName);
    Jx_strncpyz(buffer, info, size);
}
