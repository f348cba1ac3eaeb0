// The connection handshake: a challenge number, then the connect that takes a client slot.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"
#include "core/text/string_package.h"
#include "platform/net_sys.h"
#include "platform/sys.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>

namespace {
constexpr std::int32_t SILENT_YIELD_MSEC = 5000;     // a silent slot older than this gives way on a full server
constexpr std::int32_t CHALLENGE_EPOCH_MSEC = 30000; // a period of server time that a challenge is of
// Periods a challenge proves its address for once its record went to another sender (as under a flood of
// forged getchallenge): 10 minutes, so that a player who keeps connecting to a full server, with the one
// number it was given, still gets in when a slot frees.
constexpr std::int32_t CHALLENGE_LIFETIME_EPOCHS = 20;

// A refusal goes out at the pace of the sender's other requests: a connect is easily sent from a forged
// address, and its answer is a few times its size. The local player is always told.
bool mayRefuse(const peeraddr_t& to) {
    return NET_IsLoopbackAdr(to) != 0 || !SV_AddressLimit(to, 10, 1000);
}

// Sends a refusal ("print\n" and the text, as it stands) when the pace allows; false when it held it back.
bool refuseText(const peeraddr_t& to, const char* text) {
    if (!mayRefuse(to)) {
        return false;
    }
    NET_SendConnectionlessText(SIDE_SERVER, to, "print\n%s", text);
    return true;
}

bool refuse(const peeraddr_t& to, const char* text) {
    return refuseText(to, Str_FormatTemp("%s\n", text));
}

// A keyed hash of an address with its port and a period of server time.
std::uint64_t addressDigest(const peeraddr_t& address, std::int32_t epoch) {
    static const serverSecret_t secret = SV_DrawSecret();
    std::array<std::uint8_t, 20> key{};
    key[0] = static_cast<std::uint8_t>(address.type);
    std::memcpy(key.data() + 1, address.type == ADR_IPX ? address.ipx : address.ip, address.type == ADR_IPX ? 10 : 4);
    std::memcpy(key.data() + 11, &address.port, sizeof(address.port));
    std::memcpy(key.data() + 13, &epoch, sizeof(epoch));
    return SV_KeyedHash(secret, key);
}

// The challenge of an address (with its port) in one period of server time. Derived under a secret, so that
// a connect proves its sender received the answer to its getchallenge without the server remembering it:
// requests from forged senders, however many, cannot push a player's challenge out.
std::int32_t challengeFor(const peeraddr_t& address, std::int32_t epoch) {
    return static_cast<std::int32_t>(addressDigest(address, epoch));
}

// The one challenge record an address (with its port) may use, found in one step: a flood of getchallenge
// costs the server a hash a packet, not a walk over the table.
challengeSlot_t& challengeRecord(const peeraddr_t& address) {
    constexpr std::int32_t RECORD_PERIOD = INT32_MIN; // a period no challenge is ever of
    return svs.challenges[(addressDigest(address, RECORD_PERIOD) >> 32) % MAX_CHALLENGES];
}

std::int32_t epochOf(std::int32_t time) {
    return time / CHALLENGE_EPOCH_MSEC;
}

// Whether the number is the address's challenge of this period or of one of the last ones.
bool challengeIssued(const peeraddr_t& from, std::int32_t challenge) {
    const std::int32_t epoch = epochOf(svs.time);
    for (std::int32_t age = 0; age < CHALLENGE_LIFETIME_EPOCHS; ++age) {
        if (challenge == challengeFor(from, epoch - age)) {
            return true;
        }
    }
    return false;
}

// A string-package text used as a format: only %i and %d conversions are filled, with the given integers in
// order; every other '%' stands as it is, so a text from the game data cannot read arguments it lacks.
std::string formatIntegers(const char* text, std::initializer_list<int> values) {
    std::string out;
    auto next = values.begin();
    for (const char* c = text; *c != '\0'; ++c) {
        if (c[0] == '%' && (c[1] == 'i' || c[1] == 'd') && next != values.end()) {
            out += std::to_string(*next++);
            ++c;
        } else {
            out += *c;
        }
    }
    return out;
}

const char* serverText(const char* reference) {
    const char* text = SE_LookupInFile("MP_SVGAME", reference);
    return text != nullptr ? text : reference;
}

// A slot that is already this sender's: same base address and the same jxport or port.
bool sameSender(const svClient_t& client, const peeraddr_t& from, int jxport) {
    return NET_CompareBaseAdr(from, client.netchan.remoteAddress) != 0 &&
           (client.netchan.jxport == jxport || client.netchan.remoteAddress.port == from.port);
}

// Whether the sender's address already holds as many slots as one address may: half of them, whatever those
// slots have sent. So one address never fills the server, and the players who share an address (behind one
// router) still come in several at once.
bool addressHoldsItsShare(const peeraddr_t& from, int jxport) {
    int held = 0;
    for (int i = 0; i < svs.clientCount; ++i) {
        const svClient_t& client = svs.clients[i];
        if (client.state < CS_CONNECTED) {
            continue;
        }
        if (sameSender(client, from, jxport)) {
            return false; // a reconnect takes its own slot again
        }
        held += NET_CompareBaseAdr(from, client.netchan.remoteAddress) != 0 ? 1 : 0;
    }
    return held >= (svs.clientCount + 1) / 2;
}

// Checks the challenge of a remote sender and its ping; false when refused (the answer is sent).
bool checkChallenge(const peeraddr_t& from, std::int32_t challenge) {
    challengeSlot_t& c = challengeRecord(from);
    const int slot = static_cast<int>(&c - svs.challenges);
    if (NET_CompareAdr(from, c.address) == 0 || c.challenge != challenge) {
        // A challenge the too-low-ping refusal spent: its record keeps the address without the port.
        const bool spent = c.challenge == challenge && c.address.port == 0 && NET_CompareBaseAdr(from, c.address) != 0;
        // The record went to another sender, but the number still proves the address; without the record
        // there is no ping to check.
        if (!spent && challengeIssued(from, challenge)) {
            return true;
        }
        refuse(from, "No or bad challenge for address.");
        return false;
    }
    const int ping = svs.time - c.pingTime;
    SV_PeerPrint(from, PEERLINE_CONNECT, "%s\n",
                 formatIntegers(serverText("CLIENT_CONN_WITH_PING"), {slot, ping}).c_str());
    c.connected = 1;
    if (Sys_AddressOnLAN(from) != 0) {
        return true;
    }
    if (svVars.minPing->integer != 0 && ping < svVars.minPing->integer) {
        if (refuse(from, serverText("SERVER_FOR_HIGH_PING"))) {
            SV_PeerDevPrint(from, PEERLINE_CONNECT, "%s\n",
                            formatIntegers(serverText("CLIENT_REJECTED_LOW_PING"), {slot}).c_str());
        }
        c.address.port = 0;
        return false;
    }
    if (svVars.maxPing->integer != 0 && ping > svVars.maxPing->integer) {
        if (refuse(from, serverText("SERVER_FOR_LOW_PING"))) {
            SV_PeerDevPrint(from, PEERLINE_CONNECT, "%s\n",
                            formatIntegers(serverText("CLIENT_REJECTED_HIGH_PING"), {slot}).c_str());
        }
        return false;
    }
    return true;
}

// The slot a new connection takes, or null when the server is full (the answer is sent).
svClient_t* findFreeSlot(const peeraddr_t& from, const char* userinfo) {
    const char* password = Info_ValueForKey(userinfo, "password");
    int start = std::strcmp(password, svVars.privatePassword->value) == 0 ? 0 : svVars.privateClients->integer;
    start = std::clamp(start, 0, svs.clientCount);
    for (int i = start; i < svs.clientCount; ++i) {
        if (svs.clients[i].state == CS_FREE) {
            return &svs.clients[i];
        }
    }
    // A full server gives a slot that has heard nothing for a while since its connect to the newcomer: no
    // player's program stays silent that long, so connects alone cannot keep players out.
    for (int i = start; i < svs.clientCount; ++i) {
        svClient_t& client = svs.clients[i];
        if (SV_SilentSinceConnect(client) && svs.time - client.lastConnectTime > SILENT_YIELD_MSEC) {
            SV_EvictClient(&client, "timed out");
            client.state = CS_FREE;
            return &client;
        }
    }
    if (NET_IsLoopbackAdr(from) != 0) {
        int bots = 0;
        for (int i = start; i < svs.clientCount; ++i) {
            bots += svs.clients[i].netchan.remoteAddress.type == ADR_BOT ? 1 : 0;
        }
        if (bots < svs.clientCount - start || svs.clientCount == 0) {
            Com_RaiseError(ERRLVL_FATAL, "server is full on local connect\n");
        }
        svClient_t* last = &svs.clients[svs.clientCount - 1];
        SV_EvictClient(last, "only bots on server");
        return last;
    }
    if (refuse(from, SV_StringRef("SERVER_IS_FULL").c_str())) {
        SV_PeerDevPrint(from, PEERLINE_CONNECT, "Rejected a connection.\n");
    }
    return nullptr;
}
} // namespace

std::int32_t SV_UnguessableNumber() {
    std::array<std::uint8_t, 4> bytes{};
    Sys_RandomBytes(bytes);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                     static_cast<std::uint32_t>(bytes[2]) << 16 |
                                     static_cast<std::uint32_t>(bytes[3]) << 24);
}

void SVC_IssueChallenge(const peeraddr_t& from) {
    if (Cvar_IntegerOf("ui_singlePlayerActive") != 0) {
        return;
    }
    // The sender asking again keeps its record until a connect has used it; any other sender takes it over.
    challengeSlot_t& slot = challengeRecord(from);
    if (slot.connected != 0 || NET_CompareAdr(from, slot.address) == 0) {
        slot.address = from;
        slot.challenge = challengeFor(from, epochOf(svs.time));
        slot.time = slot.firstTime = svs.time;
        slot.connected = 0;
    }
    slot.pingTime = svs.time;
    NET_SendConnectionlessText(SIDE_SERVER, from, "challengeResponse %i", slot.challenge);
}

void SVC_DirectConnect(const peeraddr_t& from) {
    SV_PeerDevPrint(from, PEERLINE_CONNECT, "SVC_DirectConnect ()\n");
    char userinfo[MAX_STRING_CHARS];
    Jx_strncpyz(userinfo, Cmd_ArgAt(1), sizeof(userinfo));
    SV_CleanPeerName(userinfo);
    const int version = Str_ToInt(Info_ValueForKey(userinfo, "protocol"));
    if (version != PROTOCOL_VERSION) {
        if (refuseText(from, Str_FormatTemp("Server uses protocol version %i.\n", PROTOCOL_VERSION))) {
            SV_PeerDevPrint(from, PEERLINE_CONNECT, "    rejected connect from version %i\n", version);
        }
        return;
    }
    const std::int32_t challenge = Str_ToInt(Info_ValueForKey(userinfo, "challenge"));
    const int jxport = Str_ToInt(Info_ValueForKey(userinfo, "jxport")) & 0xffff;

    for (int i = 0; i < svs.clientCount; ++i) {
        const svClient_t& client = svs.clients[i];
        if (!sameSender(client, from, jxport)) {
            continue;
        }
        if (client.lastConnectTime != 0 && svs.time - client.lastConnectTime < svVars.reconnectLimit->integer * 1000) {
            // The same connect again from a slot that has not spoken since: the answer was lost on the way. It
            // is answered again, so that the player speaks before a full server gives the silent slot away.
            if (SV_SilentSinceConnect(client) && NET_CompareAdr(from, client.netchan.remoteAddress) != 0 &&
                client.netchan.jxport == jxport && client.challenge == challenge) {
                NET_SendConnectionlessText(SIDE_SERVER, from, "connectResponse");
                return;
            }
            if (refuseText(from, "Reconnect rejected : too soon\n")) {
                SV_PeerDevPrint(from, PEERLINE_CONNECT, "%s:reconnect rejected : too soon\n", NET_AddressText(from));
            }
            return;
        }
        break;
    }

    const bool loopback = NET_IsLoopbackAdr(from) != 0;
    const std::string address = loopback ? "localhost" : NET_AddressText(from);
    if (address.size() + std::strlen(userinfo) + 4 > MAX_STRING_CHARS - 1) {
        refuseText(from, "Userinfo string length exceeded.  Try removing setu cvars from your config.\n");
        return;
    }
    Info_SetValueForKey(userinfo, "ip", address.c_str());
    if (!loopback && addressHoldsItsShare(from, jxport)) {
        if (refuse(from, "Too many players from your address.")) {
            SV_PeerDevPrint(from, PEERLINE_CONNECT, "%s: too many slots from one address\n", NET_AddressText(from));
        }
        return;
    }
    if (!loopback && !checkChallenge(from, challenge)) {
        return;
    }

    svClient_t* slot = nullptr;
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t& client = svs.clients[i];
        if (client.state != CS_FREE && sameSender(client, from, jxport)) {
            SV_PeerPrint(from, PEERLINE_CONNECT, "%s:reconnect\n", NET_AddressText(from));
            if (client.state >= CS_CONNECTED && gvm != nullptr) {
                VM_Call(gvm, GMC_DISCONNECT, i);
            }
            slot = &client;
            break;
        }
    }
    if (slot == nullptr) {
        slot = findFreeSlot(from, userinfo);
        if (slot == nullptr) {
            return;
        }
    }

    // The slot starts afresh; its open download is closed first so that no handle is lost.
    SV_CloseDownload(slot);
    std::memset(slot, 0, sizeof(*slot));
    const int number = SV_ClientNumber(slot);
    slot->gentity = SV_GameEntityByNum(number);
    slot->challenge = challenge;
    Netchan_Prepare(SIDE_SERVER, &slot->netchan, from, jxport);
    Jx_strncpyz(slot->userinfo, userinfo, sizeof(slot->userinfo));

    if (const char* refusal = gvm != nullptr ? SV_GameConnect(number, 1, 0) : "no game running") {
        if (refuse(from, refusal)) {
            SV_PeerDevPrint(from, PEERLINE_CONNECT, "Game rejected a connection: %s.\n", refusal);
        }
        return;
    }
    SV_ApplyUserinfo(slot);
    if (slot->state == CS_ZOMBIE) {
        return;
    }
    NET_SendConnectionlessText(SIDE_SERVER, from, "connectResponse");
    SV_PeerDevPrint(from, PEERLINE_CONNECT, "Going from CS_FREE to CS_CONNECTED for %s\n", slot->name);
    slot->state = CS_CONNECTED;
    slot->nextSnapshotTime = svs.time;
    slot->lastPacketTime = svs.time;
    slot->lastConnectTime = svs.time;
    slot->gamestateMessageNum = -1;
    slot->deltaMessage = -1;
    slot->userinfoWindowEnd = 0;
    slot->userinfoChanges = 0;
    const int connected = SV_ConnectedSlotCount();
    if (connected == 1 || connected == svs.clientCount) {
        svs.nextHeartbeatTime = HEARTBEAT_NOW;
    }
}
