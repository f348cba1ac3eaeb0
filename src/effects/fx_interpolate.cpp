// How a channel (alpha, colour, size, second size, length) moves from its start to its end value over a life.
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"

#include <cmath>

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

void CTail::UpdateLength(const lifeClock_t& clock) {
    length = Interpolate(clock, INTERP_SHIFT_LENGTH, lengthStart, lengthEnd, lengthParm, true);
}
