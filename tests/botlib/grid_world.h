// A navigation file of box-shaped cells for the tests to load.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "aas_lumps.h"
#include "botlib/aas/aas_file.h"

namespace botlibtest {

// A navigation file of a 4 x 4 grid of 64-unit cells split by a tree of axial planes; the border cells reach
// out without end. The area of a point is then known in closed form.
class GridWorld {
public:
    static constexpr int kCells = 4;
    static constexpr float kCell = 64.0f;

    // complete: the file also holds reachabilities (jump pads from area 1, which need no face) and a cluster.
    explicit GridWorld(bool complete = false) {
        if (complete) {
            add(AASLUMP_REACHABILITY, aas_reachability_t{0, 0, 0, {}, {}, TRAVELKIND_JUMPPAD, 0, 0});
            add(AASLUMP_REACHABILITY, aas_reachability_t{2, 0, 0, {}, {}, TRAVELKIND_JUMPPAD, 10, 0});
            add(AASLUMP_CLUSTERS, aas_cluster_t{});
            add(AASLUMP_CLUSTERS, aas_cluster_t{kCells * kCells, 1, 0, 0});
        }
        add(AASLUMP_NODES, aas_node_t{});
        add(AASLUMP_AREAS, aas_area_t{});
        add(AASLUMP_AREASETTINGS, aas_area_settings_t{});
        for (int cx = 0; cx < kCells; ++cx) {
            for (int cy = 0; cy < kCells; ++cy) {
                const std::int32_t number = cellArea(cx, cy);
                const float3_t mins{{cx * kCell, cy * kCell, 0.0f}};
                const float3_t maxs{{mins[0] + kCell, mins[1] + kCell, 64.0f}};
                add(AASLUMP_AREAS, aas_area_t{number, 0, 0, mins, maxs, (mins + maxs) * 0.5f});
                add(AASLUMP_AREASETTINGS, aas_area_settings_t{number * 3, 1, 2, 0, 0, 0, 0});
            }
        }
        build(0, kCells, 0, kCells);
    }

    static std::int32_t cellArea(int cx, int cy) { return 1 + cx * kCells + cy; }

    // On a plane a point belongs to the back (lower) side.
    static std::int32_t areaAt(float x, float y) {
        auto cell = [](float v) { return std::clamp(static_cast<int>(std::ceil(v / kCell)) - 1, 0, kCells - 1); };
        return cellArea(cell(x), cell(y));
    }

    std::string file() const { return lumps_.file(); }

    // Appends a record to a lump.
    template <class Record>
    void add(std::int32_t lump, const Record& record) {
        lumps_.add(lump, record);
    }

    // Rewrites the settings of one area.
    void setSettings(std::int32_t area, const aas_area_settings_t& settings) {
        std::memcpy(lumps_[AASLUMP_AREASETTINGS].data() + static_cast<std::size_t>(area) * sizeof(settings), &settings,
                    sizeof(settings));
    }
    aas_area_settings_t settings(std::int32_t area) const {
        aas_area_settings_t out{};
        std::memcpy(&out, lumps_[AASLUMP_AREASETTINGS].data() + static_cast<std::size_t>(area) * sizeof(out),
                    sizeof(out));
        return out;
    }

private:
    std::int32_t plane(int axis, float dist) {
        float3_t normal{};
        normal[axis] = 1.0f;
        add(AASLUMP_PLANES, aas_plane_t{normal, dist, axis});
        add(AASLUMP_PLANES, aas_plane_t{-normal, -dist, axis});
        return static_cast<std::int32_t>(lumps_[AASLUMP_PLANES].size() / sizeof(aas_plane_t)) - 2;
    }

    // Cells [x0, x1) x [y0, y1): the child number that reaches them. The first node made is node 1.
    std::int32_t build(int x0, int x1, int y0, int y1) {
        if (x1 - x0 == 1 && y1 - y0 == 1) {
            return -cellArea(x0, y0);
        }
        const auto index = static_cast<std::int32_t>(lumps_[AASLUMP_NODES].size() / sizeof(aas_node_t));
        add(AASLUMP_NODES, aas_node_t{});
        aas_node_t n{};
        if (x1 - x0 > 1) {
            const int mid = (x0 + x1) / 2;
            n.planenum = plane(0, mid * kCell);
            n.children[0] = build(mid, x1, y0, y1);
            n.children[1] = build(x0, mid, y0, y1);
        } else {
            const int mid = (y0 + y1) / 2;
            n.planenum = plane(1, mid * kCell);
            n.children[0] = build(x0, x1, mid, y1);
            n.children[1] = build(x0, x1, y0, mid);
        }
        std::memcpy(lumps_[AASLUMP_NODES].data() + static_cast<std::size_t>(index) * sizeof(aas_node_t), &n, sizeof(n));
        return index;
    }

    AasLumps lumps_;
};

} // namespace botlibtest
