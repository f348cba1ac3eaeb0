// The output device that the software mixer paints into: a circular buffer of samples that the device plays
// on its own. The Windows layer provides DirectSound; by default the device is a buffer in memory whose play
// cursor moves only when told (SNDDMA_AdvanceMemoryCursor): whoever drives it, a test or a host, moves it on by
// the sample frames that have been played.
#pragma once

#include <cstddef>
#include <cstdint>

// The output device record. The platform zeroes it when it opens and when it releases the device.
struct snddma_t {
    std::int32_t channels;         // 1 mono, 2 stereo
    std::int32_t samples;          // mono sample slots in the whole buffer; a power of two
    std::int32_t submission_chunk; // the mixing end is rounded up to a multiple of it; a power of two, >= 1
    std::int32_t samplebits;       // 8 or 16
    std::int32_t speed;            // output rate in Hz
    std::uint8_t* buffer;          // the buffer while it is locked for painting, else null
};

extern snddma_t dma;

// What a device does. Every entry is called only between a successful startup and the release.
struct snddmaDevice_t {
    bool (*startup)();              // opens the device and fills dma; false when there is none
    std::int32_t (*playPosition)(); // the play cursor: a mono sample index within the buffer
    void (*beginPainting)();        // locks the buffer: dma.buffer, or null when it cannot be locked
    void (*unlockBuffer)();         // unlocks it; dma.buffer becomes null
    void (*release)();              // closes the device and zeroes dma
};
// The device in force; it starts as the memory device.
extern snddmaDevice_t snddmaDevice;

bool SNDDMA_Startup();
std::int32_t SNDDMA_PlayPosition();
void SNDDMA_BeginPainting();
void SNDDMA_UnlockBuffer();
void SNDDMA_Release();

// The memory device: stereo 16-bit at the rate s_khz selects, 65536 mono slots (about 0.7 s at 44100 Hz).
// Its bytes and cursor, for the host that advances it and for tests.
struct snddmaMemory_t {
    std::uint8_t* bytes;    // the whole buffer, null while closed
    std::int32_t byteCount; // samples x samplebits / 8
    std::int32_t cursor;    // mono sample index of the play position, 0 .. samples - 1
    bool refuseLock;        // a test's stand-in for a buffer that cannot be locked
};
snddmaMemory_t& SNDDMA_Memory();
// Moves the memory device's play cursor on by frames sample frames (wrapping).
void SNDDMA_AdvanceMemoryCursor(std::int32_t frames);
