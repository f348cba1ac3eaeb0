// The output device table, and the device that is only a buffer in memory.
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "sound/snd_dma.h"

snddma_t dma;

namespace {

constexpr std::int32_t MEMORY_DEVICE_SAMPLES = 65536;

snddmaMemory_t memoryDevice;

bool MemoryStartup() {
    dma = snddma_t{};
    const std::int32_t khz = Cvar_IntegerOf("s_khz");
    dma.speed = khz == 44 ? 44100 : khz == 22 ? 22050 : 11025;
    dma.channels = 2;
    dma.samplebits = 16;
    dma.samples = MEMORY_DEVICE_SAMPLES;
    dma.submission_chunk = 1;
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
snddmaDevice_t device = MEMORY_DEVICE;

} // namespace

const snddmaDevice_t& SNDDMA_Device() {
    return device;
}

void SNDDMA_SetDevice(const snddmaDevice_t& replacement) {
    device.startup = replacement.startup ? replacement.startup : MEMORY_DEVICE.startup;
    device.playPosition = replacement.playPosition ? replacement.playPosition : MEMORY_DEVICE.playPosition;
    device.beginPainting = replacement.beginPainting ? replacement.beginPainting : MEMORY_DEVICE.beginPainting;
    device.unlockBuffer = replacement.unlockBuffer ? replacement.unlockBuffer : MEMORY_DEVICE.unlockBuffer;
    device.release = replacement.release ? replacement.release : MEMORY_DEVICE.release;
}

bool SNDDMA_Startup() {
    return device.startup();
}
std::int32_t SNDDMA_PlayPosition() {
    return device.playPosition();
}
void SNDDMA_BeginPainting() {
    device.beginPainting();
}
void SNDDMA_UnlockBuffer() {
    device.unlockBuffer();
}
void SNDDMA_Release() {
    device.release();
}

snddmaMemory_t& SNDDMA_Memory() {
    return memoryDevice;
}

void SNDDMA_AdvanceMemoryCursor(std::int32_t frames) {
    if (dma.samples > 0 && dma.channels > 0) {
        const std::int64_t slots = static_cast<std::int64_t>(frames) * dma.channels;
        memoryDevice.cursor = static_cast<std::int32_t>((memoryDevice.cursor + slots) & (dma.samples - 1));
    }
}
