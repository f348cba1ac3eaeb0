// Tails (a sprite stretched behind its motion) and cylinders.
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"

namespace {
constexpr float TRACE_REACH = 16384.0f;
}

CTail::CTail() {
    refEntity.type = RENT_LINE;
}

bool CTail::Tick() {
    if (BeforeStart()) {
        return false;
    }
    if (Relative()) {
        if (bolt.model < 0 || bolt.bolt < 0) {
            // No bolt to ask: bolt origin and axis count as zero.
            origin = VEC3_ZERO;
            previousPoint = VEC3_ZERO;
        } else {
            float3_t boltOrigin;
            if (!PlaceOnBolt(&boltOrigin)) {
                return false;
            }
            const float age = static_cast<float>(fxHost.Now() - startTime) * 0.001f;
            // This point lies 3 ms of velocity behind the current age: at 0.5 s and velocity (100,
            // 0, 0) it is 49.7 units along x from the bolt.
            previousPoint = boltOrigin + velocity * (age - 0.003f);
        }
    } else {
        // Must be taken before MoveWithPhysics moves the origin, since the difference between the
        // two gives the tail its direction.
        previousPoint = origin;
    }
    if (fxHost.Now() > startTime && !MoveWithPhysics()) {
        return false;
    }
    if (IsCulled()) {
        return true;
    }
    const lifeClock_t clock = LifeClock();
    UpdateSize(clock);
    UpdateLength(clock);
    UpdateRGB(clock);
    UpdateAlpha(clock);
    // Needs the length from UpdateLength and the moved origin, so it comes after both.
    PlaceTailEnd();
    Render();
    return true;
}

void CTail::PlaceTailEnd() {
    float3_t direction;
    Vec3_NormalizeTo(previousPoint - origin, direction);
    // Points back along the motion: with origin (10, 0, 0), previous point (4, 0, 0) and length 5,
    // the far end is (5, 0, 0).
    refEntity.oldOrigin = origin + direction * length;
}

void CTail::Render() {
    ApplyDepthHack();
    refEntity.origin = origin;
    fxHost.services.addRefEntity(&refEntity);
    FxSys_CountDrawn();
}

CCylinder::CCylinder() {
    refEntity.type = RENT_CYLINDER;
}

bool CCylinder::IsCulled() const {
    // Tick asks this before ComputeLength has traced the far end, so a trace-limited cylinder is
    // not culled at all.
    return traceLimited ? false : CParticle::IsCulled();
}

void CCylinder::ComputeLength() {
    if (!traceLimited) {
        UpdateLength();
        return;
    }
    traceResult_t trace;
    const float3_t end = origin + refEntity.axis[0] * TRACE_REACH;
    fxHost.Trace(trace, origin, nullptr, nullptr, end, -1, FX_COLLIDE_MASK);
    // The trace takes the place of the length channel here: the cylinder reaches from its origin
    // to where the trace ended.
    length = Vec3_Distance(origin, trace.endPos);
}

bool CCylinder::Tick() {
    if (BeforeStart()) {
        return false;
    }
    if (Relative()) {
        float3_t boltOrigin;
        axis3_t boltAxis;
        if (!FetchBolt(boltOrigin, boltAxis)) {
            return false;
        }
        origin = boltOrigin + boltOffset;
        // Set before ComputeLength and Render, which both run the cylinder along axis[0]. The
        // offset above is added without turning it by the bolt's axis.
        refEntity.axis[0] = boltAxis[0];
    }
    if (IsCulled()) {
        return true;
    }
    const lifeClock_t clock = LifeClock();
    UpdateSize(clock);
    refEntity.rotation = Interpolate(clock, INTERP_SHIFT_SIZE2, size2Start, size2End, size2Parm, true);
    ComputeLength();
    UpdateRGB(clock);
    UpdateAlpha(clock);
    Render();
    return true;
}

void CCylinder::Render() {
    ApplyDepthHack();
    refEntity.origin = origin;
    refEntity.oldOrigin = origin + refEntity.axis[0] * length;
    fxHost.services.addRefEntity(&refEntity);
    FxSys_CountDrawn();
}
