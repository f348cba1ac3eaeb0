// Emitters: a tumbling model that can leave a trail of effects along its path.
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"
#include "effects/fx_scheduler.h"

#include <cstdint>

namespace {

constexpr std::int32_t EMISSION_STEP_MS = 12;
// The most steps one frame's emission walk takes (about 12 s of the emitter's life). An emitter that has emitted
// nothing for longer (one lying still, or any after a jump of the clock) walks only the latest of them, as if it
// had last emitted where they begin; so a frame's work stays bounded.
constexpr std::int64_t MAX_EMISSION_STEPS = 1024;

} // namespace

CEmitter::CEmitter() {
    refEntity.type = RENT_MODEL;
}

bool CEmitter::Tick() {
    if (BeforeStart()) {
        return false;
    }
    previousOrigin = origin;
    previousVelocity = velocity;
    if (Relative() && fxHost.services.modelInstanceValid(bolt.modelInstance) == 0) {
        return false;
    }
    if (fxHost.Now() > startTime && !MoveWithPhysics()) {
        return false;
    }
    const bool moved = !(origin == previousOrigin);
    if (!moved) {
        angleDelta = angleDelta * 0.7f;
    }
    const float frameMs = static_cast<float>(fxHost.FrameTime());
    if ((flags & FXF_SCREEN_SPACE) != 0) {
        // Paper: heavy damping that tends to flutter sideways while it falls.
        float f = frameMs > 0.0f ? 20.0f / frameMs : 1.0f;
        if (f > 1.0f) {
            f = 1.0f;
        }
        if (moved) {
            velocity = velocity * ((f * 0.8f + 0.2f) * 0.92f);
            const float k = (1.5f - f) * 4.0f;
            velocity += refEntity.axis[0] * k + refEntity.axis[1] * k;
        }
        const float tumble = (f * 0.4f + 0.6f) * 0.97f;
        angles[0] *= tumble;
        angles[2] *= tumble;
        angleDelta = angleDelta * ((f * 0.1f + 0.9f) * 0.96f);
    }
    angles += angleDelta * (frameMs * 0.01f);
    Axis_FromAngles(angles, refEntity.axis);
    UpdateSize();
    Render();
    return true;
}

void CEmitter::Render() {
    if ((flags & FXF_USE_MODEL) != 0) {
        refEntity.nonNormalizedAxes = 1;
        refEntity.origin = origin;
        for (int i = 0; i < 3; ++i) {
            refEntity.axis[i] = refEntity.axis[i] * refEntity.radius;
        }
        fxHost.services.addRefEntity(nullptr);
        fxHost.services.addRefEntity(&refEntity);
    }
    if ((flags & FXF_EMIT_FX) != 0) {
        // Step times are counted in 64 bits: near the end of the int range a 32-bit step would wrap and never pass
        // now. A last emission after now (the clock went back) starts the walk at now.
        const std::int64_t now = fxHost.Now();
        if (lastEmission > now) {
            lastEmission = static_cast<std::int32_t>(now);
        }
        std::int64_t steps = (now - lastEmission) / EMISSION_STEP_MS + 1;
        if (steps > MAX_EMISSION_STEPS) {
            lastEmission = static_cast<std::int32_t>(lastEmission + (steps - MAX_EMISSION_STEPS) * EMISSION_STEP_MS);
            steps = MAX_EMISSION_STEPS;
        }
        const std::int64_t first = lastEmission;
        float threshold = Random_FloatRange(-variance, variance) + density;
        threshold *= threshold;
        float elapsed = 0.0f;
        for (std::int64_t k = 0; k < steps; ++k) {
            const auto step = static_cast<std::int32_t>(first + k * EMISSION_STEP_MS);
            elapsed += static_cast<float>(EMISSION_STEP_MS) * 0.001f;
            const float3_t v = previousVelocity + acceleration * elapsed;
            const float3_t p = previousOrigin + v * elapsed + v * (elapsed * elapsed * 0.5f);
            if (Vec3_DistanceSquared(p, previousOrigin) >= threshold) {
                threshold = Random_FloatRange(-variance, variance) + density;
                threshold *= threshold;
                fxScheduler.PlayEffect(emittedEffect, &p, &refEntity.axis, 0, 0, -1, -1, false, 0, false);
                previousOrigin = p;
                previousVelocity = v;
                lastEmission = step;
                elapsed = 0.0f;
            }
        }
    }
    FxSys_CountDrawn();
}
