// Lines drawn through the host's debug lines, for showing predictions.
#include "botlib/aas/aas_move.h"
#include "botlib/botlib_local.h"

namespace {

constexpr std::int32_t kPersistentLines = 1024;

// The persistent slots: a host line handle each (made on first use) and whether it shows a line. A slot
// once used stays used, so at most 1024 lines are ever shown this way.
struct debugLines_t {
    std::int32_t handle[kPersistentLines];
    bool used[kPersistentLines];
};

debugLines_t debuglines;

std::int32_t newLine() {
    return botlibGlobals.services.SV_BotNewDebugLine != nullptr ? botlibGlobals.services.SV_BotNewDebugLine() : 0;
}

void showLine(std::int32_t handle, const float3_t& start, const float3_t& end, std::int32_t colour) {
    if (botlibGlobals.services.SV_BotShowDebugLine != nullptr) {
        botlibGlobals.services.SV_BotShowDebugLine(handle, &start, &end, colour);
    }
}

} // namespace

void AAS_DrawPersistentLine(const float3_t& start, const float3_t& end, std::int32_t colour) {
    for (std::int32_t i = 0; i < kPersistentLines; ++i) {
        if (debuglines.handle[i] == 0) {
            debuglines.handle[i] = newLine();
        }
        if (!debuglines.used[i]) {
            showLine(debuglines.handle[i], start, end, colour);
            debuglines.used[i] = true;
            return;
        }
    }
}

void AAS_DrawLineOnce(const float3_t& start, const float3_t& end, std::int32_t colour) {
    showLine(newLine(), start, end, colour);
}
