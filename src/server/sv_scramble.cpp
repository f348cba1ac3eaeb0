// The server's end of the scrambling of sequenced message bodies: its keys come from the slot's challenge, a
// number of the message and a reliable command text that both ends hold.
#include "server/sv_local.h"

void SV_ScrambleServerMessage(svClient_t* client, bitmsg_t* msg) {
    if (msg->curSize < SERVER_MESSAGE_CLEAR_BYTES) {
        return;
    }
    const auto keyByte = static_cast<std::uint8_t>(client->challenge ^ client->netchan.outgoingSequence);
    NET_RollingXor(msg->data, SERVER_MESSAGE_CLEAR_BYTES, msg->curSize, keyByte, client->lastClientCommandString);
}

bool SV_UnscrambleClientMessage(svClient_t* client, bitmsg_t* msg) {
    const std::int32_t start = msg->readCount + CLIENT_MESSAGE_CLEAR_BYTES;
    if (msg->curSize <= start) {
        return false;
    }
    std::int32_t words[3];
    MSG_PeekLongs(msg, false, words);
    const auto keyByte = static_cast<std::uint8_t>(client->challenge ^ words[0] ^ words[1]);
    const char* keyText = client->reliableCommands[words[2] & (MAX_RELIABLE_COMMANDS - 1)];
    NET_RollingXor(msg->data, start, msg->curSize, keyByte, keyText);
    return true;
}
