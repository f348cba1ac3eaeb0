// Server browsing: the internet list from the master server, the local list by broadcast, favourites, pings
// and status queries of single servers, the message of the day, and the list cache "servercache.dat".
#pragma once

#include "core/net/netaddr.h"
#include "core/net/protocol.h"

#include <cstddef>
#include <cstdint>

struct bitmsg_t;

inline constexpr int MAX_OTHER_SERVERS = 128;   // local and favourite lists
inline constexpr int MAX_GLOBAL_SERVERS = 2048; // internet list, and the overflow addresses beyond it
inline constexpr int MAX_PINGREQUESTS = 32;
inline constexpr int MAX_SERVERSTATUSREQUESTS = 16;
inline constexpr int PORT_UPDATE = 20112;

// One server of a list; also the record of the cache file.
struct serverInfoEntry_t {
    peeraddr_t adr;
    char hostName[32];
    char mapName[32];
    char game[32];
    std::int32_t netType; // 0 unknown, 1 UDP, 2 IPX
    char gameType[32];
    std::int32_t clients;
    std::int32_t maxClients;
    std::int32_t minPing;
    std::int32_t maxPing;
    std::int32_t ping;    // ms; -1 not pinged, 0 waiting or lost
    std::int32_t visible; // set by the menus for the entries they show; only those are pinged
    std::int32_t allowAnonymous;
    std::int32_t needPassword;
};
static_assert(sizeof(serverInfoEntry_t) == 184);
static_assert(offsetof(serverInfoEntry_t, hostName) == 20 && offsetof(serverInfoEntry_t, netType) == 116);
static_assert(offsetof(serverInfoEntry_t, gameType) == 120 && offsetof(serverInfoEntry_t, ping) == 168);
static_assert(offsetof(serverInfoEntry_t, needPassword) == 180);

// A master-list address kept beyond the internet list: IPv4 bytes, then the port in network byte order.
struct serverAddress_t {
    std::uint8_t ip[4];
    std::uint8_t port[2];
};
static_assert(sizeof(serverAddress_t) == 6);

struct ping_t {
    peeraddr_t adr;     // a zero port means free
    std::int32_t start; // cls.realTime when sent
    std::int32_t time;  // round trip + 1 once answered, else 0
    char info[1024];
};

struct serverStatus_t {
    char string[8192];
    peeraddr_t adr;
    std::int32_t time;      // platform clock when the reply came
    std::int32_t startTime; // platform clock when requested
    bool pending;
    bool print;     // print the reply on the console
    bool retrieved; // the reply was handed out
};

// The lists and slots; they live for the program and survive connections.
struct serverBrowser_t {
    std::int32_t numLocalServers;
    serverInfoEntry_t localServers[MAX_OTHER_SERVERS];
    std::int32_t numGlobalServers; // -1: a new list begins with the next master reply
    serverInfoEntry_t globalServers[MAX_GLOBAL_SERVERS];
    std::int32_t numGlobalServerAddresses;
    serverAddress_t globalServerAddresses[MAX_GLOBAL_SERVERS];
    std::int32_t numFavoriteServers;
    serverInfoEntry_t favoriteServers[MAX_OTHER_SERVERS];
    std::int32_t pingUpdateSource; // 0 local, 1 global, 2 favourites
    std::int32_t masterNum;
    peeraddr_t masterAddress; // where the last "getservers" went
    peeraddr_t updateServer;
    char updateChallenge[32];
    char updateInfoString[1024];
    ping_t pings[MAX_PINGREQUESTS];
    serverStatus_t statuses[MAX_SERVERSTATUSREQUESTS];
};
extern serverBrowser_t browser;

// Registers "globalservers", "localservers", "ping" and "serverstatus", and the cl_master cvar (empty: no
// master is asked).
void CL_RegisterBrowserCommands();

void CL_GlobalServers_f();
void CL_LocalServers_f();
void CL_Ping_f();
void CL_ServerStatus_f();
// Connectionless replies: "getserversResponse", "infoResponse", "statusResponse", "motd".
void CL_ServersResponsePacket(const peeraddr_t& from, bitmsg_t* msg);
void CL_ServerInfoPacket(const peeraddr_t& from, bitmsg_t* msg);
void CL_ServerStatusResponse(const peeraddr_t& from, bitmsg_t* msg);
void CL_MotdPacket(const peeraddr_t& from);
void CL_RequestMotd();

// The menus' operations. Source: 0 local, 1 global, 2 favourites; 1 when a ping was sent or runs.
std::int32_t CL_UpdateVisiblePings(std::int32_t source);
// A module's buffer may be missing (size 0) and its time record null: they then take nothing.
void CL_GetPing(std::int32_t n, char* buffer, std::int32_t size, std::int32_t* pingTime);
void CL_GetPingInfo(std::int32_t n, char* buffer, std::int32_t size);
void CL_ClearPing(std::int32_t n);
std::int32_t CL_GetPingQueueCount();
// The status text of a server into buffer: 1 once it has come; a null address frees every slot.
std::int32_t CL_ServerStatus(const char* address, char* buffer, std::int32_t size);

void CL_InitServerInfo(serverInfoEntry_t* entry, const serverAddress_t& address);
void CL_SetServerInfo(serverInfoEntry_t* entry, const char* info, std::int32_t ping);
void CL_SetServerInfoByAddress(const peeraddr_t& from, const char* info, std::int32_t ping);

inline constexpr std::int32_t SERVER_CACHE_PAYLOAD = 400384;
// Reads "servercache.dat" from the home root into the global and favourite lists. A file of the wrong size,
// counts out of range or entries with bad addresses or unterminated texts leave both lists empty.
void CL_LoadServerCache();
// Writes both lists to "servercache.dat" in the home root (400396 bytes).
void CL_SaveServerCache();
