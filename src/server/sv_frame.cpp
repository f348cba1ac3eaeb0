// The server in time: fixed game frames, time-outs, snapshot delivery, master heartbeats, and the sorting of
// received datagrams.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/common/events.h"
#include "core/common/hooks.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <cstring>

namespace {
constexpr std::int32_t TIME_WRAP_LIMIT = 0x70000001;
constexpr std::int32_t RING_INDEX_LIMIT = 0x7ffffffe;
constexpr std::int32_t MASTER_RESOLVE_MSEC = 86400000;
constexpr std::int32_t SILENT_CONNECT_MSEC = 15000; // a connect answered, then no packet: the slot is freed
constexpr std::int32_t SILENT_JOINING_MSEC = 60000; // not yet in the game and silent: the slot is freed

struct masterServerSlot_t {
    peeraddr_t address;
    std::int32_t resolvedTime;
};

struct frameState_t {
    masterServerSlot_t masters[MAX_MASTERS];
    std::int32_t hostnameModificationCount;
};
frameState_t frameState;

bool isDedicated() {
    return Cvar_IntegerOf("dedicated") != 0;
}

bool SV_UpdatePause() {
    if (Cvar_IntegerOf("cl_paused") == 0) {
        return false;
    }
    int humans = 0;
    for (int i = 0; i < svs.clientCount; ++i) {
        if (svs.clients[i].state >= CS_CONNECTED && svs.clients[i].netchan.remoteAddress.type != ADR_BOT) {
            ++humans;
        }
    }
    if (humans > 1) {
        if (Cvar_IntegerOf("sv_paused") != 0) {
            Cvar_AssignCore("sv_paused", "0", true);
        }
        return false;
    }
    if (Cvar_IntegerOf("sv_paused") == 0) {
        Cvar_AssignCore("sv_paused", "1", true);
    }
    return true;
}

void SV_UpdatePings() {
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t* client = &svs.clients[i];
        if (client->state != CS_ACTIVE || client->gentity == nullptr) {
            client->ping = 999;
            continue;
        }
        if ((client->gentity->r.serverFlags & SVF_BOT) != 0) {
            client->ping = 0;
            continue;
        }
        int total = 0;
        int count = 0;
        for (const svSnapshotFrame_t& frame : client->frames) {
            if (frame.ackedTime > 0) {
                total += frame.ackedTime - frame.sentTime;
                ++count;
            }
        }
        client->ping = count == 0 ? 999 : total / count;
        if (client->ping > 999) {
            client->ping = 999;
        }
        if (plstate_t* ps = SV_PlayerStateOfClient(i)) {
            ps->ping = client->ping;
        }
    }
}

void SV_CheckClientTimeouts() {
    const std::int32_t dropPoint = svs.time - 1000 * svVars.timeout->integer;
    const std::int32_t zombiePoint = svs.time - 1000 * svVars.zombietime->integer;
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t* client = &svs.clients[i];
        if (client->lastPacketTime > svs.time) {
            client->lastPacketTime = svs.time;
        }
        if (client->state == CS_ZOMBIE && client->lastPacketTime < zombiePoint) {
            Com_DevPrint("Going from CS_ZOMBIE to CS_FREE for %s\n", client->name);
            client->state = CS_FREE;
            continue;
        }
        // Given back long before the usual time-out, so that connects alone cannot hold the server's slots. A
        // slot that has not reached the game and went quiet holds no player either (one that downloads keeps
        // acknowledging blocks; one that loads a map speaks again well within the minute).
        const bool joining = client->state == CS_CONNECTED || client->state == CS_PRIMED;
        if ((SV_SilentSinceConnect(*client) && svs.time - client->lastConnectTime > SILENT_CONNECT_MSEC) ||
            (joining && client->netchan.remoteAddress.type != ADR_BOT &&
             svs.time - client->lastPacketTime > SILENT_JOINING_MSEC)) {
            SV_EvictClient(client, "timed out");
            client->state = CS_FREE;
            continue;
        }
        if (client->state >= CS_CONNECTED && client->lastPacketTime < dropPoint) {
            if (++client->timeoutCount > 5) {
                SV_EvictClient(client, "timed out");
                client->state = CS_FREE;
            }
            continue;
        }
        client->timeoutCount = 0;
    }
}

void SV_SanitizeHostname() {
    configVar_t* hostname = svVars.hostname;
    if (hostname->modificationCount == frameState.hostnameModificationCount) {
        return;
    }
    frameState.hostnameModificationCount = hostname->modificationCount;
    char text[MAX_STRING_CHARS];
    Jx_strncpyz(text, hostname->value, sizeof(text));
    bool replaced = false;
    for (char* c = text; *c != '\0'; ++c) {
        if (*c == '\\' || *c == ';' || *c == '"') {
            *c = '.';
            replaced = true;
        }
    }
    if (replaced) {
        Cvar_Assign("sv_hostname", text);
        frameState.hostnameModificationCount = hostname->modificationCount;
    }
}

void runGameFrames(std::int32_t frameMsec) {
    while (sv.timeResidual >= frameMsec) {
        svs.time += frameMsec;
        sv.timeResidual -= frameMsec;
        sv.time += frameMsec;
        VM_Call(gvm, GMC_RUN_FRAME, sv.time);
    }
}

// Prints why a message was not run: the faults a player's own program can cause name themselves, the others
// (noise from a wrong key, a cut datagram) pass in silence like the channel's refusals.
void reportFault(svClient_t* client, clientMessageFault_t fault) {
    const peeraddr_t& from = client->netchan.remoteAddress;
    switch (fault) {
    case CMF_BAD_OPERATION:
        SV_PeerPrint(from, PEERLINE_MESSAGE, "WARNING: bad command byte for client %i\n", SV_ClientNumber(client));
        break;
    case CMF_NO_USERCMDS: SV_PeerPrint(from, PEERLINE_MESSAGE, "cmdCount < 1\n"); break;
    case CMF_MANY_USERCMDS: SV_PeerPrint(from, PEERLINE_MESSAGE, "cmdCount > MAX_PACKET_USERCMDS\n"); break;
    default: break;
    }
}

// One datagram of a slot's channel. Nothing it asks for takes effect before it has passed every check for
// this slot: the channel's (a sequence newer than the last one taken, whole fragments), then the message's
// own, read through to its end once unscrambled. The scrambler is keyed by the slot's challenge, so a forger
// who lacks it unscrambles noise, which does not read as a message. A message too short to reach the
// scrambled bytes (a bare channel header, acknowledgements, a short move) proves nothing: it keeps the slot
// alive and its acknowledgements and moves count, as a player's program sends such messages too, but it moves
// neither the slot's port nor its sequence, and runs no reliable command.
void runChannelPacket(svClient_t* client, const peeraddr_t& from, bitmsg_t* msg) {
    std::int32_t sequence = 0;
    if (Netchan_CheckPacket(&client->netchan, msg, &sequence) == 0) {
        return;
    }
    const bool keyed = SV_UnscrambleClientMessage(client, msg);
    const clientMessageFault_t fault = SV_CheckClientMessage(*msg);
    if (fault != CMF_NONE) {
        reportFault(client, fault);
        return;
    }
    if (keyed) {
        Netchan_TakeSequence(&client->netchan, sequence);
        if (client->netchan.remoteAddress.port != from.port) {
            SV_PeerPrint(client->netchan.remoteAddress, PEERLINE_CHANNEL,
                         "SV_ReadPackets: fixing up a translated port\n");
            client->netchan.remoteAddress.port = from.port;
        }
    }
    if (client->state == CS_ZOMBIE) {
        return;
    }
    client->lastPacketTime = svs.time;
    SV_RunClientMessage(client, msg, keyed);
}
} // namespace

void SV_AdvanceFrame(std::int32_t msec) {
    if (svVars.killserver != nullptr && svVars.killserver->integer != 0) {
        SV_StopServer("Server was killed.\n");
        Cvar_Assign("sv_killserver", "0");
        return;
    }
    if (Cvar_IntegerOf("sv_running") == 0 || SV_UpdatePause()) {
        return;
    }
    if (svVars.fps->integer < 1) {
        Cvar_Assign("sv_fps", "10");
    }
    const float timescale = Cvar_NumberOf("timescale");
    // Whole milliseconds of a frame first, then scaled.
    const std::int32_t unscaledMsec = 1000 / svVars.fps->integer;
    std::int32_t frameMsec = static_cast<std::int32_t>(static_cast<float>(unscaledMsec) * timescale);
    if (frameMsec < 1) {
        Cvar_Assign("timescale", Str_FormatTemp("%f", svVars.fps->integer / 1000.0));
        frameMsec = 1;
    }
    sv.timeResidual += msec;
    if (!isDedicated()) {
        SV_BotRunFrame(sv.time + sv.timeResidual);
    }
    if (isDedicated() && sv.timeResidual < frameMsec && timescale >= 1.0f) {
        return;
    }
    if (svs.time >= TIME_WRAP_LIMIT) {
        SV_StopServer("Restarting server due to time wrapping");
        Cbuf_AddText(Str_FormatTemp("map %s\n", Cvar_TextOf("mapname")));
        return;
    }
    if (svs.nextSnapshotEntities >= RING_INDEX_LIMIT - svs.numSnapshotEntities) {
        SV_StopServer("Restarting server due to numSnapshotEntities wrapping");
        Cbuf_AddText(Str_FormatTemp("map %s\n", Cvar_TextOf("mapname")));
        return;
    }
    if (sv.restartTime != 0 && sv.time >= sv.restartTime) {
        sv.restartTime = 0;
        Cbuf_AddText("map_restart 0\n");
        return;
    }
    if ((cvar_changedFlags & CVAR_IN_SERVERINFO) != 0) {
        SV_SetConfigstring(CSI_SERVERINFO, Cvar_BuildInfoString(CVAR_IN_SERVERINFO));
        cvar_changedFlags &= ~CVAR_IN_SERVERINFO;
    }
    if ((cvar_changedFlags & CVAR_IN_SYSTEMINFO) != 0) {
        SV_SetConfigstring(CSI_SYSTEMINFO, Cvar_BuildBigInfoString(CVAR_IN_SYSTEMINFO));
        cvar_changedFlags &= ~CVAR_IN_SYSTEMINFO;
    }
    const bool speeds = Cvar_IntegerOf("com_speeds") != 0;
    const std::int32_t gameStart = speeds ? Sys_TimeMsec(0) : 0;
    SV_UpdatePings();
    if (isDedicated()) {
        SV_BotRunFrame(sv.time);
    }
    if (gvm != nullptr) {
        runGameFrames(frameMsec);
    }
    SV_RendererMapTime(sv.time);
    if (speeds) {
        com_frameTimings.gameMsec = Sys_TimeMsec(0) - gameStart;
    }
    SV_CheckClientTimeouts();
    SV_SendOwedGameStates();
    SV_DeliverSnapshots();
    SV_SanitizeHostname();
    SV_HeartbeatMasters();
}

void SV_HeartbeatMasters() {
    if (Cvar_IntegerOf("dedicated") != 2 || svs.time < svs.nextHeartbeatTime) {
        return;
    }
    svs.nextHeartbeatTime = svs.time + HEARTBEAT_MSEC;
    const std::int32_t clock = Com_EventClock();
    for (int i = 0; i < MAX_MASTERS; ++i) {
        configVar_t* variable = svVars.masters[i];
        if (variable == nullptr || variable->value[0] == '\0') {
            continue;
        }
        masterServerSlot_t& slot = frameState.masters[i];
        if (variable->modified != 0 || clock < slot.resolvedTime || clock - slot.resolvedTime > MASTER_RESOLVE_MSEC) {
            variable->modified = 0;
            slot.resolvedTime = clock;
            Com_Print("Resolving %s\n", variable->value);
            if (NET_ParseAddress(variable->value, &slot.address) == 0) {
                Com_Print("Couldn't resolve address: %s\n", variable->value);
                Cvar_Assign(variable->name, "");
                variable->modified = 0;
                continue;
            }
            if (std::strchr(variable->value, ':') == nullptr) {
                slot.address.port = NET_PortField(PORT_MASTER);
            }
            Com_Print("%s resolved to %i.%i.%i.%i:%i\n", variable->value, slot.address.ip[0], slot.address.ip[1],
                      slot.address.ip[2], slot.address.ip[3], NET_PortOf(slot.address));
        }
        Com_Print("Sending heartbeat to %s\n", variable->value);
        NET_SendConnectionlessText(SIDE_SERVER, slot.address, "heartbeat %s\n", HEARTBEAT_GAME);
    }
}

void SV_FinalHeartbeat() {
    for (int i = 0; i < 2; ++i) {
        // Each of the two goes at once: the first one moved the due time five minutes on.
        svs.nextHeartbeatTime = -9999;
        SV_HeartbeatMasters();
    }
}

void SV_ReadPackets(const peeraddr_t& from, bitmsg_t* msg) {
    if (NET_IsConnectionless(*msg)) {
        SV_DispatchOutOfBand(from, msg);
        return;
    }
    MSG_StartRawRead(msg);
    MSG_GetLong(msg);
    const int jxport = MSG_GetShort(msg) & 0xffff;
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t* client = &svs.clients[i];
        if (client->state == CS_FREE || NET_CompareBaseAdr(from, client->netchan.remoteAddress) == 0 ||
            (client->netchan.jxport & 0xffff) != jxport) {
            continue;
        }
        runChannelPacket(client, from, msg);
        return;
    }
    // Anyone can send such a datagram, from any address: the answer goes out at the request limit's pace.
    if (!SV_AddressLimit(from, 10, 1000)) {
        NET_SendConnectionlessText(SIDE_SERVER, from, "disconnect");
    }
}

void SV_PacketEvent(const peeraddr_t& from, bitmsg_t* msg) {
    if (Cvar_IntegerOf("sv_running") == 0) {
        return;
    }
    SV_ReadPackets(from, msg);
}
