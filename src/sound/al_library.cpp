// The OpenAL library, loaded when the OpenAL path starts: a missing library or entry point leaves the path
// unavailable instead of stopping the program.
#include "core/common/common.h"
#include "platform/sys.h"
#include "sound/al_api.h"

alApi_t qal;

namespace {

sysLibrary_t alLibrary = nullptr;

template <typename Function>
bool Resolve(Function& entry, const char* name) {
    entry = reinterpret_cast<Function>(Sys_LibrarySymbol(alLibrary, name));
    if (entry == nullptr) {
        Com_Print("^3OpenAL: %s has no %s\n", Sys_OpenALLibraryName(), name);
        return false;
    }
    return true;
}

bool ResolveAll() {
    return Resolve(qal.alcOpenDevice, "alcOpenDevice") && Resolve(qal.alcCreateContext, "alcCreateContext") &&
           Resolve(qal.alcMakeContextCurrent, "alcMakeContextCurrent") && Resolve(qal.alcGetError, "alcGetError") &&
           Resolve(qal.alcGetCurrentContext, "alcGetCurrentContext") &&
           Resolve(qal.alcGetContextsDevice, "alcGetContextsDevice") &&
           Resolve(qal.alcDestroyContext, "alcDestroyContext") && Resolve(qal.alcCloseDevice, "alcCloseDevice") &&
           Resolve(qal.alGenSources, "alGenSources") && Resolve(qal.alDeleteSources, "alDeleteSources") &&
           Resolve(qal.alGenBuffers, "alGenBuffers") && Resolve(qal.alDeleteBuffers, "alDeleteBuffers") &&
           Resolve(qal.alBufferData, "alBufferData") && Resolve(qal.alSourcef, "alSourcef") &&
           Resolve(qal.alSourcefv, "alSourcefv") && Resolve(qal.alSourcei, "alSourcei") &&
           Resolve(qal.alGetSourcei, "alGetSourcei") && Resolve(qal.alGetBufferi, "alGetBufferi") &&
           Resolve(qal.alSourcePlay, "alSourcePlay") && Resolve(qal.alSourceStop, "alSourceStop") &&
           Resolve(qal.alSourceQueueBuffers, "alSourceQueueBuffers") &&
           Resolve(qal.alSourceUnqueueBuffers, "alSourceUnqueueBuffers") && Resolve(qal.alListenerf, "alListenerf") &&
           Resolve(qal.alListenerfv, "alListenerfv") && Resolve(qal.alGetError, "alGetError") &&
           Resolve(qal.alIsExtensionPresent, "alIsExtensionPresent") &&
           Resolve(qal.alGetProcAddress, "alGetProcAddress");
}

} // namespace

bool AL_LoadLibrary() {
    if (alLibrary != nullptr) {
        return true;
    }
    alLibrary = Sys_OpenLibrary(Sys_OpenALLibraryName());
    if (alLibrary == nullptr) {
        Com_Print("^3OpenAL: %s could not be loaded\n", Sys_OpenALLibraryName());
        return false;
    }
    if (!ResolveAll()) {
        AL_UnloadLibrary();
        return false;
    }
    return true;
}

void AL_UnloadLibrary() {
    qal = alApi_t{};
    if (alLibrary != nullptr) {
        Sys_CloseLibrary(alLibrary);
        alLibrary = nullptr;
    }
}

const char* AL_DeviceName() {
    return Sys_OpenALDeviceName("DirectSound3D");
}
