// Independent answers about a cell world's links: which areas can reach which (breadth-first search), and
// the least travel time any route over the links can have (Dijkstra over the links themselves, so the time
// to cross an area depends on the link that enters and the link that leaves it).
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <queue>
#include <vector>

#include "cell_world.h"

namespace botlibtest {

class RouteOracle {
public:
    struct Arc {
        std::int32_t from;
        std::int32_t to;
        float3_t start;
        float3_t end;
        std::int32_t time;
    };

    explicit RouteOracle(const CellWorld& world) : areas_(world.areaCount() + 1) {
        for (const CellWorld::Link& link : world.links()) {
            float3_t start = world.border(link.from, link.to);
            float3_t end = start;
            end[2] = world.floor(link.to);
            arcs_.push_back({link.from, link.to, start, end, link.time});
        }
        out_.resize(static_cast<std::size_t>(areas_));
        for (std::size_t i = 0; i < arcs_.size(); ++i) {
            out_[static_cast<std::size_t>(arcs_[i].from)].push_back(static_cast<std::int32_t>(i));
        }
    }

    const std::vector<Arc>& arcs() const { return arcs_; }

    bool hasLinks(std::int32_t area) const { return !out_[static_cast<std::size_t>(area)].empty(); }

    // Areas reachable from the start over links, by breadth-first search.
    std::vector<bool> reachableFrom(std::int32_t start) const {
        std::vector<bool> seen(static_cast<std::size_t>(areas_), false);
        std::queue<std::int32_t> pending;
        seen[static_cast<std::size_t>(start)] = true;
        pending.push(start);
        while (!pending.empty()) {
            const std::int32_t area = pending.front();
            pending.pop();
            for (const std::int32_t arc : out_[static_cast<std::size_t>(area)]) {
                const std::int32_t to = arcs_[static_cast<std::size_t>(arc)].to;
                if (!seen[static_cast<std::size_t>(to)]) {
                    seen[static_cast<std::size_t>(to)] = true;
                    pending.push(to);
                }
            }
        }
        return seen;
    }

    // The time to cross a standing area between two points: distance x 0.33, truncated, at least 1.
    static std::int32_t crossing(const float3_t& a, const float3_t& b) {
        const float3_t d = b - a;
        const auto time = static_cast<std::int32_t>(std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * 0.33f);
        return time < 1 ? 1 : time;
    }

    // For every arc, the least time from its start to standing in the goal: its own time plus, unless it
    // enters the goal, crossing its target to the next arc and that arc's least time.
    std::vector<std::int64_t> leastFromArcs(std::int32_t goal) const {
        const std::int64_t none = std::numeric_limits<std::int64_t>::max();
        std::vector<std::int64_t> best(arcs_.size(), none);
        using Item = std::pair<std::int64_t, std::int32_t>;
        std::priority_queue<Item, std::vector<Item>, std::greater<>> frontier;
        for (std::size_t i = 0; i < arcs_.size(); ++i) {
            if (arcs_[i].to == goal) {
                best[i] = arcs_[i].time;
                frontier.push({best[i], static_cast<std::int32_t>(i)});
            }
        }
        while (!frontier.empty()) {
            const auto [cost, arc] = frontier.top();
            frontier.pop();
            if (cost != best[static_cast<std::size_t>(arc)]) {
                continue;
            }
            const Arc& next = arcs_[static_cast<std::size_t>(arc)];
            for (std::size_t i = 0; i < arcs_.size(); ++i) {
                if (arcs_[i].to != next.from || arcs_[i].to == goal) {
                    continue;
                }
                const std::int64_t via = arcs_[i].time + crossing(arcs_[i].end, next.start) + cost;
                if (via < best[i]) {
                    best[i] = via;
                    frontier.push({via, static_cast<std::int32_t>(i)});
                }
            }
        }
        return best;
    }

    // The least route time from an area (origin: a point in it, or none) to the goal; 0 when none exists.
    std::int64_t leastTime(std::int32_t area, const float3_t* origin, const std::vector<std::int64_t>& fromArcs) const {
        std::int64_t least = 0;
        for (const std::int32_t arc : out_[static_cast<std::size_t>(area)]) {
            if (fromArcs[static_cast<std::size_t>(arc)] == std::numeric_limits<std::int64_t>::max()) {
                continue;
            }
            std::int64_t time = 1 + fromArcs[static_cast<std::size_t>(arc)];
            if (origin != nullptr) {
                time += crossing(*origin, arcs_[static_cast<std::size_t>(arc)].start);
            }
            least = least == 0 || time < least ? time : least;
        }
        return least;
    }

private:
    std::int32_t areas_;
    std::vector<Arc> arcs_;
    std::vector<std::vector<std::int32_t>> out_;
};

} // namespace botlibtest
