// The output device table, and the device that is only a buffer in memory.
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "sound/snd_dma.h"

// Owns the device record and the table of calls through which the SNDDMA_ functions reach
// whichever device is in force. The table starts with a device made of plain memory: startup
// describes the buffer in dma and allocates it, painting borrows its address through dma.buffer,
// and release clears both records.
snddma_t dma;

namespace {

constexpr std::int32_t MEMORY_DEVICE_SAMPLES = 65536;

snddmaMemory_t memoryDevice;

bool MemoryStartup() {
    dma = snddma_t{};
    const std::int32_t khz = Cvar_IntegerOf("s_khz");
    // Any s_khz other than 44 or 22 falls back to 11025 Hz.
    dma.speed = khz == 44 ? 44100 : khz == 22 ? 22050 : 11025;
    dma.channels = 2;
    dma.samplebits = 16;
    dma.samples = MEMORY_DEVICE_SAMPLES;
    dma.submission_chunk = 1;
    // 65536 slots of 2 bytes each make 131072 bytes.
    memoryDevice.byteCount = dma.samples * (dma.samplebits / 8);
    memoryDevice.bytes = static_cast<std::uint8_t*>(Z_Malloc(memoryDevice.byteCount, TAG_GENERAL, true));
    memoryDevice.cursor = 0;
    return true;
}

std::int32_t MemoryPlayPosition() {
    return memoryDevice.cursor;
}

void MemoryBeginPainting() {
    dma.buffer = memoryDevice.refuseLock ? nullptr : memoryDevice.bytes;
}

void MemoryUnlockBuffer() {
    dma.buffer = nullptr;
}

void MemoryRelease() {
    Z_Free(memoryDevice.bytes);
    memoryDevice.bytes = nullptr;
    memoryDevice.byteCount = 0;
    memoryDevice.cursor = 0;
    dma = snddma_t{};
}

constexpr snddmaDevice_t MEMORY_DEVICE = {MemoryStartup, MemoryPlayPosition, MemoryBeginPainting, MemoryUnlockBuffer,
                                          MemoryRelease};

} // namespace

constinit snddmaDevice_t snddmaDevice = MEMORY_DEVICE;

bool SNDDMA_Startup() {
    return snddmaDevice.startup();
}
std::int32_t SNDDMA_PlayPosition() {
    return snddmaDevice.playPosition();
}
void SNDDMA_BeginPainting() {
    snddmaDevice.beginPainting();
}
void SNDDMA_UnlockBuffer() {
    snddmaDevice.unlockBuffer();
}
void SNDDMA_Release() {
    snddmaDevice.release();
}

snddmaMemory_t& SNDDMA_Memory() {
    return memoryDevice;
}

void SNDDMA_AdvanceMemoryCursor(std::int32_t frames) {
    // A closed device has a zeroed dma, so the call then does nothing.
    if (dma.samples > 0 && dma.channels > 0) {
        const std::int64_t slots = static_cast<std::int64_t>(frames) * dma.channels;
        // The mask wraps the cursor because samples is a power of two: cursor 65534 plus 2 stereo
        // frames is 65538, which becomes 2.
        memoryDevice.cursor = static_cast<std::int32_t>((memoryDevice.cursor + slots) & (dma.samples - 1));
    }
}
