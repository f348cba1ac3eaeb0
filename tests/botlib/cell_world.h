// A navigation file of a grid of square cells, each with its own floor height and solid below it, and
// links between cells that the test lays down itself (no reachability computation needed). Origins live
// in the space the areas are shaped for: a bot standing on a cell's floor has its origin at that height.
#pragma once

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "aas_lumps.h"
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
        std::int32_t face = 0; // the face field: a face number, or a mover's model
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

    // Gives every pair of side-by-side cells a shared open wall face (four edges, corners shared with the
    // neighbouring faces); the faces between the listed pairs of areas get the other flags.
    void addWallFaces(std::vector<std::pair<std::int32_t, std::int32_t>> flagged = {},
                      std::int32_t flaggedFlags = FACEFLAG_LADDER) {
        walls_ = true;
        flaggedFlags_ = flaggedFlags;
        flaggedWalls_ = std::move(flagged);
    }

    void addLink(const Link& link) { links_.push_back(link); }
    void addLink(const Link& link, const float3_t& start, const float3_t& end) {
        links_.push_back(link);
        points_.push_back({links_.size() - 1, start, end});
    }
    const std::vector<Link>& links() const { return links_; }

    // The file; reachabilities are grouped by source area in the order they were added.
    std::string file() const {
        AasLumps lumps;
        lumps.add(AASLUMP_FACES, aas_face_t{});
        lumps.add(AASLUMP_EDGES, aas_edge_t{});
        lumps.add(AASLUMP_VERTEXES, float3_t{});
        lumps.add(AASLUMP_AREAS, aas_area_t{});
        lumps.add(AASLUMP_AREASETTINGS, aas_area_settings_t{});
        lumps.add(AASLUMP_REACHABILITY, aas_reachability_t{});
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
                    link.to,   link.face, 0, border(link.from, link.to), border(link.from, link.to),
                    link.kind, link.time, 0};
                reach.end[2] = floor(link.to);
                for (const auto& custom : points_) {
                    if (custom.link == i) {
                        reach.start = custom.start;
                        reach.end = custom.end;
                    }
                }
                lumps.add(AASLUMP_REACHABILITY, reach);
                ++next;
            }
            settings[static_cast<std::size_t>(a)].numreachableareas =
                next - settings[static_cast<std::size_t>(a)].firstreachablearea;
        }
        lumps.add(AASLUMP_NODES, aas_node_t{});
        std::vector<aas_node_t> nodes(1);
        std::vector<aas_plane_t> planes;
        build(nodes, planes, 0, width_, 0, height_);
        std::vector<std::vector<std::int32_t>> areaFaces(static_cast<std::size_t>(areaCount()) + 1);
        if (walls_) {
            buildWalls(lumps, planes, areaFaces);
        }
        std::int32_t faceindex = 0;
        for (std::int32_t a = 1; a <= areaCount(); ++a) {
            const float3_t mins{{cellX(a) * cell_, cellY(a) * cell_, floor(a)}};
            const float3_t maxs{{mins[0] + cell_, mins[1] + cell_, floor(a) + 128.0f}};
            const auto& faces = areaFaces[static_cast<std::size_t>(a)];
            lumps.add(AASLUMP_AREAS, aas_area_t{a, static_cast<std::int32_t>(faces.size()), faceindex, mins, maxs,
                                                (mins + maxs) * 0.5f});
            for (const std::int32_t face : faces) {
                lumps.add(AASLUMP_FACEINDEX, face);
            }
            faceindex += static_cast<std::int32_t>(faces.size());
            lumps.add(AASLUMP_AREASETTINGS, settings[static_cast<std::size_t>(a)]);
        }
        for (std::size_t i = 1; i < nodes.size(); ++i) {
            lumps.add(AASLUMP_NODES, nodes[i]);
        }
        for (const aas_plane_t& plane : planes) {
            lumps.add(AASLUMP_PLANES, plane);
        }
        return lumps.file();
    }

private:
    // One wall face per pair of side-by-side cells, on the plane between them: the cell on the plane's front
    // lists it as it is, the one behind negated.
    void buildWalls(AasLumps& lumps, std::vector<aas_plane_t>& planes,
                    std::vector<std::vector<std::int32_t>>& areaFaces) const {
        std::vector<std::pair<float, float>> corners;
        auto vertex = [&](float x, float y, float z) {
            for (std::size_t i = 0; i < corners.size(); ++i) {
                if (corners[i] == std::pair<float, float>{x, y} && z == 0.0f) {
                    return static_cast<std::int32_t>(i);
                }
            }
            corners.push_back({x, y});
            return static_cast<std::int32_t>(corners.size()) - 1;
        };
        std::vector<float3_t> vertexes;
        std::vector<std::pair<std::int32_t, std::int32_t>> edges{{0, 0}};
        auto edge = [&](std::int32_t a, std::int32_t b) {
            for (std::size_t i = 1; i < edges.size(); ++i) {
                if (edges[i] == std::pair{a, b}) {
                    return static_cast<std::int32_t>(i);
                }
                if (edges[i] == std::pair{b, a}) {
                    return -static_cast<std::int32_t>(i);
                }
            }
            edges.push_back({a, b});
            return static_cast<std::int32_t>(edges.size()) - 1;
        };
        // corner vertexes: index 2i at the floor, 2i + 1 at the top
        std::vector<std::int32_t> edgeindex;
        std::int32_t faces = 1;
        auto wall = [&](std::int32_t back, std::int32_t front, int axis, float dist, float a0, float a1) {
            const std::int32_t planenum = plane(planes, axis, dist);
            float3_t p[4];
            for (int i = 0; i < 4; ++i) {
                p[i][axis] = dist;
                p[i][axis ^ 1] = (i == 0 || i == 3) ? a0 : a1;
                p[i][2] = i < 2 ? 0.0f : 128.0f;
            }
            std::int32_t v[4];
            for (int i = 0; i < 4; ++i) {
                const std::int32_t corner = vertex(p[i][0], p[i][1], 0.0f);
                v[i] = 2 * corner + (i < 2 ? 0 : 1);
                if (static_cast<std::size_t>(2 * corner + 1) >= vertexes.size()) {
                    vertexes.resize(static_cast<std::size_t>(2 * corner + 2));
                }
                vertexes[static_cast<std::size_t>(v[i])] = p[i];
            }
            const auto firstedge = static_cast<std::int32_t>(edgeindex.size());
            for (int i = 0; i < 4; ++i) {
                edgeindex.push_back(edge(v[i], v[(i + 1) % 4]));
            }
            std::int32_t flags = 0;
            for (const auto& [x, y] : flaggedWalls_) {
                if ((x == back && y == front) || (x == front && y == back)) {
                    flags = flaggedFlags_;
                }
            }
            const aas_face_t face{planenum, flags, 4, firstedge, front, back};
            lumps.add(AASLUMP_FACES, face);
            areaFaces[static_cast<std::size_t>(front)].push_back(faces);
            areaFaces[static_cast<std::size_t>(back)].push_back(-faces);
            ++faces;
        };
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                if (x + 1 < width_) {
                    wall(area(x, y), area(x + 1, y), 0, (x + 1) * cell_, y * cell_, (y + 1) * cell_);
                }
                if (y + 1 < height_) {
                    wall(area(x, y), area(x, y + 1), 1, (y + 1) * cell_, x * cell_, (x + 1) * cell_);
                }
            }
        }
        lumps[AASLUMP_VERTEXES].clear();
        for (const float3_t& v : vertexes) {
            lumps.add(AASLUMP_VERTEXES, v);
        }
        lumps[AASLUMP_EDGES].clear();
        for (const auto& [a, b] : edges) {
            const aas_edge_t e{{a, b}};
            lumps.add(AASLUMP_EDGES, e);
        }
        for (const std::int32_t e : edgeindex) {
            lumps.add(AASLUMP_EDGEINDEX, e);
        }
    }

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
    bool walls_ = false;
    std::int32_t flaggedFlags_ = 0;
    std::vector<std::pair<std::int32_t, std::int32_t>> flaggedWalls_;
};

} // namespace botlibtest
