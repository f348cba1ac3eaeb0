#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "botlib/aas/aas_sweep.h"
#include "botlib/aas/aas_world.h"
#include "botlib/ai/bot_move.h"
#include "botlib/botlib.h"

namespace {

// The input is the one file the services know; level memory is kept per input and released after it, as the
// server's hunk would be at the next map.
struct fuzzFile_t {
    const std::uint8_t* data = nullptr;
    std::int32_t size = 0;
    std::int32_t position = 0;
    std::vector<void*> hunk;
};

fuzzFile_t fuzzFile;

void quietPrint(std::int32_t, const char*, ...) {}
void* zoneAlloc(std::int32_t size) {
    return std::calloc(1, static_cast<std::size_t>(size));
}
void zoneFree(void* block) {
    std::free(block);
}
void* hunkAlloc(std::int32_t size) {
    void* block = std::calloc(1, static_cast<std::size_t>(size));
    fuzzFile.hunk.push_back(block);
    return block;
}
std::int32_t openFile(const char*, fshandle_t* handle, fileopenmode_t mode) {
    *handle = mode == FSM_READ ? 1 : 0;
    fuzzFile.position = 0;
    return fuzzFile.size;
}
std::int32_t readFile(void* buffer, std::int32_t length, fshandle_t) {
    const std::int32_t count = length < fuzzFile.size - fuzzFile.position ? length : fuzzFile.size - fuzzFile.position;
    std::memcpy(buffer, fuzzFile.data + fuzzFile.position, static_cast<std::size_t>(count));
    fuzzFile.position += count;
    return count;
}
void closeFile(fshandle_t) {}
std::int32_t seekFile(fshandle_t, std::int32_t offset, seekorigin_t) {
    if (offset < 0 || offset > fuzzFile.size) {
        return -1;
    }
    fuzzFile.position = offset;
    return 0;
}

botlib_api_t* attach() {
    botlibServices_t services{};
    services.SV_BotPrint = quietPrint;
    services.SV_BotZoneAlloc = zoneAlloc;
    services.SV_BotZoneFree = zoneFree;
    services.SV_Bot_HunkAlloc = hunkAlloc;
    services.FSH_FOpenFile = openFile;
    services.FS_ReadStreamed = readFile;
    services.FS_CloseHandle = closeFile;
    services.FS_Seek = seekFile;
    botlib_api_t* api = BotLibAttach(BOTLIB_API_VERSION, &services);
    // every file with reachabilities is clustered anew in its first frame
    api->BotLibSetVariable("forceclustering", "1");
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
        bot_goal_t goal{};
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
    fuzzFile.data = data;
    fuzzFile.size = static_cast<std::int32_t>(size);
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
    for (void* block : fuzzFile.hunk) {
        std::free(block);
    }
    fuzzFile.hunk.clear();
    return 0;
}
