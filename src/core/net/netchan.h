// The network channel: a sequenced stream of messages over unreliable datagrams between one client and one
// server. Stale and duplicate packets are refused, losses counted, and messages of 1300 bytes or more travel
// as fragments.
#pragma once

#include "core/net/netaddr.h"

#include <cstdint>

struct bitmsg_t;

inline constexpr int FRAGMENT_SIZE = 1300;
inline constexpr std::uint32_t FRAGMENT_BIT = 1u << 31;

// One end of a connection. Two 48 KB buffers, so channels live in fixed tables.
struct seqchannel_t {
    netside_t side;
    std::int32_t dropped; // packets missing before the last accepted one
    peeraddr_t remoteAddress;
    std::int32_t jxport; // the client's jxport, for the server's matching of packets to slots
    std::int32_t incomingSequence;
    std::int32_t outgoingSequence; // of the next message; starts at 1
    std::int32_t fragmentSequence;
    std::int32_t fragmentLength;
    std::uint8_t fragmentBuffer[MAX_MSGLEN];
    std::int32_t unsentFragments; // a fragmented message is still being sent
    std::int32_t unsentFragmentStart;
    std::int32_t unsentLength;
    std::uint8_t unsentBuffer[MAX_MSGLEN];
};

// Registers showpackets, showdrop, net_jxport (from `startValue`, cut to 16 bits) and
// net_killdroppedfragments.
void Netchan_Startup(int startValue);
// Zeroes the channel and sets its side, remote address and jxport.
void Netchan_Prepare(netside_t side, seqchannel_t* channel, const peeraddr_t& remoteAddress, int jxport);
// Sends one message of at most 49152 bytes, or its first fragment; a longer one is a drop error.
void Netchan_Transmit(seqchannel_t* channel, int length, const void* data);
// Sends the next fragment of the unsent message; owners call it while `unsentFragments` is set.
void Netchan_SendFragment(seqchannel_t* channel);
// Checks a received packet: 1 when `message` now holds a whole message positioned after its header.
int Netchan_AcceptPacket(seqchannel_t* channel, bitmsg_t* message);
// The same checks without taking the packet's sequence: 1 when `message` holds a whole message, whose
// sequence goes to `sequence`. Fragments are gathered as they come; the incoming sequence and the dropped
// count stay as they were until Netchan_TakeSequence, so that an owner can check the message itself first.
int Netchan_CheckPacket(seqchannel_t* channel, bitmsg_t* message, std::int32_t* sequence);
// Takes the sequence of a message that Netchan_CheckPacket let through: it becomes the incoming sequence,
// and the packets missing before it are counted as dropped.
void Netchan_TakeSequence(seqchannel_t* channel, std::int32_t sequence);
