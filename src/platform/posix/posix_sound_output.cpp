// The POSIX host has no sound output of its own: the mixer paints into its buffer in memory.
#include "platform/sound_output.h"

bool Sys_SoundOutputAvailable() {
    return false;
}
bool Sys_SoundStartup(std::int32_t khz, sysSoundFormat_t* format) {
    (void)khz;
    *format = sysSoundFormat_t{};
    return false;
}
std::int32_t Sys_SoundPlayPosition() {
    return 0;
}
sysSoundLock_t Sys_SoundBeginPainting(std::uint8_t** buffer) {
    *buffer = nullptr;
    return SYS_SOUND_LOST;
}
void Sys_SoundUnlock() {}
void Sys_SoundRelease() {}
bool Sys_SoundFocusChange(bool active) {
    (void)active;
    return true;
}
