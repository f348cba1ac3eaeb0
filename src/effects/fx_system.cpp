/*
 * Gives the rest of the program plain functions for starting, stepping and playing effects, most
 * of which fill in defaults for null arguments and pass the call to fxScheduler or fxHost.
 * FxSys_Startup sets up the active effects, the console variables, the host view and the shared
 * buffer, and FxSys_Shutdown releases the effects before it detaches the view and buffer. The
 * tuning getters also work before start-up, with built-in values. Two helpers keep time and float
 * conversions inside the 32-bit range.
 */
#include "effects/fx_system.h"

#include "core/console/cvar.h"
#include "effects/fx_active.h"
#include "effects/fx_host.h"
#include "effects/fx_scheduler.h"

#include <cmath>

namespace {

// The pointers stay null until FxSys_InitCore runs, which is why each getter below tests its own
// before reading.
struct fxVariables_t {
    configVar_t* debug = nullptr;
    configVar_t* countScale = nullptr;
    configVar_t* nearCull = nullptr;
    configVar_t* flashRadius = nullptr;
};
fxVariables_t fxVars;

constexpr axis3_t IDENTITY_AXIS = {{{{1, 0, 0}}, {{0, 1, 0}}, {{0, 0, 1}}}};

} // namespace

// Converts with truncation towards zero, so 12.9 gives 12 and -12.9 gives -12. A cast of NaN or of
// a float outside the int range is undefined in C++, so those cases are settled first: NaN gives 0
// and 3e9 gives 2147483647.
std::int32_t FxSys_SaturateToInt(float value) {
    if (std::isnan(value)) {
        return 0;
    }
    if (value >= 2147483520.0f) {
        return INT32_MAX;
    }
    if (value <= -2147483520.0f) {
        return -INT32_MAX; // so that the result can be negated
    }
    return static_cast<std::int32_t>(value);
}

// Adds in 64 bits and clamps, so a far deadline cannot wrap round into the past: 2147483000 + 1000
// gives 2147483647.
std::int32_t FxSys_AddMs(std::int32_t now, std::int32_t ms) {
    const std::int64_t sum = static_cast<std::int64_t>(now) + ms;
    return sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(sum));
}

// Makes no FxSys_Admit check of its own; FxSys_Startup does that before calling it.
void FxSys_InitCore(const std::byte* view) {
    FxSys_InitActive();
    fxVars.debug = Cvar_Get("fx_debug", "0", CVAR_TRANSIENT);
    fxVars.countScale = Cvar_Get("fx_countScale", "1", CVAR_ARCHIVE);
    fxVars.nearCull = Cvar_Get("fx_nearCull", "16", CVAR_ARCHIVE);
    fxVars.flashRadius = Cvar_Get("fx_flashRadius", "11.0", CVAR_ARCHIVE);
    fxHost.Attach(view);
}

float FxSys_CountScale() {
    const float scale = fxVars.countScale != nullptr ? fxVars.countScale->number : 1.0f;
    // Capped at 1, so the variable can thin effects out but not multiply them: 0.5 stays 0.5 and 4
    // becomes 1. There is no lower limit here.
    return scale > 1.0f ? 1.0f : scale;
}
float FxSys_NearCull() {
    // The fallback equals the default registered in FxSys_InitCore; change both together. The same
    // holds for the flash radius.
    return fxVars.nearCull != nullptr ? fxVars.nearCull->number : 16.0f;
}
float FxSys_FlashRadius() {
    return fxVars.flashRadius != nullptr ? fxVars.flashRadius->number : 11.0f;
}
bool FxSys_Debug() {
    return fxVars.debug != nullptr && fxVars.debug->integer != 0;
}

std::int32_t FxSys_Startup(const std::byte* view, std::span<std::byte> sharedBuffer) {
    // When refused, returns 0 before anything is set up or attached.
    if (!FxSys_Admit("FxSys_Startup")) {
        return 0;
    }
    FxSys_InitCore(view);
    fxHost.AttachSharedBuffer(sharedBuffer);
    return 1;
}

std::int32_t FxSys_Shutdown() {
    // Must come first, while the view and buffer are still attached.
    FxSys_ReleaseAll(true);
    // The view and buffer live in the module's memory, which goes away with it.
    fxHost.Attach(nullptr);
    fxHost.AttachSharedBuffer({});
    return 1;
}

void FxSys_AdvanceTime(std::int32_t time) {
    // Inside a play or a pass the clock stays put, so that every primitive of the pass sees the same frame.
    if (!FxSys_Admit("FxSys_AdvanceTime")) {
        return;
    }
    fxHost.AdvanceTime(time);
}

void FxSys_RunScheduled() {
    fxScheduler.RunScheduledEffects(false);
}

void FxSys_DrawScreenSprites(float xScale, float yScale) {
    fxScheduler.DrawScreenSprites(xScale, yScale);
}

effectid_t FxSys_Register(const char* name) {
    // A null name gives 0, the same result as a failed load.
    return name != nullptr ? fxScheduler.LoadEffectFile(name) : 0;
}

void FxSys_PlayByName(const char* name, const float3_t* origin, const float3_t* forward, std::int32_t volume,
                      std::int32_t radius) {
    if (name == nullptr) {
        return;
    }
    // A null origin or direction becomes the zero vector, because the scheduler takes both by
    // reference.
    fxScheduler.PlayEffectByName(name, origin != nullptr ? *origin : VEC3_ZERO,
                                 forward != nullptr ? *forward : VEC3_ZERO, volume, radius);
}

void FxSys_PlayAlongDirection(effectid_t id, const float3_t* origin, const float3_t* forward, std::int32_t volume,
                              std::int32_t radius) {
    fxScheduler.PlayEffectAlongDirection(id, origin != nullptr ? *origin : VEC3_ZERO,
                                         forward != nullptr ? *forward : VEC3_ZERO, volume, radius, false);
}

void FxSys_PlayWithAxis(effectid_t id, const float3_t* origin, const axis3_t* axis, std::int32_t boltWord,
                        std::int32_t volume, std::int32_t radius) {
    const float3_t where = origin != nullptr ? *origin : VEC3_ZERO;
    // A null axis means unrotated: forward x, left y, up z.
    const axis3_t frame = axis != nullptr ? *axis : IDENTITY_AXIS;
    fxScheduler.PlayEffect(id, &where, &frame, boltWord, 0, volume, radius, false, 0, false);
}

void FxSys_PlayBolted(effectid_t id, const float3_t* origin, std::int32_t boltWord, std::int32_t modelInstance,
                      std::int32_t loopTime, bool relative) {
    // Without a bolt the play has no axis of its own; it plays unrotated at the origin.
    const float3_t where = origin != nullptr ? *origin : VEC3_ZERO;
    fxScheduler.PlayEffect(id, &where, &IDENTITY_AXIS, boltWord, modelInstance, -1, -1, false, loopTime, relative);
}

void FxSys_AddLine(const fxSpawnValues_t& values) {
    // Works on a copy, so clearing the bolt leaves the caller's values as they were.
    fxSpawnValues_t line = values;
    line.bolt = fxBolt_t{};
    FxSys_SpawnLine(line);
}
