// DirectSound output for the software mixer: one looping 64 KB secondary buffer, 16-bit stereo, created
// through COM (the version 8 object when there is one), locked whole for each painting pass.
#include "core/common/common.h"
#include "platform/common/dsound_policy.h"
#include "platform/sound_output.h"
#include "platform/win32/win_platform_state.h"

#include <windows.h>

#include <mmsystem.h>

#include <dsound.h>
#include <mmreg.h>

#include <cstring>

namespace {

// Drives a looping DirectSound buffer that the mixer paints into. Sys_SoundStartup starts COM,
// creates the object and the buffer, sets it playing and reports the format obtained. A painting
// pass calls Sys_SoundBeginPainting, writes through the pointer it gives and ends with
// Sys_SoundUnlock, while Sys_SoundPlayPosition tells where playback has got to. The lock itself is
// taken by SNDDMA_LockBuffer, which reaches the buffer through a table of small callbacks. They
// all share one record, which Sys_SoundRelease empties.
struct dsOutputState_t {
    bool started;
    bool version8;
    bool comStarted;
    IDirectSound8* directSound; // the version 8 object, or the older one seen through the same table
    IDirectSoundBuffer* buffer;
    std::uint32_t bufferBytes;
    std::uint32_t lockedBytes;
    void* lockedPointer;
    std::int32_t positionShift; // bytes per sample - 1
    sysSoundFormat_t format;
};
dsOutputState_t ds;

void PrintText(const char* text) {
    Com_Print("%s", text);
}

// Like the three callbacks below, takes the buffer as context and returns the HRESULT as a plain
// 32-bit value.
std::uint32_t BufferStatus(void* context, std::uint32_t* status) {
    DWORD value = 0;
    const HRESULT result = static_cast<IDirectSoundBuffer*>(context)->GetStatus(&value);
    *status = value;
    return static_cast<std::uint32_t>(result);
}
std::uint32_t BufferRestore(void* context) {
    return static_cast<std::uint32_t>(static_cast<IDirectSoundBuffer*>(context)->Restore());
}
std::uint32_t BufferPlay(void* context) {
    return static_cast<std::uint32_t>(static_cast<IDirectSoundBuffer*>(context)->Play(0, 0, DSBPLAY_LOOPING));
}
// The lock covers the whole buffer from offset 0, so it cannot wrap and the second part has
// nothing to pass on. ds.bufferBytes must already hold the real size.
std::uint32_t BufferLock(void* context, std::uint8_t** pointer, std::uint32_t* bytes) {
    void* first = nullptr;
    DWORD firstBytes = 0;
    void* second = nullptr;
    DWORD secondBytes = 0;
    const HRESULT result = static_cast<IDirectSoundBuffer*>(context)->Lock(0, ds.bufferBytes, &first, &firstBytes,
                                                                           &second, &secondBytes, 0);
    *pointer = static_cast<std::uint8_t*>(first);
    *bytes = firstBytes;
    return static_cast<std::uint32_t>(result);
}

bool SetCooperativeLevel(DWORD level) {
    return ds.directSound != nullptr &&
           SUCCEEDED(ds.directSound->SetCooperativeLevel(winPlatformState.mainWindow, level));
}

// COM must be running by now. version8 records which object was obtained, because the buffer flags
// depend on it.
bool CreateObject() {
    ds.version8 = true;
    if (SUCCEEDED(CoCreateInstance(CLSID_DirectSound8, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound8,
                                   reinterpret_cast<void**>(&ds.directSound)))) {
        return true;
    }
    ds.version8 = false;
    // The older object's table is the first part of the version 8 one.
    return SUCCEEDED(CoCreateInstance(CLSID_DirectSound, nullptr, CLSCTX_INPROC_SERVER, IID_IDirectSound,
                                      reinterpret_cast<void**>(&ds.directSound)));
}

bool CreateBuffer(std::int32_t speed) {
    WAVEFORMATEX format{};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = 2;
    format.wBitsPerSample = 16;
    format.nSamplesPerSec = static_cast<DWORD>(speed);
    // Two channels of two bytes make a 4-byte frame; at 22050 frames a second that is 88200 bytes
    // a second.
    format.nBlockAlign = 4;
    format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
    DSBUFFERDESC description{};
    description.dwSize = sizeof(description);
    description.dwBufferBytes = DS_BUFFER_BYTES;
    description.lpwfxFormat = &format;
    Com_DevPrint("...creating secondary buffer: ");
    description.dwFlags = SNDDMA_BufferFlags(ds.version8, false);
    if (SUCCEEDED(ds.directSound->CreateSoundBuffer(&description, &ds.buffer, nullptr))) {
        Com_Print("locked hardware.  ok\n");
        return true;
    }
    description.dwFlags = SNDDMA_BufferFlags(ds.version8, true);
    if (SUCCEEDED(ds.directSound->CreateSoundBuffer(&description, &ds.buffer, nullptr))) {
        Com_DevPrint("forced to software.  ok\n");
        return true;
    }
    Com_Print("failed\n");
    return false;
}

bool SNDDMA_InitDirectSound(std::int32_t khz) {
    Com_Print("Initializing DirectSound\n");
    if (!CreateObject()) {
        Com_Print("failed\n");
        return false;
    }
    // An object made with CoCreateInstance must be initialised before its other methods work; null
    // picks the default device.
    ds.directSound->Initialize(nullptr);
    Com_DevPrint("ok\n");
    Com_DevPrint("...setting DSSCL_PRIORITY coop level: ");
    if (!SetCooperativeLevel(DSSCL_PRIORITY)) {
        Com_Print("failed\n");
        return false;
    }
    Com_DevPrint("ok\n");
    const std::int32_t speed = SNDDMA_OutputRate(khz);
    if (!CreateBuffer(speed)) {
        return false;
    }
    if (FAILED(ds.buffer->Play(0, 0, DSBPLAY_LOOPING))) {
        Com_Print("*** Looped sound play failed ***\n");
        return false;
    }
    DSBCAPS caps{};
    caps.dwSize = sizeof(caps);
    if (FAILED(ds.buffer->GetCaps(&caps))) {
        Com_Print("*** GetCaps failed ***\n");
        return false;
    }
    WAVEFORMATEX actual{};
    // Fields that stay 0 fall back to what was requested: 2 channels, the wanted speed, 16 bits.
    ds.buffer->GetFormat(&actual, sizeof(actual), nullptr);
    ds.format.channels = actual.nChannels != 0 ? actual.nChannels : 2;
    ds.format.speed = actual.nSamplesPerSec != 0 ? static_cast<std::int32_t>(actual.nSamplesPerSec) : speed;
    ds.format.sampleBits = actual.wBitsPerSample != 0 ? actual.wBitsPerSample : 16;
    ds.bufferBytes = caps.dwBufferBytes;
    // Counts single-channel samples: 65536 bytes at 16 bits give 32768, which is 16384 stereo
    // frames.
    ds.format.samples =
        static_cast<std::int32_t>(ds.bufferBytes / static_cast<std::uint32_t>(ds.format.sampleBits / 8));
    ds.format.submissionChunk = 1;
    // Gives 1 for 16-bit samples and 0 for 8-bit ones, the shift from a byte offset to a sample
    // number.
    ds.positionShift = ds.format.sampleBits / 8 - 1;
    std::uint8_t* pointer = nullptr;
    if (Sys_SoundBeginPainting(&pointer) == SYS_SOUND_LOCKED && pointer != nullptr) {
        std::memset(pointer, 0, static_cast<std::size_t>(ds.format.samples) * ds.format.sampleBits / 8);
    }
    Sys_SoundUnlock();
    return true;
}

} // namespace

bool Sys_SoundOutputAvailable() {
    return true;
}

bool Sys_SoundStartup(std::int32_t khz, sysSoundFormat_t* format) {
    // Clears the record without releasing anything, so an earlier output must have been released
    // first.
    ds = dsOutputState_t{};
    *format = sysSoundFormat_t{};
    // COM already running on this thread also counts as success, and each success needs its own
    // CoUninitialize.
    ds.comStarted = SUCCEEDED(CoInitialize(nullptr));
    if (!SNDDMA_InitDirectSound(khz)) {
        // The release tests each pointer, so it can undo a start that stopped at any step.
        Sys_SoundRelease();
        return false;
    }
    ds.started = true;
    *format = ds.format;
    Com_DevPrint("Completed successfully\n");
    return true;
}

std::int32_t Sys_SoundPlayPosition() {
    if (!ds.started || ds.buffer == nullptr) {
        return 0;
    }
    DWORD play = 0;
    DWORD write = 0;
    ds.buffer->GetCurrentPosition(&play, &write);
    return SNDDMA_CursorToSample(play, ds.positionShift, ds.format.samples);
}

// *buffer stays null unless the lock succeeds. Having no buffer at all is reported as lost, like a
// loss found by SNDDMA_LockBuffer; its other failures become SYS_SOUND_FAILED.
sysSoundLock_t Sys_SoundBeginPainting(std::uint8_t** buffer) {
    *buffer = nullptr;
    if (ds.buffer == nullptr) {
        return SYS_SOUND_LOST;
    }
    const dsBufferOps_t ops = {ds.buffer, BufferStatus, BufferRestore, BufferPlay, BufferLock, PrintText};
    std::uint8_t* pointer = nullptr;
    std::uint32_t bytes = 0;
    const dsLockResult_t result = SNDDMA_LockBuffer(ops, &pointer, &bytes);
    if (result != DS_LOCK_OK) {
        return result == DS_LOCK_LOST ? SYS_SOUND_LOST : SYS_SOUND_FAILED;
    }
    ds.lockedPointer = pointer;
    ds.lockedBytes = bytes;
    *buffer = pointer;
    return SYS_SOUND_LOCKED;
}

void Sys_SoundUnlock() {
    // With no lock held only the record is cleared, so the call may follow a failed lock, as it
    // does at startup.
    if (ds.buffer != nullptr && ds.lockedPointer != nullptr) {
        ds.buffer->Unlock(ds.lockedPointer, ds.lockedBytes, nullptr, 0);
    }
    ds.lockedPointer = nullptr;
    ds.lockedBytes = 0;
}

// The buffer is released before the object that made it, and COM ends last, because CoUninitialize
// may unload the library that holds their code.
void Sys_SoundRelease() {
    Com_DevPrint("Shutting down sound system\n");
    if (ds.directSound != nullptr) {
        Com_DevPrint("Destroying DS buffers\n");
        Com_DevPrint("...setting NORMAL coop level\n");
        SetCooperativeLevel(DSSCL_NORMAL);
        if (ds.buffer != nullptr) {
            Com_DevPrint("...stopping and releasing sound buffer\n");
            ds.buffer->Stop();
            ds.buffer->Release();
        }
        Com_DevPrint("...releasing DS object\n");
        ds.directSound->Release();
    }
    const bool comStarted = ds.comStarted;
    ds = dsOutputState_t{};
    if (comStarted) {
        CoUninitialize();
    }
}

// Gaining and losing focus are treated alike: the priority level is set again. False means that
// this failed and the output has been released, so sound needs a new Sys_SoundStartup; with no
// DirectSound object there is nothing to do and the answer is true.
bool Sys_SoundFocusChange(bool active) {
    (void)active;
    if (ds.directSound == nullptr) {
        return true;
    }
    if (!SetCooperativeLevel(DSSCL_PRIORITY)) {
        Com_Print("sound SetCooperativeLevel failed\n");
        Sys_SoundRelease();
        return false;
    }
    return true;
}
