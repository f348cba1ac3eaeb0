// Connectionless requests: the public queries, the remote console, and the leaky buckets that limit them per
// sender and overall.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/net/huffman.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <cstring>
#include <string>

struct requestBucket_t {
    std::int32_t type; // 0 free
    std::uint8_t address[10];
    std::int32_t lastTime;
    std::int8_t burst;
    std::int32_t hash;
    requestBucket_t* prev;
    requestBucket_t* next;
};

requestBucket_t* SV_BucketForAddress(const peeraddr_t& from, int burst, int period);
bool SV_BucketLimit(requestBucket_t* bucket, int maxBurst, int period);
bool SV_AddressLimit(const peeraddr_t& from, int burst, int period);

namespace {
constexpr int MAX_BUCKETS = 16384;
constexpr int BUCKET_HASHES = 1024;
constexpr int BUCKET_LOOK_AHEAD = 32; // buckets looked at past the hand for a free or idle one
constexpr int RCON_CAPTURE_BYTES = 1008;
constexpr int MAX_CHALLENGE_ARGUMENT = 128;

struct bucketState_t {
    requestBucket_t pool[MAX_BUCKETS];
    requestBucket_t* chains[BUCKET_HASHES];
    requestBucket_t outboundLimit; // getstatus and getinfo together
    requestBucket_t badRconLimit;
    int hand;              // the next pool bucket to give out
    serverSecret_t secret; // keys the chains' hash
};
bucketState_t buckets;

int keyLength(const peeraddr_t& address) {
    return address.type == ADR_IP ? 4 : address.type == ADR_IPX ? 10 : 0;
}

const std::uint8_t* keyBytes(const peeraddr_t& address) {
    return address.type == ADR_IPX ? address.ipx : address.ip;
}

constexpr int TRACE_QUOTE_CHARS = 64;

// At most TRACE_QUOTE_CHARS of a sender's text, for a trace.
std::string quoted(const char* text) {
    return std::string(text).substr(0, TRACE_QUOTE_CHARS);
}

void unlinkBucket(requestBucket_t* bucket) {
    if (bucket->prev != nullptr) {
        bucket->prev->next = bucket->next;
    } else {
        buckets.chains[bucket->hash] = bucket->next;
    }
    if (bucket->next != nullptr) {
        bucket->next->prev = bucket->prev;
    }
    *bucket = requestBucket_t{};
}

// A bucket for a new address. The pool is taken in turn from a hand that goes round it, so the bucket under
// the hand is the one given out longest ago: a few buckets past it are looked at for one that is free or
// idle (unused for longer than `idle` ms), and when none is, the one under the hand is given up. A pool full
// of senders that come and go (spoofed ones) so never shuts out a new address, and a new address costs a
// few steps, not a walk over the pool.
requestBucket_t* takeBucket(std::int32_t now, std::int32_t idle) {
    requestBucket_t* chosen = nullptr;
    for (int step = 0; step < BUCKET_LOOK_AHEAD && chosen == nullptr; ++step) {
        requestBucket_t* bucket = &buckets.pool[(buckets.hand + step) % MAX_BUCKETS];
        const std::int32_t age = now - bucket->lastTime;
        if (bucket->type == 0 || (bucket->lastTime > 0 && (age > idle || age < 0))) {
            chosen = bucket;
        }
    }
    if (chosen == nullptr) {
        chosen = &buckets.pool[buckets.hand];
    }
    buckets.hand = static_cast<int>(chosen - buckets.pool + 1) % MAX_BUCKETS;
    if (chosen->type != 0) {
        unlinkBucket(chosen);
    }
    return chosen;
}

// Output of the remote console goes back to the sender. A failed send (or a packet trace) prints, and that
// print would come back here: nested output is dropped while a flush is under way.
bool rconFlushing = false;

void SV_FlushRconOutput(const char* text) {
    if (rconFlushing || *text == '\0') {
        return;
    }
    struct flushScope_t {
        flushScope_t() { rconFlushing = true; }
        ~flushScope_t() { rconFlushing = false; }
    } scope;
    NET_SendConnectionlessText(SIDE_SERVER, svs.redirectAddress, "print\n%s", text);
}

// Ends capture however the command leaves, an error included.
struct captureScope_t {
    char* buffer;
    captureScope_t(char* b, int size) : buffer(b) { Com_StartCapture(buffer, size, SV_FlushRconOutput); }
    ~captureScope_t() { Com_StopCapture(); }
    captureScope_t(const captureScope_t&) = delete;
    captureScope_t& operator=(const captureScope_t&) = delete;
};

void SVC_Status(const peeraddr_t& from) {
    if (SV_AddressLimit(from, 10, 1000)) {
        SV_PeerDevPrint(from, PEERLINE_QUERY, "SVC_Status: rate limit from %s exceeded, dropping request\n",
                        NET_AddressText(from));
        return;
    }
    if (SV_BucketLimit(&buckets.outboundLimit, 10, 100)) {
        SV_PeerDevPrint(from, PEERLINE_QUERY, "SVC_Status: rate limit exceeded, dropping request\n");
        return;
    }
    if (std::strlen(Cmd_ArgAt(1)) > MAX_CHALLENGE_ARGUMENT) {
        return;
    }
    char info[MAX_STRING_CHARS];
    Jx_strncpyz(info, Cvar_BuildInfoString(CVAR_IN_SERVERINFO), sizeof(info));
    Info_SetValueForKey(info, "challenge", Cmd_ArgAt(1));
    std::string players;
    for (int i = 0; i < svs.clientCount; ++i) {
        const svClient_t& client = svs.clients[i];
        if (client.state < CS_CONNECTED) {
            continue;
        }
        const plstate_t* ps = SV_PlayerStateOfClient(i);
        const int score = ps != nullptr ? ps->persistant[PERSISTANT_SCORE] : 0;
        const char* line = Str_FormatTemp("%i %i \"%s\"\n", score, client.ping, client.name);
        if (players.size() + std::strlen(line) > MAX_MSGLEN - 1) {
            break;
        }
        players += line;
    }
    NET_SendConnectionlessText(SIDE_SERVER, from, "statusResponse\n%s\n%s", info, players.c_str());
}

void SVC_Info(const peeraddr_t& from) {
    if (Cvar_IntegerOf("ui_singlePlayerActive") != 0) {
        return;
    }
    if (SV_AddressLimit(from, 10, 1000)) {
        SV_PeerDevPrint(from, PEERLINE_QUERY, "SVC_Info: rate limit from %s exceeded, dropping request\n",
                        NET_AddressText(from));
        return;
    }
    if (SV_BucketLimit(&buckets.outboundLimit, 10, 100)) {
        SV_PeerDevPrint(from, PEERLINE_QUERY, "SVC_Info: rate limit exceeded, dropping request\n");
        return;
    }
    if (std::strlen(Cmd_ArgAt(1)) > MAX_CHALLENGE_ARGUMENT) {
        return;
    }
    int clients = 0;
    int humans = 0;
    for (int i = svVars.privateClients->integer; i < svs.clientCount; ++i) {
        if (i >= 0 && svs.clients[i].state >= CS_CONNECTED) {
            ++clients;
            humans += svs.clients[i].netchan.remoteAddress.type != ADR_BOT ? 1 : 0;
        }
    }
    char info[MAX_STRING_CHARS] = "";
    Info_SetValueForKey(info, "challenge", Cmd_ArgAt(1));
    Info_SetValueForKey(info, "protocol", Str_FormatTemp("%i", PROTOCOL_VERSION));
    Info_SetValueForKey(info, "hostname", svVars.hostname->value);
    Info_SetValueForKey(info, "mapname", Cvar_TextOf("mapname"));
    Info_SetValueForKey(info, "clients", Str_FormatTemp("%i", clients));
    Info_SetValueForKey(info, "g_humanplayers", Str_FormatTemp("%i", humans));
    Info_SetValueForKey(info, "sv_maxclients",
                        Str_FormatTemp("%i", svVars.maxclients->integer - svVars.privateClients->integer));
    Info_SetValueForKey(info, "gametype", Cvar_TextOf("g_gametype"));
    Info_SetValueForKey(info, "needpass", Str_FormatTemp("%i", Cvar_IntegerOf("g_needpass")));
    if (svVars.minPing->integer != 0) {
        Info_SetValueForKey(info, "minPing", svVars.minPing->value);
    }
    if (svVars.maxPing->integer != 0) {
        Info_SetValueForKey(info, "maxPing", svVars.maxPing->value);
    }
    if (*Cvar_TextOf("fs_game") != '\0') {
        Info_SetValueForKey(info, "game", Cvar_TextOf("fs_game"));
    }
    NET_SendConnectionlessText(SIDE_SERVER, from, "infoResponse\n%s", info);
}

// The command of an rcon line: past "rcon", its blanks, the password and its blanks.
std::string rconCommandText(const char* line) {
    const char* cursor = line + std::min<std::size_t>(4, std::strlen(line));
    while (*cursor == ' ') {
        ++cursor;
    }
    if (*cursor == '"') {
        const char* close = std::strchr(cursor + 1, '"');
        cursor = close != nullptr ? close + 1 : cursor + std::strlen(cursor);
    } else {
        while (*cursor != '\0' && *cursor != ' ') {
            ++cursor;
        }
    }
    while (*cursor == ' ') {
        ++cursor;
    }
    return std::string(cursor).substr(0, MAX_STRING_CHARS - 1);
}

// A right password is answered whatever its sender's bucket holds: anyone can send requests under the
// operator's address, and those alone would otherwise shut the operator out. Only a sender that knows the
// password gets past, so the pace is kept for wrong ones.
void SVC_RemoteCommand(const peeraddr_t& from) {
    const char* password = svVars.rconPassword->value;
    const bool valid = *password != '\0' && std::strcmp(Cmd_ArgAt(1), password) == 0;
    if (!valid && SV_AddressLimit(from, 10, 1000)) {
        SV_PeerDevPrint(from, PEERLINE_QUERY, "SVC_RemoteCommand: rate limit from %s exceeded, dropping request\n",
                        NET_AddressText(from));
        return;
    }
    if (!valid && SV_BucketLimit(&buckets.badRconLimit, 10, 1000)) {
        SV_PeerDevPrint(from, PEERLINE_QUERY, "SVC_RemoteCommand: rate limit exceeded, dropping request\n");
        return;
    }
    const std::string command = rconCommandText(Cmd_WholeLine());
    if (valid) {
        Com_Print("Rcon from %s: %s\n", NET_AddressText(from), SV_PrintableCommand(Cmd_ArgsJoinedFrom(2)).c_str());
    } else {
        SV_PeerPrint(from, PEERLINE_QUERY, "Bad rcon from %s: %s\n", NET_AddressText(from),
                     SV_PrintableCommand(Cmd_ArgsJoinedFrom(2)).c_str());
    }
    svs.redirectAddress = from;
    char captured[RCON_CAPTURE_BYTES];
    const captureScope_t capture(captured, sizeof(captured));
    if (*password == '\0') {
        Com_Print("No rconpassword set.\n");
    } else if (!valid) {
        Com_Print("Bad rconpassword.\n");
    } else {
        Cmd_RunLine(command.c_str());
    }
}
} // namespace

std::int32_t SV_AddressHash(const peeraddr_t& address) {
    const std::span<const std::uint8_t> key(keyBytes(address), static_cast<std::size_t>(keyLength(address)));
    return static_cast<std::int32_t>(SV_KeyedHash(buckets.secret, key) & (BUCKET_HASHES - 1));
}

requestBucket_t* SV_BucketForAddress(const peeraddr_t& from, int burst, int period) {
    const int length = keyLength(from);
    const std::int32_t hash = SV_AddressHash(from);
    const std::int32_t now = Sys_TimeMsec(0);
    for (requestBucket_t* bucket = buckets.chains[hash]; bucket != nullptr; bucket = bucket->next) {
        if (bucket->type == from.type && std::memcmp(bucket->address, keyBytes(from), length) == 0) {
            return bucket;
        }
    }
    requestBucket_t* taken = takeBucket(now, burst * period);
    taken->type = from.type;
    std::memcpy(taken->address, keyBytes(from), length);
    taken->lastTime = now;
    taken->burst = 0;
    taken->hash = hash;
    taken->prev = nullptr;
    taken->next = buckets.chains[hash];
    if (taken->next != nullptr) {
        taken->next->prev = taken;
    }
    buckets.chains[hash] = taken;
    return taken;
}

bool SV_BucketLimit(requestBucket_t* bucket, int maxBurst, int period) {
    if (bucket == nullptr) {
        return true;
    }
    const std::int32_t now = Sys_TimeMsec(0);
    const std::int32_t age = now - bucket->lastTime;
    const std::int32_t drained = age / period;
    if (bucket->burst < drained) {
        bucket->burst = 0;
        bucket->lastTime = now;
    } else {
        bucket->burst = static_cast<std::int8_t>(bucket->burst - drained);
        bucket->lastTime = now - age % period;
    }
    if (bucket->burst < maxBurst) {
        ++bucket->burst;
        return false;
    }
    return true;
}

bool SV_AddressLimit(const peeraddr_t& from, int burst, int period) {
    return SV_BucketLimit(SV_BucketForAddress(from, burst, period), burst, period);
}

void SV_ResetRequestBuckets() {
    std::memset(&buckets, 0, sizeof(buckets));
    buckets.secret = SV_DrawSecret();
    SV_ResetPeerLines();
}

void SV_DispatchOutOfBand(const peeraddr_t& from, bitmsg_t* msg) {
    MSG_StartRawRead(msg);
    MSG_GetLong(msg);
    if (msg->curSize >= 11 && std::memcmp(msg->data + 4, "connect", 7) == 0) {
        Huff_Expand(msg, 12);
    }
    const char* line = MSG_GetLine(msg);
    Cmd_SplitLine(line);
    const char* word = Cmd_ArgAt(0);
    SV_PeerDevPrint(from, PEERLINE_TRACE, "SV packet %s : %s\n", NET_AddressText(from), quoted(word).c_str());
    if (Str_ICompare(word, "getstatus") == 0) {
        SVC_Status(from);
    } else if (Str_ICompare(word, "getinfo") == 0) {
        SVC_Info(from);
    } else if (Str_ICompare(word, "getchallenge") == 0) {
        SVC_IssueChallenge(from);
    } else if (Str_ICompare(word, "connect") == 0) {
        SVC_DirectConnect(from);
    } else if (Str_ICompare(word, "rcon") == 0) {
        SVC_RemoteCommand(from);
    } else if (Str_ICompare(word, "disconnect") != 0) {
        SV_PeerDevPrint(from, PEERLINE_TRACE, "bad connectionless packet from %s:\n%s\n", NET_AddressText(from),
                        quoted(Cmd_WholeLine()).c_str());
    }
}
