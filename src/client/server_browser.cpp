// The server lists and the replies that fill them. Replies are taken only from the address that was asked.
#include "client/server_browser.h"

#include "client/client.h"
#include "client/client_commands.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/files/files.h"
#include "core/net/bitmsg.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Keeps the local, global and favourite server lists in browser, and fills them by sending queries
// and matching the packets that come back later. Commands and polled calls note a request in a
// fixed table of slots, the packet handlers store the answer there, and a later poll hands it on.
// A global refresh starts in CL_GlobalServers_f, gets bare addresses in CL_ServersResponsePacket,
// and gains names, maps and pings only through repeated CL_UpdateVisiblePings calls. In the ping
// table a port of 0 marks a free slot and a time of 0 an unanswered one; in a list, a ping of -1
// marks an entry still to be pinged.
serverBrowser_t browser;

namespace {

// Bounds the array on the stack for one reply packet. At 7 bytes an entry this covers 1792 bytes
// of entries; whatever follows in the same packet is not read.
constexpr int MASTER_REPLY_MAX_ENTRIES = 256;
// Used for two limits in CL_GetFreePing: how slow an answer may be, and how long a slot may wait,
// before the slot is given away.
constexpr int PING_STALE_MSEC = 500;
constexpr int INFO_TEXT = 1024;
constexpr const char* SERVER_CACHE_FILE = "servercache.dat";

void SendGetInfo(const peeraddr_t& to) {
    NET_SendConnectionlessText(SIDE_CLIENT, to, "getinfo xxx");
}

// The master server; false (and nothing is sent) while cl_master is empty or does not resolve.
bool ResolveMaster(peeraddr_t* address, int port, bool quiet) {
    const char* host = Cvar_TextOf("cl_master");
    if (host[0] == '\0') {
        // Empty by default: there is no public master, so a player who asks must be told where to set one.
        if (!quiet) {
            Com_Print("CL_GlobalServers_f: no master server to ask: set cl_master to its host name or address\n");
        }
        return false;
    }
    if (NET_ParseAddress(host, address) == 0) {
        if (!quiet) {
            Com_Print("CL_GlobalServers_f: Error: could not resolve address of master %s\n", host);
        }
        return false;
    }
    address->type = ADR_IP;
    if (address->port == 0) {
        address->port = NET_PortField(port); // a port in cl_master overrides the usual one
    }
    return true;
}

// Maps a source number to its list and its counter. The counter is returned by pointer and may
// hold -1 for the global list, so callers clamp it before looping. For an unknown source both
// results are null.
serverInfoEntry_t* ListFor(std::int32_t source, std::int32_t** count) {
    switch (source) {
    case 0: *count = &browser.numLocalServers; return browser.localServers;
    case 1: *count = &browser.numGlobalServers; return browser.globalServers;
    case 2: *count = &browser.numFavoriteServers; return browser.favoriteServers;
    default: *count = nullptr; return nullptr;
    }
}

bool SameAddress(const peeraddr_t& a, const peeraddr_t& b) {
    return NET_CompareAdr(a, b) != 0;
}

// Finds the slot in use for an address, whether or not it has been answered, so callers must look
// at time themselves. Freeing a slot only zeroes its port and leaves the old address bytes behind,
// hence the port test ahead of the comparison.
ping_t* PingFor(const peeraddr_t& address) {
    for (ping_t& ping : browser.pings) {
        if (ping.adr.port != 0 && SameAddress(ping.adr, address)) {
            return &ping;
        }
    }
    return nullptr;
}

// Takes over the slot whatever it held. time must go back to 0, because CL_ServerInfoPacket
// accepts an answer only for a slot whose time is 0.
void StartPing(ping_t* ping, const peeraddr_t& address) {
    ping->adr = address;
    ping->start = cls.realTime;
    ping->time = 0;
    ping->info[0] = '\0';
    SendGetInfo(address);
}

// Returns the first slot that is free or stale, and otherwise the one started earliest, even
// though that one is still in use. It never returns null; the price is that a recent ping may be
// dropped.
ping_t* CL_GetFreePing() {
    ping_t* oldest = &browser.pings[0];
    for (ping_t& ping : browser.pings) {
        if (ping.adr.port == 0) {
            return &ping;
        }
        const bool answeredLong = ping.time >= PING_STALE_MSEC;
        const bool waitedLong = ping.time == 0 && cls.realTime - ping.start >= PING_STALE_MSEC;
        if (answeredLong || waitedLong) {
            ping.adr.port = 0;
            return &ping;
        }
        if (ping.start < oldest->start) {
            oldest = &ping;
        }
    }
    return oldest;
}

void CopyField(char* out, int size, const char* info, const char* key) {
    Jx_strncpyz(out, Info_ValueForKey(info, key), size);
}

// Searches only within the field, so a text without a terminator is detected without reading past
// its end.
bool Terminated(const char* text, std::size_t size) {
    return std::memchr(text, '\0', size) != nullptr;
}

// A cached entry from disk is used only when it is a well-formed record.
bool PlausibleEntry(const serverInfoEntry_t& entry) {
    // The type comes from disk as a raw number. The range test relies on ADR_BAD and
    // ADR_BROADCAST_IPX being the lowest and highest address types, so a new type must be placed
    // between them.
    const bool knownType = entry.adr.type >= ADR_BAD && entry.adr.type <= ADR_BROADCAST_IPX;
    return knownType && Terminated(entry.hostName, sizeof(entry.hostName)) &&
           Terminated(entry.mapName, sizeof(entry.mapName)) && Terminated(entry.game, sizeof(entry.game)) &&
           Terminated(entry.gameType, sizeof(entry.gameType));
}

} // namespace

// Turns a bare master address into a list entry that has not been pinged. The port bytes are
// copied in the order they arrived, high byte first, with no conversion.
void CL_InitServerInfo(serverInfoEntry_t* entry, const serverAddress_t& address) {
    // The visible flag belongs to the list position rather than to the server, so it survives the
    // reset. CL_UpdateVisiblePings skips entries where it is 0.
    const std::int32_t visible = entry->visible;
    *entry = {};
    entry->adr.type = ADR_IP;
    std::memcpy(entry->adr.ip, address.ip, 4);
    std::memcpy(&entry->adr.port, address.port, 2);
    entry->ping = -1;
    entry->visible = visible;
}

// With a null info only the ping changes and the known details stay. With an empty string the
// details are overwritten by whatever the missing keys yield.
void CL_SetServerInfo(serverInfoEntry_t* entry, const char* info, std::int32_t ping) {
    if (info != nullptr) {
        entry->clients = Str_ToInt(Info_ValueForKey(info, "clients"));
        CopyField(entry->hostName, sizeof(entry->hostName), info, "hostname");
        CopyField(entry->mapName, sizeof(entry->mapName), info, "mapname");
        entry->maxClients = Str_ToInt(Info_ValueForKey(info, "sv_maxclients"));
        CopyField(entry->game, sizeof(entry->game), info, "game");
        CopyField(entry->gameType, sizeof(entry->gameType), info, "gametype");
        entry->netType = Str_ToInt(Info_ValueForKey(info, "nettype"));
        entry->minPing = Str_ToInt(Info_ValueForKey(info, "minping"));
        entry->maxPing = Str_ToInt(Info_ValueForKey(info, "maxping"));
        entry->allowAnonymous = Str_ToInt(Info_ValueForKey(info, "sv_allowAnonymous"));
        entry->needPassword = Str_ToInt(Info_ValueForKey(info, "needpass"));
    }
    entry->ping = ping;
}

// Updates every matching entry in all three lists without stopping at the first, since one server
// can be both a favourite and on the global list.
void CL_SetServerInfoByAddress(const peeraddr_t& from, const char* info, std::int32_t ping) {
    for (std::int32_t source = 0; source < 3; ++source) {
        std::int32_t* count = nullptr;
        serverInfoEntry_t* list = ListFor(source, &count);
        // numGlobalServers is -1 while a master reply is awaited; the clamp turns that into an
        // empty loop and also keeps the index inside the array.
        const std::int32_t held = std::clamp(*count, 0, source == 1 ? MAX_GLOBAL_SERVERS : MAX_OTHER_SERVERS);
        for (std::int32_t i = 0; i < held; ++i) {
            if (SameAddress(list[i].adr, from)) {
                CL_SetServerInfo(&list[i], info, ping);
            }
        }
    }
}

void CL_GlobalServers_f() {
    if (Cmd_ArgCount() < 3) {
        Com_Print("usage: globalservers <master# 0-1> <protocol> [keywords]\n");
        return;
    }
    const std::int32_t master = Str_ToInt(Cmd_ArgAt(1));
    if (master != 0 && master != 1) {
        Com_Print("usage: globalservers <master# 0-1> <protocol> [keywords]\n");
        return;
    }
    // Resolved into a local first, so a failed lookup leaves the previous master address and the
    // current list as they were.
    peeraddr_t address{};
    if (!ResolveMaster(&address, PORT_MASTER, false)) {
        return;
    }
    browser.masterNum = master;
    browser.masterAddress = address;
    Com_Print("Requesting servers from the master %s (%s)...\n", Cvar_TextOf("cl_master"), NET_AddressText(address));
    // -1 means "asked, nothing received yet". The first reply packet resets the counters on seeing
    // it, while later packets of the same answer append.
    browser.numGlobalServers = -1;
    browser.pingUpdateSource = 1;
    char command[INFO_TEXT];
    Com_sprintf(command, sizeof(command), "getservers %s", Cmd_ArgAt(2));
    for (int i = 3; i < Cmd_ArgCount(); ++i) {
        Jx_strcat(command, sizeof(command), " ");
        Jx_strcat(command, sizeof(command), Cmd_ArgAt(i));
    }
    // The command goes through "%s" because it contains typed keywords; a '%' in them must not be
    // read as a format.
    NET_SendConnectionlessText(SIDE_SERVER, address, "%s", command);
}

// Parses one packet of the master's answer, which may span several. An entry is a '\', 4 address
// bytes and 2 port bytes, and must be followed by another '\'; "EOT" in place of an entry ends the
// list. Parsing goes by position, so a '\' byte inside an address does no harm.
void CL_ServersResponsePacket(const peeraddr_t& from, bitmsg_t* msg) {
    if (browser.masterAddress.type == ADR_BAD || !SameAddress(from, browser.masterAddress)) {
        Com_DevPrint("getserversResponse from an address that was not asked: %s\n", NET_AddressText(from));
        return;
    }
    Com_Print("CL_ServersResponsePacket\n");
    if (browser.numGlobalServers == -1) {
        browser.numGlobalServers = 0;
        browser.numGlobalServerAddresses = 0;
    }
    const std::uint8_t* data = msg->data;
    const std::int32_t size = msg->curSize;
    std::int32_t at = 0;
    while (at < size && data[at] != '\\') {
        ++at;
    }
    serverAddress_t taken[MASTER_REPLY_MAX_ENTRIES];
    std::int32_t count = 0;
    while (at < size && count < MASTER_REPLY_MAX_ENTRIES) {
        ++at; // the '\' before the entry
        if (size - at >= 3 && std::memcmp(data + at, "EOT", 3) == 0) {
            break;
        }
        // Example: with the '\' at offset 20, at is now 21, the address is at 21-24, the port at
        // 25-26, and the next '\' must be at 27. Adding 6 below puts at on 27, ready for the next
        // round. A truncated entry ends the parse, but those already taken are kept.
        if (size - at < 7 || data[at + 6] != '\\') {
            break;
        }
        std::memcpy(taken[count].ip, data + at, 4);
        std::memcpy(taken[count].port, data + at + 4, 2);
        Com_DevPrint("server: %d ip: %d.%d.%d.%d:%d\n", count, data[at], data[at + 1], data[at + 2], data[at + 3],
                     (data[at + 4] << 8) | data[at + 5]);
        ++count;
        at += 6;
    }
    for (std::int32_t i = 0; i < count; ++i) {
        // Once the main list is full, further addresses from master 0 go to a reserve that
        // CL_UpdateVisiblePings draws on later. For master 1 they are dropped.
        if (browser.numGlobalServers < MAX_GLOBAL_SERVERS) {
            CL_InitServerInfo(&browser.globalServers[browser.numGlobalServers++], taken[i]);
        } else if (browser.masterNum == 0 && browser.numGlobalServerAddresses < MAX_GLOBAL_SERVERS) {
            browser.globalServerAddresses[browser.numGlobalServerAddresses++] = taken[i];
        }
    }
    Com_Print("%d servers parsed (total %d)\n", count, browser.numGlobalServers + browser.numGlobalServerAddresses);
}

// Empties the local list and broadcasts an info request. Setting the update source to 0 matters as
// much as sending: CL_ServerInfoPacket adds unknown servers to the list only while it is 0.
void CL_LocalServers_f() {
    Com_Print("Scanning for servers on the local network...\n");
    browser.numLocalServers = 0;
    browser.pingUpdateSource = 0;
    for (serverInfoEntry_t& entry : browser.localServers) {
        const std::int32_t visible = entry.visible;
        entry = {};
        entry.visible = visible;
    }
    // The raw send takes the bytes as they are, so the four 0xff bytes that mark a connectionless
    // packet are written out here. The last escape ends at 'g' only because 'g' is no hex digit; a
    // text starting with a to f would be swallowed by it.
    static const char message[] = "\xff\xff\xff\xffgetinfo xxx";
    // Four ports, two address types and two rounds make 16 packets. The second round means one
    // lost datagram does not hide a server; the duplicate answers it causes are filtered in
    // CL_ServerInfoPacket. The length leaves out the terminating zero, giving 15 bytes.
    for (int round = 0; round < 2; ++round) {
        for (int port = PORT_SERVER; port <= PORT_SERVER + 3; ++port) {
            peeraddr_t to{};
            to.port = NET_PortField(port);
            to.type = ADR_BROADCAST;
            NET_SendRawPacket(SIDE_CLIENT, sizeof(message) - 1, message, to);
            to.type = ADR_BROADCAST_IPX;
            NET_SendRawPacket(SIDE_CLIENT, sizeof(message) - 1, message, to);
        }
    }
}

// Handles an info reply in one of two ways. If a ping to the sender is waiting, the reply
// completes it and fills the matching list entries. Otherwise it counts as an answer to the local
// broadcast and can only add a new local entry.
void CL_ServerInfoPacket(const peeraddr_t& from, bitmsg_t* msg) {
    char info[INFO_TEXT];
    Jx_strncpyz(info, MSG_GetString(msg), sizeof(info));
    if (Str_ToInt(Info_ValueForKey(info, "protocol")) != PROTOCOL_VERSION) {
        Com_DevPrint("Different protocol info packet: %s\n", info);
        return;
    }
    ping_t* ping = PingFor(from);
    if (ping != nullptr && ping->time == 0) {
        // The added 1 keeps an answer within the same frame from being 0, which would read as
        // still waiting. Started at 5000 and answered at 5000 gives 1; answered at 5042 gives 43.
        ping->time = cls.realTime - ping->start + 1;
        Com_DevPrint("ping time %dms from %s\n", ping->time, NET_AddressText(from));
        Jx_strncpyz(ping->info, info, sizeof(ping->info));
        const char* type = "0";
        if (from.type == ADR_BROADCAST || from.type == ADR_IP) {
            type = "1";
        } else if (from.type == ADR_IPX || from.type == ADR_BROADCAST_IPX) {
            type = "2";
        }
        // The net type is judged from the sender's address and written over the reply's own value
        // before the lists read it.
        Info_SetValueForKey(ping->info, "nettype", type);
        CL_SetServerInfoByAddress(from, info, ping->time);
        return;
    }
    if (browser.pingUpdateSource != 0) {
        return;
    }
    // A server answers both broadcast rounds, so one already listed is ignored.
    for (std::int32_t i = 0; i < browser.numLocalServers; ++i) {
        if (SameAddress(browser.localServers[i].adr, from)) {
            return;
        }
    }
    if (browser.numLocalServers >= MAX_OTHER_SERVERS) {
        Com_DevPrint("MAX_OTHER_SERVERS hit, dropping infoResponse\n");
        return;
    }
    // Only the address and net type are kept from this reply. The ping of -1 makes
    // CL_UpdateVisiblePings ping the server, and that answer supplies the name, map and player
    // counts.
    serverInfoEntry_t& entry = browser.localServers[browser.numLocalServers++];
    const std::int32_t visible = entry.visible;
    entry = {};
    entry.adr = from;
    entry.netType = from.type;
    entry.ping = -1;
    entry.visible = visible;
    const printableText_t shown = CL_PrintablePeerText(MSG_GetString(msg));
    const char* text = shown.text;
    if (text[0] != '\0') {
        const std::size_t length = std::strlen(text);
        Com_Print("%s: %s%s", NET_AddressText(from), text, text[length - 1] == '\n' ? "" : "\n");
    }
}

// Pings one server by hand; a missing port becomes the usual server port.
void CL_Ping_f() {
    if (Cmd_ArgCount() != 2) {
        Com_Print("usage: ping [server]\n");
        return;
    }
    peeraddr_t to{};
    if (NET_ParseAddress(Cmd_ArgAt(1), &to) == 0) {
        return;
    }
    if (to.port == 0) {
        to.port = NET_PortField(PORT_SERVER);
    }
    ping_t* ping = CL_GetFreePing();
    // The null info leaves the listed details alone and only sets the ping to 0, so the entry no
    // longer counts as never pinged.
    CL_SetServerInfoByAddress(to, nullptr, 0);
    StartPing(ping, to);
}

// Reports the address and time of slot n, and also copies the slot's result into the lists, so it
// is more than a getter. A bad index or a free slot gives an empty text and a time of 0. A
// reported 0 for a slot in use means "still waiting".
void CL_GetPing(std::int32_t n, char* buffer, std::int32_t size, std::int32_t* pingTime) {
    if (n < 0 || n >= MAX_PINGREQUESTS || browser.pings[n].adr.port == 0) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        if (pingTime != nullptr) {
            *pingTime = 0;
        }
        return;
    }
    ping_t& ping = browser.pings[n];
    if (size > 0) {
        Jx_strncpyz(buffer, NET_AddressText(ping.adr), size);
    }
    std::int32_t time = ping.time;
    if (time == 0) {
        const std::int32_t waited = cls.realTime - ping.start;
        // An unanswered ping reports its waiting time once the limit is reached, and the limit is
        // never below 100. With cl_maxPing at 800, 300 ms of waiting gives 0 and 800 ms gives 800;
        // with cl_maxPing at 50, the limit is 100.
        time = waited < std::max(Cvar_IntegerOf("cl_maxPing"), 100) ? 0 : waited;
    }
    // The lists get the raw time, which is 0 without an answer, and not the waiting time handed to
    // the caller.
    CL_SetServerInfoByAddress(ping.adr, ping.info, ping.time);
    if (pingTime != nullptr) {
        *pingTime = time;
    }
}

void CL_GetPingInfo(std::int32_t n, char* buffer, std::int32_t size) {
    if (n < 0 || n >= MAX_PINGREQUESTS || browser.pings[n].adr.port == 0) {
        if (size > 0) {
            buffer[0] = '\0';
        }
        return;
    }
    if (size > 0) {
        Jx_strncpyz(buffer, browser.pings[n].info, size);
    }
}

// Zeroing the port is all it takes to free a slot; an index out of range is ignored.
void CL_ClearPing(std::int32_t n) {
    if (n >= 0 && n < MAX_PINGREQUESTS) {
        browser.pings[n].adr.port = 0;
    }
}

std::int32_t CL_GetPingQueueCount() {
    return static_cast<std::int32_t>(std::count_if(std::begin(browser.pings), std::end(browser.pings),
                                                   [](const ping_t& p) { return p.adr.port != 0; }));
}

// One polling step for a list: starts pings for visible entries, then collects finished ones.
// Returns 1 if a ping was started or any slot was in use, so the caller repeats it until it gets
// 0. It also switches the update source, which decides whether broadcast answers are accepted.
std::int32_t CL_UpdateVisiblePings(std::int32_t source) {
    std::int32_t* count = nullptr;
    serverInfoEntry_t* list = ListFor(source, &count);
    if (list == nullptr) {
        return 0;
    }
    browser.pingUpdateSource = source;
    bool status = false;
    if (CL_GetPingQueueCount() < MAX_PINGREQUESTS) {
        const std::int32_t held = std::clamp(*count, 0, source == 1 ? MAX_GLOBAL_SERVERS : MAX_OTHER_SERVERS);
        for (std::int32_t i = 0; i < held; ++i) {
            serverInfoEntry_t& entry = list[i];
            if (entry.visible == 0) {
                continue;
            }
            if (entry.ping == -1) {
                // This server already has a slot, perhaps under another entry with the same
                // address; a second request would only use up another one.
                if (PingFor(entry.adr) != nullptr) {
                    continue;
                }
                ping_t* slot = nullptr;
                for (ping_t& ping : browser.pings) {
                    if (ping.adr.port == 0) {
                        slot = &ping;
                        break;
                    }
                }
                // The table is full. The remaining entries keep their -1 and get their turn in a
                // later call, after slots have been freed below.
                if (slot == nullptr) {
                    break;
                }
                StartPing(slot, entry.adr);
                status = true;
            } else if (entry.ping == 0 && source == 1 && browser.numGlobalServerAddresses > 0) {
                // An unreachable server gives way to more of the master's list.
                CL_InitServerInfo(&entry, browser.globalServerAddresses[--browser.numGlobalServerAddresses]);
            }
        }
    }
    for (std::int32_t n = 0; n < MAX_PINGREQUESTS; ++n) {
        if (browser.pings[n].adr.port == 0) {
            continue;
        }
        char text[64];
        std::int32_t time = 0;
        // Has to run before the slot is cleared, since this call is what carries the answer into
        // the lists. A ping started above has not waited yet, so it reports 0 and stays.
        CL_GetPing(n, text, sizeof(text), &time);
        status = true;
        if (time != 0) {
            CL_ClearPing(n);
        }
    }
    return status ? 1 : 0;
}

// Meant to be polled: the first call for an address sends the request and returns 0, and a later
// one returns 1 with the text in buffer. A null address resets all slots; a null buffer gives up
// the chosen one.
std::int32_t CL_ServerStatus(const char* address, char* buffer, std::int32_t size) {
    if (address == nullptr) {
        for (serverStatus_t& status : browser.statuses) {
            status.adr.port = 0;
            status.retrieved = true;
        }
        return 0;
    }
    peeraddr_t to{};
    if (NET_ParseAddress(address, &to) == 0) {
        return 0;
    }
    if (to.port == 0) {
        to.port = NET_PortField(PORT_SERVER);
    }
    // Slots are chosen in order of preference: one already serving this address, one whose result
    // was collected, then the oldest.
    serverStatus_t* slot = nullptr;
    for (serverStatus_t& status : browser.statuses) {
        if (SameAddress(status.adr, to)) {
            slot = &status;
            break;
        }
    }
    if (slot == nullptr) {
        for (serverStatus_t& status : browser.statuses) {
            if (status.retrieved) {
                slot = &status;
                break;
            }
        }
    }
    if (slot == nullptr) {
        slot = std::min_element(
            std::begin(browser.statuses), std::end(browser.statuses),
            [](const serverStatus_t& a, const serverStatus_t& b) { return a.startTime < b.startTime; });
    }
    if (buffer == nullptr) {
        slot->retrieved = true;
        return 0;
    }
    const std::int32_t now = Sys_TimeMsec(0);
    if (!SameAddress(slot->adr, to)) {
        // The oldest slot may still hold a result nobody has collected. It is not taken over; the
        // call returns 0 without sending, and the caller has to try again.
        if (!slot->retrieved) {
            return 0;
        }
        slot->adr = to;
        slot->print = false;
        slot->pending = true;
        slot->retrieved = false;
        slot->time = 0;
        slot->startTime = now;
        NET_SendConnectionlessText(SIDE_CLIENT, to, "getstatus");
        return 0;
    }
    if (!slot->pending) {
        Jx_strncpyz(buffer, slot->string, size);
        slot->retrieved = true;
        // A start time of 0 makes this slot the first choice when the oldest one is looked for.
        slot->startTime = 0;
        return 1;
    }
    // Asks again only after more than the configured time. With a setting of 750 and a request
    // sent at 10000, a poll at 10750 still waits and one at 10751 resends.
    if (now - slot->startTime > Cvar_IntegerOf("cl_serverStatusResendTime")) {
        slot->print = false;
        slot->retrieved = false;
        slot->time = 0;
        slot->startTime = now;
        NET_SendConnectionlessText(SIDE_CLIENT, to, "getstatus");
    }
    return 0;
}

// Requests a status for the console. Without an argument it asks the server being played on, which
// a demo does not have.
void CL_ServerStatus_f() {
    peeraddr_t to{};
    if (Cmd_ArgCount() == 2) {
        if (NET_ParseAddress(Cmd_ArgAt(1), &to) == 0) {
            return;
        }
        if (to.port == 0) {
            to.port = NET_PortField(PORT_SERVER);
        }
    } else if (Cmd_ArgCount() == 1 && cls.state == CP_IN_GAME && !cls.demoPlaying) {
        to = clConn.serverAddress;
    } else {
        Com_Print("Not connected to a server.\n");
        Com_Print("Usage: serverstatus [server]\n");
        return;
    }
    NET_SendConnectionlessText(SIDE_CLIENT, to, "getstatus");
    serverStatus_t* slot = nullptr;
    for (serverStatus_t& status : browser.statuses) {
        if (SameAddress(status.adr, to)) {
            slot = &status;
        }
    }
    if (slot == nullptr) {
        // Unlike CL_ServerStatus, this takes the oldest slot even if its result was never
        // collected.
        slot = std::min_element(
            std::begin(browser.statuses), std::end(browser.statuses),
            [](const serverStatus_t& a, const serverStatus_t& b) { return a.startTime < b.startTime; });
        slot->adr = to;
        slot->startTime = Sys_TimeMsec(0);
    }
    // Makes CL_ServerStatusResponse print the answer as it is parsed instead of only storing it.
    slot->print = true;
    slot->pending = true;
    slot->retrieved = false;
}

void CL_ServerStatusResponse(const peeraddr_t& from, bitmsg_t* msg) {
    serverStatus_t* slot = nullptr;
    for (serverStatus_t& status : browser.statuses) {
        if (status.adr.port != 0 && SameAddress(status.adr, from)) {
            slot = &status;
            break;
        }
    }
    if (slot == nullptr) {
        return;
    }
    const char* info = MSG_GetLine(msg);
    Com_sprintf(slot->string, sizeof(slot->string), "%s", info);
    if (slot->print) {
        Com_Print("Server (%i.%i.%i.%i:%i)\n", from.ip[0], from.ip[1], from.ip[2], from.ip[3], NET_PortOf(from));
        Com_Print("Server settings:\n");
        const char* cursor = info;
        while (*cursor != '\0') {
            char key[MAX_STRING_CHARS];
            char value[MAX_STRING_CHARS];
            Info_ReadPair(&cursor, key, sizeof(key), value, sizeof(value));
            // An empty key means no further pair could be read; stopping here keeps malformed
            // settings from looping.
            if (key[0] == '\0') {
                break;
            }
            Com_Print("%-24s", CL_PrintablePeerText(key).text);
            Com_Print("%s\n", CL_PrintablePeerText(value).text);
        }
    }
    Jx_strcat(slot->string, sizeof(slot->string), "\\");
    if (slot->print) {
        Com_Print("\nPlayers:\n");
        Com_Print("num: score: ping: name:\n");
    }
    for (int number = 0;; ++number) {
        const char* line = MSG_GetLine(msg);
        // An empty line ends the player list, and it is the only way out of this loop.
        if (line[0] == '\0') {
            break;
        }
        char entry[MAX_STRING_CHARS];
        Com_sprintf(entry, sizeof(entry), "\\%s", line);
        Jx_strcat(slot->string, sizeof(slot->string), entry);
        if (slot->print) {
            // "<score> <ping> <name>"
            const int score = Str_ToInt(line);
            const char* afterScore = std::strchr(line, ' ');
            const int ping = afterScore != nullptr ? Str_ToInt(afterScore + 1) : 0;
            const char* name = afterScore != nullptr ? std::strchr(afterScore + 1, ' ') : nullptr;
            Com_Print("%-2d   %-3d    %-3d   %s\n", number, score, ping,
                      CL_PrintablePeerText(name != nullptr ? name + 1 : "unknown").text);
        }
    }
    Jx_strcat(slot->string, sizeof(slot->string), "\\");
    slot->time = Sys_TimeMsec(0);
    slot->pending = false;
    // A printed answer counts as collected, which frees the slot for another address. Otherwise it
    // stays reserved until CL_ServerStatus picks it up.
    if (slot->print) {
        slot->retrieved = true;
    }
}

// Asks the host in cl_master for a message of the day, on the update port unless cl_master names
// one. The lookup is quiet because this function prints its own failure message.
void CL_RequestMotd() {
    if (Cvar_IntegerOf("cl_motd") == 0 || Cvar_TextOf("cl_master")[0] == '\0') {
        return;
    }
    Com_Print("Resolving %s\n", Cvar_TextOf("cl_master"));
    if (!ResolveMaster(&browser.updateServer, PORT_UPDATE, true)) {
        Com_Print("Couldn't resolve address\n");
        return;
    }
    const std::uint8_t* ip = browser.updateServer.ip;
    Com_Print("%s resolved to %i.%i.%i.%i:%i\n", Cvar_TextOf("cl_master"), ip[0], ip[1], ip[2], ip[3],
              NET_PortOf(browser.updateServer));
    // The client runs on one thread.
    const int first = std::rand();  // NOLINT(concurrency-mt-unsafe)
    const int second = std::rand(); // NOLINT(concurrency-mt-unsafe)
    // A fresh number for each request. CL_MotdPacket takes only a reply that repeats it, so an
    // answer to an earlier request is ignored.
    Com_sprintf(browser.updateChallenge, sizeof(browser.updateChallenge), "%i",
                ((first << 16) ^ second) ^ Sys_TimeMsec(0));
    char info[INFO_TEXT] = {};
    Info_SetValueForKey(info, "challenge", browser.updateChallenge);
    Info_SetValueForKey(info, "renderer", cls.videoConfig.rendererText);
    Info_SetValueForKey(info, "rvendor", cls.videoConfig.vendorText);
    Info_SetValueForKey(info, "version", Cvar_TextOf("version"));
    Info_SetValueForKey(info, "joystick", Cvar_TextOf("in_joystick"));
    char bits[16];
    Com_sprintf(bits, sizeof(bits), "%d", cls.videoConfig.colorBits);
    Info_SetValueForKey(info, "colorbits", bits);
    NET_SendConnectionlessText(SIDE_CLIENT, browser.updateServer, "getmotd \"%s\"\n", info);
}

// Reads the reply from the command arguments, so the packet text must already be tokenized when
// this is called.
void CL_MotdPacket(const peeraddr_t& from) {
    if (browser.updateServer.type == ADR_BAD || !SameAddress(from, browser.updateServer)) {
        return;
    }
    const char* info = Cmd_ArgAt(1);
    if (std::strcmp(Info_ValueForKey(info, "challenge"), browser.updateChallenge) != 0) {
        return;
    }
    Jx_strncpyz(browser.updateInfoString, info, sizeof(browser.updateInfoString));
    Cvar_Assign("cl_motdString", Info_ValueForKey(info, "motd"));
}

// Restores the global and favourite lists. The counts are zeroed first and set only after every
// check has passed, so a missing or damaged file leaves both lists empty.
void CL_LoadServerCache() {
    browser.numFavoriteServers = 0;
    browser.numGlobalServers = 0;
    browser.numGlobalServerAddresses = 0;
    fshandle_t file = 0;
    FS_SV_FOpenFileRead(SERVER_CACHE_FILE, &file);
    if (file == 0) {
        return;
    }
    std::int32_t header[3] = {};
    // The header holds the global count, the favourite count and the payload size. Both counts are
    // checked here because they bound the loops below.
    bool good = FS_Read(header, sizeof(header), file) == sizeof(header) && header[2] == SERVER_CACHE_PAYLOAD &&
                header[0] >= 0 && header[0] <= MAX_GLOBAL_SERVERS && header[1] >= 0 && header[1] <= MAX_OTHER_SERVERS;
    // Both arrays are stored at full size whatever the counts say, so a short read means a damaged
    // file. The order, global before favourite, must match CL_SaveServerCache.
    good = good && FS_Read(browser.globalServers, sizeof(browser.globalServers), file) ==
                       static_cast<std::int32_t>(sizeof(browser.globalServers));
    good = good && FS_Read(browser.favoriteServers, sizeof(browser.favoriteServers), file) ==
                       static_cast<std::int32_t>(sizeof(browser.favoriteServers));
    FS_CloseHandle(file);
    for (std::int32_t i = 0; good && i < header[0]; ++i) {
        good = PlausibleEntry(browser.globalServers[i]);
    }
    for (std::int32_t i = 0; good && i < header[1]; ++i) {
        good = PlausibleEntry(browser.favoriteServers[i]);
    }
    if (!good) {
        // A failed read or check may leave part of the file's data in the arrays, so both are
        // wiped.
        std::memset(browser.globalServers, 0, sizeof(browser.globalServers));
        std::memset(browser.favoriteServers, 0, sizeof(browser.favoriteServers));
        return;
    }
    browser.numGlobalServers = header[0];
    browser.numFavoriteServers = header[1];
}

void CL_SaveServerCache() {
    const fshandle_t file = FS_SV_FOpenFileReplace(SERVER_CACHE_FILE);
    if (file == 0) {
        return;
    }
    // A global count of -1, left while a master reply is pending, is saved as 0, since the loader
    // rejects negative counts. The reserve addresses are not saved.
    const std::int32_t header[3] = {std::max(browser.numGlobalServers, 0), browser.numFavoriteServers,
                                    SERVER_CACHE_PAYLOAD};
    FS_Write(header, sizeof(header), file);
    FS_Write(browser.globalServers, sizeof(browser.globalServers), file);
    FS_Write(browser.favoriteServers, sizeof(browser.favoriteServers), file);
    FS_CloseHandle(file);
}

// Of the cvars read in this code, only cl_master is created here.
void CL_RegisterBrowserCommands() {
    Cvar_Get("cl_master", "", CVAR_ARCHIVE); // host[:port]; empty: no master is asked
    Cmd_AddCommand("globalservers", CL_GlobalServers_f);
    Cmd_AddCommand("localservers", CL_LocalServers_f);
    Cmd_AddCommand("ping", CL_Ping_f);
    Cmd_AddCommand("serverstatus", CL_ServerStatus_f);
}
