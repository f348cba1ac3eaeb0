// Sprite and oriented particles: their update, drawing, movement with collision and bolt following.
#include "core/console/cvar.h"
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"
#include "effects/fx_scheduler.h"
#include "effects/fx_system.h"

#include <cstring>

namespace {

constexpr float SCREEN_WIDTH = 640.0f;
constexpr float SCREEN_HEIGHT = 480.0f;
// Surfaces with this flag take bounces but play no impact effect.
constexpr std::int32_t SURF_NO_IMPACT_EFFECT = 0x80000;
// Below this squared speed a bounced primitive comes to rest.
constexpr float REST_SPEED_SQUARED = 100.0f;

float3_t InBoltFrame(const float3_t& v, const axis3_t& axis) {
    return axis[0] * v[0] + axis[1] * v[1] + axis[2] * v[2];
}

void PlayImpact(effectid_t effect, const float3_t& where, const float3_t& direction) {
    fxScheduler.PlayEffectAlongDirection(effect, where, direction, -1, -1, false);
}

// Cheap physics collides only on random maps (or when the switch does not exist) where the point is solid.
bool CheapPhysicsCollides(const float3_t& point) {
    const configVar_t* randomMaps = Cvar_Lookup("RMG");
    if (randomMaps != nullptr && randomMaps->integer == 0) {
        return false;
    }
    return (fxHost.PointContents(point) & FX_COLLIDE_MASK) != 0;
}

} // namespace

CParticle::CParticle() {
    refEntity.type = RENT_SPRITE;
    refEntity.reserved[0] = -1;
    refEntity.reserved[1] = -1;
}

bool CParticle::BeforeStart() const {
    return startTime > fxHost.Now();
}

void CParticle::ApplyDepthHack() {
    if ((flags & FXF_DEPTH_HACK) != 0) {
        refEntity.renderFlags |= RENT_FLAG_DEPTH_HACK;
    }
}

void CParticle::OnRemove() {
    if ((flags & FXF_DEATH_FX) == 0 || (flags & FXF_IMPACT_KILLS) != 0) {
        return;
    }
    const float x = Random_FloatRange(-1.0f, 1.0f);
    const float y = Random_FloatRange(-1.0f, 1.0f);
    const float z = Random_FloatRange(-1.0f, 1.0f);
    float3_t direction;
    Vec3_NormalizeTo({{x, y, z}}, direction);
    fxScheduler.PlayEffectAlongDirection(deathEffect, origin, direction, -1, -1, false);
}

void CParticle::Prepare() {
    refEntity.radius = 0.0f;
    if ((flags & FXF_SCREEN_SPACE) != 0) {
        origin[0] = static_cast<float>(Random_IntRange(0, 639));
        origin[1] = static_cast<float>(Random_IntRange(0, 479));
    }
}

bool CParticle::IsCulled() const {
    if ((flags & FXF_SCREEN_SPACE) != 0) {
        return false;
    }
    const float3_t d = origin - fxHost.ViewOrigin();
    if (Vec3_Dot(d, fxHost.ViewForward()) < 0.0f) {
        return true;
    }
    if ((flags & FXF_DEPTH_HACK) != 0) {
        return false;
    }
    const float distanceSquared = Vec3_Dot(d, d); // before the call, so that d need not outlive it
    return FxSys_NearCull() > distanceSquared;
}

bool CParticle::FetchBolt(float3_t& boltOrigin, axis3_t& boltAxis) const {
    return fxHost.BoltOrientation(&bolt.modelInstance, bolt.entity, bolt.model, bolt.bolt, boltOrigin, boltAxis) != 0;
}

bool CParticle::PlaceOnBolt(float3_t* boltOriginOut, axis3_t* boltAxisOut) {
    float3_t boltOrigin;
    axis3_t boltAxis;
    if (!FetchBolt(boltOrigin, boltAxis)) {
        return false;
    }
    const float t = static_cast<float>(fxHost.Now() - startTime) * 0.001f;
    const float3_t v = InBoltFrame(velocity, boltAxis);
    const float3_t a = InBoltFrame(acceleration, boltAxis);
    origin = boltOrigin + InBoltFrame(boltOffset, boltAxis) + (v + a * t) * t;
    if (boltOriginOut != nullptr) {
        *boltOriginOut = boltOrigin;
    }
    if (boltAxisOut != nullptr) {
        *boltAxisOut = boltAxis;
    }
    return true;
}

bool CParticle::MoveWithPhysics() {
    const float f = fxHost.FrameSeconds();
    velocity += acceleration * f;
    const float3_t next = origin + velocity * f;

    const bool screenSpace = (flags & FXF_SCREEN_SPACE) != 0;
    bool collides = false;
    if ((flags & FXF_USE_PHYSICS) != 0 && !screenSpace) {
        collides = (flags & FXF_EXPENSIVE_PHYSICS) != 0 || CheapPhysicsCollides(next);
    }
    if (collides) {
        traceResult_t trace;
        if ((flags & FXF_USE_BBOX) != 0) {
            fxHost.Trace(trace, origin, &boxMin, &boxMax, next, -1, FX_COLLIDE_MASK);
        } else {
            fxHost.Trace(trace, origin, nullptr, nullptr, next, -1, FX_COLLIDE_MASK);
        }
        if (trace.allSolid != 0 || trace.startSolid != 0) {
            velocity = VEC3_ZERO;
            acceleration = VEC3_ZERO;
            if ((flags & FXF_START_SOLID_IMPACT) != 0 && (flags & FXF_IMPACT_FX) != 0) {
                PlayImpact(impactEffect, trace.endPos, {{0, 1, 0}});
            }
            flags &= ~(FXF_USE_PHYSICS | FXF_IMPACT_FX);
            return true;
        }
        if (trace.fraction < 1.0f) {
            const float3_t normal = trace.plane.normal;
            if ((flags & FXF_IMPACT_FX) != 0 && (trace.surfaceFlags & SURF_NO_IMPACT_EFFECT) == 0) {
                PlayImpact(impactEffect, trace.endPos, normal);
            }
            if ((flags & FXF_IMPACT_KILLS) != 0) {
                return false;
            }
            velocity += acceleration * (f * trace.fraction);
            velocity -= normal * (2.0f * Vec3_Dot(velocity, normal));
            velocity = velocity * elasticity;
            elasticity *= 0.5f;
            if (Vec3_LengthSquared(velocity) < REST_SPEED_SQUARED) {
                velocity = VEC3_ZERO;
                acceleration = VEC3_ZERO;
                flags &= ~(FXF_USE_PHYSICS | FXF_IMPACT_FX);
            }
            origin = trace.endPos + normal * 1.0f;
            return true;
        }
    }
    origin = next;
    if (screenSpace && ScreenBoundsApply()) {
        return origin[0] >= 0.0f && origin[0] <= SCREEN_WIDTH - 1.0f && origin[1] >= 0.0f &&
               origin[1] <= SCREEN_HEIGHT - 1.0f;
    }
    return true;
}

bool CParticle::Tick() {
    if (BeforeStart()) {
        return false;
    }
    if (Relative()) {
        if (!PlaceOnBolt()) {
            return false;
        }
    } else if (fxHost.Now() > startTime && !MoveWithPhysics()) {
        return false;
    }
    if (IsCulled()) {
        return true;
    }
    UpdateChannels();
    const float frameMs = static_cast<float>(fxHost.FrameTime());
    refEntity.rotation += frameMs * 0.01f * rotationDelta;
    rotationDelta *= 1.0f - frameMs * 0.0007f;
    Render();
    return true;
}

void CParticle::Render() {
    ApplyDepthHack();
    if ((flags & FXF_SCREEN_SPACE) != 0) {
        const float color[4] = {refEntity.shaderRGBA[0] / 255.0f, refEntity.shaderRGBA[1] / 255.0f,
                                refEntity.shaderRGBA[2] / 255.0f, refEntity.shaderRGBA[3] / 255.0f};
        fxScheduler.AddScreenSprite(origin[0], origin[1], refEntity.radius, refEntity.radius, color,
                                    refEntity.customShader);
    } else {
        refEntity.origin = origin;
        fxHost.services.addRefEntity(&refEntity);
    }
    FxSys_CountDrawn();
}

COrientedParticle::COrientedParticle() {
    refEntity.type = RENT_ORIENTED_QUAD;
}

bool COrientedParticle::IsCulled() const {
    const float3_t d = origin - fxHost.ViewOrigin();
    return Vec3_Dot(d, fxHost.ViewForward()) < 0.0f;
}

bool COrientedParticle::Tick() {
    if (BeforeStart()) {
        return false;
    }
    if (Relative()) {
        axis3_t boltAxis;
        if (!PlaceOnBolt(nullptr, &boltAxis)) {
            return false;
        }
        axis3_t local;
        Axis_FromAngles(normal, local);
        Mat3_Multiply(local, boltAxis, refEntity.axis);
    } else if (fxHost.Now() > startTime && !MoveWithPhysics()) {
        return false;
    }
    if (IsCulled()) {
        return true;
    }
    UpdateChannels();
    const float frameMs = static_cast<float>(fxHost.FrameTime());
    refEntity.rotation += frameMs * 0.01f * rotationDelta;
    rotationDelta *= 1.0f - frameMs * 0.0007f;
    Render();
    return true;
}

void COrientedParticle::Render() {
    ApplyDepthHack();
    refEntity.origin = origin;
    if (!Relative()) {
        refEntity.axis[0] = normal;
        Vec3_MakeOrthoBasis(refEntity.axis[0], refEntity.axis[1], refEntity.axis[2]);
    }
    fxHost.services.addRefEntity(&refEntity);
    FxSys_CountDrawn();
}
