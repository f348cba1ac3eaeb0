// The parts of the DirectSound output that do not touch the system: names of its error codes, the buffer's
// rate and flags, the play cursor's sample index and the lock with its retries over a lost buffer. Written
// once here so that they run (and are tested) on every host.
#pragma once

#include <cstdint>

// Result codes of the DirectSound interface that the output reports by name.
enum dsResult_t : std::uint32_t {
    DS_OK = 0,
    DSERR_UNSUPPORTED = 0x80004001,
    DSERR_INVALIDPARAM = 0x80070057,
    DSERR_ALLOCATED = 0x8878000A,
    DSERR_INVALIDCALL = 0x88780032,
    DSERR_PRIOLEVELNEEDED = 0x88780046,
    DSERR_BUFFERLOST = 0x88780096,
    DSERR_UNINITIALIZED = 0x887800AA,
};

// Buffer description flags, by their numbers (the system header names 0x10000 differently).
enum dsBufferFlag_t : std::uint32_t {
    DS_BUFFER_CTRLFREQUENCY = 0x20,
    DS_BUFFER_LOCHARDWARE = 0x04,
    DS_BUFFER_LOCSOFTWARE = 0x08,
    DS_BUFFER_TRUEPLAYPOSITION = 0x10000,
};

// Buffer status bits.
enum dsStatusBit_t : std::uint32_t {
    DS_STATUS_PLAYING = 0x1,
    DS_STATUS_BUFFERLOST = 0x2,
};

inline constexpr std::int32_t DS_BUFFER_BYTES = 65536;

// The error's name for messages; "unknown" for any code without one.
const char* SNDDMA_ErrorName(std::uint32_t code);
// 44 -> 44100, 22 -> 22050, any other value -> 11025.
std::int32_t SNDDMA_OutputRate(std::int32_t khz);
// The creation flags: hardware first, software on the retry; the true play position with version 8.
std::uint32_t SNDDMA_BufferFlags(bool version8, bool software);
// (cursor bytes >> shift) & (samples - 1).
std::int32_t SNDDMA_CursorToSample(std::uint32_t cursorBytes, std::int32_t shift, std::int32_t samples);

// The buffer operations a painting lock needs; each returns a dsResult_t code.
struct dsBufferOps_t {
    void* context;
    std::uint32_t (*getStatus)(void* context, std::uint32_t* status);
    std::uint32_t (*restore)(void* context);
    std::uint32_t (*playLooping)(void* context);
    std::uint32_t (*lock)(void* context, std::uint8_t** pointer, std::uint32_t* bytes);
    void (*print)(const char* text); // messages for the console
};
enum dsLockResult_t : std::int32_t {
    DS_LOCK_OK = 0,
    DS_LOCK_LOST = 1,   // still lost after three attempts: no message
    DS_LOCK_FAILED = 2, // another error, reported
};
// Restores a lost buffer, restarts one that stopped, then locks it: up to three attempts while it stays lost.
dsLockResult_t SNDDMA_LockBuffer(const dsBufferOps_t& ops, std::uint8_t** pointer, std::uint32_t* bytes);
