// Bit messages: the one buffer type of the protocol, demos and the game state. Byte mode stores plain
// little-endian fields; bit mode packs fields into a bit stream whose whole bytes pass through the static
// Huffman tree.
#pragma once

#include "core/strings/strings.h"

#include <cstdint>

// A caller-owned buffer with its cursors. The message never allocates or frees `data`.
struct bitmsg_t {
    std::int32_t allowOverflow; // set by callers that tolerate an overflow; never tested here
    std::int32_t overflowed;    // a write found no room; cleared by MSG_Empty
    std::int32_t byteMode;      // 1 byte mode, 0 bit mode
    std::uint8_t* data;
    std::int32_t maxSize;   // capacity of data, bytes
    std::int32_t curSize;   // bytes in use
    std::int32_t readCount; // bytes consumed by reads
    std::int32_t bit;       // next bit to write or read, from bit 0 of data[0]
};

inline constexpr int MAX_STRING_CHARS = 1024;

// Starts an empty bit-mode message over `data` (maxSize bytes); the first set-up seeds the Huffman tree.
void MSG_SetBuffer(bitmsg_t* msg, std::uint8_t* data, int maxSize);
// The same in byte mode.
void MSG_SetRawBuffer(bitmsg_t* msg, std::uint8_t* data, int maxSize);
// Restarts writing: size, overflow and bit cursor become 0.
void MSG_Empty(bitmsg_t* msg);
// Rewinds the read cursors and switches to byte mode, to read a received packet from its start.
void MSG_StartRawRead(bitmsg_t* msg);
// Switches to bit mode at the current bit cursor.
void MSG_UseBitMode(bitmsg_t* msg);

// Writes a field of 1..32 bits (-1..-31 signed); the value's high bits are cut. Byte mode takes only 8, 16
// and 32. No room: sets `overflowed` and writes nothing. A bad width is a drop error.
void MSG_WriteBits(bitmsg_t* msg, std::int32_t value, int bits);
void MSG_PutByte(bitmsg_t* msg, int value);
void MSG_PutShort(bitmsg_t* msg, int value);
void MSG_PutLong(bitmsg_t* msg, std::int32_t value);
void MSG_PutBlock(bitmsg_t* msg, const void* bytes, int count);
// Text of at most 1023 characters and its zero; a longer one is written as an empty text.
void MSG_WriteString(bitmsg_t* msg, const char* text);
// Text of at most 8191 characters and its zero; a longer one is written as an empty text.
void MSG_PutLargeString(bitmsg_t* msg, const char* text);

// Reads a field; a negative width sign-extends. Reads past curSize see zero bits and never touch bytes
// beyond it.
std::int32_t MSG_GetBits(bitmsg_t* msg, int bits);
int MSG_GetByte(bitmsg_t* msg);                          // 0..255, -1 past the end
int MSG_GetShort(bitmsg_t* msg);                         // -32768..32767, -1 past the end
std::int32_t MSG_GetLong(bitmsg_t* msg);                 // -1 past the end
void MSG_GetBlock(bitmsg_t* msg, void* dest, int count); // 255 for each byte past the end
// Text up to a zero byte, at most 1023 characters; '%' arrives as '.'. The result lives in a static
// buffer until the next call.
const char* MSG_GetString(bitmsg_t* msg);
// Like MSG_GetString; a newline also ends the text.
const char* MSG_GetLine(bitmsg_t* msg);
// Text up to a zero byte, at most 8191 characters, in its own static buffer.
const char* MSG_GetLargeString(bitmsg_t* msg);

// True when a read went past the end of the message.
inline bool MSG_ReadPastEnd(const bitmsg_t* msg) {
    return msg->readCount > msg->curSize;
}
