// The renderer as the server reaches it: the slots the map load calls itself. The client loads and owns the
// renderer; app hands its table over through svRendererHooks, and without it each call does nothing.
#include "server/server.h"
#include "server/sv_local.h"

#include "core/vm/vm_guard.h"
#include "interfaces/renderer_api.h"

constinit svRendererHooks_t svRendererHooks = {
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

// A loose slot is called as every loose slot is, with fourteen words of which it reads the leading ones; a
// call through any other type would not match the harmless stand-in.
std::intptr_t callLoose(rendererEntry_t slot, std::intptr_t argument = 0) {
    // void (*)() is the generic function pointer the cast goes through.
    return reinterpret_cast<rendererWordEntry_t>(reinterpret_cast<void (*)()>(slot))(argument, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                                     0, 0, 0, 0, 0);
}
} // namespace

void SV_RendererMapStart(const char* mapName, std::int32_t modelMode) {
    withRenderer([&](rendererApi_t& re) { re.serverMapStart(mapName, modelMode); });
}

void SV_RendererLevelCleared() {
    withRenderer([](rendererApi_t& re) {
        callLoose(re.serverMapSpawn);
        callLoose(re.serverDedicated1, 1);
    });
}

void SV_RendererDedicated() {
    withRenderer([](rendererApi_t& re) { callLoose(re.serverDedicated2); });
}

void SV_RendererMapTime(std::int32_t mapTime) {
    withRenderer([&](rendererApi_t& re) { re.modelSystemTime(mapTime, 0); });
}
