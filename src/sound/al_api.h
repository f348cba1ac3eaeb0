// The OpenAL 1.1 entry points the sound system calls, resolved from the library at run time so that the
// program starts without it, and the enumeration values it passes (those of the OpenAL 1.1 headers).
#pragma once

#include <cstdint>

using ALenum = std::int32_t;
using ALint = std::int32_t;
using ALsizei = std::int32_t;
using ALuint = std::uint32_t;
using ALfloat = float;
using ALboolean = char;
struct ALCdevice;
struct ALCcontext;

inline constexpr ALenum AL_NO_ERROR = 0;
inline constexpr ALenum AL_SOURCE_RELATIVE = 0x202;
inline constexpr ALenum AL_POSITION = 0x1004;
inline constexpr ALenum AL_VELOCITY = 0x1006;
inline constexpr ALenum AL_LOOPING = 0x1007;
inline constexpr ALenum AL_BUFFER = 0x1009;
inline constexpr ALenum AL_GAIN = 0x100A;
inline constexpr ALenum AL_ORIENTATION = 0x100F;
inline constexpr ALenum AL_SOURCE_STATE = 0x1010;
inline constexpr ALenum AL_PLAYING = 0x1012;
inline constexpr ALenum AL_STOPPED = 0x1014;
inline constexpr ALenum AL_BUFFERS_PROCESSED = 0x1016;
inline constexpr ALenum AL_REFERENCE_DISTANCE = 0x1020;
inline constexpr ALenum AL_SAMPLE_OFFSET = 0x1025; // where a source is in its buffer (tests read it)
inline constexpr ALenum AL_FORMAT_MONO16 = 0x1101;
inline constexpr ALenum AL_FORMAT_STEREO16 = 0x1103;
inline constexpr ALenum AL_SIZE = 0x2004;

// The library's functions; every entry is non-null once AL_LoadLibrary succeeded.
struct alApi_t {
    ALCdevice* (*alcOpenDevice)(const char* name);
    ALCcontext* (*alcCreateContext)(ALCdevice* device, const ALint* attributes);
    ALboolean (*alcMakeContextCurrent)(ALCcontext* context);
    ALenum (*alcGetError)(ALCdevice* device);
    ALCcontext* (*alcGetCurrentContext)();
    ALCdevice* (*alcGetContextsDevice)(ALCcontext* context);
    void (*alcDestroyContext)(ALCcontext* context);
    ALboolean (*alcCloseDevice)(ALCdevice* device);
    void (*alGenSources)(ALsizei count, ALuint* names);
    void (*alDeleteSources)(ALsizei count, const ALuint* names);
    void (*alGenBuffers)(ALsizei count, ALuint* names);
    void (*alDeleteBuffers)(ALsizei count, const ALuint* names);
    void (*alBufferData)(ALuint buffer, ALenum format, const void* data, ALsizei bytes, ALsizei rate);
    void (*alSourcef)(ALuint source, ALenum parameter, ALfloat value);
    void (*alSourcefv)(ALuint source, ALenum parameter, const ALfloat* values);
    void (*alSourcei)(ALuint source, ALenum parameter, ALint value);
    void (*alGetSourcei)(ALuint source, ALenum parameter, ALint* value);
    void (*alGetBufferi)(ALuint buffer, ALenum parameter, ALint* value);
    void (*alSourcePlay)(ALuint source);
    void (*alSourceStop)(ALuint source);
    void (*alSourceQueueBuffers)(ALuint source, ALsizei count, const ALuint* buffers);
    void (*alSourceUnqueueBuffers)(ALuint source, ALsizei count, ALuint* buffers);
    void (*alListenerf)(ALenum parameter, ALfloat value);
    void (*alListenerfv)(ALenum parameter, const ALfloat* values);
    ALenum (*alGetError)();
    ALboolean (*alIsExtensionPresent)(const char* name);
    void* (*alGetProcAddress)(const char* name);
};

// The table in force; all null until the library is loaded.
extern alApi_t alApi;

// Loads the system's OpenAL library and resolves every entry; false (after a message) when the library or
// an entry is missing, and the table stays null.
bool AL_LoadLibrary();
// Forgets the table and frees the library.
void AL_UnloadLibrary();
// The device name the platform uses for "DirectSound3D" (null: the system's default device).
const char* AL_DeviceName();
