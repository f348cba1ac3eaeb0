// The platform's datagram sockets, as the engine sees them. The policy is written once in
// platform/common; the per-OS socket calls sit below it.
#pragma once

#include "core/net/netaddr.h"

#include <cstdint>

struct bitmsg_t;

// Starts the socket library and opens the sockets of the net_* settings; once, after the engine started.
void NET_StartWinsock();
// Enables (1) or disables (0) networking, or reopens every socket when a net_* setting changed.
void NET_ApplySettings(int enable);
// The console command net_restart.
void NET_Restart_f();
// Closes every socket and stops the socket library.
void NET_Shutdown();
// Receives one datagram into `msg` (at most its capacity); 1 when one arrived. `readCount` is 10 when a relay
// header was skipped, else 0.
int NET_GetPacket(peeraddr_t* from, bitmsg_t* msg);
// Sends one datagram: IP and broadcast over UDP (through the relay when it is active), IPX types over IPX.
// Any other type is fatal.
void Sys_SendPacket(int length, const void* data, peeraddr_t to);
// Turns address text into an address with port 0: an IPX form, dotted IPv4 or a host name. 0 on failure.
int Sys_ResolveAddress(const char* text, peeraddr_t* out);
// 1 when the address counts as the local network; always 0 while net_forcenonlocal is set.
int Sys_AddressOnLAN(peeraddr_t address);
// 1 when the address is this program's own UDP socket: the bound port (net_port) on a loopback, the unspecified
// 0.0.0.0, a kept local address or an interface's address. A broadcast that the program sends comes back to it
// from there.
int Sys_IsOwnAddress(peeraddr_t address);
// Prints each kept local IPv4 address as "IP: %i.%i.%i.%i\n".
void Sys_PrintLocalIPs();
// The name of the last socket error, in the Winsock spelling.
const char* NET_WinsockErrorName();
