// The client's end of the sequenced connection: when a packet goes out, what it holds, and the scrambling of
// both directions.
#pragma once

#include <cstdint>

struct bitmsg_t;
struct seqchannel_t;

// Per client frame: new user commands, then a packet when one is due.
void CL_SendCommand();
// Packet pacing: true when a packet may leave now.
bool CL_ReadyToSendPacket();
// Builds and sends one packet: acknowledgements, unacknowledged reliable commands, recent user commands.
void CL_WritePacket();
// Appends the end operation, scrambles from byte 12 and hands the message to the channel.
void CL_Netchan_Transmit(seqchannel_t* channel, bitmsg_t* msg);
// Accepts a received packet; 1 when a whole message is ready, unscrambled.
int CL_Netchan_Process(seqchannel_t* channel, bitmsg_t* msg);
// Sends the next fragment of an unfinished long message.
void CL_NetchanSendNextFragment(seqchannel_t* channel);
// Queues the reliable command "vdr" (the video restarted).
void CL_SendVidRestartCommand();
// The scrambling of client messages (from byte 12) and of server messages (after the channel header).
void CL_Netchan_Encode(bitmsg_t* msg);
void CL_Netchan_Decode(bitmsg_t* msg);
