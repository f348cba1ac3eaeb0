// Scrambling of sequenced message bodies: a rolling XOR keyed by the connection's challenge, a number of the
// message and a reliable command text that both ends hold.
#include "server/sv_local.h"

namespace {
// The numbers at the start of a message, read without moving its cursors.
void peekLongs(bitmsg_t* msg, bool fromStart, std::int32_t* out, int count) {
    const std::int32_t readCount = msg->readCount;
    const std::int32_t bit = msg->bit;
    const std::int32_t byteMode = msg->byteMode;
    if (fromStart) {
        msg->readCount = 0;
        msg->bit = 0;
    }
    MSG_UseBitMode(msg);
    for (int i = 0; i < count; ++i) {
        out[i] = MSG_GetLong(msg);
    }
    msg->readCount = readCount;
    msg->bit = bit;
    msg->byteMode = byteMode;
}
} // namespace

void SV_RollingXor(std::uint8_t* data, int start, int length, std::uint8_t keyByte, const char* keyText) {
    std::uint8_t key = keyByte;
    int index = 0;
    for (int p = start; p < length; ++p) {
        if (keyText[index] == '\0') {
            index = 0;
        }
        // The client stores '%' as '.', so both ends must roll it that way or their keys differ.
        const std::uint8_t c = keyText[index] == '%' ? '.' : static_cast<std::uint8_t>(keyText[index]);
        key = static_cast<std::uint8_t>(key ^ (c << (p & 1)));
        data[p] ^= key;
        if (keyText[index] != '\0') {
            ++index;
        }
    }
}

void SV_ScrambleServerMessage(svClient_t* client, bitmsg_t* msg) {
    constexpr int start = 4;
    if (msg->curSize < start) {
        return;
    }
    std::int32_t unused = 0;
    peekLongs(msg, true, &unused, 1);
    const auto keyByte = static_cast<std::uint8_t>(client->challenge ^ client->netchan.outgoingSequence);
    SV_RollingXor(msg->data, start, msg->curSize, keyByte, client->lastClientCommandString);
}

bool SV_UnscrambleClientMessage(svClient_t* client, bitmsg_t* msg) {
    const int start = msg->readCount + 12;
    if (msg->curSize <= start) {
        return false;
    }
    std::int32_t words[3];
    peekLongs(msg, false, words, 3);
    const auto keyByte = static_cast<std::uint8_t>(client->challenge ^ words[0] ^ words[1]);
    const char* keyText = client->reliableCommands[words[2] & (MAX_RELIABLE_COMMANDS - 1)];
    SV_RollingXor(msg->data, start, msg->curSize, keyByte, keyText);
    return true;
}
