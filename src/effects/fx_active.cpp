#include "effects/fx_active.h"

#include "effects/fx_host.h"
#include "effects/fx_primitives.h"
#include "effects/fx_scheduler.h"
#include "effects/fx_system.h"

#include <array>

namespace {

struct fxactive_t {
    CEffect* effect = nullptr; // owned; null: empty
    std::int32_t killTime = 0; // ms
    bool portal = false;
    bool reserved = false;        // being handed out while its evicted primitive's OnRemove runs
    std::uint32_t bornInPass = 0; // pass serial at creation: entries born during a walk wait for the next one
};

struct fxActiveState_t {
    std::array<fxactive_t, FX_MAX_ACTIVE> entries;
    bool initialised = false;
    int freeEntry = 0;
    int firstMaybeEmpty = 0; // no entry below this one is empty, so the search for one starts here
    std::int32_t activeCount = 0;
    std::int32_t drawnCount = 0;
    bool portalPass = false;
    bool releasePending = false;
    bool releaseDefinitions = false;
    int runningEntry = -1; // the entry whose Tick is on the stack
    std::uint32_t passSerial = 1;
};
fxActiveState_t fxActive;
// Held by every play and pass: a module's call that would tick, release or restart the effects under them waits
// or is refused.
CReentryGuard fxBusy("the effects system");
// Held while the active table is walked.
CReentryGuard fxWalk("the effects' update walk");

// Takes the primitive out of its entry before OnRemove, so that effects it starts can neither evict it again
// nor find its entry taken.
void RemoveEntry(int index, bool runOnRemove, bool handedOut = false) {
    fxactive_t& entry = fxActive.entries[static_cast<std::size_t>(index)];
    CEffect* effect = entry.effect;
    entry.effect = nullptr;
    --fxActive.activeCount;
    entry.reserved = true;
    if (runOnRemove) {
        effect->OnRemove();
    }
    delete effect;
    entry.reserved = false;
    if (handedOut) {
        return; // the caller fills it at once
    }
    fxActive.freeEntry = index;
    if (index < fxActive.firstMaybeEmpty) {
        fxActive.firstMaybeEmpty = index;
    }
}

bool Claimable(int index) {
    const fxactive_t& entry = fxActive.entries[static_cast<std::size_t>(index)];
    return entry.effect == nullptr && !entry.reserved;
}

void ReleaseNow(bool freeDefinitions) {
    for (fxactive_t& entry : fxActive.entries) {
        delete entry.effect;
        entry.effect = nullptr;
    }
    fxActive.activeCount = 0;
    fxActive.firstMaybeEmpty = 0;
    fxScheduler.Purge(freeDefinitions);
}

} // namespace

fxBusyScope_t::fxBusyScope_t() {
    hold_.emplace(fxBusy);
}

fxBusyScope_t::~fxBusyScope_t() {
    hold_.reset();
    if (!fxBusy.Held() && fxActive.releasePending) {
        fxActive.releasePending = false;
        const bool definitions = fxActive.releaseDefinitions;
        fxActive.releaseDefinitions = false;
        ReleaseNow(definitions);
    }
}

bool FxSys_Admit(const char* call) {
    return fxBusy.Admit(call);
}

void FxSys_InitActive() {
    if (!fxActive.initialised) {
        for (fxactive_t& entry : fxActive.entries) {
            entry = fxactive_t{};
        }
        fxActive.activeCount = 0;
        fxActive.firstMaybeEmpty = 0;
        fxActive.initialised = true;
    }
    fxActive.freeEntry = 0;
}

int FxSys_ClaimActiveSlot();

// A free entry; with the table full the oldest entry that is neither running nor being evicted gives way.
int FxSys_ClaimActiveSlot() {
    if (Claimable(fxActive.freeEntry)) {
        return fxActive.freeEntry;
    }
    for (int i = fxActive.firstMaybeEmpty; i < FX_MAX_ACTIVE; ++i) {
        if (Claimable(i)) {
            fxActive.firstMaybeEmpty = i;
            return i;
        }
        if (fxActive.entries[static_cast<std::size_t>(i)].effect != nullptr) {
            fxActive.firstMaybeEmpty = i + 1; // a reserved entry lowers the mark again once it is emptied
        }
    }
    for (int i = 0; i < FX_MAX_ACTIVE; ++i) {
        if (i != fxActive.runningEntry && fxActive.entries[static_cast<std::size_t>(i)].effect != nullptr) {
            RemoveEntry(i, true, true);
            // Effects started by that OnRemove may have taken other entries, never this one.
            return i;
        }
    }
    return -1;
}

bool FxSys_AddActive(CEffect* effect, std::int32_t life) {
    const int index = FxSys_ClaimActiveSlot();
    if (index < 0) {
        delete effect;
        return false;
    }
    const std::int32_t now = fxHost.Now();
    fxactive_t& entry = fxActive.entries[static_cast<std::size_t>(index)];
    entry.effect = effect;
    entry.killTime = FxSys_AddMs(now, life);
    entry.portal = fxActive.portalPass;
    entry.bornInPass = fxWalk.Held() ? fxActive.passSerial : 0;
    ++fxActive.activeCount;
    if (index == fxActive.firstMaybeEmpty) {
        ++fxActive.firstMaybeEmpty;
    }
    effect->startTime = now;
    effect->endTime = FxSys_AddMs(now, life);
    if ((effect->flags & FXF_SET_SHADER_TIME) != 0) {
        effect->refEntity.shaderTime = static_cast<float>(now) * 0.001f;
    }
    return true;
}

void FxSys_TickActive(bool portal) {
    if (!fxWalk.Admit("FxSys_TickActive")) {
        return;
    }
    const fxBusyScope_t busy;
    fxActive.drawnCount = 0;
    if (fxHost.Ready()) {
        const CReentryHold walk(fxWalk);
        const std::int32_t now = fxHost.Now();
        const std::int32_t toSee = fxActive.activeCount;
        ++fxActive.passSerial;
        int seen = 0;
        for (int i = 0; i < FX_MAX_ACTIVE && seen < toSee; ++i) {
            fxactive_t& entry = fxActive.entries[static_cast<std::size_t>(i)];
            // Primitives born during this walk count neither as seen nor for the update.
            if (entry.effect == nullptr || entry.bornInPass == fxActive.passSerial) {
                continue;
            }
            ++seen;
            if (entry.portal != portal) {
                continue;
            }
            if (now > entry.killTime) {
                entry.effect->flags &= ~FXF_IMPACT_KILLS; // dying of age plays the death effect
                RemoveEntry(i, true);
                continue;
            }
            fxActive.runningEntry = i;
            const bool alive = entry.effect->Tick();
            fxActive.runningEntry = -1;
            if (!alive) {
                RemoveEntry(i, true);
            }
        }
    }
    if (FxSys_Debug() && !portal) {
        fxHost.DevPrint("Active    FX: %i\n", fxActive.activeCount);
        fxHost.DevPrint("Drawn     FX: %i\n", fxActive.drawnCount);
        fxHost.DevPrint("Scheduled FX: %i\n", fxScheduler.ScheduledCount());
    }
}

bool FxSys_ReleaseAll(bool freeDefinitions) {
    if (fxBusy.Held()) {
        fxActive.releasePending = true;
        fxActive.releaseDefinitions = fxActive.releaseDefinitions || freeDefinitions;
        return true;
    }
    ReleaseNow(freeDefinitions);
    return true;
}

void FxSys_CountDrawn() {
    ++fxActive.drawnCount;
}
void FxSys_SetPortalPass(bool portal) {
    fxActive.portalPass = portal;
}
bool FxSys_InPortalPass() {
    return fxActive.portalPass;
}
std::int32_t FxSys_ActiveCount() {
    return fxActive.activeCount;
}
std::int32_t FxSys_DrawnCount() {
    return fxActive.drawnCount;
}
