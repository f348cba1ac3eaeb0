// Flashes (a glare in front of the viewer or on the screen) and dynamic lights.
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_primitives.h"
#include "effects/fx_scheduler.h"
#include "effects/fx_system.h"

namespace {
// A flash further than this shows nothing; its brightness falls with the square of the distance up to it.
constexpr float FLASH_REACH = 900.0f;
// Within this distance a flash outside the view cone still shows, dimmed or brightened by its
// angle.
constexpr float FLASH_NEAR = 100.0f;
// How far ahead of the eye the glare sprite is placed.
constexpr float FLASH_IN_FRONT = 12.0f;
} // namespace

// Projects onto a 640 by 480 screen centred at 320, 240, whatever the real resolution. With both
// fields of view at 90, a point 100 ahead, 50 right and 50 up lands at 480, 120. For a point
// behind or nearly at the eye, or a zero field of view, it returns false and leaves x and y
// untouched.
bool FxSys_WorldToScreen(const float3_t& point, float& x, float& y) {
    float3_t forward, right, up;
    Angles_ToBasisVectors(fxHost.ViewAngles(), &forward, &right, &up);
    const float3_t d = point - fxHost.ViewOrigin();
    const float depth = Vec3_Dot(d, forward);
    if (depth < 0.01f || fxHost.FovX() == 0.0f || fxHost.FovY() == 0.0f) {
        return false;
    }
    x = 320.0f + Vec3_Dot(d, right) * (90.0f / fxHost.FovX()) * (320.0f / depth);
    y = 240.0f - Vec3_Dot(d, up) * (90.0f / fxHost.FovY()) * (240.0f / depth);
    return true;
}

CFlash::CFlash() {
    refEntity.type = RENT_SPRITE;
}

// Fixes the brightness once, from the view at creation. At distance 450 the fall is 0.75; with a
// dot of 0.8 both colours are scaled by 0.6. More than 60 degrees off the view direction a distant
// flash goes black, while one within 100 uses dot + 1.1, from 0.1 directly behind up to nearly
// 1.6.
void CFlash::Prepare() {
    float3_t d = origin - fxHost.ViewOrigin();
    const float dist = Vec3_Normalize(d);
    float dot = Vec3_Dot(d, fxHost.ViewAxis()[0]);
    if (dist > FLASH_REACH) {
        dot = 0.0f;
    } else if (dot < 0.5f) {
        dot = dist > FLASH_NEAR ? 0.0f : dot + 1.1f;
    }
    const float fall = 1.0f - dist * dist / (FLASH_REACH * FLASH_REACH);
    rgbStart = rgbStart * (fall * dot);
    rgbEnd = rgbEnd * (fall * dot);
    if ((flags & FXF_SCREEN_SPACE) != 0) {
        FxSys_WorldToScreen(origin, screenX, screenY);
        // Tick multiplies the radius by this intensity, so a screen flash also shrinks with
        // distance.
        if (dist > FLASH_NEAR && dist < FLASH_REACH) {
            intensity = fall;
        }
    }
}

bool CFlash::Tick() {
    if (!MoveWithPhysics()) {
        return false;
    }
    // One clock reading serves size, colour and alpha, so they share the same moment of the life.
    const lifeClock_t clock = LifeClock();
    UpdateSize(clock);
    refEntity.radius *= intensity;
    UpdateRGB(clock);
    UpdateAlpha(clock);
    Render();
    return true;
}

void CFlash::Render() {
    refEntity.type = RENT_SPRITE;
    if ((flags & FXF_SCREEN_SPACE) != 0) {
        const float color[4] = {refEntity.shaderRGBA[0] / 255.0f, refEntity.shaderRGBA[1] / 255.0f,
                                refEntity.shaderRGBA[2] / 255.0f, refEntity.shaderRGBA[3] / 255.0f};
        fxScheduler.AddScreenSprite(screenX, screenY, refEntity.radius, refEntity.radius, color,
                                    refEntity.customShader);
    } else {
        // The sprite follows the current view each frame, and its interpolated radius gives way to
        // the common flash radius.
        refEntity.origin = fxHost.ViewOrigin() + fxHost.ViewAxis()[0] * FLASH_IN_FRONT;
        refEntity.radius = FxSys_FlashRadius();
        fxHost.services.addRefEntity(&refEntity);
    }
    FxSys_CountDrawn();
}

CLight::CLight() {
    refEntity.reserved[0] = -1;
    refEntity.reserved[1] = -1;
}

bool CLight::Tick() {
    if (startTime > fxHost.Now()) {
        return false;
    }
    if ((flags & FXF_RELATIVE) != 0) {
        float3_t boltOrigin;
        axis3_t boltAxis;
        if (fxHost.services.modelInstanceValid(bolt.modelInstance) == 0 ||
            fxHost.BoltOrientation(&bolt.modelInstance, bolt.entity, bolt.model, bolt.bolt, boltOrigin, boltAxis) ==
                0) {
            return false;
        }
        // The offset is measured along the bolt's axes: 10, 0, 5 means 10 along the first and 5
        // along the third.
        origin = boltOrigin + boltAxis[0] * boltOffset[0] + boltAxis[1] * boltOffset[1] + boltAxis[2] * boltOffset[2];
    }
    const lifeClock_t clock = LifeClock();
    refEntity.radius = Interpolate(clock, INTERP_SHIFT_SIZE, sizeStart, sizeEnd, sizeParm, true);
    const float w = Weight(clock, INTERP_SHIFT_RGB, rgbParm, true);
    refEntity.origin = rgbStart * w + rgbEnd * (1.0f - w); // the light's colour, unclamped
    Render();
    return true;
}

// Position comes from the light's own origin and colour from refEntity.origin, so Tick must have
// filled both first.
void CLight::Render() {
    fxHost.services.addLight(&origin, refEntity.radius, refEntity.origin[0], refEntity.origin[1], refEntity.origin[2]);
    FxSys_CountDrawn();
}
