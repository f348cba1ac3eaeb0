// A started bot library with a cell world loaded and ready, and random mazes to load into it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "botlib/aas/aas_route.h"
#include "botlib/aas/aas_route_local.h"
#include "botlib/botlib_local.h"
#include "botlib_fixture.h"
#include "cell_world.h"
#include "random_maze.h"

namespace botlibtest {

class RouteFixture : public BotLibFixture {
protected:
    RouteFixture() { EXPECT_EQ(api->BotLibStartUp(), 0); }

    // Writes the world as maps/<name>.aas, loads it and runs the frame that completes it.
    void load(const CellWorld& world, const std::string& name = "cells") {
        env.writeGameFile("maps/" + name + ".aas", world.file());
        ASSERT_EQ(api->BotLoadMap(name.c_str()), 0);
        api->BotStartFrame(++frameTime);
        ASSERT_EQ(api->AAS_WorldReady(), 1);
    }

    struct Answer {
        std::int32_t found;
        std::int32_t time;
        std::int32_t reachnum;
        bool operator==(const Answer&) const = default;
    };
    static Answer route(std::int32_t from, std::int32_t to, const float3_t* origin = nullptr,
                        std::int32_t flags = kMazeTravelFlags) {
        Answer answer{};
        answer.found = AAS_AreaTravelTimeToGoalArea(from, origin, to, flags, &answer.time, &answer.reachnum);
        return answer;
    }

    float frameTime = 1.0f;
};

} // namespace botlibtest
