// Client slots: running a client's messages, its reliable commands both ways, its moves, its userinfo and
// dropping it.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/console/cmd.h"
#include "core/console/cvar.h"
#include "core/net/delta.h"
#include "core/strings/strings.h"
#include "platform/net_sys.h"

#include <algorithm>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <string>

void SV_BotFreeClient(int client);

namespace {
constexpr int MAX_COMMAND_OVERFLOW = MAX_RELIABLE_COMMANDS + 1;
constexpr std::int32_t USERINFO_WINDOW_MSEC = 6000;
constexpr int MAX_USERINFO_CHANGES = 2;
// Game commands a player may send in one second before the server lets it go. Far more than a person types,
// and far fewer than the reliable ring of the others, which each such command (a chat line) may reach.
constexpr int MAX_GAME_COMMANDS_PER_SECOND = 32;
constexpr std::int32_t GAME_COMMAND_WINDOW_MSEC = 1000;

void SV_UserinfoCmd(svClient_t* client);
void stampAddress(svClient_t* client);

// A player reached over the network, whom the flood limits hold: not the local player, not a bot.
bool isPeer(const svClient_t& client) {
    const peeraddrtype_t type = client.netchan.remoteAddress.type;
    return type != ADR_LOOPBACK && type != ADR_BOT;
}

// Counts a game command of a peer; false, with the peer dropped, when it sent more in a second than any
// person does. Held or run, each one counts.
bool countGameCommand(svClient_t* client) {
    if (!isPeer(*client)) {
        return true;
    }
    if (svs.time >= client->gameCommandWindowEnd ||
        client->gameCommandWindowEnd - svs.time > GAME_COMMAND_WINDOW_MSEC) {
        client->gameCommandWindowEnd = svs.time + GAME_COMMAND_WINDOW_MSEC;
        client->gameCommandCount = 0;
    }
    if (++client->gameCommandCount <= MAX_GAME_COMMANDS_PER_SECOND) {
        return true;
    }
    SV_EvictClient(client, "Client command overflow");
    return false;
}
void SV_DisconnectCmd(svClient_t* client) {
    SV_EvictClient(client, SV_StringRef("DISCONNECTED").c_str());
}

struct builtinCommand_t {
    const char* name;
    void (*handler)(svClient_t* client);
};

constexpr builtinCommand_t builtinCommands[] = {
    {"userinfo", SV_UserinfoCmd}, {"disconnect", SV_DisconnectCmd}, {"cp", SV_CpCmd},         {"vdr", SV_VdrCmd},
    {"download", SV_DownloadCmd}, {"nextdl", SV_NextdlCmd},         {"stopdl", SV_StopdlCmd}, {"donedl", SV_DonedlCmd},
};

void SV_UserinfoCmd(svClient_t* client) {
    Jx_strncpyz(client->userinfo, Cmd_ArgAt(1), sizeof(client->userinfo));
    SV_CleanPeerName(client->userinfo);
    if (svs.time < client->userinfoWindowEnd) {
        if (++client->userinfoChanges > MAX_USERINFO_CHANGES) {
            SV_QueueServerCommand(client, "print \"@@@TOO_MANY_INFO\n\"\n");
            // The change is kept unapplied, but the address key is stamped again, so it cannot be forged.
            stampAddress(client);
            return;
        }
    } else {
        client->userinfoChanges = 0;
        client->userinfoWindowEnd = svs.time + USERINFO_WINDOW_MSEC;
    }
    SV_ApplyUserinfo(client);
    if (client->state != CS_ZOMBIE && gvm != nullptr) {
        VM_Call(gvm, GMC_USERINFO, SV_ClientNumber(client));
    }
}

// Reads one reliable client command; false when the client was dropped.
bool SV_ReadClientCommand(svClient_t* client, bitmsg_t* msg) {
    const std::int32_t number = MSG_GetLong(msg);
    char text[MAX_STRING_CHARS];
    Jx_strncpyz(text, MSG_GetString(msg), sizeof(text));
    if (MSG_ReadPastEnd(msg)) {
        return false;
    }
    if (number <= client->lastClientCommand) {
        return true;
    }
    SV_PeerDevPrint(client->netchan.remoteAddress, PEERLINE_MESSAGE, "clientCommand: %s : %i : %s\n", client->name,
                    number, SV_PrintableCommand(text).c_str());
    if (number > client->lastClientCommand + 1) {
        Com_Print("Client %s lost %i clientCommands\n", client->name, number - client->lastClientCommand - 1);
        SV_EvictClient(client, "Lost reliable commands");
        return false;
    }
    // Every remote player is held to the pace, from its connect on; the local player of a listen server and
    // the bots are not.
    const bool flooding = isPeer(*client) && svVars.floodProtect->integer != 0 && svs.time < client->nextReliableTime;
    client->nextReliableTime = svs.time + 1000;
    SV_RunClientCommandText(client, text, !flooding);
    client->lastClientCommand = number;
    Com_sprintf(client->lastClientCommandString, sizeof(client->lastClientCommandString), "%s", text);
    return true;
}

// Reads the user commands of a move, whose count SV_CheckClientMessage found in 1..MAX_PACKET_USERCMDS.
void SV_TakeUserMoves(svClient_t* client, bitmsg_t* msg, bool delta) {
    client->deltaMessage = delta ? client->messageAcknowledge : -1;
    const int count = MSG_GetByte(msg);
    const std::int32_t key =
        NET_UserCommandKey(sv.checksumFeed, client->messageAcknowledge,
                           client->reliableCommands[client->reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)]);
    inputcmd_t commands[MAX_PACKET_USERCMDS];
    const inputcmd_t empty{};
    for (int i = 0; i < count; ++i) {
        MSG_GetInputCmdDelta(msg, key, i == 0 ? &empty : &commands[i - 1], &commands[i]);
    }
    if (MSG_ReadPastEnd(msg)) {
        return;
    }
    client->frames[client->messageAcknowledge & PACKET_MASK].ackedTime = svs.time;
    if (client->state == CS_PRIMED) {
        SV_EnterWorld(client, &commands[0]);
    }
    if (SV_PureChecksApply() && client->pureAuthentic == 0) {
        SV_EvictClient(client, "Cannot validate pure client!");
        return;
    }
    if (client->state != CS_ACTIVE) {
        client->deltaMessage = -1;
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (commands[i].serverTime > commands[count - 1].serverTime ||
            commands[i].serverTime <= client->lastUsercmd.serverTime) {
            continue;
        }
        SV_RunUserMove(client, &commands[i]);
    }
}

// Reads the two acknowledgements. One outside the commands in flight ends the message; from a keyed message
// it then stands for the last queued command. A message anyone could have sent moves them only forward, and
// no further than what was sent, so that a forger can neither have a player's commands sent again until its
// ring overflows nor its delta base moved back.
void readAcknowledgements(svClient_t* client, bitmsg_t* msg, bool keyed, bool* ignoreRest) {
    const std::int32_t messageAck = MSG_GetLong(msg);
    const std::int32_t reliableAck = MSG_GetLong(msg);
    *ignoreRest = false;
    if (messageAck < 0 || MSG_ReadPastEnd(msg)) {
        *ignoreRest = true;
        return;
    }
    const bool inFlight =
        reliableAck >= client->reliableSequence - MAX_RELIABLE_COMMANDS && reliableAck <= client->reliableSequence;
    if (!keyed) {
        if (messageAck > client->messageAcknowledge && messageAck < client->netchan.outgoingSequence) {
            client->messageAcknowledge = messageAck;
        }
        if (inFlight && reliableAck > client->reliableAcknowledge && reliableAck <= client->reliableSent) {
            client->reliableAcknowledge = reliableAck;
        }
        *ignoreRest = !inFlight;
        return;
    }
    // An acknowledgement of a message not yet sent is a lie: keep the old one.
    if (messageAck < client->netchan.outgoingSequence) {
        client->messageAcknowledge = messageAck;
    }
    client->reliableAcknowledge = inFlight ? reliableAck : client->reliableSequence;
    *ignoreRest = !inFlight;
}
// The address key is the server's: every spelling of it goes, then it is set afresh and must read back.
void stampAddress(svClient_t* client) {
    const std::string address = NET_IsLoopbackAdr(client->netchan.remoteAddress) != 0
                                    ? "localhost"
                                    : NET_AddressText(client->netchan.remoteAddress);
    for (int guard = 0; guard < 8 && *Info_ValueForKey(client->userinfo, "ip") != '\0'; ++guard) {
        Info_RemoveKey(client->userinfo, "ip");
        Info_RemoveKey(client->userinfo, "IP");
        Info_RemoveKey(client->userinfo, "Ip");
        Info_RemoveKey(client->userinfo, "iP");
    }
    if (std::strlen(client->userinfo) + address.size() + 4 < MAX_STRING_CHARS) {
        Info_SetValueForKey(client->userinfo, "ip", address.c_str());
    }
    if (address != Info_ValueForKey(client->userinfo, "ip")) {
        SV_EvictClient(client, "userinfo string length exceeded");
    }
}
} // namespace

clientMessageFault_t SV_CheckClientMessage(const bitmsg_t& received) {
    bitmsg_t msg = received;
    MSG_UseBitMode(&msg);
    for (int i = 0; i < 3; ++i) {
        MSG_GetLong(&msg); // server identifier and the two acknowledgements
    }
    // Whether the cursor stands at the end: a writer's size is one byte past the byte its last bit is in.
    const auto atEnd = [&msg] { return msg.bit / 8 + 1 >= msg.curSize; };
    for (;;) {
        const int op = MSG_GetByte(&msg);
        if (MSG_ReadPastEnd(&msg)) {
            return CMF_SHORT;
        }
        if (op == CLOP_COMMAND) {
            MSG_GetLong(&msg);
            MSG_GetString(&msg);
            if (MSG_ReadPastEnd(&msg)) {
                return CMF_SHORT;
            }
            continue;
        }
        if (op == CLOP_MOVE || op == CLOP_MOVE_NODELTA) {
            const int count = MSG_GetByte(&msg);
            if (count < 1) {
                return CMF_NO_USERCMDS;
            }
            if (count > MAX_PACKET_USERCMDS) {
                return CMF_MANY_USERCMDS;
            }
            // The fields a delta holds do not depend on its key.
            inputcmd_t previous{};
            for (int i = 0; i < count; ++i) {
                inputcmd_t next{};
                MSG_GetInputCmdDelta(&msg, 0, &previous, &next);
                previous = next;
            }
            if (MSG_ReadPastEnd(&msg)) {
                return CMF_SHORT;
            }
            // The server reads nothing after a move; the player's program ends the message there.
            if (atEnd()) {
                return CMF_NONE;
            }
            if (MSG_GetByte(&msg) != CLOP_END || MSG_ReadPastEnd(&msg)) {
                return CMF_TRAILING_BYTES;
            }
        } else if (op != CLOP_END) {
            return CMF_BAD_OPERATION;
        }
        return atEnd() ? CMF_NONE : CMF_TRAILING_BYTES;
    }
}

void SV_RunClientMessage(svClient_t* client, bitmsg_t* msg, bool keyed) {
    client->gamestateThisMessage = 0;
    MSG_UseBitMode(msg);
    const std::int32_t serverId = MSG_GetLong(msg);
    bool ignoreRest = false;
    readAcknowledgements(client, msg, keyed, &ignoreRest);
    if (ignoreRest) {
        return;
    }
    if (serverId == sv.serverId || client->downloadName[0] != '\0') {
        if (client->mapTimeOffset != 0 && serverId == sv.serverId) {
            Com_DevPrint("%s acknowledged gamestate\n", client->name);
            client->mapTimeOffset = 0;
        }
        for (;;) {
            const int op = MSG_GetByte(msg);
            if (op == CLOP_COMMAND && !keyed) {
                MSG_GetLong(msg);
                MSG_GetString(msg);
                continue;
            }
            if (op == CLOP_COMMAND) {
                if (!SV_ReadClientCommand(client, msg) || client->state == CS_ZOMBIE) {
                    return;
                }
                continue;
            }
            if (op == CLOP_MOVE || op == CLOP_MOVE_NODELTA) {
                SV_TakeUserMoves(client, msg, op == CLOP_MOVE);
            }
            return;
        }
    }
    // A player in the world who names another map has lost nothing a message in the clear can show.
    if (!keyed && client->state == CS_ACTIVE) {
        return;
    }
    if (serverId != sv.restartedServerId && client->messageAcknowledge > client->gamestateMessageNum) {
        SV_PeerDevPrint(client->netchan.remoteAddress, PEERLINE_MESSAGE, "%s : dropped gamestate, resending\n",
                        client->name);
        SV_ResendGameState(client);
    }
}

void SV_RunClientCommandText(svClient_t* client, const char* text, bool allowed) {
    Cmd_SplitLine(text);
    for (const builtinCommand_t& command : builtinCommands) {
        if (std::strcmp(Cmd_ArgAt(0), command.name) == 0) {
            command.handler(client);
            return;
        }
    }
    if (!countGameCommand(client)) {
        return;
    }
    if (allowed && sv.state == SRV_GAME && (client->state == CS_PRIMED || client->state == CS_ACTIVE) &&
        gvm != nullptr) {
        Cmd_CleanArgs();
        VM_Call(gvm, GMC_CLIENT_CMD, SV_ClientNumber(client));
        return;
    }
    if (!allowed) {
        SV_PeerDevPrint(client->netchan.remoteAddress, PEERLINE_MESSAGE, "client text ignored for %s: %s\n",
                        client->name, SV_PrintableCommand(Cmd_ArgAt(0)).c_str());
    }
}

void SV_RunUserMove(svClient_t* client, const inputcmd_t* cmd) {
    client->lastUsercmd = *cmd;
    if (client->state == CS_ACTIVE && gvm != nullptr) {
        VM_Call(gvm, GMC_THINK, SV_ClientNumber(client));
    }
}

void SV_EnterWorld(svClient_t* client, const inputcmd_t* cmd) {
    Com_DevPrint("Going from CS_PRIMED to CS_ACTIVE for %s\n", client->name);
    client->state = CS_ACTIVE;
    SV_FlushConfigstringUpdates(client);
    const int number = SV_ClientNumber(client);
    client->gentity = SV_GameEntityByNum(number);
    if (client->gentity != nullptr) {
        client->gentity->s.number = number;
    }
    client->userinfoWindowEnd = 0;
    client->userinfoChanges = 0;
    client->deltaMessage = -1;
    client->nextSnapshotTime = svs.time;
    client->lastUsercmd = *cmd;
    if (gvm != nullptr) {
        VM_Call(gvm, GMC_BEGIN, number);
    }
}

void SV_QueueServerCommand(svClient_t* client, const char* text) {
    client->reliableSequence++;
    // Equality, not more: the drop below broadcasts through here again and must not recurse into it.
    if (client->reliableSequence - client->reliableAcknowledge == MAX_COMMAND_OVERFLOW) {
        Com_Print("===== pending server commands =====\n");
        for (int i = client->reliableAcknowledge + 1; i < client->reliableSequence; ++i) {
            Com_Print("cmd %5d: %s\n", i, client->reliableCommands[i & (MAX_RELIABLE_COMMANDS - 1)]);
        }
        Com_Print("cmd %5d: %s\n", client->reliableSequence, text);
        SV_EvictClient(client, "Server command overflow");
        return;
    }
    Jx_strncpyz(client->reliableCommands[client->reliableSequence & (MAX_RELIABLE_COMMANDS - 1)], text,
                MAX_STRING_CHARS);
}

void SV_SendServerText(svClient_t* client, const char* format, ...) {
    static char message[MAX_MSGLEN];
    va_list args;
    va_start(args, format);
    Str_VFormat(message, sizeof(message), format, args);
    va_end(args);
    if (std::strlen(message) >= MAX_STRING_CHARS - 1) {
        return;
    }
    if (client != nullptr) {
        SV_QueueServerCommand(client, message);
        return;
    }
    if (Cvar_IntegerOf("dedicated") != 0 && std::strncmp(message, "print", 5) == 0) {
        Com_Print("broadcast: %s\n", SV_PrintableCommand(message).c_str());
    }
    // Copied, since queueing may drop a client, which broadcasts again into the static buffer.
    const std::string text = message;
    for (int i = 0; i < svs.clientCount; ++i) {
        if (svs.clients[i].state >= CS_PRIMED) {
            SV_QueueServerCommand(&svs.clients[i], text.c_str());
        }
    }
}

void SV_EvictClient(svClient_t* client, const char* reason) {
    if (client->state == CS_ZOMBIE) {
        return;
    }
    const std::string why = reason != nullptr ? reason : "";
    const bool isBot = client->gentity != nullptr && (client->gentity->r.serverFlags & SVF_BOT) != 0;
    if (!isBot) {
        for (challengeSlot_t& c : svs.challenges) {
            if (NET_CompareAdr(client->netchan.remoteAddress, c.address) != 0) {
                c.connected = 0;
                break;
            }
        }
    }
    SV_CloseDownload(client);
    SV_SendServerText(nullptr, "print \"%s^7 %s\n\"", client->name, why.c_str());
    Com_DevPrint("Going to CS_ZOMBIE for %s\n", client->name);
    client->state = CS_ZOMBIE;
    if (gvm != nullptr) {
        VM_Call(gvm, GMC_DISCONNECT, SV_ClientNumber(client));
    }
    SV_SendServerText(client, "disconnect \"%s\"", why.c_str());
    if (client->netchan.remoteAddress.type == ADR_BOT) {
        SV_BotFreeClient(SV_ClientNumber(client));
    }
    SV_SetUserinfo(SV_ClientNumber(client), "");
    if (SV_ConnectedSlotCount() == 0) {
        svs.nextHeartbeatTime = HEARTBEAT_NOW;
    }
}

bool SV_SilentSinceConnect(const svClient_t& client) {
    return client.state == CS_CONNECTED && client.gamestateMessageNum == -1 &&
           client.netchan.remoteAddress.type != ADR_BOT;
}

void SV_CleanPeerName(char* userinfo) {
    std::string name = Info_ValueForKey(userinfo, "name");
    const auto control = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; };
    if (std::none_of(name.begin(), name.end(), control)) {
        return;
    }
    std::erase_if(name, control);
    Info_SetValueForKey(userinfo, "name", name.c_str());
}

void SV_ApplyUserinfo(svClient_t* client) {
    Jx_strncpyz(client->name, Info_ValueForKey(client->userinfo, "name"), sizeof(client->name));
    const bool lan = Sys_AddressOnLAN(client->netchan.remoteAddress) != 0;
    if (lan && Cvar_IntegerOf("dedicated") != 2 && svVars.lanForceRate->integer == 1) {
        client->rate = 99999;
    } else {
        const char* rate = Info_ValueForKey(client->userinfo, "rate");
        client->rate = *rate == '\0' ? 3000 : std::clamp(Str_ToInt(rate), 1000, 90000);
    }
    const char* handicap = Info_ValueForKey(client->userinfo, "handicap");
    if (*handicap != '\0') {
        const int value = Str_ToInt(handicap);
        if (value < 1 || value > 100 || std::strlen(handicap) > 4) {
            Info_SetValueForKey(client->userinfo, "handicap", "100");
        }
    }
    const int fps = std::max(1, svVars.fps->integer);
    const char* snaps = Info_ValueForKey(client->userinfo, "snaps");
    if (*snaps == '\0') {
        client->snapshotMsec = 1000 / fps;
    } else {
        const int value = Str_ToInt(snaps);
        client->snapshotMsec = value >= 1 ? 1000 / std::min(fps, value) : 1000;
    }
    stampAddress(client);
}

void SV_GetUserinfo(int slot, char* buffer, int size) {
    if (size < 1) {
        Com_RaiseError(ERRLVL_DROP, "SV_GetUserinfo: bufferSize == %i", size);
    }
    if (slot < 0 || slot >= svs.clientCount) {
        Com_RaiseError(ERRLVL_DROP, "SV_GetUserinfo: bad index %i\n", slot);
    }
    Jx_strncpyz(buffer, svs.clients[slot].userinfo, size);
}

void SV_SetUserinfo(int slot, const char* text) {
    if (slot < 0 || slot >= svs.clientCount) {
        Com_RaiseError(ERRLVL_DROP, "SV_SetUserinfo: bad index %i\n", slot);
    }
    svClient_t& client = svs.clients[slot];
    Jx_strncpyz(client.userinfo, text != nullptr ? text : "", sizeof(client.userinfo));
    Jx_strncpyz(client.name, Info_ValueForKey(client.userinfo, "name"), sizeof(client.name));
}
