// The client's life and its connection: start-up, the frame, the handshake with a server, packets received,
// time-outs and the end of a connection.
#pragma once

#include <cstdint>

struct bitmsg_t;
struct peeraddr_t;
struct scratchBlock_t;

inline constexpr int HANDSHAKE_RESEND_MSEC = 3000; // between getchallenge or connect packets
inline constexpr int CONNECT_NOW = -99999;         // a connectTime that sends the next handshake packet at once
inline constexpr int TIMEOUT_FRAMES = 5;           // late frames tolerated before a time-out
inline constexpr int DISCONNECT_QUIET_MSEC = 3000; // a "disconnect" counts only after this much silence

// Registers "connect", "rcon", "configstrings" and "clientinfo".
void CL_RegisterConnectCommand();
// Client start-up: console, input, variables and commands, the renderer, the screen; sets cl_running.
void CL_InitializeClient();
// One client frame of msec milliseconds: clocks, user info, time-out, packets out, handshake, screen, console.
void CL_RunClientFrame(std::int32_t msec);
// Every packet for the client, read in place: msg's buffer holds MAX_MSGLEN bytes, so the channel can put a
// fragmented message back together there.
void CL_HandlePacketEvent(const peeraddr_t& from, bitmsg_t* msg);
// A connectionless packet; msg holds the whole datagram.
void CL_HandleOutOfBand(const peeraddr_t& from, bitmsg_t* msg);
// Sends getchallenge or connect again when the handshake has waited long enough.
void CL_CheckForResend();
// A listen server starts a map: the local client (re)connects to it, or stays connected for the new state.
void CL_BeginLocalServerLoad();
// Drops the connection after six frames in a row without a server packet for cl_timeout seconds.
void CL_CheckTimeout();
// Ends the connection (telling the server), clears the connection and level records; phase disconnected.
void CL_DropConnection(std::int32_t showMainMenu);
// Zeroes the level record.
void CL_ClearState();
// Frees level memory and restarts the subsystems that live in it.
void CL_ClearLevelMemory();
// Starts whatever of the renderer's registration has not run yet.
void CL_StartClientSubsystems();
// Stops the modules and the renderer; destroyWindow also empties the renderer table.
void CL_StopAllSubsystems(std::int32_t destroyWindow);
// Client shutdown; a nested call returns at once.
void CL_Shutdown();
// Leaves the connected phase for the level once the game state is complete.
void CL_DownloadsComplete();
// A module of a connection did not load. On a pure server whose packs this game lacks, the player is told
// what differs and what to do; otherwise the plain failure. Either way a drop error: the client goes back to
// its own packs and menus.
[[noreturn]] void CL_RefuseModuleLoad(const char* module);
// Queues the pure checksums of the referenced packs for the server.
void CL_SendPureChecksums();
// 1 when cl_paused is set or its change has not been consumed.
std::int32_t CL_IsPaused();
// The client's own 256 KB scratch block (start-up to shutdown; empty outside), as the client game's model
// collision call hands it to the renderer. Its current pointer returns to its base every client frame.
scratchBlock_t* CL_ClientScratchBlock();
