// The table of live primitives and the per-pass update.
#pragma once

#include "core/common/reentry_guard.h"

#include <cstdint>
#include <optional>

class CEffect;

// Entries of the active table.
inline constexpr int FX_MAX_ACTIVE = 1800;

// Empties the table the first time (later calls keep what lives) and forgets the remembered free entry.
void FxSys_InitActive();
// Takes ownership of a new primitive and records its life (ms) from now. False (the primitive deleted) only
// when every entry is running or being handed out.
bool FxSys_AddActive(CEffect* effect, std::int32_t life);
// Updates and draws every primitive of the pass; finished ones are removed.
void FxSys_TickActive(bool portal);
// Deletes every primitive without death effects and purges the scheduler; inside a pass it waits for its end.
bool FxSys_ReleaseAll(bool freeDefinitions);
// Adds one to the pass's drawn count.
void FxSys_CountDrawn();
// The portal pass flag, recorded with every new primitive.
void FxSys_SetPortalPass(bool portal);
bool FxSys_InPortalPass();

std::int32_t FxSys_ActiveCount();
std::int32_t FxSys_DrawnCount();

// Marks the effects system busy (a play, a pass). A release of everything asked for meanwhile, say by a module
// answering a trace, waits until the outermost scope ends, so nothing in use is deleted under its caller.
struct fxBusyScope_t {
    fxBusyScope_t();
    ~fxBusyScope_t();
    fxBusyScope_t(const fxBusyScope_t&) = delete;
    fxBusyScope_t& operator=(const fxBusyScope_t&) = delete;

private:
    std::optional<CReentryHold> hold_;
};
// True when a module's call may enter the effects system now; false, with a warning, while a play or a pass
// is on the stack (the module is answering one of its traces or contents tests).
bool FxSys_Admit(const char* call);
