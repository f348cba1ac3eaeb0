// How a channel (alpha, colour, size, second size, length) moves from its start to its end value over a life.
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"

#include <cmath>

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

float CEffect::ShapedWeight(const lifeClock_t& clock, std::uint32_t field, float parm, bool allowRandom) const {
    const float now = clock.now;
    const float t0 = clock.start;
    const float t1 = clock.end;
    const float b = (field & INTERP_LINEAR) != 0 ? clock.linear : 1.0f;
    float w = b;
    switch (field & INTERP_MODE_MASK) {
    case INTERP_NONLINEAR: {
        const float w2 = now <= parm || t1 == parm ? 1.0f : 1.0f - (now - parm) / (t1 - parm);
        w = (field & INTERP_LINEAR) != 0 ? 0.5f * b + 0.5f * w2 : w2;
        break;
    }
    case INTERP_WAVE: w = b * std::cos((now - t0) * parm); break;
    case INTERP_CLAMP: {
        const float w2 = parm > now && parm != t0 ? (parm - now) / (parm - t0) : 0.0f;
        w = (field & INTERP_LINEAR) != 0 ? 0.5f * b + 0.5f * w2 : w2;
        break;
    }
    default: break;
    }
    if (allowRandom && (field & INTERP_RANDOM) != 0) {
        w = Random_FloatRange(0.0f, w);
    }
    return w;
}

namespace {

std::uint8_t ColorByte(float component) {
    // Rounded to nearest, halves away from zero, within 0..255 by the clamp: as lround does, without its call.
    // The fraction is exact (the whole part is within a factor of two of the value, or 0).
    const float c = component < 0.0f ? 0.0f : (component > 1.0f ? 1.0f : component);
    const float scaled = c * 255.0f;
    const auto whole = static_cast<std::uint32_t>(scaled);
    return static_cast<std::uint8_t>(scaled - static_cast<float>(whole) >= 0.5f ? whole + 1 : whole);
}

} // namespace

void CParticle::UpdateSize(const lifeClock_t& clock) {
    refEntity.radius = Interpolate(clock, INTERP_SHIFT_SIZE, sizeStart, sizeEnd, sizeParm, true);
}

void CParticle::UpdateRGB(const lifeClock_t& clock) {
    const float w = Weight(clock, INTERP_SHIFT_RGB, rgbParm, true);
    const float3_t color = rgbStart * w + rgbEnd * (1.0f - w);
    refEntity.shaderRGBA[0] = ColorByte(color[0]);
    refEntity.shaderRGBA[1] = ColorByte(color[1]);
    refEntity.shaderRGBA[2] = ColorByte(color[2]);
    refEntity.shaderRGBA[3] = 255;
}

void CParticle::UpdateAlpha(const lifeClock_t& clock) {
    float v = Interpolate(clock, INTERP_SHIFT_ALPHA, alphaStart, alphaEnd, alphaParm, false);
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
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

void CTail::UpdateLength(const lifeClock_t& clock) {
    length = Interpolate(clock, INTERP_SHIFT_LENGTH, lengthStart, lengthEnd, lengthParm, true);
}
