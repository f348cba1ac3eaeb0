// Lines and electric bolts: two points, no movement of their own.
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"

CLine::CLine() {
    refEntity.type = RENT_LINE;
}

bool CLine::Tick() {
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
        secondPoint = origin + boltAxis[0] * velocity[0] + boltAxis[1] * velocity[1] + boltAxis[2] * velocity[2];
    }
    if (IsCulled()) {
        return true;
    }
    UpdateChannels();
    Render();
    return true;
}

void CLine::Render() {
    ApplyDepthHack();
    refEntity.origin = origin;
    refEntity.oldOrigin = secondPoint;
    fxHost.services.addRefEntity(&refEntity);
    FxSys_CountDrawn();
}

CElectricity::CElectricity() {
    refEntity.type = RENT_ELECTRICITY;
}

void CElectricity::Prime() {
    refEntity.frame = static_cast<std::int32_t>(Random_FloatRange(0.0f, 1.0f) * 1265536.0f);
    refEntity.axis[0][2] = static_cast<float>(std::int64_t{endTime} - startTime + fxHost.Now());
    if ((flags & FXF_DEPTH_HACK) != 0) {
        refEntity.renderFlags |= RENT_FLAG_DEPTH_HACK;
    }
    if ((flags & FXF_USE_PHYSICS) != 0) {
        refEntity.renderFlags |= RENT_FLAG_BOLT_STYLE_A;
    }
    if ((flags & FXF_USE_MODEL) != 0) {
        refEntity.renderFlags |= RENT_FLAG_BOLT_STYLE_B;
    }
    if ((flags & FXF_USE_BBOX) != 0) {
        refEntity.renderFlags |= RENT_FLAG_BOLT_STYLE_C;
    }
}

void CElectricity::Render() {
    refEntity.origin = origin;
    refEntity.oldOrigin = secondPoint;
    refEntity.axis[0][0] = shapeValue;
    refEntity.axis[0][1] = static_cast<float>(std::int64_t{endTime} - startTime);
    fxHost.services.addRefEntity(&refEntity);
    FxSys_CountDrawn();
}
