/*
 * Lets a call through at depth zero; otherwise warns and refuses it.
 */
#include "core/common/reentry_guard.h"

#include "core/common/common.h"

bool CReentryGuard::Admit(const char* call) const {
    if (depth_ == 0) {
        return true;
    }
    Com_Print("WARNING: %s refused: called back from inside %s\n", call, pass_);
    return false;
}
