#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_route_forecast.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib.h"
#include "random_maze.h"

namespace {

// Two files: the maze's navigation file and the input as its route cache file. Level memory is kept per
// input and released after it, as the server's hunk would be at the next map.
struct fuzzFiles_t {
    std::string world;
    const std::uint8_t* cache = nullptr;
    std::int32_t cacheSize = 0;
    const std::uint8_t* open = nullptr;
    std::int32_t openSize = 0;
    std::int32_t position = 0;
    std::vector<void*> hunk;
};

fuzzFiles_t files;

void quietPrint(std::int32_t, const char*, ...) {}
void* zoneAlloc(std::int32_t size) {
    return std::calloc(1, static_cast<std::size_t>(size));
}
void zoneFree(void* block) {
    std::free(block);
}
void* hunkAlloc(std::int32_t size) {
    void* block = std::calloc(1, static_cast<std::size_t>(size));
    files.hunk.push_back(block);
    return block;
}
std::int32_t memoryLeft() {
    return 64 << 20;
}
std::int32_t openFile(const char* name, fshandle_t* handle, fileopenmode_t mode) {
    *handle = 0;
    if (mode != FSM_READ) {
        return -1;
    }
    const std::size_t length = std::strlen(name);
    const bool cache = length > 4 && std::strcmp(name + length - 4, ".rcd") == 0;
    files.open = cache ? files.cache : reinterpret_cast<const std::uint8_t*>(files.world.data());
    files.openSize = cache ? files.cacheSize : static_cast<std::int32_t>(files.world.size());
    files.position = 0;
    *handle = 1;
    return files.openSize;
}
std::int32_t readFile(void* buffer, std::int32_t length, fshandle_t) {
    const std::int32_t count = length < files.openSize - files.position ? length : files.openSize - files.position;
    std::memcpy(buffer, files.open + files.position, static_cast<std::size_t>(count));
    files.position += count;
    return count;
}
void closeFile(fshandle_t) {}
std::int32_t seekFile(fshandle_t, std::int32_t offset, seekorigin_t) {
    if (offset < 0 || offset > files.openSize) {
        return -1;
    }
    files.position = offset;
    return 0;
}

botlib_api_t* attach() {
    botlibtest::CellWorld world = botlibtest::RandomMaze(44, 7, 5);
    for (int y = 0; y < 5; ++y) {
        world.settings(world.area(3, y)).contents = AREABIT_CLUSTERPORTAL;
    }
    files.world = world.file();
    botlibServices_t services{};
    services.SV_BotPrint = quietPrint;
    services.SV_BotZoneAlloc = zoneAlloc;
    services.SV_BotZoneFree = zoneFree;
    services.SV_BotMemoryLeft = memoryLeft;
    services.SV_Bot_HunkAlloc = hunkAlloc;
    services.FSH_FOpenFile = openFile;
    services.FS_ReadStreamed = readFile;
    services.FS_CloseHandle = closeFile;
    services.FS_Seek = seekFile;
    botlib_api_t* api = BotLibAttach(BOTLIB_API_VERSION, &services);
    api->BotLibStartUp();
    return api;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static botlib_api_t* api = attach();
    files.cache = data;
    files.cacheSize = static_cast<std::int32_t>(size);
    if (api->BotLoadMap("fuzz") == 0) {
        api->BotStartFrame(1.0f);
        for (std::int32_t area = 1; area < aasworld.areas.count; ++area) {
            for (std::int32_t goal = 1; goal < aasworld.areas.count; ++goal) {
                api->AAS_GoalAreaTravelTime(area, &aasworld.areas[area].center, goal, botlibtest::kMazeTravelFlags);
            }
            aas_route_forecast_t forecast{};
            api->AAS_ForecastRoute(&forecast, area, &aasworld.areas[area].center, 1, botlibtest::kMazeTravelFlags, 0, 0,
                                   ROUTESTOP_AREA, 0, 0, 2);
        }
    }
    for (void* block : files.hunk) {
        std::free(block);
    }
    files.hunk.clear();
    return 0;
}
