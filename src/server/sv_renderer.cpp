// The renderer as the server reaches it: the slots the map load calls itself. The client loads and owns the
// renderer; app hands its table over through svRendererHooks, and without it each call does nothing.
#include "server/server.h"
#include "server/sv_local.h"

#include "core/vm/vm_guard.h"
#include "interfaces/renderer_api.h"

svRendererHooks_t svRendererHooks = {
    [] { return static_cast<rendererApi_t*>(nullptr); },
    [] { return static_cast<void*>(nullptr); },
    [](std::int32_t, std::int32_t) { return static_cast<void*>(nullptr); },
};

namespace {
// Runs one call into the renderer's table when there is a renderer.
template <class Call>
void withRenderer(Call call) {
    if (rendererApi_t* table = svRendererHooks.table()) {
        VM_ForeignCall([&] {
            call(*table);
            return std::intptr_t{0};
        });
    }
}

using argumentSlot_t = std::intptr_t (*)(std::intptr_t);

std::intptr_t callWithArgument(rendererEntry_t slot, std::intptr_t argument) {
    // The slot's real type is the renderer's; void (*)() is the generic function pointer the cast goes through.
    return reinterpret_cast<argumentSlot_t>(reinterpret_cast<void (*)()>(slot))(argument);
}
} // namespace

void SV_RendererMapStart(const char* mapName, std::int32_t modelMode) {
    withRenderer([&](rendererApi_t& re) { re.serverMapStart(mapName, modelMode); });
}

void SV_RendererLevelCleared() {
    withRenderer([](rendererApi_t& re) {
        re.serverMapSpawn();
        callWithArgument(re.serverDedicated1, 1);
    });
}

void SV_RendererDedicated() {
    withRenderer([](rendererApi_t& re) { re.serverDedicated2(); });
}

void SV_RendererMapTime(std::int32_t mapTime) {
    withRenderer([&](rendererApi_t& re) { re.modelSystemTime(mapTime, 0); });
}
