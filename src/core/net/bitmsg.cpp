#include "core/net/bitmsg.h"

#include "core/common/common.h"
#include "core/net/huffman.h"

#include <cstring>

namespace {

struct ReadBuffers {
    char string[MAX_STRING_CHARS];
    char line[MAX_STRING_CHARS];
    char large[BIG_INFO_STRING];
};
ReadBuffers readBuffers;

void setUp(bitmsg_t* msg, std::uint8_t* data, int maxSize, int byteMode) {
    MSG_SeedHuffman();
    std::memset(msg, 0, sizeof(*msg));
    msg->data = data;
    msg->maxSize = maxSize;
    msg->byteMode = byteMode;
}

// A bit-mode field as it goes on the wire, least significant bit first: its raw low bits, then the static
// tree's code of each whole byte. At most 7 + 4 * 11 bits.
struct codedField_t {
    std::uint64_t bits;
    int length;
};

codedField_t codeField(std::uint32_t value, int bits) {
    // Every message set-up seeds the tree, so the table exists before the first field is written.
    static const huffcode_t* const codes = MSG_HuffmanCodes();
    const int rawBits = bits & 7;
    codedField_t field{value & ((1u << rawBits) - 1u), rawBits};
    value >>= rawBits;
    for (int i = 0; i < bits / 8; ++i) {
        const huffcode_t code = codes[value & 0xFF];
        field.bits |= static_cast<std::uint64_t>(code.bits) << field.length;
        field.length += code.length;
        value >>= 8;
    }
    return field;
}

void writeByteMode(bitmsg_t* msg, std::uint32_t value, int bits) {
    if (bits != 8 && bits != 16 && bits != 32) {
        Com_RaiseError(ERRLVL_DROP, "can't read %d bits\n", bits);
    }
    for (int i = 0; i < bits / 8; ++i) {
        msg->data[msg->curSize++] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

void writeBitMode(bitmsg_t* msg, std::uint32_t value, int bits) {
    // Flags and small counts are raw bits alone, the most common fields of a delta.
    codedField_t field{value & ((1u << (bits & 7)) - 1u), bits};
    if (bits >= 8) {
        field = codeField(bits < 32 ? value & ((1u << bits) - 1u) : value, bits);
    }
    // A 32-bit field can take 44 bits; refuse one that would not fit with its spare byte.
    const auto cursor = static_cast<std::uint32_t>(msg->bit);
    const std::uint32_t end = cursor + static_cast<std::uint32_t>(field.length);
    if (static_cast<int>(end >> 3) + 1 > msg->maxSize) {
        msg->overflowed = 1;
        return;
    }
    // The bits below the cursor stay; every bit after the field up to the end of its last byte is 0, and so
    // is the spare byte that every bit-mode message ends with when the field ends on a byte boundary.
    std::uint8_t* out = msg->data + (cursor >> 3);
    const std::uint32_t used = cursor & 7;
    const std::uint64_t pending = (*out & ((1u << used) - 1u)) | field.bits << used;
    const std::uint32_t last = (used + static_cast<std::uint32_t>(field.length)) >> 3;
    for (std::uint32_t i = 0; i <= last; ++i) {
        out[i] = static_cast<std::uint8_t>(pending >> (8 * i));
    }
    msg->bit = static_cast<int>(end);
    msg->curSize = static_cast<int>(end >> 3) + 1;
}

std::uint32_t readByteMode(bitmsg_t* msg, int bits) {
    if (bits != 8 && bits != 16 && bits != 32) {
        Com_RaiseError(ERRLVL_DROP, "can't read %d bits\n", bits);
    }
    const int count = bits / 8;
    std::uint32_t value = 0;
    const bool inside = msg->readCount >= 0 && msg->readCount + count <= msg->curSize;
    for (int i = 0; inside && i < count; ++i) {
        value |= static_cast<std::uint32_t>(msg->data[msg->readCount + i]) << (8 * i);
    }
    msg->readCount += count;
    msg->bit += bits;
    return inside ? value : 0xFFFFFFFFu;
}

std::uint32_t readBitMode(bitmsg_t* msg, int bits) {
    const int inBytes = msg->curSize < msg->maxSize ? msg->curSize : msg->maxSize;
    const int rawBits = bits & 7;
    std::uint32_t value = 0;
    for (int i = 0; i < rawBits; ++i) {
        const int index = msg->bit >> 3;
        const std::uint32_t bit = index < inBytes ? (msg->data[index] >> (msg->bit & 7)) & 1u : 0u;
        value |= bit << i;
        ++msg->bit;
    }
    for (int i = 0; i < bits / 8; ++i) {
        const int symbol = Huff_StaticDecode(msg->data, inBytes, &msg->bit);
        if (symbol == HUFF_NYT) {
            // The static tree never codes its escape leaf; a stream that holds it is damaged. End it.
            msg->bit = (msg->curSize > msg->bit / 8 ? msg->curSize : msg->bit / 8) * 8;
            break;
        }
        value |= static_cast<std::uint32_t>(symbol) << (rawBits + 8 * i);
    }
    msg->readCount = msg->bit / 8 + 1;
    return value;
}

// Reads text bytes into `out` until a zero byte, the end of the message or `stopAtNewline`'s newline.
// `limit` characters are kept; with `dropOverflow` the character after them is read and dropped.
const char* readText(bitmsg_t* msg, char* out, int limit, bool stopAtNewline, bool dropOverflow) {
    int length = 0;
    for (;;) {
        if (!dropOverflow && length >= limit) {
            break;
        }
        int c = MSG_GetByte(msg);
        if (c == -1 || c == 0 || (stopAtNewline && c == '\n')) {
            break;
        }
        if (length >= limit) {
            break;
        }
        // Texts from the network never carry format directives.
        if (c == '%') {
            c = '.';
        }
        out[length++] = static_cast<char>(c);
    }
    out[length] = '\0';
    return out;
}

void writeText(bitmsg_t* msg, const char* text, int limit, const char* complaint) {
    if (text == nullptr) {
        MSG_PutByte(msg, 0);
        return;
    }
    const std::size_t length = std::strlen(text);
    if (length >= static_cast<std::size_t>(limit)) {
        Com_Print("%s", complaint);
        MSG_PutByte(msg, 0);
        return;
    }
    for (std::size_t i = 0; i <= length; ++i) {
        MSG_PutByte(msg, static_cast<std::uint8_t>(text[i]));
    }
}

} // namespace

void MSG_SetBuffer(bitmsg_t* msg, std::uint8_t* data, int maxSize) {
    setUp(msg, data, maxSize, 0);
}

void MSG_SetRawBuffer(bitmsg_t* msg, std::uint8_t* data, int maxSize) {
    setUp(msg, data, maxSize, 1);
}

void MSG_Empty(bitmsg_t* msg) {
    msg->curSize = 0;
    msg->overflowed = 0;
    msg->bit = 0;
}

void MSG_StartRawRead(bitmsg_t* msg) {
    msg->readCount = 0;
    msg->bit = 0;
    msg->byteMode = 1;
}

void MSG_UseBitMode(bitmsg_t* msg) {
    msg->byteMode = 0;
}

void MSG_WriteBits(bitmsg_t* msg, std::int32_t value, int bits) {
    if (msg->maxSize - msg->curSize < 4) {
        msg->overflowed = 1;
        return;
    }
    if (bits == 0 || bits < -31 || bits > 32) {
        Com_RaiseError(ERRLVL_DROP, "MSG_WriteBits: bad bits %i", bits);
    }
    const int width = bits < 0 ? -bits : bits;
    if (msg->byteMode) {
        writeByteMode(msg, static_cast<std::uint32_t>(value), width);
    } else {
        writeBitMode(msg, static_cast<std::uint32_t>(value), width);
    }
}

void MSG_PutByte(bitmsg_t* msg, int value) {
    MSG_WriteBits(msg, value, 8);
}
void MSG_PutShort(bitmsg_t* msg, int value) {
    MSG_WriteBits(msg, value, 16);
}
void MSG_PutLong(bitmsg_t* msg, std::int32_t value) {
    MSG_WriteBits(msg, value, 32);
}

void MSG_PutBlock(bitmsg_t* msg, const void* bytes, int count) {
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (int i = 0; i < count; ++i) {
        MSG_WriteBits(msg, p[i], 8);
    }
}

void MSG_WriteString(bitmsg_t* msg, const char* text) {
    writeText(msg, text, MAX_STRING_CHARS, "MSG_WriteString: MAX_STRING_CHARS");
}

void MSG_PutLargeString(bitmsg_t* msg, const char* text) {
    writeText(msg, text, BIG_INFO_STRING, "MSG_WriteString: BIG_INFO_STRING");
}

std::int32_t MSG_GetBits(bitmsg_t* msg, int bits) {
    const bool sign = bits < 0;
    const int width = sign ? -bits : bits;
    if (width == 0 || width > 32) {
        Com_RaiseError(ERRLVL_DROP, "can't read %d bits\n", bits);
    }
    std::uint32_t value = msg->byteMode ? readByteMode(msg, width) : readBitMode(msg, width);
    if (sign && width < 32 && (value & (1u << (width - 1)))) {
        value |= ~((1u << width) - 1u);
    }
    return static_cast<std::int32_t>(value);
}

int MSG_GetByte(bitmsg_t* msg) {
    const int c = MSG_GetBits(msg, 8) & 0xFF;
    return MSG_ReadPastEnd(msg) ? -1 : c;
}

int MSG_GetShort(bitmsg_t* msg) {
    const int c = static_cast<std::int16_t>(MSG_GetBits(msg, 16));
    return MSG_ReadPastEnd(msg) ? -1 : c;
}

std::int32_t MSG_GetLong(bitmsg_t* msg) {
    const std::int32_t c = MSG_GetBits(msg, 32);
    return MSG_ReadPastEnd(msg) ? -1 : c;
}

void MSG_GetBlock(bitmsg_t* msg, void* dest, int count) {
    auto* p = static_cast<std::uint8_t*>(dest);
    for (int i = 0; i < count; ++i) {
        p[i] = static_cast<std::uint8_t>(MSG_GetByte(msg));
    }
}

const char* MSG_GetString(bitmsg_t* msg) {
    return readText(msg, readBuffers.string, MAX_STRING_CHARS - 1, false, true);
}

const char* MSG_GetLine(bitmsg_t* msg) {
    return readText(msg, readBuffers.line, MAX_STRING_CHARS - 1, true, false);
}

const char* MSG_GetLargeString(bitmsg_t* msg) {
    return readText(msg, readBuffers.large, BIG_INFO_STRING - 1, false, false);
}
