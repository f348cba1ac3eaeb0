// Bot client slots. The bot library itself is attached separately; without it the game module can still
// take slots for bots it drives itself.
#include "server/sv_local.h"

#include "core/common/common.h"
#include "core/strings/strings.h"

#include <cstring>

int SV_BotTakeClientSlot() {
    for (int i = 0; i < svs.clientCount; ++i) {
        svClient_t* client = &svs.clients[i];
        if (client->state != CS_FREE) {
            continue;
        }
        // A bot starts from a clean slot: nothing of the previous player's commands or times is kept.
        SV_CloseDownload(client);
        std::memset(client, 0, sizeof(*client));
        client->gentity = SV_GameEntityByNum(i);
        if (client->gentity != nullptr) {
            client->gentity->s.number = i;
        }
        client->state = CS_ACTIVE;
        client->lastPacketTime = svs.time;
        client->netchan.remoteAddress.type = ADR_BOT;
        client->rate = 16384;
        client->deltaMessage = -1;
        client->gamestateMessageNum = -1;
        return i;
    }
    return -1;
}

void SV_BotFreeClient(int number) {
    if (number < 0 || number >= svs.clientCount) {
        Com_RaiseError(ERRLVL_DROP, "SV_BotFreeClient: bad clientNum: %i", number);
    }
    svClient_t* client = &svs.clients[number];
    client->state = CS_FREE;
    client->name[0] = '\0';
    if (client->gentity != nullptr) {
        client->gentity->r.serverFlags &= ~SVF_BOT;
    }
    client->gentity = nullptr;
}

int SV_BotNextServerCommand(int number, char* buffer, int size) {
    if (number < 0 || number >= svs.clientCount) {
        return 0;
    }
    svClient_t* client = &svs.clients[number];
    client->lastPacketTime = svs.time; // a bot never times out
    if (client->reliableAcknowledge == client->reliableSequence) {
        return 0;
    }
    // The acknowledgement moves on even past an empty command, or the bot would read it forever.
    ++client->reliableAcknowledge;
    const char* command = client->reliableCommands[client->reliableAcknowledge & (MAX_RELIABLE_COMMANDS - 1)];
    if (command[0] == '\0') {
        return 0;
    }
    Jx_strncpyz(buffer, command, size);
    return 1;
}

int SV_BotSnapshotEntityNumber(int number, int index) {
    if (number < 0 || number >= svs.clientCount || svs.snapshotEntities == nullptr) {
        return -1;
    }
    const svClient_t* client = &svs.clients[number];
    const svSnapshotFrame_t& frame = client->frames[client->netchan.outgoingSequence & PACKET_MASK];
    if (index < 0 || index >= frame.numEntities) {
        return -1;
    }
    return svs.snapshotEntities[(frame.firstEntity + index) % svs.numSnapshotEntities].number;
}
