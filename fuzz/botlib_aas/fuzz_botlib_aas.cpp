#include <cstddef>
#include <cstdint>
#include <span>

#include "botlib/aas/aas_sweep.h"
#include "botlib/aas/aas_world.h"
#include "botlib/ai/bot_move.h"
#include "botlib/botlib.h"
#include "standin_host.h"

namespace {

// The input is every file the library reads; no memory is reported left, so route caches go as they come.
botlib_api_t* attach() {
    const botlibServices_t services = botlibtest::MemoryHostServices(0);
    botlib_api_t* api = BotLibAttach(BOTLIB_API_VERSION, &services);
    // clusters kept in a file are used as they stand; a file without them is clustered in its first frame
    api->BotLibStartUp();
    return api;
}

// A bot standing at each area's centre asks its way to the next area, and the movement's queries answer.
void moveBetweenAreas(botlib_api_t* api) {
    const std::int32_t handle = api->BotMove_NewState();
    for (std::int32_t area = 1; area + 1 < aasworld.areas.count && area < 16; ++area) {
        bot_move_setup_t setup{};
        setup.origin = aasworld.areas[area].center;
        setup.thinktime = 0.1f;
        setup.presencetype = PRESENCEKIND_NORMAL;
        setup.flags = area % 2 != 0 ? MOVEFLAG_ONGROUND : 0;
        api->BotMove_SetupState(handle, &setup);
        bot_goal_spec_t goal{};
        goal.areanum = area + 1;
        goal.origin = aasworld.areas[area + 1].center;
        bot_move_outcome_t outcome{};
        api->BotMove_TowardsGoal(&outcome, handle, &goal, 0x7FFFFFFE);
        float3_t target;
        api->BotMove_LookTarget(handle, &goal, 0x7FFFFFFE, 300.0f, &target);
        api->BotMove_ForecastVisiblePos(&setup.origin, area, &goal, 0x7FFFFFFE, &target);
        api->BotMove_StandingReachArea(&setup.origin, 0);
        const float3_t dir{{1.0f, 0.0f, 0.0f}};
        api->BotMove_AlongDirection(handle, &dir, 400.0f, area % 8);
    }
    api->BotMove_DropState(handle);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static botlib_api_t* api = attach();
    botlibtest::ServeFile("*", std::span(data, size));
    if (api->BotLoadMap("fuzz") == 0) {
        // a point at every area's centre and corner, a line across each area's box, and one point far outside
        for (std::int32_t area = 0; area < aasworld.areas.count && area < 64; ++area) {
            api->AAS_PointAreaNum(&aasworld.areas[area].center);
            api->AAS_PointAreaNum(&aasworld.areas[area].mins);
            std::int32_t crossed[16];
            float3_t points[16];
            api->AAS_TraceAreas(&aasworld.areas[area].mins, &aasworld.areas[area].maxs, crossed, points, 16);
            api->AAS_AreasTouchingBox(&aasworld.areas[area].mins, &aasworld.areas[area].maxs, crossed, 16);
            AAS_TraceBoundingBox(aasworld.areas[area].center, aasworld.areas[area].maxs, PRESENCEKIND_NORMAL, 0);
            // an entity standing in the area, linked through the tree and dropped again by the frames
            bot_entity_update_t state{};
            state.solid = 2;
            state.origin = aasworld.areas[area].center;
            state.mins = aasworld.areas[area].mins - state.origin;
            state.maxs = aasworld.areas[area].maxs - state.origin;
            api->BotUpdateEntity(area, &state);
        }
        // a small world without links has them computed, a step per frame, before it becomes ready
        const std::int32_t frames = aasworld.areas.count <= 512 ? 600 : 2;
        for (std::int32_t frame = 0; frame < frames && api->AAS_WorldReady() == 0; ++frame) {
            api->BotStartFrame(1.0f + static_cast<float>(frame));
        }
        const float3_t far{{1e30f, -1e30f, 0.0f}};
        api->AAS_PointAreaNum(&far);
        if (api->AAS_WorldReady() != 0) {
            moveBetweenAreas(api);
        }
    }
    botlibtest::ReleaseHunk(); // level memory goes with each input, as the server's hunk would at the next map
    return 0;
}
