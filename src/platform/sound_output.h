// The system's output buffer for the software mixer: DirectSound on Windows, none on the POSIX host (whose
// mixer paints into a buffer in memory instead). The sound system reaches it through the device table that
// the app installs.
#pragma once

#include <cstdint>

// What the output was opened with, in the mixer's terms.
struct sysSoundFormat_t {
    std::int32_t channels;        // 2
    std::int32_t samples;         // mono sample slots in the whole buffer; a power of two
    std::int32_t submissionChunk; // 1
    std::int32_t sampleBits;      // 16
    std::int32_t speed;           // Hz
};

enum sysSoundLock_t : std::int32_t {
    SYS_SOUND_LOCKED = 0, // the buffer pointer is valid until the unlock
    SYS_SOUND_LOST = 1,   // lost and not restored: skip this pass, quietly
    SYS_SOUND_FAILED = 2, // any other failure (already reported): the sound system must shut down
};

// True where the system has an output of its own (Windows).
bool Sys_SoundOutputAvailable();
// Opens the looping 64 KB 16-bit stereo buffer at the rate s_khz selects (44, 22, else 11 kHz); false after
// its message when any step fails (everything is released again).
bool Sys_SoundStartup(std::int32_t khz, sysSoundFormat_t* format);
// The play cursor as a mono sample index; 0 when not started.
std::int32_t Sys_SoundPlayPosition();
// Locks the whole buffer for a painting pass.
sysSoundLock_t Sys_SoundBeginPainting(std::uint8_t** buffer);
void Sys_SoundUnlock();
void Sys_SoundRelease();
// The game window was (de)activated: the cooperative level is set again. False when that failed and the
// output was released.
bool Sys_SoundFocusChange(bool active);
