// A navigation file of a grid of square cells, each with its own floor height and solid below it, and
// links between cells that the test lays down itself (no reachability computation needed). Origins live
// in the space the areas are shaped for: a bot standing on a cell's floor has its origin at that height.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_world.h"

namespace botlibtest {

class CellWorld {
public:
    // One link from cell to cell; start and end default to the middle of their shared side.
    struct Link {
        std::int32_t from;
        std::int32_t to;
        std::int32_t kind = TRAVELKIND_WALK;
        std::uint16_t time = 10;
    };

    CellWorld(int width, int height, float cell = 64.0f)
        : width_(width), height_(height), cell_(cell), floors_(static_cast<std::size_t>(width * height), 0.0f),
          settings_(static_cast<std::size_t>(width * height) + 1) {
        for (std::int32_t area = 1; area <= areaCount(); ++area) {
            settings_[static_cast<std::size_t>(area)] = {
                0, AREAFLAG_GROUNDED, PRESENCEKIND_NORMAL | PRESENCEKIND_CROUCH, 0, 0, 0, 0};
        }
    }

    std::int32_t areaCount() const { return width_ * height_; }
    std::int32_t area(int x, int y) const { return 1 + y * width_ + x; }
    int cellX(std::int32_t area) const { return (area - 1) % width_; }
    int cellY(std::int32_t area) const { return (area - 1) / width_; }
    float cellSize() const { return cell_; }

    void setFloor(int x, int y, float height) { floors_[static_cast<std::size_t>(area(x, y) - 1)] = height; }
    float floor(std::int32_t area) const { return floors_[static_cast<std::size_t>(area - 1)]; }
    aas_area_settings_t& settings(std::int32_t area) { return settings_[static_cast<std::size_t>(area)]; }

    // The middle of a cell's floor.
    float3_t centre(std::int32_t area) const {
        return {{(cellX(area) + 0.5f) * cell_, (cellY(area) + 0.5f) * cell_, floor(area)}};
    }
    // The middle of the side two neighbouring cells share (or the midpoint of their centres), at from's floor.
    float3_t border(std::int32_t from, std::int32_t to) const {
        float3_t point = (centre(from) + centre(to)) * 0.5f;
        point[2] = floor(from);
        return point;
    }

    void addLink(const Link& link) { links_.push_back(link); }
    void addLink(const Link& link, const float3_t& start, const float3_t& end) {
        links_.push_back(link);
        points_.push_back({links_.size() - 1, start, end});
    }
    const std::vector<Link>& links() const { return links_; }

    // The file; reachabilities are grouped by source area in the order they were added.
    std::string file() const {
        std::string lumps[AAS_LUMPS];
        auto add = [&](std::int32_t lump, const auto& record) {
            lumps[lump].append(reinterpret_cast<const char*>(&record), sizeof(record));
        };
        add(AASLUMP_FACES, aas_face_t{});
        add(AASLUMP_EDGES, aas_edge_t{});
        add(AASLUMP_VERTEXES, float3_t{});
        add(AASLUMP_AREAS, aas_area_t{});
        add(AASLUMP_AREASETTINGS, aas_area_settings_t{});
        add(AASLUMP_REACHABILITY, aas_reachability_t{});
        std::vector<aas_area_settings_t> settings = settings_;
        std::int32_t next = 1;
        for (std::int32_t a = 1; a <= areaCount(); ++a) {
            settings[static_cast<std::size_t>(a)].firstreachablearea = next;
            for (std::size_t i = 0; i < links_.size(); ++i) {
                const Link& link = links_[i];
                if (link.from != a) {
                    continue;
                }
                aas_reachability_t reach{
                    link.to, 0, 0, border(link.from, link.to), border(link.from, link.to), link.kind, link.time, 0};
                reach.end[2] = floor(link.to);
                for (const auto& custom : points_) {
                    if (custom.link == i) {
                        reach.start = custom.start;
                        reach.end = custom.end;
                    }
                }
                add(AASLUMP_REACHABILITY, reach);
                ++next;
            }
            settings[static_cast<std::size_t>(a)].numreachableareas =
                next - settings[static_cast<std::size_t>(a)].firstreachablearea;
        }
        for (std::int32_t a = 1; a <= areaCount(); ++a) {
            const float3_t mins{{cellX(a) * cell_, cellY(a) * cell_, floor(a)}};
            const float3_t maxs{{mins[0] + cell_, mins[1] + cell_, floor(a) + 128.0f}};
            add(AASLUMP_AREAS, aas_area_t{a, 0, 0, mins, maxs, (mins + maxs) * 0.5f});
            add(AASLUMP_AREASETTINGS, settings[static_cast<std::size_t>(a)]);
        }
        add(AASLUMP_NODES, aas_node_t{});
        std::vector<aas_node_t> nodes(1);
        std::vector<aas_plane_t> planes;
        build(nodes, planes, 0, width_, 0, height_);
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            add(AASLUMP_NODES, nodes[i]);
        }
        for (const aas_plane_t& plane : planes) {
            add(AASLUMP_PLANES, plane);
        }
        aas_header_t header{AASID, AASVERSION_OLD, 0, {}};
        std::string body;
        for (std::int32_t i = 0; i < AAS_LUMPS; ++i) {
            header.lumps[i] = {AAS_HEADER_SIZE + static_cast<std::int32_t>(body.size()),
                               static_cast<std::int32_t>(lumps[i].size())};
            body += lumps[i];
        }
        return std::string(reinterpret_cast<const char*>(&header), sizeof(header)) + body;
    }

private:
    struct CustomPoints {
        std::size_t link;
        float3_t start;
        float3_t end;
    };

    static std::int32_t plane(std::vector<aas_plane_t>& planes, int axis, float dist) {
        float3_t normal{};
        normal[axis] = 1.0f;
        planes.push_back({normal, dist, axis});
        planes.push_back({-normal, -dist, axis});
        return static_cast<std::int32_t>(planes.size()) - 2;
    }

    // Cells [x0, x1) x [y0, y1): the child that reaches them. Node 1 is the first made. A single cell ends in
    // its floor plane: the area above, solid below.
    std::int32_t build(std::vector<aas_node_t>& nodes, std::vector<aas_plane_t>& planes, int x0, int x1, int y0,
                       int y1) const {
        const auto index = static_cast<std::int32_t>(nodes.size());
        nodes.push_back({});
        aas_node_t n{};
        if (x1 - x0 == 1 && y1 - y0 == 1) {
            n.planenum = plane(planes, 2, floor(area(x0, y0)));
            n.children[0] = -area(x0, y0);
            n.children[1] = 0;
        } else if (x1 - x0 >= y1 - y0) {
            const int mid = (x0 + x1) / 2;
            n.planenum = plane(planes, 0, mid * cell_);
            n.children[0] = build(nodes, planes, mid, x1, y0, y1);
            n.children[1] = build(nodes, planes, x0, mid, y0, y1);
        } else {
            const int mid = (y0 + y1) / 2;
            n.planenum = plane(planes, 1, mid * cell_);
            n.children[0] = build(nodes, planes, x0, x1, mid, y1);
            n.children[1] = build(nodes, planes, x0, x1, y0, mid);
        }
        nodes[static_cast<std::size_t>(index)] = n;
        return index;
    }

    int width_;
    int height_;
    float cell_;
    std::vector<float> floors_;
    std::vector<aas_area_settings_t> settings_;
    std::vector<Link> links_;
    std::vector<CustomPoints> points_;
};

} // namespace botlibtest
