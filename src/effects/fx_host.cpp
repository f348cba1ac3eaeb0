/*
 * Carries requests from the effects code to the client game, renderer and sound system through
 * replaceable function pointers. A client-game request writes its arguments at fixed byte
 * positions in a shared buffer, issues a command, then takes the answer from the buffer or the
 * return value. Several layouts use the same bytes, so a request must be written whole just before
 * its call and its answer copied out before the next one. The clock and the attached view are kept
 * here too. Without a view its fields read as zero, and without a buffer queries give an empty
 * answer.
 */
#include "effects/fx_host.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

CFxHost fxHost;

namespace {

std::intptr_t NoCgameCall(std::int32_t) {
    return 0;
}
std::int32_t NoHandle(const char*) {
    return 0;
}
void NoEntity(const renderEntity_t*) {}
void NoLight(const float3_t*, float, float, float, float) {}
void NoDecal(std::int32_t, const float3_t*, const float3_t*, float, float, float, float, float, std::int32_t, float,
             std::int32_t) {}
void NoColor(const float*) {}
void NoPicture(float, float, float, float, float, float, float, float, std::int32_t) {}
std::int32_t NoBolt(const std::int32_t*, std::int32_t, std::int32_t, fxBoltMatrix_t*, const float3_t*, const float3_t*,
                    std::int32_t, const void*, const float3_t*) {
    return 0;
}
std::int32_t NoModelInstance(std::int32_t) {
    return 0;
}
void NoRelease(std::int32_t) {}
void NoSound(const float3_t*, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}
void NoLocalSound(std::int32_t, std::int32_t) {}

// Byte positions in the shared argument buffer.
namespace shared {
// These positions are an agreement with the client-game module and can't be changed on one side
// alone. Vectors take 12 bytes, numbers 4; the trace mask at 108 ends at 112, the smallest buffer
// accepted.
constexpr std::size_t CONTENTS_POINT = 0;
constexpr std::size_t CONTENTS_PASS_ENTITY = 12;
constexpr std::size_t TRACE_START = 56;
constexpr std::size_t TRACE_MINS = 68;
constexpr std::size_t TRACE_MAXS = 80;
constexpr std::size_t TRACE_END = 92;
constexpr std::size_t TRACE_SKIP = 104;
constexpr std::size_t TRACE_MASK = 108;
constexpr std::size_t SHAKE_ORIGIN = 0;
constexpr std::size_t SHAKE_INTENSITY = 12;
constexpr std::size_t SHAKE_RADIUS = 16;
constexpr std::size_t SHAKE_DURATION = 20;
constexpr std::size_t BOLT_ORIGIN = 0;
constexpr std::size_t BOLT_ANGLES = 12;
constexpr std::size_t BOLT_SCALE = 24;
constexpr std::size_t BOLT_ENTITY = 36;
} // namespace shared

// Copies bytes because the buffer need not be aligned for T. The size written is that of T, so
// arguments must already have the exact type the layout expects. Nothing checks bounds here;
// callers first test that a buffer is attached.
template <typename T>
void Put(std::span<std::byte> buffer, std::size_t offset, const T& value) {
    std::memcpy(buffer.data() + offset, &value, sizeof(T));
}

template <typename T>
T Get(const std::byte* bytes, std::size_t offset) {
    T value;
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

} // namespace

// The order must follow the members of fxHostServices_t. NoHandle serves shaders, models and
// sounds, and two entries of the same signature could be swapped without a compile error.
fxHostServices_t FxHost_DefaultServices() {
    return {NoCgameCall, NoHandle, NoHandle,        NoEntity,  NoLight,  NoDecal, NoColor,
            NoPicture,   NoBolt,   NoModelInstance, NoRelease, NoHandle, NoSound, NoLocalSound};
}

CFxHost::CFxHost() : services(FxHost_DefaultServices()) {}

// Going from 5000 to 5050 gives a frame of 50 ms, or 0.05 s. A time of 0 then leaves the clock at
// 5050 but makes the frame time 0, so a following 5100 is again a 50 ms frame.
void CFxHost::AdvanceTime(std::int32_t time) {
    if (time <= 0) {
        frameTime_ = 0;
        frameSeconds_ = 0.0f;
        return;
    }
    previousTime_ = currentTime_;
    currentTime_ = time;
    frameTime_ = time - previousTime_;
    frameSeconds_ = static_cast<float>(frameTime_) * 0.001f;
}

// Only the pointer is kept: the memory must outlive its use here, and later changes to it show at
// once.
void CFxHost::Attach(const std::byte* view) {
    view_ = view;
}

// A buffer of 111 bytes counts as detached, so the other methods need only test for empty.
void CFxHost::AttachSharedBuffer(std::span<std::byte> buffer) {
    shared_ = buffer.size() >= FX_SHARED_BUFFER_BYTES ? buffer : std::span<std::byte>{};
}

void CFxHost::DevPrint(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The formatted text may hold '%' from inserted names; it is printed as it stands.
    Com_DevPrint("%s", text);
}

void CFxHost::RequestCameraShake(const float3_t& origin, float intensity, std::int32_t radius, std::int32_t duration) {
    if (shared_.empty()) {
        return;
    }
    Put(shared_, shared::SHAKE_ORIGIN, origin);
    Put(shared_, shared::SHAKE_INTENSITY, intensity);
    Put(shared_, shared::SHAKE_RADIUS, radius);
    Put(shared_, shared::SHAKE_DURATION, duration);
    services.cgameCall(CGC_CAMERA_SHAKE);
}

void CFxHost::Trace(traceResult_t& result, const float3_t& start, const float3_t* mins, const float3_t* maxs,
                    const float3_t& end, std::int32_t skipNumber, std::int32_t mask) {
    // Without a module the path counts as clear: the full fraction, ending at the requested end.
    if (shared_.empty()) {
        result = {};
        result.fraction = 1.0f;
        result.endPos = end;
        return;
    }
    Put(shared_, shared::TRACE_START, start);
    // Zero extents turn the box into a point; they are written even then, since the bytes may hold
    // values from an earlier request.
    Put(shared_, shared::TRACE_MINS, mins != nullptr ? *mins : VEC3_ZERO);
    Put(shared_, shared::TRACE_MAXS, maxs != nullptr ? *maxs : VEC3_ZERO);
    Put(shared_, shared::TRACE_END, end);
    Put(shared_, shared::TRACE_SKIP, skipNumber);
    Put(shared_, shared::TRACE_MASK, mask);
    services.cgameCall(CGC_TRACE);
    // The module may have detached the buffer from inside the call.
    if (shared_.empty()) {
        result = {};
        result.fraction = 1.0f;
        result.endPos = end;
        return;
    }
    // The reply starts at byte 0, not where the arguments were written.
    std::memcpy(&result, shared_.data(), sizeof(traceResult_t));
}

std::int32_t CFxHost::PointContents(const float3_t& point) {
    if (shared_.empty()) {
        return 0;
    }
    Put(shared_, shared::CONTENTS_POINT, point);
    Put(shared_, shared::CONTENTS_PASS_ENTITY, FX_CONTENTS_PASS_ENTITY);
    // Unlike a trace, this query answers through the return value.
    return static_cast<std::int32_t>(services.cgameCall(CGC_POINT_CONTENTS));
}

std::int32_t CFxHost::BoltOrientation(const std::int32_t* modelInstance, std::int32_t entity, std::int32_t model,
                                      std::int32_t bolt, float3_t& origin, axis3_t& axis) {
    // Handles are checked where they are used: a looped or scheduled bolt may outlive the instance it names.
    if (shared_.empty() || services.modelInstanceValid(*modelInstance) == 0) {
        return 0;
    }
    Put(shared_, shared::BOLT_ENTITY, entity);
    fxBoltMatrix_t matrix{};
    const std::int32_t result = services.boltMatrix(
        modelInstance, model, bolt, &matrix, reinterpret_cast<const float3_t*>(shared_.data() + shared::BOLT_ANGLES),
        reinterpret_cast<const float3_t*>(shared_.data() + shared::BOLT_ORIGIN), previousTime_, nullptr,
        reinterpret_cast<const float3_t*>(shared_.data() + shared::BOLT_SCALE));
    // Returning before the outputs are written keeps the caller's origin and axis intact on
    // failure.
    if (result == 0) {
        return 0;
    }
    // The first two columns change places: axis 0 comes from column 1 and axis 1 from column 0. An
    // identity matrix thus gives axis 0 as 0, 1, 0 and axis 1 as 1, 0, 0.
    const auto& m = matrix.m;
    origin = {{m[0][3], m[1][3], m[2][3]}};
    axis[0] = {{m[0][1], m[1][1], m[2][1]}};
    axis[1] = {{m[0][0], m[1][0], m[2][0]}};
    axis[2] = {{m[0][2], m[1][2], m[2][2]}};
    return result;
}

// The 0 without a view matters to FxSys_WorldToScreen, which tests for it before dividing.
float CFxHost::FovX() const {
    return view_ != nullptr ? Get<float>(view_, viewdef::FOV_X) : 0.0f;
}
float CFxHost::FovY() const {
    return view_ != nullptr ? Get<float>(view_, viewdef::FOV_Y) : 0.0f;
}
axis3_t CFxHost::ViewAxis() const {
    return view_ != nullptr ? Get<axis3_t>(view_, viewdef::AXIS) : axis3_t{};
}
float3_t CFxHost::ViewAngles() const {
    return view_ != nullptr ? Get<float3_t>(view_, viewdef::ANGLES) : VEC3_ZERO;
}
