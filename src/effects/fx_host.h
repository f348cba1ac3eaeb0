// What the effects system needs of its host: the client game (contents, traces, camera shakes through its
// shared argument buffer), the renderer and the sound system. The client fills fxHost's services; every
// default does nothing and gives 0, so the library runs and is tested alone.
#pragma once

#include "core/common/common.h"
#include "core/common/mathlib.h"
#include "effects/render_entity.h"
#include "interfaces/cgame_module.h"
#include "world/collision.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// The client-game commands the effects system issues: CGC_POINT_CONTENTS, CGC_TRACE, CGC_CAMERA_SHAKE.
using fxCgameCommand_t = cgameModuleCommand_t;

// Every effects trace and contents test looks for these contents (solid or terrain).
inline constexpr std::int32_t FX_COLLIDE_MASK = CF_SOLID | CF_TERRAIN;
// The entity number a contents query passes so that no entity is skipped.
inline constexpr std::int32_t FX_CONTENTS_PASS_ENTITY = 1022;
// The shared argument buffer must hold at least this many bytes (the trace layout ends at 112).
inline constexpr std::size_t FX_SHARED_BUFFER_BYTES = 112;
// The client game's view definition, a record in the module's memory, as far as the effects system reads it (the
// rest is the module's own). It is read field by field from the module's bytes, which need not be aligned.
struct viewDef_t {
    std::uint8_t notRead0[16];
    float fovX; // degrees
    float fovY;
    float3_t origin;
    axis3_t axis; // forward, left, up
    std::uint8_t notRead1[296];
    float3_t angles; // degrees: pitch, yaw, roll
};
static_assert(sizeof(viewDef_t) == 380);
static_assert(offsetof(viewDef_t, fovX) == 16 && offsetof(viewDef_t, fovY) == 20 && offsetof(viewDef_t, origin) == 24 &&
              offsetof(viewDef_t, axis) == 36 && offsetof(viewDef_t, angles) == 368);

// The view definition must hold at least this many bytes (the view angles end at 380).
inline constexpr std::size_t FX_VIEW_DEF_BYTES = sizeof(viewDef_t);

// Byte positions in the client game's view definition.
namespace viewdef {
inline constexpr std::size_t FOV_X = offsetof(viewDef_t, fovX);
inline constexpr std::size_t FOV_Y = offsetof(viewDef_t, fovY);
inline constexpr std::size_t ORIGIN = offsetof(viewDef_t, origin);
inline constexpr std::size_t AXIS = offsetof(viewDef_t, axis);
inline constexpr std::size_t ANGLES = offsetof(viewDef_t, angles);
} // namespace viewdef

// A 3x4 row-major bolt matrix: rows are x, y, z; columns 0..2 the axes, column 3 the origin.
struct fxBoltMatrix_t {
    float m[3][4];
};
static_assert(sizeof(fxBoltMatrix_t) == 48);

// The host's services. Each pointer is never null; the defaults are harmless.
struct fxHostServices_t {
    // Issues a client-game command; its arguments and results are in the shared buffer.
    std::intptr_t (*cgameCall)(std::int32_t command);
    // Renderer: media registration; 0 when unknown.
    std::int32_t (*registerShader)(const char* name);
    std::int32_t (*registerModel)(const char* name);
    // Renderer: scene submission. addRefEntity(nullptr) is a call with no entity.
    void (*addRefEntity)(const renderEntity_t* entity);
    void (*addLight)(const float3_t* origin, float radius, float red, float green, float blue);
    void (*addDecal)(std::int32_t shader, const float3_t* origin, const float3_t* direction, float rotation, float red,
                     float green, float blue, float alpha, std::int32_t alphaFade, float radius,
                     std::int32_t temporary);
    // Renderer 2D: the colour of following pictures (null: white), and a stretched picture in screen pixels.
    void (*setColor)(const float* rgba);
    void (*drawStretchPic)(float x, float y, float width, float height, float s1, float t1, float s2, float t2,
                           std::int32_t shader);
    // Renderer: a bolt's matrix at a time; 0 on failure.
    std::int32_t (*boltMatrix)(const std::int32_t* modelInstance, std::int32_t model, std::int32_t bolt,
                               fxBoltMatrix_t* out, const float3_t* angles, const float3_t* origin, std::int32_t time,
                               const void* modelList, const float3_t* scale);
    // The model system: whether a model-instance handle is live, and its release.
    std::int32_t (*modelInstanceValid)(std::int32_t handle);
    void (*releaseModelInstance)(std::int32_t handle);
    // Sound: registration by name (never called with an empty name), and the two ways to start a sound.
    std::int32_t (*registerSound)(const char* name);
    void (*startSound)(const float3_t* origin, std::int32_t entity, std::int32_t channel, std::int32_t sfx,
                       std::int32_t volume);
    void (*startLocalSound)(std::int32_t sfx, std::int32_t channel);
};

// The services with every default filled in.
fxHostServices_t FxHost_DefaultServices();

// The bridge to the host, with the effects clock and the client game's view.
class CFxHost {
public:
    CFxHost();

    // A positive time advances the clock; zero or less stops creation for the frame.
    void AdvanceTime(std::int32_t time);
    // Keeps the view definition (null detaches: nothing spawns or ticks then). At least FX_VIEW_DEF_BYTES.
    void Attach(const std::byte* view);
    // The client game's shared argument buffer (empty detaches: no queries then).
    void AttachSharedBuffer(std::span<std::byte> buffer);
    // True while both the view and the shared buffer are attached.
    bool Ready() const { return view_ != nullptr && !shared_.empty(); }

    // Developer message, at most 1024 characters.
    void DevPrint(const char* format, ...) VV_PRINTF(2, 3);
    void RequestCameraShake(const float3_t& origin, float intensity, std::int32_t radius, std::int32_t duration);
    // A box (or, with null mins and maxs, point) trace through the client game; a clear trace without it.
    void Trace(traceResult_t& result, const float3_t& start, const float3_t* mins, const float3_t* maxs,
               const float3_t& end, std::int32_t skipNumber, std::int32_t mask);
    // Contents bits at a point (0 without the client game).
    std::int32_t PointContents(const float3_t& point);
    // Origin and axis of a bolt now; 0 (outputs untouched) on failure, and for a model instance that the model
    // system does not report live, without asking the renderer.
    std::int32_t BoltOrientation(const std::int32_t* modelInstance, std::int32_t entity, std::int32_t model,
                                 std::int32_t bolt, float3_t& origin, axis3_t& axis);

    std::int32_t Now() const { return currentTime_; }
    std::int32_t PreviousTime() const { return previousTime_; }
    std::int32_t FrameTime() const { return frameTime_; } // ms
    float FrameSeconds() const { return frameSeconds_; }

    // View fields; zero while no view is attached.
    float FovX() const;
    float FovY() const;
    float3_t ViewOrigin() const { return ViewVector(viewdef::ORIGIN); }
    axis3_t ViewAxis() const;
    float3_t ViewForward() const { return ViewVector(viewdef::AXIS); }
    float3_t ViewAngles() const;

    fxHostServices_t services;

private:
    // A vector of the view definition at a byte offset; zero without a view.
    float3_t ViewVector(std::size_t offset) const {
        float3_t v{};
        if (view_ != nullptr) {
            std::memcpy(&v, view_ + offset, sizeof(v));
        }
        return v;
    }

    std::int32_t currentTime_ = 0;
    std::int32_t previousTime_ = 0;
    std::int32_t frameTime_ = 0;
    float frameSeconds_ = 0.0f;
    const std::byte* view_ = nullptr;
    std::span<std::byte> shared_;
};

extern CFxHost fxHost;
