// The creators: build a primitive from drawn values and hand it to the active table.
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"
#include "effects/fx_system.h"

namespace {

// Every creator below asks this first and returns null when it is false. The frame time must be
// above 0, so a clock given zero or less, the same time again or an earlier time creates nothing,
// and neither does a host lacking its view or its shared buffer.
bool MayCreate() {
    return fxHost.FrameTime() > 0 && fxHost.Ready();
}

// The parm as the interpolation reads it: radians per ms for waves, a moment for nonlinear and clamp modes.
float ConvertParm(std::uint32_t flags, interpShift_t shift, float parm, std::int32_t life) {
    // Each interpolated value keeps its own mode bits in the one flags word; the shift picks whose
    // mode is read, so it has to match the parm passed with it.
    const std::uint32_t mode = (flags >> shift) & INTERP_MODE_MASK;
    if (mode == INTERP_WAVE) {
        // The parm counts half turns per second: 2 gives about 0.00628 radians per ms, a full turn
        // in 1000 ms.
        return parm * 3.14159f * 0.001f;
    }
    if (mode == INTERP_NONLINEAR || mode == INTERP_CLAMP) {
        // Here the parm is a percentage of the life, turned into an absolute time. With parm 25,
        // life 2000 and the clock at 10000, the result is 10500. The life must be the one later
        // given to Register, or the moment falls at the wrong share of it.
        return parm * 0.01f * static_cast<float>(life) + static_cast<float>(fxHost.Now());
    }
    return parm;
}

// Both conditions count: with the flag set but no positive model instance, the origin is taken as
// a world position.
bool FollowsBolt(const fxSpawnValues_t& v) {
    return (v.flags & FXF_RELATIVE) != 0 && v.bolt.modelInstance > 0;
}

// The fields every particle-like primitive shares.
void FillParticle(CParticle& p, const fxSpawnValues_t& v) {
    p.flags = v.flags;
    p.materialImpact = v.materialImpact;
    if (FollowsBolt(v)) {
        // For a bolted primitive v.origin is an offset from the bolt, so it goes to boltOffset and
        // the world origin starts at zero.
        p.origin = VEC3_ZERO;
        p.boltOffset = v.origin;
        p.bolt = v.bolt;
    } else {
        p.origin = v.origin;
    }
    p.velocity = v.velocity;
    p.acceleration = v.acceleration;
    p.sizeStart = v.sizeStart;
    p.sizeEnd = v.sizeEnd;
    p.sizeParm = ConvertParm(v.flags, INTERP_SHIFT_SIZE, v.sizeParm, v.life);
    p.alphaStart = v.alphaStart;
    p.alphaEnd = v.alphaEnd;
    p.alphaParm = ConvertParm(v.flags, INTERP_SHIFT_ALPHA, v.alphaParm, v.life);
    p.rgbStart = v.rgbStart;
    p.rgbEnd = v.rgbEnd;
    p.rgbParm = ConvertParm(v.flags, INTERP_SHIFT_RGB, v.rgbParm, v.life);
    p.rotationDelta = v.rotationDelta;
    p.elasticity = v.elasticity;
    p.boxMin = v.boxMin;
    p.boxMax = v.boxMax;
    p.deathEffect = v.deathEffect;
    p.impactEffect = v.impactEffect;
    // The starting size is in place before the first tick interpolates it.
    p.refEntity.radius = v.sizeStart;
    p.refEntity.customShader = v.shader;
}

// Lines and bolts: the end, or its bolt offset, sits in the velocity field.
void FillLine(CLine& line, const fxSpawnValues_t& v) {
    // This has to run first: it copies the spawn velocity and acceleration, which the next lines
    // clear so that a line doesn't drift. A bolted end is stored in velocity after that clearing,
    // or it would be lost.
    FillParticle(line, v);
    line.velocity = VEC3_ZERO;
    line.acceleration = VEC3_ZERO;
    if (FollowsBolt(v)) {
        line.velocity = v.end;
    } else {
        line.secondPoint = v.end;
    }
    line.refEntity.shaderTexCoord[0] = 1.0f;
    line.refEntity.shaderTexCoord[1] = 1.0f;
}

template <typename T>
T* Register(T* primitive, std::int32_t life) {
    // On failure the table has already deleted the primitive, so the pointer must not be used
    // again; the null tells the creator so.
    return FxSys_AddActive(primitive, life) ? primitive : nullptr;
}

} // namespace

CParticle* FxSys_SpawnParticle(const fxSpawnValues_t& v) {
    if (!MayCreate()) {
        return nullptr;
    }
    auto* p = new CParticle();
    FillParticle(*p, v);
    p->refEntity.rotation = v.rotation;
    p->Prepare();
    return Register(p, v.life);
}

COrientedParticle* FxSys_SpawnOrientedParticle(const fxSpawnValues_t& v) {
    if (!MayCreate()) {
        return nullptr;
    }
    auto* p = new COrientedParticle();
    FillParticle(*p, v);
    p->normal = v.normal;
    p->refEntity.rotation = v.rotation;
    return Register(p, v.life);
}

CLine* FxSys_SpawnLine(const fxSpawnValues_t& v) {
    if (!MayCreate()) {
        return nullptr;
    }
    auto* line = new CLine();
    FillLine(*line, v);
    return Register(line, v.life);
}

CElectricity* FxSys_SpawnElectricity(const fxSpawnValues_t& v) {
    if (!MayCreate()) {
        return nullptr;
    }
    auto* bolt = new CElectricity();
    FillLine(*bolt, v);
    bolt->shapeValue = v.shapeValue;
    // Prime comes after registration because a refused bolt is already deleted here.
    if (Register(bolt, v.life) == nullptr) {
        return nullptr;
    }
    bolt->Prime();
    return bolt;
}

CTail* FxSys_SpawnTail(const fxSpawnValues_t& v) {
    if (!MayCreate()) {
        return nullptr;
    }
    auto* tail = new CTail();
    FillParticle(*tail, v);
    tail->lengthStart = v.lengthStart;
    tail->lengthEnd = v.lengthEnd;
    tail->lengthParm = ConvertParm(v.flags, INTERP_SHIFT_LENGTH, v.lengthParm, v.life);
    // The current length begins at its start value, as the radius does in FillParticle.
    tail->length = v.lengthStart;
    tail->refEntity.shaderTexCoord[0] = 1.0f;
    tail->refEntity.shaderTexCoord[1] = 1.0f;
    return Register(tail, v.life);
}

CCylinder* FxSys_SpawnCylinder(const fxSpawnValues_t& v) {
    if (!MayCreate()) {
        return nullptr;
    }
    auto* cylinder = new CCylinder();
    FillParticle(*cylinder, v);
    // A cylinder stays where it is put: any velocity or acceleration that FillParticle copied is
    // dropped.
    cylinder->velocity = VEC3_ZERO;
    cylinder->acceleration = VEC3_ZERO;
    cylinder->refEntity.axis[0] = v.normal;
    cylinder->lengthStart = v.lengthStart;
    cylinder->lengthEnd = v.lengthEnd;
    cylinder->lengthParm = ConvertParm(v.flags, INTERP_SHIFT_LENGTH, v.lengthParm, v.life);
    cylinder->length = v.lengthStart;
    cylinder->size2Start = v.size2Start;
    cylinder->size2End = v.size2End;
    cylinder->size2Parm = ConvertParm(v.flags, INTERP_SHIFT_SIZE2, v.size2Parm, v.life);
    // For a cylinder the rotation field carries the second size, so v.rotation is not used here.
    cylinder->refEntity.rotation = v.size2Start;
    cylinder->traceLimited = v.traceLimited;
    return Register(cylinder, v.life);
}

CEmitter* FxSys_SpawnEmitter(const fxSpawnValues_t& v) {
    if (!MayCreate()) {
        return nullptr;
    }
    auto* emitter = new CEmitter();
    // The caller's values are const, so the bolt is reset in a copy. The emitter then starts at
    // v.origin as a world position, with no bolt offset.
    fxSpawnValues_t unbolted = v;
    unbolted.bolt = fxBolt_t{};
    FillParticle(*emitter, unbolted);
    // For an emitter v.shader holds a model handle. FillParticle has just stored it as the custom
    // shader, so it is cleared there and set as the model.
    emitter->refEntity.customShader = 0;
    emitter->refEntity.model = v.shader;
    emitter->angles = v.angles;
    emitter->angleDelta = v.angleDelta;
    emitter->emittedEffect = v.emittedEffect;
    emitter->density = v.density;
    emitter->variance = v.variance;
    emitter->previousOrigin = emitter->origin;
    emitter->previousVelocity = emitter->velocity;
    // The emission walk starts at creation, not at time 0.
    emitter->lastEmission = fxHost.Now();
    // The flutter in CEmitter::Tick reads these axes before that tick rebuilds them, so they must
    // match the angles from the start.
    Axis_FromAngles(emitter->angles, emitter->refEntity.axis);
    return Register(emitter, v.life);
}

CFlash* FxSys_SpawnFlash(const fxSpawnValues_t& v) {
    // Written as a negated comparison, the radius test turns away zero, negative and NaN values
    // alike.
    if (!MayCreate() || v.shader == 0 || !(FxSys_FlashRadius() > 0.0f)) {
        return nullptr;
    }
    auto* flash = new CFlash();
    fxSpawnValues_t still = v;
    // CFlash::Tick still runs the shared physics step, so motion, box, effects and bolt are all
    // cleared in a copy to leave it nothing to move or trigger.
    still.velocity = VEC3_ZERO;
    still.acceleration = VEC3_ZERO;
    still.boxMin = VEC3_ZERO;
    still.boxMax = VEC3_ZERO;
    still.deathEffect = 0;
    still.impactEffect = 0;
    still.bolt = fxBolt_t{};
    FillParticle(*flash, still);
    // Prepare scales the start and end colours in place, so it must follow FillParticle and run
    // just once.
    flash->Prepare();
    return Register(flash, v.life);
}

CLight* FxSys_SpawnLight(const fxSpawnValues_t& v) {
    if (!MayCreate()) {
        return nullptr;
    }
    // Lights fill their fields here rather than through FillParticle and take no alpha, velocity
    // or box. A bolted light gets only its offset; CLight::Tick works out the world origin.
    auto* light = new CLight();
    light->flags = v.flags;
    light->materialImpact = v.materialImpact;
    if (FollowsBolt(v)) {
        light->boltOffset = v.origin;
        light->bolt = v.bolt;
    } else {
        light->origin = v.origin;
    }
    light->sizeStart = v.sizeStart;
    light->sizeEnd = v.sizeEnd;
    light->sizeParm = ConvertParm(v.flags, INTERP_SHIFT_SIZE, v.sizeParm, v.life);
    light->rgbStart = v.rgbStart;
    light->rgbEnd = v.rgbEnd;
    light->rgbParm = ConvertParm(v.flags, INTERP_SHIFT_RGB, v.rgbParm, v.life);
    light->refEntity.radius = v.sizeStart;
    return Register(light, v.life);
}
