// A navigation file of box rooms on a grid, each with its own floor and ceiling height, and reachabilities
// set by the test: enough ground for the movement's sweeps (steps, ledges, gaps) with known answers.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "aas_lumps.h"
#include "botlib/aas/aas_file.h"

namespace botlibtest {

// Turns a grid of square cells, opened one at a time by a test, into the bytes of a navigation
// file. open() numbers the areas from 1 and reach() queues the links; nothing is laid out until
// file() is called. file() writes the records of each area, then has build() cut the grid into a
// tree of nodes and planes whose leaves are the open cells. Closed cells become solid. file()
// changes no member, so a world can be written, extended and written again.
class StepWorld {
public:
    static constexpr float kCell = 64.0f;

    struct cell_t {
        bool open = false;
        float floor = 0.0f;
        float ceiling = 128.0f;
        std::int32_t contents = 0;
        // Stays 0 while the cell is closed; open() counts from 1, which leaves 0 free to mean
        // solid in the tree.
        std::int32_t area = 0;
        std::int32_t presence = PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH;
    };

    // Both sizes must be at least 1: build() ends its recursion at a single cell, which an empty
    // range never reaches.
    StepWorld(int nx, int ny) : nx_(nx), ny_(ny), cells_(static_cast<std::size_t>(nx * ny)) {}

    // Opens cell (cx, cy) as the next area; returns its number.
    std::int32_t open(int cx, int cy, float floor = 0.0f, float ceiling = 128.0f, std::int32_t contents = 0,
                      std::int32_t presence = PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH) {
        // Open a cell once only: a second call takes a new number, and the records of the first
        // number stay zeroed in the file.
        cell_t& c = cell(cx, cy);
        c = {true, floor, ceiling, contents, ++numareas_, presence};
        return c.area;
    }
    const cell_t& at(int cx, int cy) const { return cells_[static_cast<std::size_t>(cy * nx_ + cx)]; }
    int width() const { return nx_; }
    int depth() const { return ny_; }
    std::int32_t area(int cx, int cy) const { return cells_[static_cast<std::size_t>(cy * nx_ + cx)].area; }
    // Cell (1, 0) gives x = 1.5 * 64 = 96 and y = 32; z is passed through unchanged.
    static float3_t centre(int cx, int cy, float z) { return {{(cx + 0.5f) * kCell, (cy + 0.5f) * kCell, z}}; }

    // Adds a reachability leaving area `from`; the file numbers them by area, in the order added.
    void reach(std::int32_t from, const aas_reachability_t& r) { reaches_.push_back({from, r}); }

    std::string file() const {
        AasLumps lumps;
        std::vector<aas_area_t> areas(static_cast<std::size_t>(numareas_ + 1));
        std::vector<aas_area_settings_t> settings(static_cast<std::size_t>(numareas_ + 1));
        // the placeholder records 0, which reachabilities without faces name
        lumps.add(AASLUMP_REACHABILITY, aas_reachability_t{});
        lumps.add(AASLUMP_FACES, aas_face_t{});
        lumps.add(AASLUMP_EDGES, aas_edge_t{});
        lumps.add(AASLUMP_VERTEXES, float3_t{});
        // Reachability 0 is the placeholder, so real ones start at 1.
        std::int32_t numreach = 1;
        for (int cy = 0; cy < ny_; ++cy) {
            for (int cx = 0; cx < nx_; ++cx) {
                const cell_t& c = cells_[static_cast<std::size_t>(cy * nx_ + cx)];
                if (!c.open) {
                    continue;
                }
                const float3_t mins{{cx * kCell, cy * kCell, c.floor}};
                const float3_t maxs{{mins[0] + kCell, mins[1] + kCell, c.ceiling}};
                areas[static_cast<std::size_t>(c.area)] = {c.area, 0, 0, mins, maxs, (mins + maxs) * 0.5f};
                aas_area_settings_t& s = settings[static_cast<std::size_t>(c.area)];
                s = {c.contents, AREAFLAG_GROUNDED, c.presence, 1, c.area - 1, 0, numreach};
                // Areas are visited in grid order, not by number, and each one's links must lie
                // together. If the first area visited has two links, it gets first 1 and count 2,
                // and the next area gets first 3. A link from a number that was never opened is
                // not written.
                for (const auto& [from, r] : reaches_) {
                    if (from == c.area) {
                        lumps.add(AASLUMP_REACHABILITY, r);
                        ++numreach;
                        ++s.numreachableareas;
                    }
                }
            }
        }
        // Written in a second pass because the grid scan fills these arrays out of order when
        // cells were not opened row by row, while a record's position must equal its area number.
        for (const aas_area_t& a : areas) {
            lumps.add(AASLUMP_AREAS, a);
        }
        for (const aas_area_settings_t& s : settings) {
            lumps.add(AASLUMP_AREASETTINGS, s);
        }
        lumps.add(AASLUMP_CLUSTERS, aas_cluster_t{});
        lumps.add(AASLUMP_CLUSTERS, aas_cluster_t{numareas_, numareas_, 0, 0});

        // Node 0 is a filler, since a child of 0 means solid; the root therefore lands at index 1.
        std::vector<aas_node_t> nodes(1);
        std::vector<aas_plane_t> planes;
        build(nodes, planes, 0, nx_, 0, ny_);
        for (const aas_node_t& n : nodes) {
            lumps.add(AASLUMP_NODES, n);
        }
        for (const aas_plane_t& p : planes) {
            lumps.add(AASLUMP_PLANES, p);
        }
        return lumps.file();
    }

private:
    cell_t& cell(int cx, int cy) { return cells_[static_cast<std::size_t>(cy * nx_ + cx)]; }

    static std::int32_t plane(std::vector<aas_plane_t>& planes, int axis, float dist) {
        float3_t normal{};
        normal[axis] = 1.0f;
        planes.push_back({normal, dist, axis});
        // Planes come in pairs, the second facing the other way, so the returned number is even: 0
        // for the first pair, 2 for the next.
        planes.push_back({-normal, -dist, axis});
        return static_cast<std::int32_t>(planes.size()) - 2;
    }

    static std::int32_t node(std::vector<aas_node_t>& nodes, std::int32_t planenum, std::int32_t front,
                             std::int32_t back, std::int32_t index) {
        nodes[static_cast<std::size_t>(index)] = {planenum, {front, back}};
        return index;
    }

    // The child number for cells [x0, x1) x [y0, y1); the first node made is node 1.
    std::int32_t build(std::vector<aas_node_t>& nodes, std::vector<aas_plane_t>& planes, int x0, int x1, int y0,
                       int y1) const {
        const auto index = static_cast<std::int32_t>(nodes.size());
        if (x1 - x0 == 1 && y1 - y0 == 1) {
            const cell_t& c = cells_[static_cast<std::size_t>(y0 * nx_ + x0)];
            if (!c.open) {
                return 0;
            }
            // floor: below is solid; ceiling: above is solid
            nodes.emplace_back();
            nodes.emplace_back();
            // The ceiling node has solid in front and the area behind, written as its negated
            // number. The floor node below leads up to it and has solid behind.
            node(nodes, plane(planes, 2, c.ceiling), 0, -c.area, index + 1);
            return node(nodes, plane(planes, 2, c.floor), index + 1, 0, index);
        }
        // Reserves this node's slot before the children append theirs, so that a parent precedes
        // its children. It is filled in by index at the end, as the vector may have moved by then.
        nodes.emplace_back();
        std::int32_t planenum;
        std::int32_t front;
        std::int32_t back;
        if (x1 - x0 > 1) {
            // Columns are split first, then rows. Three columns give mid = 1 and a plane at x =
            // 64, with cells 1 and 2 in front and cell 0 behind.
            const int mid = (x0 + x1) / 2;
            planenum = plane(planes, 0, mid * kCell);
            front = build(nodes, planes, mid, x1, y0, y1);
            back = build(nodes, planes, x0, mid, y0, y1);
        } else {
            const int mid = (y0 + y1) / 2;
            planenum = plane(planes, 1, mid * kCell);
            front = build(nodes, planes, x0, x1, mid, y1);
            back = build(nodes, planes, x0, x1, y0, mid);
        }
        return node(nodes, planenum, front, back, index);
    }

    int nx_;
    int ny_;
    std::vector<cell_t> cells_;
    std::vector<std::pair<std::int32_t, aas_reachability_t>> reaches_;
    std::int32_t numareas_ = 0;
};

} // namespace botlibtest
