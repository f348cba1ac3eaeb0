// The entry points of the effects system, one per client-game system call, and its configuration variables.
#pragma once

#include "core/common/mathlib.h"
#include "effects/fx_primitives.h"
#include "effects/primitive_template.h"

#include <cstddef>
#include <cstdint>
#include <span>

// Starts the effects system on the client game's view definition (at least FX_VIEW_DEF_BYTES, already
// checked against the module's memory) and its shared argument buffer (at least FX_SHARED_BUFFER_BYTES).
// Null or short ones leave the system idle. Returns 1; 0 when refused, for a call made from inside a play or a
// pass (a module answering the effects' own trace).
std::int32_t FxSys_Startup(const std::byte* view, std::span<std::byte> sharedBuffer);
// Releases every primitive and definition and detaches the view and buffer. Returns 1.
std::int32_t FxSys_Shutdown();
// The client game's time, ms. Refused from inside a play or a pass.
void FxSys_AdvanceTime(std::int32_t time);
// The normal pass: scheduled copies, looped effects, then every active primitive. Refused from inside a play or
// a pass; a release or shutdown asked for there waits for its end.
void FxSys_RunScheduled();
void FxSys_DrawScreenSprites(float xScale, float yScale);
effectid_t FxSys_Register(const char* name);
// Null vectors count as zero.
void FxSys_PlayByName(const char* name, const float3_t* origin, const float3_t* forward, std::int32_t volume,
                      std::int32_t radius);
void FxSys_PlayAlongDirection(effectid_t id, const float3_t* origin, const float3_t* forward, std::int32_t volume,
                              std::int32_t radius);
// A null axis counts as the identity.
void FxSys_PlayWithAxis(effectid_t id, const float3_t* origin, const axis3_t* axis, std::int32_t boltWord,
                        std::int32_t volume, std::int32_t radius);
// A bolted play; a bolt word of 0 or less plays at the origin with the identity axis.
void FxSys_PlayBolted(effectid_t id, const float3_t* origin, std::int32_t boltWord, std::int32_t modelInstance,
                      std::int32_t loopTime, bool relative);
// The client game's explicit line (no bolt).
void FxSys_AddLine(const fxSpawnValues_t& values);

// Registers the variables and attaches the view; the table is emptied the first time only.
void FxSys_InitCore(const std::byte* view);

// fx_countScale, never above 1.
float FxSys_CountScale();
float FxSys_NearCull();
float FxSys_FlashRadius();
bool FxSys_Debug();

// now + ms, held inside the int range (lives and delays come from files).
std::int32_t FxSys_AddMs(std::int32_t now, std::int32_t ms);
// Float to int that saturates instead of overflowing (NaN gives 0).
std::int32_t FxSys_SaturateToInt(float value);
