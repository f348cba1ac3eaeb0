// The OpenAL library, loaded when the OpenAL path starts: a missing library or entry point leaves the path
// unavailable instead of stopping the program.
#include "core/common/common.h"
#include "platform/sys.h"
#include "sound/al_api.h"

// Fills one global table of function pointers from the system's OpenAL library and empties it
// again. Loading is all or nothing: the entries are resolved in one chain, and the first failure
// undoes the whole load. The handle and the table change together, so once a load or unload has
// returned, a null entry means that no library is loaded.
alApi_t alApi;

namespace {

sysLibrary_t alLibrary = nullptr;

template <typename Function>
bool Resolve(Function& entry, const char* name) {
    // The template takes the function type from the table entry, so each untyped symbol gets the
    // signature that the table declares for it.
    entry = reinterpret_cast<Function>(Sys_LibrarySymbol(alLibrary, name));
    if (entry == nullptr) {
        Com_Print("^3OpenAL: %s has no %s\n", Sys_OpenALLibraryName(), name);
        return false;
    }
    return true;
}

// The chain stops at the first missing symbol, so just that one is reported and the entries after
// it stay null.
bool ResolveAll() {
    return Resolve(alApi.alcOpenDevice, "alcOpenDevice") && Resolve(alApi.alcCreateContext, "alcCreateContext") &&
           Resolve(alApi.alcMakeContextCurrent, "alcMakeContextCurrent") && Resolve(alApi.alcGetError, "alcGetError") &&
           Resolve(alApi.alcGetCurrentContext, "alcGetCurrentContext") &&
           Resolve(alApi.alcGetContextsDevice, "alcGetContextsDevice") &&
           Resolve(alApi.alcDestroyContext, "alcDestroyContext") && Resolve(alApi.alcCloseDevice, "alcCloseDevice") &&
           Resolve(alApi.alGenSources, "alGenSources") && Resolve(alApi.alDeleteSources, "alDeleteSources") &&
           Resolve(alApi.alGenBuffers, "alGenBuffers") && Resolve(alApi.alDeleteBuffers, "alDeleteBuffers") &&
           Resolve(alApi.alBufferData, "alBufferData") && Resolve(alApi.alSourcef, "alSourcef") &&
           Resolve(alApi.alSourcefv, "alSourcefv") && Resolve(alApi.alSourcei, "alSourcei") &&
           Resolve(alApi.alGetSourcei, "alGetSourcei") && Resolve(alApi.alGetBufferi, "alGetBufferi") &&
           Resolve(alApi.alSourcePlay, "alSourcePlay") && Resolve(alApi.alSourceStop, "alSourceStop") &&
           Resolve(alApi.alSourceQueueBuffers, "alSourceQueueBuffers") &&
           Resolve(alApi.alSourceUnqueueBuffers, "alSourceUnqueueBuffers") &&
           Resolve(alApi.alListenerf, "alListenerf") && Resolve(alApi.alListenerfv, "alListenerfv") &&
           Resolve(alApi.alGetError, "alGetError") && Resolve(alApi.alIsExtensionPresent, "alIsExtensionPresent") &&
           Resolve(alApi.alGetProcAddress, "alGetProcAddress");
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
        // Entries resolved before the failure already point into the library, so the table must be
        // cleared too.
        AL_UnloadLibrary();
        return false;
    }
    return true;
}

void AL_UnloadLibrary() {
    // Cleared before the library goes, so that no entry is left pointing into unloaded code. A
    // second call finds a null handle and changes nothing.
    alApi = alApi_t{};
    if (alLibrary != nullptr) {
        Sys_CloseLibrary(alLibrary);
        alLibrary = nullptr;
    }
}

const char* AL_DeviceName() {
    return Sys_OpenALDeviceName("DirectSound3D");
}
