// What the client's modules reach above the client: the random map's client side and the bot library's
// script reader; and what terrain decoration needs of the client game and the renderer.
#include "app/engine_hooks.h"

#include "botlib/botlib.h"
#include "client/cgame.h"
#include "client/renderer.h"
#include "core/console/cvar.h"
#include "core/memory/zone.h"
#include "effects/render_entity.h"
#include "server/server.h"
#include "world/randommap/rm_generator.h"
#include "world/randommap/terrain_decoration.h"
#include "world/terrain.h"

#include <cstring>

namespace {

// Without a local server (which has already built the mission) the client builds it from the game state.
void PopulateTerrain(std::int32_t, const char* info) {
    // A module answering a decoration trace asks again: nothing of the terrain may be rebuilt under the pass.
    if (!rmDecorationPass.Admit("CG_PopulateTerrain")) {
        return;
    }
    if (Cvar_IntegerOf("sv_running") == 0) {
        if (CCollisionTerrain* terrain = CM_CurrentTerrain()) {
            CRMGenerator& generator = RMG_Generator();
            if (generator.Terrain() == nullptr) {
                generator.AttachTerrain(terrain);
            }
            if (generator.PrepareMission(false)) {
                generator.BuildMission(false);
            }
            terrain->BuildPatches();
        }
    }
    CG_PopulateTerrain(info);
}

template <class F>
std::int32_t WithLibrary(F&& call) {
    const botlib_api_t* api = SV_BotLibrary();
    return api != nullptr ? call(*api) : 0;
}

void InstallScriptReader(clModuleServices_t& s) {
    s.scriptAddGlobalDefine = [](const char* text) {
        return WithLibrary([&](const botlib_api_t& api) { return api.BotLibGlobalDefineAdd(text); });
    };
    s.scriptLoadSource = [](const char* name) {
        return WithLibrary([&](const botlib_api_t& api) { return api.BotLibSourceLoad(name); });
    };
    s.scriptFreeSource = [](std::int32_t handle) {
        return WithLibrary([&](const botlib_api_t& api) { return api.BotLibSourceFree(handle); });
    };
    s.scriptReadToken = [](std::int32_t handle, void* token) {
        static_assert(sizeof(botlib_script_token_t) == SCRIPT_TOKEN_BYTES);
        return WithLibrary([&](const botlib_api_t& api) {
            return api.BotLibSourceReadToken(handle, static_cast<botlib_script_token_t*>(token));
        });
    };
    s.scriptFileAndLine = [](std::int32_t handle, char* name, std::int32_t* line) {
        return WithLibrary([&](const botlib_api_t& api) { return api.BotLibSourceFileLine(handle, name, line); });
    };
    s.scriptLoadGlobalDefines = [](const char* name) {
        return WithLibrary([&](const botlib_api_t& api) { return api.BotLibGlobalDefinesLoad(name); });
    };
    s.scriptClearGlobalDefines = [] {
        return WithLibrary([](const botlib_api_t& api) { return api.BotLibGlobalDefinesClear(); });
    };
}

void InstallDecorationServices() {
    rmDecorationServices.sharedBuffer = [](std::size_t& size) -> std::byte* {
        const std::span<std::byte> buffer = CL_CGameSharedBuffer();
        size = buffer.size();
        return buffer.data();
    };
    rmDecorationServices.callModule = [](cgameDecorationCommand_t command) { CL_CGameSharedCall(command); };
    rmDecorationServices.registerModel = [](const char* name) { return re.registerModel(name); };
    rmDecorationServices.modelBounds = [](std::int32_t handle, float3_t& mins, float3_t& maxs) {
        renderEntity_t entity{};
        entity.model = handle;
        re.modelBounds(&entity, mins.v, maxs.v);
    };
}

} // namespace

void App_InstallClientModuleServices() {
    clModuleServices_t services = CL_DefaultModuleServices();
    services.populateTerrain = PopulateTerrain;
    InstallScriptReader(services);
    clModuleServices = services;
    InstallDecorationServices();
}
