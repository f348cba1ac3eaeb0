// The game's protocol: what a client and a server must agree on to talk, whatever build each end comes from.
// The operation bytes and limits of sequenced messages, the version, and the scrambling that ties a message
// to its connection. Each end keeps its own records; the numbers here are the ones both must read alike.
#pragma once

#include "core/net/bitmsg.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace protocol_detail {
constexpr int decimalValue(std::string_view digits) {
    int value = 0;
    for (const char digit : digits) {
        value = value * 10 + (digit - '0');
    }
    return value;
}
} // namespace protocol_detail

// The version: the "protocol" key of a connect request and of a server's info, the server variable
// "protocol" and the demo ending ".dm_<version>". The text is for places that need a constant text.
inline constexpr char PROTOCOL_VERSION_TEXT[] = "2004";
inline constexpr int PROTOCOL_VERSION = protocol_detail::decimalValue(PROTOCOL_VERSION_TEXT);
// The ending of a demo's file name, ".dm_2004": a demo holds server messages of this version.
inline constexpr auto DEMO_FILE_ENDING = [] {
    std::array<char, 4 + sizeof PROTOCOL_VERSION_TEXT> text{'.', 'd', 'm', '_'};
    for (std::size_t i = 0; i < sizeof PROTOCOL_VERSION_TEXT; ++i) {
        text[4 + i] = PROTOCOL_VERSION_TEXT[i];
    }
    return text;
}();

inline constexpr int PORT_MASTER = 20110; // the master server's UDP port, when a master name gives none

// The byte before each part of a server message; 1..8 are also the client's names for them.
enum serverMessageOp_t : std::int32_t {
    svc_bad = 0, // never sent
    svc_nop = 1, // padding
    svc_gamestate = 2,
    svc_configstring = 3, // inside a game state only
    svc_baseline = 4,     // inside a game state only
    svc_serverCommand = 5,
    svc_download = 6,
    svc_snapshot = 7,
    svc_mapchange = 8,
    svc_end = 9, // ends the game-state section and every message
};

// The byte before each part of a client message.
enum clientMessageOp_t : std::int32_t {
    CLOP_MOVE = 2,         // user commands delta-coded against the acknowledged snapshot
    CLOP_MOVE_NODELTA = 3, // user commands; the client wants a full snapshot
    CLOP_COMMAND = 4,      // one reliable command: number, text
    CLOP_END = 5,
};

// The flag byte of a snapshot.
enum snapshotFlags_t : std::int32_t { SNAPF_RATE_DELAYED = 1, SNAPF_NOT_ACTIVE = 2, SNAPF_SERVERCOUNT = 4 };

// The reliable command rings of both ends. A number picks its slot by its low bits, and the scrambling key
// of a message is the text in the slot the other end names, so both rings must be this size.
inline constexpr int MAX_RELIABLE_COMMANDS = 128; // a power of two
inline constexpr int MAX_RELIABLE_COMMAND_TEXT = MAX_STRING_CHARS;
// Messages each end remembers: the server deltas a snapshot against one at most this old, the client keeps
// as many snapshots to delta from.
inline constexpr int PACKET_BACKUP = 32;          // a power of two
inline constexpr int MAX_PACKET_USERCMDS = 32;    // user commands in one move
inline constexpr int MAX_GAMESTATE_CHARS = 16000; // configstring text of a game state, terminators included
inline constexpr int MAX_AREA_MASK_BYTES = 32;    // area visibility bits of a snapshot
inline constexpr int ENTITY_NUMBER_BITS = 10;     // entity numbers in snapshots and baselines

// What stays in the clear ahead of the scrambled part: the server identifier and both acknowledgements of a
// client message, the reliable acknowledgement of a server message (bytes, in bit mode). Each header of
// the channel before them has an even length, so both ends see the same byte parity.
inline constexpr int CLIENT_MESSAGE_CLEAR_BYTES = 12;
inline constexpr int SERVER_MESSAGE_CLEAR_BYTES = 4;

// The rolling XOR of bytes [start, end) of data: a key byte that each key text character (repeating; '%'
// read as '.') changes, shifted left by one at odd positions. Its own inverse. An empty text XORs the key
// byte alone.
void NET_RollingXor(std::uint8_t* data, std::int32_t start, std::int32_t end, std::uint8_t keyByte,
                    const char* keyText);
// The 32-bit values at the start of the message (fromStart) or at its read position, read in bit mode,
// leaving its cursors and mode as they were.
void MSG_PeekLongs(bitmsg_t* msg, bool fromStart, std::span<std::int32_t> values);
// The key of the user commands in a client message, which both ends build from their own records: the
// game state's checksum feed, the server message the client acknowledged and the reliable server command
// it acknowledged (its first 32 characters, '%' read as '.').
std::int32_t NET_UserCommandKey(std::int32_t checksumFeed, std::int32_t messageAcknowledge, const char* commandText);
