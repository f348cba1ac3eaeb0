// DirectSound policy that holds on every host.
#include "platform/common/dsound_policy.h"

#include <cstdio>

namespace {

struct dsErrorName_t {
    std::uint32_t code;
    const char* name;
};
constexpr dsErrorName_t ERROR_NAMES[] = {
    {DSERR_UNSUPPORTED, "DSERR_UNSUPPORTED "},
    {DSERR_INVALIDPARAM, "DSERR_INVALIDPARAM"},
    {DSERR_ALLOCATED, "DSERR_ALLOCATED"},
    {DSERR_INVALIDCALL, "DSERR_INVALIDCALLS"},
    {DSERR_PRIOLEVELNEEDED, "DSERR_PRIOLEVELNEEDED"},
    {DSERR_BUFFERLOST, "DSERR_BUFFERLOST"},
    {DSERR_UNINITIALIZED, "DSERR_UNINITIALIZED"},
};

constexpr int LOCK_ATTEMPTS = 3;

} // namespace

const char* SNDDMA_ErrorName(std::uint32_t code) {
    for (const dsErrorName_t& entry : ERROR_NAMES) {
        if (entry.code == code) {
            return entry.name;
        }
    }
    return "unknown";
}

std::int32_t SNDDMA_OutputRate(std::int32_t khz) {
    return khz == 44 ? 44100 : khz == 22 ? 22050 : 11025;
}

// Exactly one location flag is set. Version 8 in hardware gives 0x20 | 0x04 | 0x10000 = 0x10024.
std::uint32_t SNDDMA_BufferFlags(bool version8, bool software) {
    std::uint32_t flags = DS_BUFFER_CTRLFREQUENCY | (software ? DS_BUFFER_LOCSOFTWARE : DS_BUFFER_LOCHARDWARE);
    if (version8) {
        flags |= DS_BUFFER_TRUEPLAYPOSITION;
    }
    return flags;
}

// The mask wraps the index only when samples is a power of two. With shift 1 and 32768 samples,
// byte 40000 is sample 20000 and byte 65536 wraps to 0. The guard also keeps the shift below the
// width of the word.
std::int32_t SNDDMA_CursorToSample(std::uint32_t cursorBytes, std::int32_t shift, std::int32_t samples) {
    if (samples <= 0 || shift < 0 || shift > 31) {
        return 0;
    }
    return static_cast<std::int32_t>((cursorBytes >> shift) & static_cast<std::uint32_t>(samples - 1));
}

dsLockResult_t SNDDMA_LockBuffer(const dsBufferOps_t& ops, std::uint8_t** pointer, std::uint32_t* bytes) {
    // Starts at zero so that a failed query that writes nothing reads as "not lost, not playing":
    // the failure is printed, playback is started and the lock is still tried.
    std::uint32_t status = 0;
    if (ops.getStatus(ops.context, &status) != DS_OK) {
        ops.print("Couldn't get sound buffer status\n");
    }
    if (status & DS_STATUS_BUFFERLOST) {
        ops.restore(ops.context);
    }
    if (!(status & DS_STATUS_PLAYING)) {
        ops.playLooping(ops.context);
    }
    *pointer = nullptr;
    for (int attempt = 0; attempt < LOCK_ATTEMPTS; ++attempt) {
        const std::uint32_t result = ops.lock(ops.context, pointer, bytes);
        if (result == DS_OK) {
            return DS_LOCK_OK;
        }
        *pointer = nullptr;
        // Only a lost buffer is worth another attempt; any other error is printed and ends the
        // loop at once, with the caller's pointer null.
        if (result != DSERR_BUFFERLOST) {
            char message[128];
            std::snprintf(message, sizeof(message), "SNDDMA_BeginPainting: Lock failed with error '%s'\n",
                          SNDDMA_ErrorName(result));
            ops.print(message);
            return DS_LOCK_FAILED;
        }
        // The result of the restore is not checked, because the next lock shows whether the buffer
        // is still lost. The third failure restores too, before the loop gives up.
        ops.restore(ops.context);
    }
    return DS_LOCK_LOST;
}
