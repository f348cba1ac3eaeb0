/*
 * Numbers outgoing messages, splits those of FRAGMENT_SIZE bytes or more into pieces, and on
 * receipt refuses stale packets and joins the pieces again. Sending starts in Netchan_Transmit; a
 * split message is copied into the channel, and the owner keeps calling Netchan_SendFragment until
 * unsentFragments clears. Receiving runs through Netchan_CheckPacket, which gathers pieces in the
 * channel, and then Netchan_TakeSequence, which moves incomingSequence on. Netchan_Prepare must
 * have set up the channel before either path is used.
 */
#include "core/net/netchan.h"

#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/net_trace.h"

#include <cstring>

namespace {

constexpr const char* sideLabels[] = {"client", "server"};

struct NetchanState {
    // Null until Netchan_Startup runs; qport yields 0 until then.
    configVar_t* jxport;
};
NetchanState netchan;

const char* label(const seqchannel_t* channel) {
    return sideLabels[channel->side == SIDE_SERVER ? 1 : 0];
}

bool traceDrops() {
    return nettrace::showDrop() || nettrace::showPackets();
}

int qport() {
    return netchan.jxport != nullptr ? netchan.jxport->integer : 0;
}

// Writes the sequence word and, from a client, the jxport.
void writeHeader(const seqchannel_t* channel, bitmsg_t* packet, std::uint32_t sequence) {
    MSG_PutLong(packet, static_cast<std::int32_t>(sequence));
    // The header is 6 bytes from a client and 4 from a server, so the receiving side decides how
    // much to skip.
    if (channel->side == SIDE_CLIENT) {
        MSG_PutShort(packet, qport());
    }
}

// Copies whole bytes past the message writer and moves only curSize, so header fields must be
// written first. The caller provides the room.
void appendPayload(bitmsg_t* packet, const std::uint8_t* data, int length) {
    std::memcpy(packet->data + packet->curSize, data, static_cast<std::size_t>(length));
    packet->curSize += length;
}

// The steps of reassembly; false refuses the packet.
bool gatherFragment(seqchannel_t* channel, bitmsg_t* message, int sequence, int start, int length) {
    const char* from = NET_AddressText(channel->remoteAddress);
    // A piece of another sequence abandons whatever was gathered before; only one message is
    // assembled at a time.
    if (sequence != channel->fragmentSequence) {
        channel->fragmentSequence = sequence;
        channel->fragmentLength = 0;
    }
    // Pieces must arrive in order without gaps. With 1300 bytes gathered, a repeat of start 0 and
    // an early start 2600 are both refused, and the gathered bytes stay.
    if (start != channel->fragmentLength) {
        if (traceDrops()) {
            Com_Print("%s:Dropped a message fragment\n", from);
        }
        return false;
    }
    // The length comes from the packet, so it is held against both the bytes that arrived and the
    // space left in the buffer before copying.
    if (message->readCount + length > message->curSize || channel->fragmentLength + length > MAX_MSGLEN) {
        if (traceDrops()) {
            Com_Print("%s:illegal fragment length\n", from);
        }
        return false;
    }
    std::memcpy(channel->fragmentBuffer + channel->fragmentLength, message->data + message->readCount,
                static_cast<std::size_t>(length));
    channel->fragmentLength += length;
    return true;
}

} // namespace

void Netchan_Startup(int startValue) {
    configVar_t* showpackets = Cvar_Get("showpackets", "0", CVAR_TRANSIENT);
    configVar_t* showdrop = Cvar_Get("showdrop", "0", CVAR_TRANSIENT);
    nettrace::attach(showpackets, showdrop);
    char text[16];
    // The mask keeps the value within the 16 bits that writeHeader sends: 70000 becomes 4464.
    Com_sprintf(text, sizeof(text), "%i", startValue & 0xFFFF);
    netchan.jxport = Cvar_Get("net_jxport", text, CVAR_WRITE_PROTECTED);
    Cvar_Get("net_killdroppedfragments", "0", CVAR_TRANSIENT);
}

void Netchan_Prepare(netside_t side, seqchannel_t* channel, const peeraddr_t& remoteAddress, int jxport) {
    std::memset(channel, 0, sizeof(*channel));
    channel->side = side;
    channel->remoteAddress = remoteAddress;
    channel->jxport = jxport;
    channel->incomingSequence = 0;
    // One above the zeroed incomingSequence of the peer, so the first message passes the stale
    // test there.
    channel->outgoingSequence = 1;
}

void Netchan_Transmit(seqchannel_t* channel, int length, const void* data) {
    if (length < 0 || length > MAX_MSGLEN) {
        Com_RaiseError(ERRLVL_DROP, "Netchan_Transmit: length = %i", length);
    }
    channel->unsentFragmentStart = 0;
    if (channel->unsentFragments) {
        Com_Print("[OKT] Stomping Unsent Fragments %s\n", label(channel));
    }
    // A message of exactly 1300 bytes is split too, because a full piece always means that more
    // follows.
    if (length >= FRAGMENT_SIZE) {
        channel->unsentFragments = 1;
        channel->unsentLength = length;
        std::memcpy(channel->unsentBuffer, data, static_cast<std::size_t>(length));
        Netchan_SendFragment(channel);
        return;
    }
    std::uint8_t buffer[MAX_PACKETLEN];
    bitmsg_t packet;
    MSG_SetRawBuffer(&packet, buffer, sizeof(buffer));
    writeHeader(channel, &packet, static_cast<std::uint32_t>(channel->outgoingSequence));
    ++channel->outgoingSequence;
    appendPayload(&packet, static_cast<const std::uint8_t*>(data), length);
    NET_SendRawPacket(channel->side, packet.curSize, packet.data, channel->remoteAddress);
    if (nettrace::showPackets()) {
        Com_Print("%s send %4i : s=%i ack=%i\n", label(channel), packet.curSize, channel->outgoingSequence - 1,
                  channel->incomingSequence);
    }
}

void Netchan_SendFragment(seqchannel_t* channel) {
    const int remaining = channel->unsentLength - channel->unsentFragmentStart;
    const int piece = remaining < FRAGMENT_SIZE ? remaining : FRAGMENT_SIZE;

    std::uint8_t buffer[MAX_PACKETLEN];
    bitmsg_t packet;
    MSG_SetRawBuffer(&packet, buffer, sizeof(buffer));
    // All pieces of a message carry the same sequence; the top bit marks them as pieces.
    writeHeader(channel, &packet, static_cast<std::uint32_t>(channel->outgoingSequence) | FRAGMENT_BIT);
    MSG_PutShort(&packet, channel->unsentFragmentStart);
    MSG_PutShort(&packet, piece);
    appendPayload(&packet, channel->unsentBuffer + channel->unsentFragmentStart, piece);
    NET_SendRawPacket(channel->side, packet.curSize, packet.data, channel->remoteAddress);
    if (nettrace::showPackets()) {
        Com_Print("%s send %4i : s=%i fragment=%i,%i\n", label(channel), packet.curSize, channel->outgoingSequence,
                  channel->unsentFragmentStart, piece);
    }
    channel->unsentFragmentStart += piece;
    // A full last piece cannot tell the receiver that the message ended, so such a message ends with an
    // empty fragment.
    if (channel->unsentFragmentStart == channel->unsentLength && piece != FRAGMENT_SIZE) {
        // Only the short last piece uses up the sequence. 3000 bytes go out as 1300, 1300 and 400;
        // 2600 bytes as 1300, 1300 and 0.
        ++channel->outgoingSequence;
        channel->unsentFragments = 0;
    }
}

int Netchan_CheckPacket(seqchannel_t* channel, bitmsg_t* message, std::int32_t* sequenceOut) {
    MSG_StartRawRead(message);
    const auto word = static_cast<std::uint32_t>(MSG_GetLong(message));
    const bool fragmented = (word & FRAGMENT_BIT) != 0;
    const int sequence = static_cast<int>(word & ~FRAGMENT_BIT);
    // Only clients write this field, so only a server has to step over it; the value is not used
    // here.
    if (channel->side == SIDE_SERVER) {
        MSG_GetShort(message);
    }
    int fragmentStart = 0;
    int fragmentLength = 0;
    if (fragmented) {
        // Offsets reach beyond 32767, so the mask keeps them positive when a short is read as
        // signed.
        fragmentStart = MSG_GetShort(message) & 0xFFFF;
        fragmentLength = MSG_GetShort(message) & 0xFFFF;
    }
    // One test covers all the header reads above; nothing read from the packet is acted on before
    // it.
    if (MSG_ReadPastEnd(message)) {
        if (traceDrops()) {
            Com_Print("%s:short packet header\n", NET_AddressText(channel->remoteAddress));
        }
        return 0;
    }
    if (nettrace::showPackets()) {
        if (fragmented) {
            Com_Print("%s recv %4i : s=%i fragment=%i,%i\n", label(channel), message->curSize, sequence, fragmentStart,
                      fragmentLength);
        } else {
            Com_Print("%s recv %4i : s=%i\n", label(channel), message->curSize, sequence);
        }
    }
    // Equal counts as stale, which refuses duplicates. The pieces of one message still pass, since
    // incomingSequence does not move while they are gathered.
    if (sequence <= channel->incomingSequence) {
        if (traceDrops()) {
            Com_Print("%s:Out of order packet %i at %i\n", NET_AddressText(channel->remoteAddress), sequence,
                      channel->incomingSequence);
        }
        return 0;
    }
    *sequenceOut = sequence;
    if (!fragmented) {
        return 1;
    }

    if (!gatherFragment(channel, message, sequence, fragmentStart, fragmentLength)) {
        return 0;
    }
    if (fragmentLength == FRAGMENT_SIZE) {
        return 0; // more pieces follow
    }
    // The rebuilt message needs 4 bytes for its sequence word besides the gathered payload.
    if (channel->fragmentLength + 4 > message->maxSize) {
        Com_Print("%s:fragmentLength %i > msg->maxsize\n", NET_AddressText(channel->remoteAddress),
                  channel->fragmentLength + 4);
        return 0;
    }
    // The message is rebuilt as if it had come in one packet: the sequence, low byte first and
    // without the fragment bit, then the payload. No jxport is put back, even on a server.
    const std::uint32_t plainSequence = static_cast<std::uint32_t>(sequence);
    for (int i = 0; i < 4; ++i) {
        message->data[i] = static_cast<std::uint8_t>(plainSequence >> (8 * i));
    }
    std::memcpy(message->data + 4, channel->fragmentBuffer, static_cast<std::size_t>(channel->fragmentLength));
    message->curSize = channel->fragmentLength + 4;
    message->readCount = 4;
    // The bit cursor must agree with readCount: 4 bytes are 32 bits.
    message->bit = 32;
    channel->fragmentLength = 0;
    return 1;
}

void Netchan_TakeSequence(seqchannel_t* channel, std::int32_t sequence) {
    // With 7 as the last sequence, taking 10 gives 2, for the missing 8 and 9.
    channel->dropped = sequence - channel->incomingSequence - 1;
    if (channel->dropped > 0 && traceDrops()) {
        Com_Print("%s:Dropped %i packets at %i\n", NET_AddressText(channel->remoteAddress), channel->dropped, sequence);
    }
    channel->incomingSequence = sequence;
}

int Netchan_AcceptPacket(seqchannel_t* channel, bitmsg_t* message) {
    std::int32_t sequence = 0;
    if (Netchan_CheckPacket(channel, message, &sequence) == 0) {
        return 0;
    }
    Netchan_TakeSequence(channel, sequence);
    return 1;
}
