// The raw send without its trace, shared by the raw and the connectionless senders.
#pragma once

#include "core/net/netaddr.h"

// Loopback queue, platform socket, or nothing for bad and bot addresses.
void NET_RoutePacket(netside_t side, int length, const void* data, const peeraddr_t& to);
