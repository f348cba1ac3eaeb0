// Client packets: pacing, layout, and the scrambling that ties a message to its connection.
#include "client/client_channel.h"

#include "client/client.h"
#include "client/client_active.h"
#include "client/input.h"

#include "core/common/common.h"
#include "core/console/cvar.h"
#include "core/net/bitmsg.h"
#include "core/net/delta.h"
#include "core/net/netchan.h"
#include "core/net/protocol.h"
#include "platform/net_sys.h"

#include <algorithm>
#include <string>

namespace {

constexpr std::int32_t DOWNLOAD_PACKET_MSEC = 50;
constexpr std::int32_t CONNECTING_PACKET_MSEC = 1000;
constexpr int MIN_MAX_PACKETS = 15, MAX_MAX_PACKETS = 100;
constexpr int MAX_PACKET_DUP = 5;

const char* RingText(const char (*ring)[MAX_RELIABLE_COMMAND_TEXT], std::int32_t number) {
    return ring[number & (MAX_RELIABLE_COMMANDS - 1)];
}

std::int32_t ClampedSetting(const char* name, const char* defaultValue, int low, int high) {
    // Registered archived at start-up; asking again with the flag would mark the settings changed at every
    // packet, and the frame would write vuruvo.cfg again each time.
    configVar_t* var = Cvar_Get(name, defaultValue, 0);
    if (var->integer < low) {
        Cvar_AssignCore(name, std::to_string(low).c_str(), true);
    } else if (var->integer > high) {
        Cvar_AssignCore(name, std::to_string(high).c_str(), true);
    }
    return var->integer;
}

bool ServerIsNear() {
    const peeraddr_t& address = clConn.netchan.remoteAddress;
    return address.type == ADR_LOOPBACK || Sys_AddressOnLAN(address) != 0;
}

const outPacket_t& PacketBefore(std::int32_t back) {
    return cl.outPackets[(clConn.netchan.outgoingSequence - 1 - back) & (PACKET_BACKUP - 1)];
}

// A reassembled message gets the channel's 4-byte sequence ahead of it at the server, in a buffer of
// MAX_MSGLEN bytes: a longer client message would be refused there whole.
constexpr std::int32_t CLIENT_MESSAGE_BYTES = MAX_MSGLEN - 4;
// The end operation is the channel's to write (CL_Netchan_Transmit); the body keeps room for its code, which
// is at most 11 bits like every byte's.
constexpr std::int32_t END_OPERATION_ROOM = 2;
constexpr std::int32_t MAX_CODE_BITS = 11;

// What the largest reliable command and the most moves can take in bit mode, every byte at its longest code
// and every flag bit counted: a command fits in a packet of its own with any moves, so none is ever refused
// for its length, and none waits for ever.
constexpr std::int32_t LARGEST_COMMAND_BITS = (1 + 4 + MAX_RELIABLE_COMMAND_TEXT) * MAX_CODE_BITS;
constexpr std::int32_t LARGEST_MOVES_BITS =
    2 * MAX_CODE_BITS + MAX_PACKET_USERCMDS * (static_cast<std::int32_t>(sizeof(inputcmd_t)) * MAX_CODE_BITS + 16);
static_assert(CLIENT_MESSAGE_CLEAR_BYTES * MAX_CODE_BITS + LARGEST_COMMAND_BITS + LARGEST_MOVES_BITS <
              (CLIENT_MESSAGE_BYTES - END_OPERATION_ROOM - 4) * 8);

// A place in a message being written, to take back a field group that did not fit.
struct WriteMark {
    std::int32_t curSize;
    std::int32_t bit;
};

WriteMark MarkOf(const bitmsg_t& msg) {
    return {msg.curSize, msg.bit};
}

// The writer keeps the bits below its cursor and rewrites every byte after it, so moving the cursors back
// is all that taking the fields back needs.
void RewindTo(bitmsg_t* msg, WriteMark mark) {
    msg->curSize = mark.curSize;
    msg->bit = mark.bit;
    msg->overflowed = 0;
}

// The user commands of this packet and of the last cl_packetdup ones.
struct MovesPlan {
    std::int32_t count; // 0: no moves
    bool delta;         // against the snapshot the client holds
};

MovesPlan PlanMoves(bool showSend) {
    const std::int32_t dup = ClampedSetting("cl_packetdup", "1", 0, MAX_PACKET_DUP);
    std::int32_t count = cl.cmdNumber - PacketBefore(dup).packetCmdNumber;
    if (count > MAX_PACKET_USERCMDS) {
        count = MAX_PACKET_USERCMDS;
        Com_Print("MAX_PACKET_USERCMDS\n");
    }
    if (count < 1) {
        return {0, false};
    }
    if (showSend) {
        Com_Print("(%i)", count);
    }
    const bool canDelta = Cvar_IntegerOf("cl_nodelta") == 0 && cl.snap.valid && !cls.demoWaiting &&
                          clConn.serverMessageSequence == cl.snap.messageNum;
    return {count, canDelta};
}

// Writes the planned moves; gives the server time of the last one (0 without moves).
std::int32_t WriteMoves(bitmsg_t* msg, MovesPlan plan) {
    if (plan.count == 0) {
        return 0;
    }
    MSG_PutByte(msg, plan.delta ? CLOP_MOVE : CLOP_MOVE_NODELTA);
    MSG_PutByte(msg, plan.count);
    const std::int32_t key = NET_UserCommandKey(clConn.checksumFeed, clConn.serverMessageSequence,
                                                RingText(clConn.serverCommands, clConn.serverCommandSequence));
    inputcmd_t previous{};
    const inputcmd_t* last = &previous;
    for (std::int32_t number = cl.cmdNumber - plan.count + 1; number <= cl.cmdNumber; ++number) {
        const inputcmd_t* cmd = &cl.cmds[number & (CMD_BACKUP - 1)];
        MSG_WriteInputCmdDelta(msg, key, last, cmd);
        last = cmd;
    }
    return last->serverTime;
}

// The unacknowledged reliable commands in order, as many as leave room for the moves, then the moves. Every
// packet repeats the commands from the first unacknowledged one, so those left out go in a later packet.
std::int32_t WriteCommandsAndMoves(bitmsg_t* msg, MovesPlan moves) {
    WriteMark ends[MAX_RELIABLE_COMMANDS + 1];
    ends[0] = MarkOf(*msg);
    std::int32_t written = 0;
    for (std::int32_t number = clConn.reliableAcknowledge + 1;
         number <= clConn.reliableSequence && written < MAX_RELIABLE_COMMANDS; ++number) {
        MSG_PutByte(msg, CLOP_COMMAND);
        MSG_PutLong(msg, number);
        MSG_WriteString(msg, RingText(clConn.reliableCommands, number));
        if (msg->overflowed != 0) {
            RewindTo(msg, ends[written]);
            break;
        }
        ends[++written] = MarkOf(*msg);
    }
    for (;;) {
        const std::int32_t lastServerTime = WriteMoves(msg, moves);
        if (msg->overflowed == 0 || written == 0) {
            return lastServerTime;
        }
        RewindTo(msg, ends[--written]);
    }
}

} // namespace

void CL_Netchan_Encode(bitmsg_t* msg) {
    if (msg->curSize <= CLIENT_MESSAGE_CLEAR_BYTES) {
        return;
    }
    std::int32_t words[3];
    MSG_PeekLongs(msg, true, words);
    const std::uint8_t keyByte = static_cast<std::uint8_t>(clConn.challenge ^ words[0] ^ words[1]);
    NET_RollingXor(msg->data, CLIENT_MESSAGE_CLEAR_BYTES, msg->curSize, keyByte,
                   RingText(clConn.serverCommands, words[2]));
}

void CL_Netchan_Decode(bitmsg_t* msg) {
    std::int32_t words[1];
    MSG_PeekLongs(msg, false, words);
    const std::uint8_t keyByte = static_cast<std::uint8_t>(clConn.challenge ^ msg->data[0]);
    NET_RollingXor(msg->data, msg->readCount + SERVER_MESSAGE_CLEAR_BYTES, msg->curSize, keyByte,
                   RingText(clConn.reliableCommands, words[0]));
}

void CL_Netchan_Transmit(seqchannel_t* channel, bitmsg_t* msg) {
    MSG_PutByte(msg, CLOP_END);
    CL_Netchan_Encode(msg);
    Netchan_Transmit(channel, msg->curSize, msg->data);
}

int CL_Netchan_Process(seqchannel_t* channel, bitmsg_t* msg) {
    if (Netchan_AcceptPacket(channel, msg) == 0) {
        return 0;
    }
    CL_Netchan_Decode(msg);
    return 1;
}

void CL_NetchanSendNextFragment(seqchannel_t* channel) {
    Netchan_SendFragment(channel);
}

void CL_SendVidRestartCommand() {
    CL_AddReliableCommand("vdr");
}

bool CL_ReadyToSendPacket() {
    if (cls.demoPlaying || cls.state == CP_CINEMATIC) {
        return false;
    }
    const std::int32_t sinceLast = cls.realTime - clConn.lastPacketSentTime;
    if (cls.downloading && sinceLast < DOWNLOAD_PACKET_MSEC) {
        return false;
    }
    if (cls.state != CP_AWAITING_SNAPSHOT && cls.state != CP_IN_GAME && !cls.downloading &&
        sinceLast < CONNECTING_PACKET_MSEC) {
        return false;
    }
    if (ServerIsNear()) {
        return true;
    }
    const std::int32_t maxPackets = ClampedSetting("cl_maxpackets", "63", MIN_MAX_PACKETS, MAX_MAX_PACKETS);
    return cls.realTime - PacketBefore(0).packetRealTime >=
           1000 / std::clamp(maxPackets, MIN_MAX_PACKETS, MAX_MAX_PACKETS);
}

void CL_WritePacket() {
    if (cls.demoPlaying || cls.state == CP_CINEMATIC) {
        return;
    }
    const bool showSend = Cvar_IntegerOf("cl_showSend") != 0;
    std::uint8_t data[CLIENT_MESSAGE_BYTES];
    bitmsg_t msg;
    MSG_SetBuffer(&msg, data, CLIENT_MESSAGE_BYTES - END_OPERATION_ROOM);
    MSG_UseBitMode(&msg);
    MSG_PutLong(&msg, cl.serverId);
    MSG_PutLong(&msg, clConn.serverMessageSequence);
    MSG_PutLong(&msg, clConn.serverCommandSequence);
    const std::int32_t lastServerTime = WriteCommandsAndMoves(&msg, PlanMoves(showSend));
    if (msg.overflowed != 0) {
        // Only a message the server can read goes out, whatever was queued.
        Com_Print("WARNING: client packet overflowed, not sent\n");
        return;
    }
    msg.maxSize = CLIENT_MESSAGE_BYTES;

    cl.outPackets[clConn.netchan.outgoingSequence & (PACKET_BACKUP - 1)] = {cl.cmdNumber, lastServerTime, cls.realTime};
    clConn.lastPacketSentTime = cls.realTime;
    if (showSend) {
        Com_Print("%i ", msg.curSize);
    }
    CL_Netchan_Transmit(&clConn.netchan, &msg);
    // A long message leaves completely in this frame.
    while (clConn.netchan.unsentFragments != 0) {
        CL_NetchanSendNextFragment(&clConn.netchan);
    }
}

void CL_SendCommand() {
    if (cls.state < CP_CONNECTED) {
        return;
    }
    if (Cvar_IntegerOf("sv_running") != 0 && Cvar_IntegerOf("sv_paused") != 0 && Cvar_IntegerOf("cl_paused") != 0) {
        return;
    }
    CL_CreateNewCommands();
    if (!CL_ReadyToSendPacket()) {
        if (Cvar_IntegerOf("cl_showSend") != 0) {
            Com_Print(". ");
        }
        return;
    }
    CL_WritePacket();
}
