// Datagrams into a connected client's slot. The input is a series of messages, each after a 2-byte length;
// a length with its top bit set sends the bytes raw, anything else sends them as the body of a validly
// sequenced and scrambled client message, so that the parser behind the channel sees them.
#include "../server_support/fuzz_server.h"

#include "core/net/bitmsg.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// The client's half of the connection. It outlives a single input, so channel sequence numbers
// carry on from one input to the next.
struct fuzzClient_t {
    seqchannel_t channel{};
    bool connected = false;
};

// Takes the server's replies off the loopback queue and discards them. They never pass through the
// client's channel, so they do not advance its incoming sequence.
void drainClientSide() {
    static std::uint8_t buffer[MAX_MSGLEN];
    peeraddr_t from;
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    while (NET_TakeLoopbackPacket(SIDE_CLIENT, &from, &msg) != 0) {
    }
}

// Delivers what the client side has queued to the server, then throws the answers away.
void pumpServerSide() {
    static std::uint8_t buffer[MAX_MSGLEN];
    peeraddr_t from;
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    while (NET_TakeLoopbackPacket(SIDE_SERVER, &from, &msg) != 0) {
        fuzzsupport::sendFrom(from, buffer, static_cast<std::size_t>(msg.curSize));
    }
    drainClientSide();
}

void connect(fuzzClient_t& client) {
    peeraddr_t from{};
    from.type = ADR_LOOPBACK;
    const std::string text = "connect \"\\name\\fuzz\\protocol\\2004\\challenge\\0\\jxport\\" +
                             std::to_string(Cvar_IntegerOf("net_jxport")) + "\"";
    // The length includes the terminating zero. The port in the text is the same variable that
    // Netchan_Prepare receives below, so both name one channel.
    NET_SendConnectionlessData(SIDE_CLIENT, from, text.c_str(), static_cast<int>(text.size() + 1));
    pumpServerSide();
    Netchan_Prepare(SIDE_CLIENT, &client.channel, from, Cvar_IntegerOf("net_jxport"));
    client.connected = svs.clients != nullptr && svs.clients[0].state >= CS_CONNECTED;
}

void sendBody(fuzzClient_t& client, const std::uint8_t* body, std::size_t length) {
    const svClient_t& slot = svs.clients[0];
    static std::uint8_t buffer[MAX_MSGLEN];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, buffer, sizeof(buffer));
    const std::int32_t reliableAck = slot.reliableSequence;
    // These three longs form a 12-byte header that stays unscrambled, since NET_RollingXor starts
    // at offset 12. The key mixes the same server id, incoming sequence and acknowledged command
    // that the header announces, so they must change together.
    MSG_PutLong(&msg, sv.serverId);
    MSG_PutLong(&msg, client.channel.incomingSequence);
    MSG_PutLong(&msg, reliableAck);
    // The 64 bytes held back leave room for the header in front of the body.
    MSG_PutBlock(&msg, body, static_cast<int>(std::min<std::size_t>(length, MAX_MSGLEN - 64)));
    const auto keyByte = static_cast<std::uint8_t>(slot.challenge ^ sv.serverId ^ client.channel.incomingSequence);
    NET_RollingXor(msg.data, 12, msg.curSize, keyByte,
                   slot.reliableCommands[reliableAck & (MAX_RELIABLE_COMMANDS - 1)]);
    Netchan_Transmit(&client.channel, msg.curSize, msg.data);
    pumpServerSide();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::ensureMap();
    static auto client = std::make_unique<fuzzClient_t>();
    try {
        if (!client->connected || svs.clients[0].state < CS_CONNECTED) {
            connect(*client);
        }
        std::size_t at = 0;
        while (at + 2 <= size && client->connected) {
            // The length is little-endian: bytes 03 80 give 0x8003, three raw bytes, while 05 00
            // gives a five-byte scrambled body.
            const int word = data[at] | data[at + 1] << 8;
            at += 2;
            // A length beyond the end is cut to what is left. Each round consumes at least the two
            // length bytes, so the loop ends.
            const std::size_t length = std::min<std::size_t>(word & 0x7fff, size - at);
            if ((word & 0x8000) != 0) {
                peeraddr_t from{};
                from.type = ADR_LOOPBACK;
                fuzzsupport::sendFrom(from, data + at, length);
            } else {
                sendBody(*client, data + at, length);
            }
            at += length;
            SV_AdvanceFrame(50);
            drainClientSide();
        }
    } catch (...) {
        // After any error the next input connects afresh instead of using a stale channel.
        client->connected = false;
    }
    return 0;
}
