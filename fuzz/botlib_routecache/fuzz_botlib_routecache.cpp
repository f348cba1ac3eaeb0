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

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static botlib_api_t* api = attach();
    botlibtest::ServeFile("*.rcd", std::span(data, size));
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
    botlibtest::ReleaseHunk(); // level memory goes with each input, as the server's hunk would at the next map
    return 0;
}
