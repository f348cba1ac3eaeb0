#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_route_forecast.h"
#include "botlib/aas/aas_world.h"
#include "botlib/botlib.h"
#include "random_maze.h"
#include "standin_host.h"

namespace {

// The maze's navigation file, served beside the input as its route cache file.
std::string world;

botlib_api_t* attach() {
    botlibtest::CellWorld cells = botlibtest::RandomMaze(44, 7, 5);
    for (int y = 0; y < 5; ++y) {
        cells.settings(cells.area(3, y)).contents = AREABIT_CLUSTERPORTAL;
    }
    world = cells.file();
    // each input is served as the route cache file, ahead of the world that every other name reads
    botlibtest::ServeFile("*.rcd", std::span<const std::uint8_t>());
    botlibtest::ServeFile("*", world);
    const botlibServices_t services = botlibtest::MemoryHostServices(64 << 20);
    botlib_api_t* api = BotLibAttach(BOTLIB_API_VERSION, &services);
    api->BotLibStartUp();
    return api;
}

} // namespace

// The input: a little-endian length, that many bytes of a navigation file (none: the maze), and the route
// cache file. A navigation file of its own brings its clusters as stored, which the cache file is read against.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static botlib_api_t* api = attach();
    const std::span input(data, size);
    std::size_t worldBytes = 0;
    if (input.size() >= 4) {
        worldBytes = std::min<std::size_t>(input[0] | input[1] << 8 | input[2] << 16 | std::size_t{input[3]} << 24,
                                           input.size() - 4);
    }
    const std::size_t head = std::min<std::size_t>(input.size(), 4);
    if (worldBytes > 0) {
        botlibtest::ServeFile("*", input.subspan(head, worldBytes));
    } else {
        botlibtest::ServeFile("*", world);
    }
    botlibtest::ServeFile("*.rcd", input.subspan(head + worldBytes));
    if (api->BotLoadMap("fuzz") == 0) {
        api->BotStartFrame(1.0f);
        // every pair among the first areas
        const std::int32_t areas = std::min<std::int32_t>(aasworld.areas.count, 64);
        for (std::int32_t area = 1; area < areas; ++area) {
            for (std::int32_t goal = 1; goal < areas; ++goal) {
                api->AAS_GoalAreaTravelTime(area, &aasworld.areas[area].center, goal, botlibtest::kMazeTravelFlags);
            }
            aas_route_forecast_t forecast{};
            api->AAS_ForecastRoute(&forecast, area, &aasworld.areas[area].center, 1, botlibtest::kMazeTravelFlags, 0, 0,
                                   ROUTESTOP_AREA, 0, 0, 2);
        }
    }
    botlibtest::ReleaseHunk(); // level memory goes with each input, as the server's hunk would at the next map
    return 0;
}
