// The primitive classes: every visible piece of an effect, with its own copy of the values drawn at spawn time
// and the render entity it hands to the renderer.
#pragma once

#include "core/common/mathlib.h"
#include "effects/fx_host.h"
#include "effects/primitive_template.h"
#include "effects/render_entity.h"

#include <algorithm>
#include <cstdint>

// The skeletal-model bolt a relative primitive follows. Indices keep their full ten bits; model and bolt -1 and
// a handle of 0 mean none.
struct fxBolt_t {
    std::int32_t modelInstance = 0;
    std::int32_t entity = -1;
    std::int32_t model = -1;
    std::int32_t bolt = -1;

    // True when a spawn with these data follows the bolt.
    bool Followed() const { return modelInstance > 0 && model >= 0 && bolt >= 0; }
};

// Everything a creator may read; each creator takes the fields its kind uses. Times in ms, sizes in units.
struct fxSpawnValues_t {
    float3_t origin{};
    float3_t end{};    // lines and electricity: the second point
    float3_t normal{}; // oriented particles and cylinders
    float3_t velocity{};
    float3_t acceleration{};
    float sizeStart = 1, sizeEnd = 1, sizeParm = 0;
    float size2Start = 1, size2End = 1, size2Parm = 0;
    float lengthStart = 1, lengthEnd = 1, lengthParm = 0;
    float alphaStart = 1, alphaEnd = 1, alphaParm = 0;
    float3_t rgbStart{{1, 1, 1}}, rgbEnd{{1, 1, 1}};
    float rgbParm = 0;
    float rotation = 0, rotationDelta = 0;
    float3_t boxMin{}, boxMax{};
    float elasticity = 0;
    float shapeValue = 0; // electricity
    float3_t angles{}, angleDelta{};
    float density = 0, variance = 0;
    effectid_t deathEffect = 0, impactEffect = 0, emittedEffect = 0;
    std::int32_t life = 0;
    std::int32_t shader = 0; // or an emitter's model
    std::uint32_t flags = 0;
    std::int32_t materialImpact = 0;
    fxBolt_t bolt;
    bool traceLimited = false; // cylinders
};

class CEffect {
public:
    CEffect() = default;
    CEffect(const CEffect&) = delete;
    CEffect& operator=(const CEffect&) = delete;
    virtual ~CEffect() = default;
    // Runs when the primitive goes away for any reason but a release of everything.
    virtual void OnRemove() {}
    // One update and draw; false when the primitive is finished.
    virtual bool Tick() { return true; }
    virtual void Render() {}

    float3_t origin{};
    std::int32_t startTime = 0; // ms
    std::int32_t endTime = 0;   // ms
    std::uint32_t flags = 0;    // primflags_t with the channels' interpflags_t
    std::int32_t materialImpact = 0;
    float3_t boxMin{}, boxMax{};
    effectid_t impactEffect = 0;
    effectid_t deathEffect = 0;
    renderEntity_t refEntity{};

protected:
    // The times that every channel's weight depends on, read once for all the channels of one update.
    struct lifeClock_t {
        float now, start, end; // ms
        float linear;          // 1 - the share of the life gone by; 1 for a life of 0 ms
    };
    inline lifeClock_t LifeClock() const;
    // A channel's weight of its start value now; the interpolation field is (flags >> shift) & 15. A constant
    // or linear channel, the common kind, is answered here without a call.
    float Weight(const lifeClock_t& clock, interpShift_t shift, float parm, bool allowRandom) const {
        const std::uint32_t field = (flags >> shift) & 0xfu;
        if ((field & (INTERP_MODE_MASK | INTERP_RANDOM)) == 0) {
            return (field & INTERP_LINEAR) != 0 ? clock.linear : 1.0f;
        }
        return ShapedWeight(clock, field, parm, allowRandom);
    }
    float Interpolate(const lifeClock_t& clock, interpShift_t shift, float start, float end, float parm,
                      bool allowRandom) const {
        const float w = Weight(clock, shift, parm, allowRandom);
        return w * start + (1.0f - w) * end;
    }

private:
    // The weight of a channel with a shape (nonlinear, wave, clamp) or a random draw.
    float ShapedWeight(const lifeClock_t& clock, std::uint32_t field, float parm, bool allowRandom) const;
};

class CParticle : public CEffect {
public:
    CParticle();
    void OnRemove() override;
    bool Tick() override;
    void Render() override;
    virtual void Prepare();
    virtual bool IsCulled() const;

    // Moves by velocity and acceleration with collision; false when the primitive must go away.
    bool MoveWithPhysics();

    float3_t boltOffset{};
    float3_t velocity{}; // lines: the second point's bolt offset
    float3_t acceleration{};
    float sizeStart = 0, sizeEnd = 0, sizeParm = 0;
    float3_t rgbStart{}, rgbEnd{};
    float rgbParm = 0;
    float alphaStart = 0, alphaEnd = 0, alphaParm = 0;
    float rotationDelta = 0;
    float elasticity = 0;
    fxBolt_t bolt;

protected:
    bool Relative() const { return (flags & FXF_RELATIVE) != 0; }
    // Fetches the bolt now; false when it is lost (the primitive then ends).
    bool FetchBolt(float3_t& origin, axis3_t& axis) const;
    // Places the primitive on its bolt with rotated offset and bolt-space motion; false when the bolt is lost.
    bool PlaceOnBolt(float3_t* boltOrigin = nullptr, axis3_t* boltAxis = nullptr);
    // The channels' updates are inline: every primitive runs them each frame.
    inline void UpdateSize(const lifeClock_t& clock);
    inline void UpdateRGB(const lifeClock_t& clock);
    inline void UpdateAlpha(const lifeClock_t& clock);
    void UpdateSize() { UpdateSize(LifeClock()); }
    // Size, colour and alpha, in that order (their random draws keep it), from one reading of the clock.
    void UpdateChannels() {
        const lifeClock_t clock = LifeClock();
        UpdateSize(clock);
        UpdateRGB(clock);
        UpdateAlpha(clock);
    }
    void ApplyDepthHack();
    bool BeforeStart() const;
    // Whether a screen-space primitive dies on leaving the screen; flashes and paper emitters hold world
    // positions in their origin, so the screen bounds mean nothing to them.
    virtual bool ScreenBoundsApply() const { return true; }
};

class COrientedParticle : public CParticle {
public:
    COrientedParticle();
    bool Tick() override;
    void Render() override;
    bool IsCulled() const override;

    float3_t normal{}; // relative ones: Euler angles against the bolt
};

class CLine : public CParticle {
public:
    CLine();
    void OnRemove() override {}
    bool Tick() override;
    void Render() override;

    float3_t secondPoint{};
};

class CElectricity : public CLine {
public:
    CElectricity();
    void Render() override;
    // Sets the bolt's random seed, end time and style flags after registration.
    void Prime();

    float shapeValue = 0;
};

class CTail : public CParticle {
public:
    CTail();
    bool Tick() override;
    void Render() override;
    void PlaceTailEnd();

    float3_t previousPoint{};
    float lengthStart = 0, lengthEnd = 0, lengthParm = 0;
    float length = 0;

protected:
    void UpdateLength(const lifeClock_t& clock);
    void UpdateLength() { UpdateLength(LifeClock()); }
};

class CCylinder : public CTail {
public:
    CCylinder();
    bool Tick() override;
    void Render() override;
    bool IsCulled() const override;
    virtual void ComputeLength();

    float size2Start = 0, size2End = 0, size2Parm = 0;
    bool traceLimited = false;
};

class CEmitter : public CParticle {
public:
    CEmitter();
    bool Tick() override;
    void Render() override;
    bool IsCulled() const override { return false; }

    float3_t previousOrigin{};
    float3_t previousVelocity{};
    std::int32_t lastEmission = 0; // ms
    float3_t angles{}, angleDelta{};
    effectid_t emittedEffect = 0;
    float density = 0, variance = 0;

protected:
    bool ScreenBoundsApply() const override { return false; }
};

class CFlash : public CParticle {
public:
    CFlash();
    bool Tick() override;
    void Render() override;
    void Prepare() override;
    bool IsCulled() const override { return false; }

    float screenX = 0, screenY = 0; // 640x480 units
    float intensity = 1.0f;

protected:
    bool ScreenBoundsApply() const override { return false; }
};

class CLight : public CEffect {
public:
    CLight();
    bool Tick() override;
    void Render() override;

    float sizeStart = 0, sizeEnd = 0, sizeParm = 0;
    float3_t boltOffset{};
    float3_t rgbStart{}, rgbEnd{};
    float rgbParm = 0;
    fxBolt_t bolt;
};

CEffect::lifeClock_t CEffect::LifeClock() const {
    lifeClock_t clock{};
    clock.now = static_cast<float>(fxHost.Now());
    clock.start = static_cast<float>(startTime);
    clock.end = static_cast<float>(endTime);
    // A life of 0 ms has no fraction to interpolate; it shows its start value.
    const float span = clock.end - clock.start;
    clock.linear = span != 0.0f ? 1.0f - (clock.now - clock.start) / span : 1.0f;
    return clock;
}

// A colour component as a byte: rounded to nearest, halves away from zero, within 0..255 by the clamp, as lround
// does without its call; NaN gives 0 (the max's first operand). The fraction is exact (the whole part is within
// a factor of two of the value, or 0).
inline std::uint8_t FxSys_ColorByte(float component) {
    const float scaled = std::max(0.0f, std::min(component, 1.0f)) * 255.0f;
    const auto whole = static_cast<std::uint32_t>(scaled);
    return static_cast<std::uint8_t>(whole + (scaled - static_cast<float>(whole) >= 0.5f ? 1u : 0u));
}

void CParticle::UpdateSize(const lifeClock_t& clock) {
    refEntity.radius = Interpolate(clock, INTERP_SHIFT_SIZE, sizeStart, sizeEnd, sizeParm, true);
}

void CParticle::UpdateRGB(const lifeClock_t& clock) {
    const float w = Weight(clock, INTERP_SHIFT_RGB, rgbParm, true);
    const float3_t color = rgbStart * w + rgbEnd * (1.0f - w);
    refEntity.shaderRGBA[0] = FxSys_ColorByte(color[0]);
    refEntity.shaderRGBA[1] = FxSys_ColorByte(color[1]);
    refEntity.shaderRGBA[2] = FxSys_ColorByte(color[2]);
    refEntity.shaderRGBA[3] = 255;
}

void CParticle::UpdateAlpha(const lifeClock_t& clock) {
    float v = Interpolate(clock, INTERP_SHIFT_ALPHA, alphaStart, alphaEnd, alphaParm, false);
    v = std::max(0.0f, std::min(v, 1.0f)); // NaN gives 0
    if (((flags >> INTERP_SHIFT_ALPHA) & INTERP_RANDOM) != 0) {
        v = Random_FloatRange(0.0f, v);
    }
    const auto a = static_cast<std::uint32_t>(v * 255.0f); // v lies in [0, 1]
    if ((flags & FXF_USE_ALPHA) != 0) {
        refEntity.shaderRGBA[3] = static_cast<std::uint8_t>(a);
        return;
    }
    for (int i = 0; i < 3; ++i) {
        refEntity.shaderRGBA[i] = static_cast<std::uint8_t>((refEntity.shaderRGBA[i] * a) >> 8);
    }
}

// The creators. Each returns the new primitive (owned by the active table) or null when it refuses: while the
// frame time is not positive, while no view is attached, and (flashes) without a shader or flash radius.
CParticle* FxSys_SpawnParticle(const fxSpawnValues_t& values);
COrientedParticle* FxSys_SpawnOrientedParticle(const fxSpawnValues_t& values);
CLine* FxSys_SpawnLine(const fxSpawnValues_t& values);
CElectricity* FxSys_SpawnElectricity(const fxSpawnValues_t& values);
CTail* FxSys_SpawnTail(const fxSpawnValues_t& values);
CCylinder* FxSys_SpawnCylinder(const fxSpawnValues_t& values);
CEmitter* FxSys_SpawnEmitter(const fxSpawnValues_t& values);
CFlash* FxSys_SpawnFlash(const fxSpawnValues_t& values);
CLight* FxSys_SpawnLight(const fxSpawnValues_t& values);

// Projects a world point into 640x480 screen units; false when it lies behind the view.
bool FxSys_WorldToScreen(const float3_t& point, float& x, float& y);
