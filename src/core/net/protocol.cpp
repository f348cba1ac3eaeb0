// The scrambling both ends apply to sequenced messages, and the key of their user commands.
#include "core/net/protocol.h"

#include "core/strings/strings.h"

namespace {
constexpr int COMMAND_KEY_CHARS = 32;

// A command text reaches the client with '%' as '.', so both ends must read it that way or their keys differ.
char keyCharacter(char c) {
    return c == '%' ? '.' : c;
}
} // namespace

void NET_RollingXor(std::uint8_t* data, std::int32_t start, std::int32_t end, std::uint8_t keyByte,
                    const char* keyText) {
    std::uint8_t key = keyByte;
    std::int32_t index = 0;
    for (std::int32_t p = start; p < end; ++p) {
        if (keyText[index] == '\0') {
            index = 0;
        }
        const auto c = static_cast<std::uint8_t>(keyCharacter(keyText[index]));
        key = static_cast<std::uint8_t>(key ^ (c << (p & 1)));
        data[p] ^= key;
        if (keyText[index] != '\0') {
            ++index;
        }
    }
}

void MSG_PeekLongs(bitmsg_t* msg, bool fromStart, std::span<std::int32_t> values) {
    const std::int32_t readCount = msg->readCount;
    const std::int32_t bit = msg->bit;
    const std::int32_t byteMode = msg->byteMode;
    if (fromStart) {
        msg->readCount = 0;
        msg->bit = 0;
    }
    MSG_UseBitMode(msg);
    for (std::int32_t& value : values) {
        value = MSG_GetLong(msg);
    }
    msg->readCount = readCount;
    msg->bit = bit;
    msg->byteMode = byteMode;
}

std::int32_t NET_UserCommandKey(std::int32_t checksumFeed, std::int32_t messageAcknowledge, const char* commandText) {
    char text[COMMAND_KEY_CHARS + 1];
    int length = 0;
    for (; length < COMMAND_KEY_CHARS && commandText[length] != '\0'; ++length) {
        text[length] = keyCharacter(commandText[length]);
    }
    text[length] = '\0';
    return checksumFeed ^ messageAcknowledge ^ Com_NameHash(text, COMMAND_KEY_CHARS);
}
