// Random mazes of cells for the routing tests, fuzz target and benchmark.
#pragma once

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "botlib/aas/aas_route.h"
#include "cell_world.h"

namespace botlibtest {

// Walking and dropping: the travel flags the maze tests route with.
inline constexpr std::int32_t kMazeTravelFlags = TRAVELFLAG_WALK | TRAVELFLAG_WALKOFFLEDGE | TRAVELFLAG_AIR;

// A maze on a grid: a random spanning tree walked both ways, then extra one-way drops between neighbours,
// some tree links made one-way, and a few cells with no way out. Link times 5..60.
inline CellWorld RandomMaze(std::uint32_t seed, int width, int height) {
    std::mt19937 random(seed);
    CellWorld world(width, height);
    auto time = [&] { return static_cast<std::uint16_t>(5 + random() % 56); };
    std::vector<bool> visited(static_cast<std::size_t>(width * height) + 1, false);
    std::vector<std::int32_t> stack{world.area(0, 0)};
    visited[1] = true;
    std::vector<std::pair<std::int32_t, std::int32_t>> tree;
    auto neighbours = [&](std::int32_t area) {
        std::vector<std::int32_t> around;
        const int x = world.cellX(area);
        const int y = world.cellY(area);
        if (x > 0) {
            around.push_back(world.area(x - 1, y));
        }
        if (x + 1 < width) {
            around.push_back(world.area(x + 1, y));
        }
        if (y > 0) {
            around.push_back(world.area(x, y - 1));
        }
        if (y + 1 < height) {
            around.push_back(world.area(x, y + 1));
        }
        return around;
    };
    while (!stack.empty()) {
        const std::int32_t at = stack.back();
        std::vector<std::int32_t> open;
        for (const std::int32_t next : neighbours(at)) {
            if (!visited[static_cast<std::size_t>(next)]) {
                open.push_back(next);
            }
        }
        if (open.empty()) {
            stack.pop_back();
            continue;
        }
        const std::int32_t next = open[random() % open.size()];
        visited[static_cast<std::size_t>(next)] = true;
        tree.push_back({at, next});
        stack.push_back(next);
    }
    std::vector<bool> sealed(visited.size(), false);
    for (int i = 0; i < width * height / 12; ++i) {
        sealed[1 + random() % static_cast<std::uint32_t>(width * height)] = true;
    }
    for (const auto& [a, b] : tree) {
        const std::uint32_t roll = random() % 8;
        if (!sealed[static_cast<std::size_t>(a)] && roll != 0) {
            world.addLink({a, b, TRAVELKIND_WALK, time()});
        }
        if (!sealed[static_cast<std::size_t>(b)] && roll != 1) {
            world.addLink({b, a, TRAVELKIND_WALK, time()});
        }
    }
    for (int i = 0; i < width * height / 3; ++i) {
        const std::int32_t from = 1 + static_cast<std::int32_t>(random() % static_cast<std::uint32_t>(width * height));
        const std::vector<std::int32_t> around = neighbours(from);
        if (!sealed[static_cast<std::size_t>(from)]) {
            world.addLink({from, around[random() % around.size()], TRAVELKIND_WALKOFFLEDGE, time()});
        }
    }
    return world;
}

} // namespace botlibtest
