/*
 * Turns a mapDescription_t into the bytes of a BSP file. The brush makers work out each solid's
 * planes and corner points; MB_BuildBsp then wraps the world's brushes and patches as Items, and
 * buildTree and splitOn call each other to divide them, gathering planes, nodes and leafs in one
 * TreeBuild. The record arrays are filled from the description and that TreeBuild, and go out as
 * lumps behind a header that is copied in last. World brushes and patches are numbered before
 * those of the models, which do not enter the tree, so an Item's index is also its record number.
 */
#include "map_builder.h"

#include "world/bsp_file.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <tuple>

namespace {
// How far outside a plane a computed corner may lie and still count as a corner of the solid.
// Without this slack, rounding would drop corners where more than three planes meet.
constexpr double VERTEX_EPSILON = 0.01;
// Half the thickness of a splitting plane: a vertex within this distance counts as lying on both
// sides.
constexpr float SPLIT_EPSILON = 0.01f;
// Bounds the recursion. At this depth buildTree makes a leaf whatever is left, even when an area
// boundary still cuts the region.
constexpr int MAX_DEPTH = 64;
// Sets the stride at which buildTree samples items for candidate planes; it is not an exact limit
// on them.
constexpr int SPLIT_CANDIDATES = 24;

struct double3 {
    double x, y, z;
};

double3 toDouble(const float3_t& v) {
    return {v[0], v[1], v[2]};
}

float dot(const float3_t& a, const float3_t& b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

float3_t cross(const float3_t& a, const float3_t& b) {
    return {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}

// The corners of the solid bounded by the planes: every point where three planes meet that lies behind all.
std::vector<float3_t> solidVertices(const std::vector<mbPlane_t>& sides) {
    std::vector<float3_t> out;
    const std::size_t n = sides.size();
    for (std::size_t a = 0; a < n; ++a) {
        for (std::size_t b = a + 1; b < n; ++b) {
            for (std::size_t c = b + 1; c < n; ++c) {
                const double3 n1 = toDouble(sides[a].normal), n2 = toDouble(sides[b].normal),
                              n3 = toDouble(sides[c].normal);
                const double3 c23{n2.y * n3.z - n2.z * n3.y, n2.z * n3.x - n2.x * n3.z, n2.x * n3.y - n2.y * n3.x};
                const double3 c31{n3.y * n1.z - n3.z * n1.y, n3.z * n1.x - n3.x * n1.z, n3.x * n1.y - n3.y * n1.x};
                const double3 c12{n1.y * n2.z - n1.z * n2.y, n1.z * n2.x - n1.x * n2.z, n1.x * n2.y - n1.y * n2.x};
                const double det = n1.x * c23.x + n1.y * c23.y + n1.z * c23.z;
                // Two of the planes are parallel, or all three share a direction, so they have no
                // single meeting point.
                if (std::fabs(det) < 1e-9) {
                    continue;
                }
                const double d1 = sides[a].dist, d2 = sides[b].dist, d3 = sides[c].dist;
                const double3 p{(d1 * c23.x + d2 * c31.x + d3 * c12.x) / det,
                                (d1 * c23.y + d2 * c31.y + d3 * c12.y) / det,
                                (d1 * c23.z + d2 * c31.z + d3 * c12.z) / det};
                bool inside = true;
                for (const mbPlane_t& s : sides) {
                    if (s.normal[0] * p.x + s.normal[1] * p.y + s.normal[2] * p.z - s.dist > VERTEX_EPSILON) {
                        inside = false;
                        break;
                    }
                }
                if (!inside) {
                    continue;
                }
                const float3_t v{{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)}};
                bool known = false;
                // Where more than three planes meet, several triples give the same corner; it is
                // kept once.
                for (const float3_t& q : out) {
                    known = known || (std::fabs(q[0] - v[0]) < 0.001f && std::fabs(q[1] - v[1]) < 0.001f &&
                                      std::fabs(q[2] - v[2]) < 0.001f);
                }
                if (!known) {
                    out.push_back(v);
                }
            }
        }
    }
    return out;
}

// The order -x, +x, -y, +y, -z, +z is the one mbBrush_t promises for its first six sides. The
// lower sides negate the bound: mins x = 10 gives normal -1 and dist -10, which reads -x <= -10,
// or x >= 10.
std::vector<mbPlane_t> boxSides(const float3_t& mins, const float3_t& maxs) {
    std::vector<mbPlane_t> sides;
    for (int axis = 0; axis < 3; ++axis) {
        float3_t n{};
        n[axis] = -1;
        sides.push_back({n, -mins[axis]});
        n[axis] = 1;
        sides.push_back({n, maxs[axis]});
    }
    return sides;
}

// Equal within a tolerance and facing the same way; a plane and its reverse count as different.
bool samePlane(const mbPlane_t& a, const mbPlane_t& b) {
    return std::fabs(a.normal[0] - b.normal[0]) < 1e-4f && std::fabs(a.normal[1] - b.normal[1]) < 1e-4f &&
           std::fabs(a.normal[2] - b.normal[2]) < 1e-4f && std::fabs(a.dist - b.dist) < 0.01f;
}

// ---- The tree ----

struct Item {
    bool isPatch;
    int index; // into the world's brushes or patches
    std::vector<mbPlane_t> candidates;
    const std::vector<float3_t>* vertices;
};

// A leaf before its lists are flattened into the shared leaf brush and leaf surface arrays.
struct LeafOut {
    std::int32_t cluster, area;
    std::vector<std::int32_t> brushes, surfaces;
};

// What the recursion shares and adds to. A leaf's place in leafs and a node's place in nodes are
// the numbers by which parents refer to them, so entries must not be reordered.
struct TreeBuild {
    const mapDescription_t& map;
    std::vector<bspPlane_t> planes;
    std::map<std::tuple<float, float, float, float>, int> planeIndex;
    std::vector<bspNode_t> nodes;
    std::vector<LeafOut> leafs;

    // Gives the number of a plane, adding it at first use. Only exactly equal planes share an
    // entry, so nodes and brush sides with the same plane use one record, while a reversed plane
    // gets its own.
    int planeNumber(const mbPlane_t& p) {
        const auto key = std::make_tuple(p.normal[0], p.normal[1], p.normal[2], p.dist);
        if (const auto found = planeIndex.find(key); found != planeIndex.end()) {
            return found->second;
        }
        planes.push_back({{p.normal[0], p.normal[1], p.normal[2]}, p.dist});
        return planeIndex[key] = static_cast<int>(planes.size() - 1);
    }
};

// Which sides of the plane an item reaches: bit 0 front, bit 1 back.
int sidesOf(const Item& item, const mbPlane_t& plane) {
    int sides = 0;
    for (const float3_t& v : *item.vertices) {
        const float d = dot(v, plane.normal) - plane.dist;
        if (d > -SPLIT_EPSILON) {
            sides |= 1;
        }
        if (d < SPLIT_EPSILON) {
            sides |= 2;
        }
    }
    return sides;
}

// Returns the leaf as a child number: leaf n is -(n + 1), so the first is -1 and the second -2.
// That keeps it apart from node numbers, which start at 0.
int makeLeaf(TreeBuild& build, const std::vector<const Item*>& items, const bounds3_t& region) {
    LeafOut leaf;
    // Every leaf is its own cluster, so the visibility callback is asked about leaf numbers.
    leaf.cluster = static_cast<std::int32_t>(build.leafs.size());
    leaf.area = -1;
    const float3_t centre = (region.mins + region.maxs) * 0.5f;
    for (std::size_t a = 0; a < build.map.areas.size(); ++a) {
        const bounds3_t& box = build.map.areas[a];
        // The box edges count as inside, so a centre lying on a face shared by two areas goes to
        // the one listed first.
        if (centre[0] >= box.mins[0] && centre[0] <= box.maxs[0] && centre[1] >= box.mins[1] &&
            centre[1] <= box.maxs[1] && centre[2] >= box.mins[2] && centre[2] <= box.maxs[2]) {
            leaf.area = static_cast<std::int32_t>(a);
            break;
        }
    }
    for (const Item* item : items) {
        (item->isPatch ? leaf.surfaces : leaf.brushes).push_back(item->index);
    }
    build.leafs.push_back(std::move(leaf));
    return -static_cast<int>(build.leafs.size());
}

// Declared ahead because buildTree and splitOn call each other. Both return a child number: zero
// or more for a node, negative for a leaf.
int buildTree(TreeBuild& build, const std::vector<const Item*>& items, const bounds3_t& region, int depth,
              bool forceSplit);
int splitOn(TreeBuild& build, const std::vector<const Item*>& items, const bounds3_t& region, int depth,
            mbPlane_t plane);

// A face of an area box that cuts the region (by more than a unit on both sides), if any.
std::optional<mbPlane_t> areaBoundary(const mapDescription_t& map, const bounds3_t& region) {
    for (const bounds3_t& box : map.areas) {
        for (int axis = 0; axis < 3; ++axis) {
            for (const float at : {box.mins[axis], box.maxs[axis]}) {
                if (at > region.mins[axis] + 1 && at < region.maxs[axis] - 1) {
                    float3_t normal{};
                    normal[axis] = 1;
                    return mbPlane_t{normal, at};
                }
            }
        }
    }
    return std::nullopt;
}

int buildTree(TreeBuild& build, const std::vector<const Item*>& items, const bounds3_t& region, int depth,
              bool forceSplit) {
    // Area boundaries come first, so that no leaf straddles two areas.
    if (const std::optional<mbPlane_t> boundary = areaBoundary(build.map, region); boundary && depth < MAX_DEPTH) {
        return splitOn(build, items, region, depth, *boundary);
    }
    const bool small = static_cast<int>(items.size()) <= build.map.maxLeafBrushes;
    // forceSplit is set only for the root, which must be a node even when few or no items exist.
    if ((small && !forceSplit) || depth >= MAX_DEPTH) {
        return makeLeaf(build, items, region);
    }
    // A few candidate planes from the items' own sides; the one that splits best and cuts fewest wins.
    const mbPlane_t* best = nullptr;
    int bestScore = 0;
    // Large sets are sampled: 100 items give a stride of 4, so items 0, 4, ... 96 offer their
    // planes, 25 in all. Below 48 items the stride is 1 and each of them does.
    const std::size_t stride = std::max<std::size_t>(1, items.size() / SPLIT_CANDIDATES);
    for (int pass = 0; pass < 2 && best == nullptr; ++pass) {
        for (std::size_t i = 0; i < items.size(); i += stride) {
            for (const mbPlane_t& plane : items[i]->candidates) {
                const bool axial = std::fabs(plane.normal[0]) == 1 || std::fabs(plane.normal[1]) == 1 ||
                                   std::fabs(plane.normal[2]) == 1;
                // The first pass takes axial planes only, when they are preferred; the second takes any.
                if (pass == 0 && build.map.preferAxialSplits && !axial) {
                    continue;
                }
                // front and back count items wholly on one side, both those that would be listed
                // in the two children.
                int front = 0, back = 0, both = 0;
                for (const Item* item : items) {
                    const int s = sidesOf(*item, plane);
                    front += s == 1;
                    back += s == 2;
                    both += s == 3;
                }
                // When every item reaches both sides, the split would hand each child the whole
                // set.
                if (front + both == static_cast<int>(items.size()) && back + both == static_cast<int>(items.size()) &&
                    !forceSplit) {
                    continue;
                }
                if (front == 0 && back == 0 && !forceSplit) {
                    continue;
                }
                // An item on both sides costs four times as much as one of imbalance. With nine
                // items, 4 front, 4 back and 1 on both score 4, while 3, 3 and 3 score 12. The
                // lowest score wins, and the first found wins a tie.
                const int score = both * 4 + std::abs(front - back);
                if (best == nullptr || score < bestScore) {
                    best = &plane;
                    bestScore = score;
                }
            }
        }
    }
    // Used when a forced split finds no candidate, as in a map without items: the region is halved
    // across x.
    mbPlane_t fallback{{{1, 0, 0}}, (region.mins[0] + region.maxs[0]) * 0.5f};
    if (best == nullptr) {
        // No plane separates these items, so they stay together even if they exceed
        // maxLeafBrushes.
        if (!forceSplit) {
            return makeLeaf(build, items, region);
        }
        best = &fallback;
    }
    return splitOn(build, items, region, depth, *best);
}

// The plane is taken by value because it may be turned round below, while the caller's may be one
// of an Item's candidates.
int splitOn(TreeBuild& build, const std::vector<const Item*>& items, const bounds3_t& region, int depth,
            mbPlane_t plane) {
    // A node plane faces the positive axis: only those count as axial, and a trace's box is tested against
    // axial node planes by its own size rather than a fixed large margin.
    if (plane.normal[0] == -1 || plane.normal[1] == -1 || plane.normal[2] == -1) {
        plane.normal = -plane.normal;
        plane.dist = -plane.dist;
    }
    std::vector<const Item*> front, back;
    for (const Item* item : items) {
        const int s = sidesOf(*item, plane);
        if (s & 1) {
            front.push_back(item);
        }
        if (s & 2) {
            back.push_back(item);
        }
    }
    // A side that gains nothing over its parent ends there, so the tree never loops on one set.
    const bool areasLeft = areaBoundary(build.map, region).has_value();
    const bool frontStuck = front.size() == items.size() && !areasLeft;
    const bool backStuck = back.size() == items.size() && !areasLeft;
    // Only an axial plane narrows the region; after a slanted one both children keep the parent's
    // box. The min and max keep a plane beyond the region from widening it.
    bounds3_t frontRegion = region, backRegion = region;
    for (int axis = 0; axis < 3; ++axis) {
        if (plane.normal[axis] == 1) {
            frontRegion.mins[axis] = std::max(region.mins[axis], plane.dist);
            backRegion.maxs[axis] = std::min(region.maxs[axis], plane.dist);
        } else if (plane.normal[axis] == -1) {
            frontRegion.maxs[axis] = std::min(region.maxs[axis], -plane.dist);
            backRegion.mins[axis] = std::max(region.mins[axis], -plane.dist);
        }
    }
    // The node takes its number before its children are built, which makes the root node 0. It is
    // reached by index afterwards because the recursion appends to nodes and may move them, so a
    // reference would dangle.
    const int nodeNum = static_cast<int>(build.nodes.size());
    build.nodes.push_back({});
    build.nodes[static_cast<std::size_t>(nodeNum)].planeNum = build.planeNumber(plane);
    const int frontChild =
        frontStuck ? makeLeaf(build, front, frontRegion) : buildTree(build, front, frontRegion, depth + 1, false);
    const int backChild =
        backStuck ? makeLeaf(build, back, backRegion) : buildTree(build, back, backRegion, depth + 1, false);
    build.nodes[static_cast<std::size_t>(nodeNum)].children[0] = frontChild;
    build.nodes[static_cast<std::size_t>(nodeNum)].children[1] = backChild;
    return nodeNum;
}

// ---- Writing ----

template <typename T>
void appendRecords(std::vector<std::uint8_t>& out, const std::vector<T>& records) {
    const std::size_t at = out.size();
    out.resize(at + records.size() * sizeof(T));
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!records.empty()) {
        std::memcpy(out.data() + at, records.data(), records.size() * sizeof(T));
    }
}

// Widens the bounds it is given rather than starting anew, so several point sets can be joined.
// Callers start with mins at 1e30 and maxs at -1e30, which the first point replaces.
void boundsOf(const std::vector<float3_t>& points, float3_t& mins, float3_t& maxs) {
    for (const float3_t& p : points) {
        for (int k = 0; k < 3; ++k) {
            mins[k] = std::min(mins[k], p[k]);
            maxs[k] = std::max(maxs[k], p[k]);
        }
    }
}
} // namespace

mbBrush_t MB_BoxBrush(const float3_t& mins, const float3_t& maxs, std::int32_t shader) {
    mbBrush_t brush;
    brush.sides = boxSides(mins, maxs);
    brush.shader = shader;
    brush.vertices = solidVertices(brush.sides);
    return brush;
}

// Works in two steps: the corners of the box cut by the plane are found first, then the sides are
// rebuilt round those corners. The normal may have any length except zero, and the cut must leave
// part of the box.
mbBrush_t MB_WedgeBrush(const float3_t& mins, const float3_t& maxs, const float3_t& normal, float dist,
                        std::int32_t shader) {
    // Scaling normal and dist together keeps the plane in place: normal (0, 3, 4) with dist 20
    // becomes (0, 0.6, 0.8) with dist 4.
    const float length = std::sqrt(dot(normal, normal));
    const mbPlane_t cut{normal * (1.0f / length), dist / length};
    std::vector<mbPlane_t> sides = boxSides(mins, maxs);
    sides.push_back(cut);
    const std::vector<float3_t> corners = solidVertices(sides);
    // Tight axial sides: the wedge's own bounds.
    float3_t lo{{1e30f, 1e30f, 1e30f}}, hi{{-1e30f, -1e30f, -1e30f}};
    boundsOf(corners, lo, hi);
    mbBrush_t brush;
    brush.shader = shader;
    // A box 0..64 on each axis cut by x + z <= 32 has no corner beyond x = 32 or z = 32, so its +x
    // and +z sides move in from 64 to 32.
    brush.sides = boxSides(lo, hi);
    brush.sides.push_back(cut);
    // Bevels along the slanted edges: for each edge between two corners on the cut face and each axis, the
    // plane holding the edge and that axis, kept when the whole solid lies behind it.
    for (std::size_t a = 0; a < corners.size(); ++a) {
        for (std::size_t b = a + 1; b < corners.size(); ++b) {
            // Any two corners on the cut face are tried, diagonals included. A plane through a
            // diagonal leaves corners on both sides and fails the test below, unless it is the cut
            // plane itself, which is already known.
            if (std::fabs(dot(corners[a], cut.normal) - cut.dist) > 0.01f ||
                std::fabs(dot(corners[b], cut.normal) - cut.dist) > 0.01f) {
                continue;
            }
            float3_t edge = corners[b] - corners[a];
            const float edgeLength = std::sqrt(dot(edge, edge));
            if (edgeLength < 0.5f) {
                continue;
            }
            edge = edge * (1.0f / edgeLength);
            if (std::fabs(edge[0]) > 0.9999f || std::fabs(edge[1]) > 0.9999f || std::fabs(edge[2]) > 0.9999f) {
                continue; // axial edges are bevelled by the axial sides
            }
            for (int axis = 0; axis < 3; ++axis) {
                // The two directions give the same plane facing opposite ways; the supporting test
                // picks the one that has the solid behind it.
                for (int dir = -1; dir <= 1; dir += 2) {
                    float3_t unit{};
                    unit[axis] = static_cast<float>(dir);
                    float3_t n = cross(edge, unit);
                    const float nl = std::sqrt(dot(n, n));
                    // Both vectors have length 1, so this is the sine of the angle between them:
                    // edges within 30 degrees of the axis get no bevel from it.
                    if (nl < 0.5f) {
                        continue;
                    }
                    n = n * (1.0f / nl);
                    const mbPlane_t bevel{n, dot(corners[a], n)};
                    bool supporting = true;
                    for (const float3_t& c : corners) {
                        supporting = supporting && dot(c, n) - bevel.dist <= 0.01f;
                    }
                    bool known = false;
                    for (const mbPlane_t& s : brush.sides) {
                        known = known || samePlane(s, bevel);
                    }
                    if (supporting && !known) {
                        brush.sides.push_back(bevel);
                    }
                }
            }
        }
    }
    // The tightened sides and the bevels only touch the solid, so the corners found earlier still
    // hold.
    brush.vertices = corners;
    return brush;
}

std::vector<std::uint8_t> MB_BuildBsp(const mapDescription_t& map) {
    TreeBuild build{map, {}, {}, {}, {}};

    // All brushes (world first, then each model's), all patches likewise.
    std::vector<const mbBrush_t*> brushes;
    std::vector<const mbPatch_t*> patches;
    // The order built here is the order of the brush and surface records. The models' firstBrush
    // and firstSurface further down count on it.
    brushes.reserve(map.brushes.size());
    patches.reserve(map.patches.size());
    for (const mbBrush_t& b : map.brushes) {
        brushes.push_back(&b);
    }
    for (const mbPatch_t& p : map.patches) {
        patches.push_back(&p);
    }
    for (const mbModel_t& m : map.models) {
        for (const mbBrush_t& b : m.brushes) {
            brushes.push_back(&b);
        }
        for (const mbPatch_t& p : m.patches) {
            patches.push_back(&p);
        }
    }

    // The world's tree over its own brushes and patches.
    std::vector<Item> items;
    float3_t worldMins{{1e30f, 1e30f, 1e30f}}, worldMaxs{{-1e30f, -1e30f, -1e30f}};
    for (std::size_t i = 0; i < map.brushes.size(); ++i) {
        // A brush offers all its sides as splitting planes, slanted ones and bevels included.
        items.push_back({false, static_cast<int>(i), map.brushes[i].sides, &map.brushes[i].vertices});
        boundsOf(map.brushes[i].vertices, worldMins, worldMaxs);
    }
    for (std::size_t i = 0; i < map.patches.size(); ++i) {
        float3_t lo{{1e30f, 1e30f, 1e30f}}, hi{{-1e30f, -1e30f, -1e30f}};
        boundsOf(map.patches[i].points, lo, hi);
        boundsOf(map.patches[i].points, worldMins, worldMaxs);
        // A patch has no planes of its own, so it offers those of its bounding box, while its
        // control points decide its side.
        items.push_back({true, static_cast<int>(i), boxSides(lo, hi), &map.patches[i].points});
    }
    if (items.empty()) {
        worldMins = {{-64, -64, -64}};
        worldMaxs = {{64, 64, 64}};
    }
    std::vector<const Item*> itemPointers;
    itemPointers.reserve(items.size());
    // Pointers are taken only once items is complete, because growing the vector would move its
    // elements.
    for (const Item& item : items) {
        itemPointers.push_back(&item);
    }
    const float3_t margin{{64, 64, 64}};
    // The returned number is not needed: the forced split makes the root node 0. The margin keeps
    // the outermost brush faces inside the region.
    buildTree(build, itemPointers, {worldMins - margin, worldMaxs + margin}, 0, true);

    // Records.
    std::vector<bspShader_t> shaders;
    for (const mbShader_t& s : map.shaders) {
        bspShader_t out{};
        // The record starts zeroed and one byte is left over, so a name that is too long is cut
        // but still ends in a zero.
        std::strncpy(out.name, s.name.c_str(), sizeof(out.name) - 1);
        out.surfaceFlags = s.surfaceFlags;
        out.contents = s.contents;
        shaders.push_back(out);
    }
    std::vector<bspBrush_t> brushRecords;
    std::vector<bspBrushSide_t> sideRecords;
    for (const mbBrush_t* b : brushes) {
        brushRecords.push_back(
            {static_cast<std::int32_t>(sideRecords.size()), static_cast<std::int32_t>(b->sides.size()), b->shader});
        for (const mbPlane_t& side : b->sides) {
            // Brush sides may add planes that the tree did not use, so the plane lump can be
            // written only after this loop.
            sideRecords.push_back({build.planeNumber(side), b->shader, 0});
        }
    }
    std::vector<bspSurface_t> surfaces;
    std::vector<bspDrawVert_t> verts;
    for (const mbPatch_t* p : patches) {
        bspSurface_t s{};
        s.shaderNum = p->shader;
        s.surfaceType = MST_PATCH;
        // A running index into the shared vertex array: after one patch of 3 x 3 points, the next
        // starts at 9.
        s.firstVert = static_cast<std::int32_t>(verts.size());
        s.patchWidth = p->width;
        s.patchHeight = p->height;
        surfaces.push_back(s);
        for (const float3_t& point : p->points) {
            bspDrawVert_t v{};
            v.xyz[0] = point[0], v.xyz[1] = point[1], v.xyz[2] = point[2];
            verts.push_back(v);
        }
    }
    std::vector<bspLeaf_t> leafRecords;
    std::vector<std::int32_t> leafBrushes, leafSurfaces;
    for (const LeafOut& leaf : build.leafs) {
        bspLeaf_t out{};
        out.cluster = leaf.cluster;
        out.area = leaf.area;
        // Each leaf owns a run of the shared lists: with 3 brushes in leaf 0 and 2 in leaf 1, the
        // runs start at 0 and 3. A brush reaching several leafs is listed once for each.
        out.firstLeafBrush = static_cast<std::int32_t>(leafBrushes.size());
        out.numLeafBrushes = static_cast<std::int32_t>(leaf.brushes.size());
        out.firstLeafSurface = static_cast<std::int32_t>(leafSurfaces.size());
        out.numLeafSurfaces = static_cast<std::int32_t>(leaf.surfaces.size());
        leafBrushes.insert(leafBrushes.end(), leaf.brushes.begin(), leaf.brushes.end());
        leafSurfaces.insert(leafSurfaces.end(), leaf.surfaces.begin(), leaf.surfaces.end());
        leafRecords.push_back(out);
    }
    std::vector<bspModel_t> models;
    {
        // Model 0 is the world. Its first brush and surface stay 0, and its bounds leave out the
        // margin given to the tree.
        bspModel_t world{};
        for (int k = 0; k < 3; ++k) {
            world.mins[k] = worldMins[k];
            world.maxs[k] = worldMaxs[k];
        }
        world.numBrushes = static_cast<std::int32_t>(map.brushes.size());
        world.numSurfaces = static_cast<std::int32_t>(map.patches.size());
        models.push_back(world);
        // With 10 world brushes and models of 2 and 3 brushes, the models start at 10 and 12.
        std::int32_t firstBrush = world.numBrushes, firstSurface = world.numSurfaces;
        for (const mbModel_t& m : map.models) {
            bspModel_t out{};
            float3_t lo{{1e30f, 1e30f, 1e30f}}, hi{{-1e30f, -1e30f, -1e30f}};
            for (const mbBrush_t& b : m.brushes) {
                boundsOf(b.vertices, lo, hi);
            }
            for (const mbPatch_t& p : m.patches) {
                boundsOf(p.points, lo, hi);
            }
            for (int k = 0; k < 3; ++k) {
                out.mins[k] = lo[k];
                out.maxs[k] = hi[k];
            }
            out.firstBrush = firstBrush;
            out.numBrushes = static_cast<std::int32_t>(m.brushes.size());
            out.firstSurface = firstSurface;
            out.numSurfaces = static_cast<std::int32_t>(m.patches.size());
            firstBrush += out.numBrushes;
            firstSurface += out.numSurfaces;
            models.push_back(out);
        }
    }
    std::vector<std::uint8_t> vis;
    if (map.visible) {
        const std::int32_t clusters = static_cast<std::int32_t>(build.leafs.size());
        // One bit per cluster, rounded up to whole bytes: 9 clusters need 2 bytes a row.
        const std::int32_t rowBytes = (clusters + 7) / 8;
        // Two 4-byte numbers, the cluster count and the row size, come before the rows.
        vis.resize(8 + static_cast<std::size_t>(clusters) * static_cast<std::size_t>(rowBytes));
        std::memcpy(vis.data(), &clusters, 4);
        std::memcpy(vis.data() + 4, &rowBytes, 4);
        for (int r = 0; r < clusters; ++r) {
            for (int c = 0; c < clusters; ++c) {
                if (map.visible(r, c)) {
                    // Row r tells what cluster r sees. For c = 10 the bit is number 2 of the row's
                    // byte 1.
                    vis[8 + static_cast<std::size_t>(r * rowBytes + (c >> 3))] |=
                        static_cast<std::uint8_t>(1 << (c & 7));
                }
            }
        }
    }

    // The file: the header, then the lumps in number order, each on a 4-byte boundary.
    std::vector<std::uint8_t> out(BSP_HEADER_BYTES);
    bspHeader_t header{};
    std::memcpy(&header.ident, "VBSP", 4);
    header.version = BSP_VERSION;
    // Pads, notes the offset, lets fill append to out, then takes the growth as the length. The
    // padding belongs to no lump: if one ends at byte 1030, two zeros follow and the next starts
    // at 1032. fill must only append.
    const auto lump = [&](int index, const auto& fill) {
        while (out.size() % 4) {
            out.push_back(0);
        }
        header.lumps[index].offset = static_cast<std::int32_t>(out.size());
        fill();
        header.lumps[index].length = static_cast<std::int32_t>(out.size()) - header.lumps[index].offset;
    };
    lump(LUMP_ENTITIES, [&] {
        out.insert(out.end(), map.entityText.begin(), map.entityText.end());
        // The closing zero makes the text a C string and counts in the lump's length.
        out.push_back(0);
    });
    lump(LUMP_SHADERS, [&] { appendRecords(out, shaders); });
    lump(LUMP_PLANES, [&] { appendRecords(out, build.planes); });
    lump(LUMP_NODES, [&] { appendRecords(out, build.nodes); });
    lump(LUMP_LEAFS, [&] { appendRecords(out, leafRecords); });
    lump(LUMP_LEAFSURFACES, [&] { appendRecords(out, leafSurfaces); });
    lump(LUMP_LEAFBRUSHES, [&] { appendRecords(out, leafBrushes); });
    lump(LUMP_MODELS, [&] { appendRecords(out, models); });
    lump(LUMP_BRUSHES, [&] { appendRecords(out, brushRecords); });
    lump(LUMP_BRUSHSIDES, [&] { appendRecords(out, sideRecords); });
    lump(LUMP_DRAWVERTS, [&] { appendRecords(out, verts); });
    for (int index : {LUMP_DRAWINDEXES, LUMP_FOGS}) {
        // A lump without content still gets a valid offset, with length 0.
        lump(index, [] {});
    }
    lump(LUMP_SURFACES, [&] { appendRecords(out, surfaces); });
    for (int index : {LUMP_LIGHTMAPS, LUMP_LIGHTGRID}) {
        lump(index, [] {});
    }
    lump(LUMP_VISIBILITY, [&] { out.insert(out.end(), vis.begin(), vis.end()); });
    lump(LUMP_LIGHTARRAY, [] {});
    std::memcpy(out.data(), &header, sizeof(header));
    return out;
}

bool MB_WriteBsp(const mapDescription_t& map, const std::string& path) {
    const std::vector<std::uint8_t> bytes = MB_BuildBsp(map);
    // Replaces an existing file. If it cannot be opened, the stream stays in its failed state
    // through the write, so the test at the end reports that too.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}
