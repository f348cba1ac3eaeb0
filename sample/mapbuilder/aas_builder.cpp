/*
 * Turns axis-aligned boxes, each of them one navigation area, into the bytes of an AAS file and
 * can write that file next to the BSP it was made for. Box sides are first cut into rectangles,
 * then turned into faces that draw on shared tables of planes, vertexes and edges, and last a tree
 * of axial planes is built that leads from a point to its area. Area numbers are the box index
 * plus one throughout, with 0 standing for solid. The faces must exist before the area records,
 * which list them, and the tables are copied into lumps only once faces and tree are done. A
 * result without bytes means that no tree could be built.
 */
#include "aas_builder.h"
#include "map_builder.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <tuple>

#include "botlib/aas/aas_file.h"
#include "botlib/aas/aas_world.h"
#include "core/common/md4.h"

namespace {

// One rectangle of a box side: on plane axis = dist, spanning [lo, hi] on the two other axes.
struct sidePiece_t {
    std::int32_t axis;
    // Compared and used as a map key by exact value, so two boxes share a side only when their
    // coordinates are identical floats.
    float dist;
    // Index 0 and 1 follow otherAxis(axis, 0) and otherAxis(axis, 1), so for axis 1 they hold z
    // and then x.
    float lo[2];
    float hi[2];
    std::int32_t lowArea;  // the area on the low side of the plane (0 solid)
    std::int32_t highArea; // on the high side
};

// The lumps under construction, plus the maps that find an already stored record. Edges, faces,
// areas, settings and nodes start with a dummy at index 0, because references to edges and faces
// carry a sign, which 0 could not, and a node child of 0 means solid.
struct aasFile_t {
    std::vector<aas_bbox_record_t> bboxes;
    std::vector<float3_t> vertexes;
    std::vector<aas_plane_t> planes;
    std::vector<aas_edge_t> edges{aas_edge_t{}};
    std::vector<std::int32_t> edgeindex;
    std::vector<aas_face_t> faces{aas_face_t{}};
    std::vector<std::int32_t> faceindex;
    std::vector<aas_area_t> areas{aas_area_t{}};
    std::vector<aas_area_settings_t> settings{aas_area_settings_t{}};
    std::vector<aas_node_t> nodes{aas_node_t{}};
    std::map<std::tuple<float, float, float>, std::int32_t> vertexNumbers;
    std::map<std::pair<std::int32_t, std::int32_t>, std::int32_t> edgeNumbers;
    std::map<std::pair<std::int32_t, float>, std::int32_t> planeNumbers;
};

// Steps cyclically: axis 0 gives 1, 2; axis 1 gives 2, 0; axis 2 gives 0, 1. This order keeps the
// two axes right-handed with the first, and the winding in outline depends on it.
constexpr std::int32_t otherAxis(std::int32_t axis, std::int32_t k) {
    return (axis + 1 + k) % 3;
}

// The even plane of a pair points up its axis; the odd one is its opposite.
std::int32_t planeNumber(aasFile_t& file, std::int32_t axis, float dist) {
    // The current size is the number the plane gets if it is new; an existing key keeps its old
    // one. Planes are added in twos, so the first pair is 0 and 1, the next 2 and 3, and a caller
    // gets the opposite plane by adding 1.
    const auto [it, added] = file.planeNumbers.try_emplace({axis, dist}, static_cast<std::int32_t>(file.planes.size()));
    if (added) {
        float3_t normal{};
        normal[axis] = 1.0f;
        file.planes.push_back({normal, dist, axis});
        file.planes.push_back({-normal, -dist, axis});
    }
    return it->second;
}

// Returns the existing number for a point with exactly these coordinates, otherwise appends it.
// There is no tolerance, so faces join only because their corners are copied from the same box
// coordinates.
std::int32_t vertexNumber(aasFile_t& file, const float3_t& v) {
    const auto [it, added] =
        file.vertexNumbers.try_emplace({v[0], v[1], v[2]}, static_cast<std::int32_t>(file.vertexes.size()));
    if (added) {
        file.vertexes.push_back(v);
    }
    return it->second;
}

// The signed number of the edge from a to b.
std::int32_t edgeNumber(aasFile_t& file, std::int32_t a, std::int32_t b) {
    // The reverse direction is looked up first, so an edge is stored once. If 5 to 8 was stored as
    // edge 3, asking for 8 to 5 gives -3, and asking for 5 to 8 again gives 3.
    if (const auto it = file.edgeNumbers.find({b, a}); it != file.edgeNumbers.end()) {
        return -it->second;
    }
    const auto [it, added] = file.edgeNumbers.try_emplace({a, b}, static_cast<std::int32_t>(file.edges.size()));
    if (added) {
        file.edges.push_back({{a, b}});
    }
    return it->second;
}

// Strict on both ends: 0..64 and 64..128 only touch and do not overlap, so boxes that meet along a
// mere edge are not neighbours.
bool overlaps(float alo, float ahi, float blo, float bhi) {
    return alo < bhi && blo < ahi;
}

// The boxes whose low (or high) side lies on each axial plane.
using sideIndex_t = std::map<std::pair<std::int32_t, float>, std::vector<std::size_t>>;

// Cuts every box side into pieces, each against one neighbour or against solid, on a grid of the
// neighbours' boundaries. A shared piece is made once, from the side of its low area.
std::vector<sidePiece_t> cutSides(const std::vector<mbAasArea_t>& areas) {
    // Lets a side find the boxes facing it by plane, without testing all pairs.
    sideIndex_t lowSides, highSides;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            lowSides[{axis, areas[i].mins[axis]}].push_back(i);
            highSides[{axis, areas[i].maxs[axis]}].push_back(i);
        }
    }
    std::vector<sidePiece_t> pieces;
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const mbAasArea_t& box = areas[i];
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            for (std::int32_t high = 0; high < 2; ++high) {
                const float dist = high ? box.maxs[axis] : box.mins[axis];
                const std::int32_t u = otherAxis(axis, 0), v = otherAxis(axis, 1);
                // Cut positions along u and v. They start with the box's own bounds and gain the
                // neighbours' bounds that fall inside.
                std::vector<float> us{box.mins[u], box.maxs[u]}, vs{box.mins[v], box.maxs[v]};
                std::vector<std::size_t> neighbours;
                // A high side can only touch another box's low side on the same plane, and the
                // other way round.
                const sideIndex_t& facing = high ? lowSides : highSides;
                const auto found = facing.find({axis, dist});
                for (std::size_t j : found != facing.end() ? found->second : std::vector<std::size_t>{}) {
                    const mbAasArea_t& other = areas[j];
                    if (j == i || !overlaps(box.mins[u], box.maxs[u], other.mins[u], other.maxs[u]) ||
                        !overlaps(box.mins[v], box.maxs[v], other.mins[v], other.maxs[v])) {
                        continue;
                    }
                    neighbours.push_back(j);
                    for (float c : {other.mins[u], other.maxs[u]}) {
                        // Bounds on or beyond the rim are left out, so the pieces never reach past
                        // this side.
                        if (c > box.mins[u] && c < box.maxs[u]) {
                            us.push_back(c);
                        }
                    }
                    for (float c : {other.mins[v], other.maxs[v]}) {
                        if (c > box.mins[v] && c < box.maxs[v]) {
                            vs.push_back(c);
                        }
                    }
                }
                for (std::vector<float>* cuts : {&us, &vs}) {
                    std::sort(cuts->begin(), cuts->end());
                    // Removing duplicates leaves each cell with a positive size. A box that is
                    // flat along u or v keeps a single cut there and yields no piece for this
                    // side.
                    cuts->erase(std::unique(cuts->begin(), cuts->end()), cuts->end());
                }
                for (std::size_t a = 0; a + 1 < us.size(); ++a) {
                    for (std::size_t b = 0; b + 1 < vs.size(); ++b) {
                        // The grid contains the neighbours' bounds, so a cell lies wholly inside
                        // or outside a neighbour and its middle decides for all of it. With a side
                        // of 0..128 and a neighbour at 32..96, the cuts are 0, 32, 96, 128; the
                        // middle 64 belongs to the neighbour, while 16 and 112 are solid.
                        const float mu = (us[a] + us[a + 1]) * 0.5f, mv = (vs[b] + vs[b + 1]) * 0.5f;
                        std::int32_t neighbour = 0;
                        for (std::size_t j : neighbours) {
                            if (mu > areas[j].mins[u] && mu < areas[j].maxs[u] && mv > areas[j].mins[v] &&
                                mv < areas[j].maxs[v]) {
                                neighbour = static_cast<std::int32_t>(j) + 1;
                            }
                        }
                        if (neighbour != 0 && !high) {
                            continue; // the low area's side makes it
                        }
                        const std::int32_t self = static_cast<std::int32_t>(i) + 1;
                        // Seen from a high side this box is the low area. A low side gets here
                        // only against solid, so its low area is 0.
                        pieces.push_back({axis,
                                          dist,
                                          {us[a], vs[b]},
                                          {us[a + 1], vs[b + 1]},
                                          high ? self : neighbour,
                                          high ? neighbour : self});
                    }
                }
            }
        }
    }
    return pieces;
}

float3_t pointOn(const sidePiece_t& piece, float a, float b) {
    float3_t p{};
    p[piece.axis] = piece.dist;
    p[otherAxis(piece.axis, 0)] = a;
    p[otherAxis(piece.axis, 1)] = b;
    return p;
}

// The corners of a piece, clockwise seen from the side its normal points to, with every vertex of another
// piece that lies on a side inserted, so that no edge ends in the middle of another.
// Every corner by the axis-parallel line through it: (axis, the two other coordinates) -> positions on it.
using lineIndex_t = std::map<std::tuple<std::int32_t, float, float>, std::vector<float>>;

// Files each corner under the three lines that pass through it. The point (0, 32, 64) is stored as
// position 0 on the x line (32, 64), position 32 on the y line (64, 0) and position 64 on the z
// line (0, 32).
lineIndex_t indexCorners(const std::vector<float3_t>& corners) {
    lineIndex_t lines;
    for (const float3_t& p : corners) {
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            lines[{axis, p[otherAxis(axis, 0)], p[otherAxis(axis, 1)]}].push_back(p[axis]);
        }
    }
    for (auto& [key, positions] : lines) {
        // Outline relies on ascending positions, and a repeated one would give it an edge of no
        // length.
        std::sort(positions.begin(), positions.end());
        positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    }
    return lines;
}

// Walks the four sides of the rectangle, adding each side's first corner and then the corners of
// other pieces on it. A side from 0 to 128 with a foreign corner at 32 gives 0 and 32, and 128
// comes as the start of the next side. Neighbouring faces thus split a common line at the same
// points and can share edges.
std::vector<float3_t> outline(const sidePiece_t& piece, bool normalUp, const lineIndex_t& lines) {
    // counter-clockwise about the positive axis (u, v right-handed with the axis)
    std::array<float3_t, 4> corners{pointOn(piece, piece.lo[0], piece.lo[1]), pointOn(piece, piece.hi[0], piece.lo[1]),
                                    pointOn(piece, piece.hi[0], piece.hi[1]), pointOn(piece, piece.lo[0], piece.hi[1])};
    if (normalUp) {
        std::reverse(corners.begin(), corners.end());
    }
    std::vector<float3_t> points;
    for (std::size_t k = 0; k < 4; ++k) {
        const float3_t& a = corners[k];
        const float3_t& b = corners[(k + 1) % 4];
        points.push_back(a);
        // the sides are axis-parallel: the corners strictly between a and b lie on its line
        std::int32_t axis = 0;
        // Ends within the three axes, because the pieces have a positive size and consecutive
        // corners differ in exactly one coordinate.
        while (a[axis] == b[axis]) {
            ++axis;
        }
        // The lookup always succeeds when lines was built from the corners of all pieces, this one
        // included, as addFaces does.
        const auto line = lines.find({axis, a[otherAxis(axis, 0)], a[otherAxis(axis, 1)]});
        const float lo = std::fmin(a[axis], b[axis]), hi = std::fmax(a[axis], b[axis]);
        std::vector<float> between;
        for (float position : line->second) {
            if (position > lo && position < hi) {
                between.push_back(position);
            }
        }
        // The stored positions ascend, so a side walked downwards needs them turned round.
        if (a[axis] > b[axis]) {
            std::reverse(between.begin(), between.end());
        }
        for (float position : between) {
            float3_t p = a;
            p[axis] = position;
            points.push_back(p);
        }
    }
    return points;
}

// Makes one face per piece and files its number under the areas it bounds. areaFaces is indexed by
// area number and needs a slot for each area plus the unused slot 0.
void addFaces(aasFile_t& file, const std::vector<mbAasArea_t>& areas,
              std::vector<std::vector<std::int32_t>>& areaFaces) {
    const std::vector<sidePiece_t> pieces = cutSides(areas);
    // The corners of all pieces must be indexed before the first outline, since any later piece
    // may split an earlier one's side.
    std::vector<float3_t> corners;
    for (const sidePiece_t& piece : pieces) {
        for (float a : {piece.lo[0], piece.hi[0]}) {
            for (float b : {piece.lo[1], piece.hi[1]}) {
                corners.push_back(pointOn(piece, a, b));
            }
        }
    }
    const lineIndex_t lines = indexCorners(corners);
    for (const sidePiece_t& piece : pieces) {
        // the normal points into the front area: an area against solid is always in front
        const bool normalUp = piece.highArea != 0;
        const std::int32_t front = normalUp ? piece.highArea : piece.lowArea;
        // With area 1 below and area 2 above, the front is 2, the back is 1 and the even plane is
        // used. A ceiling over area 1 has front 1, back 0 and the odd plane, whose normal points
        // down.
        const std::int32_t back = normalUp ? piece.lowArea : 0;
        aas_face_t face{};
        face.planenum = planeNumber(file, piece.axis, piece.dist) + (normalUp ? 0 : 1);
        face.frontarea = front;
        face.backarea = back;
        if (back == 0) {
            face.faceflags |= FACEFLAG_SOLID;
            const mbAasArea_t& box = areas[static_cast<std::size_t>(front - 1)];
            // The bit number in ladderSides: the low side of an axis is axis * 2 and the high side
            // one more, so low y is bit 2 and high y is bit 3. A normal pointing up the axis
            // against solid means the box's low side.
            const std::int32_t side = piece.axis * 2 + (normalUp ? 0 : 1);
            // Only a floor on solid counts as ground; the face between two stacked areas does not.
            if (piece.axis == 2 && normalUp) {
                face.faceflags |= FACEFLAG_GROUND;
            }
            if ((box.ladderSides & (1u << side)) != 0) {
                face.faceflags |= FACEFLAG_LADDER;
            }
        }
        const std::vector<float3_t> points = outline(piece, normalUp, lines);
        face.firstedge = static_cast<std::int32_t>(file.edgeindex.size());
        face.numedges = static_cast<std::int32_t>(points.size());
        for (std::size_t k = 0; k < points.size(); ++k) {
            // numbered one after the other: argument order is unspecified, and the file must not depend on it
            const std::int32_t from = vertexNumber(file, points[k]);
            const std::int32_t to = vertexNumber(file, points[(k + 1) % points.size()]);
            file.edgeindex.push_back(edgeNumber(file, from, to));
        }
        const auto facenum = static_cast<std::int32_t>(file.faces.size());
        file.faces.push_back(face);
        areaFaces[static_cast<std::size_t>(front)].push_back(facenum);
        if (back != 0) {
            // The minus sign tells that the area lies behind the face.
            areaFaces[static_cast<std::size_t>(back)].push_back(-facenum);
        }
    }
}

// A tree of axial planes over the boxes within the region: planes at box sides that cut no box.
bool buildTree(aasFile_t& file, const std::vector<mbAasArea_t>& areas, std::vector<std::int32_t> inside, float3_t mins,
               float3_t maxs, std::int32_t& child) {
    // Children are encoded by sign: 0 is solid, a negative value is an area, a positive one is a
    // node index.
    if (inside.empty()) {
        child = 0;
        return true;
    }
    if (inside.size() == 1) {
        const mbAasArea_t& box = areas[static_cast<std::size_t>(inside[0] - 1)];
        bool exact = true;
        for (std::int32_t axis = 0; axis < 3; ++axis) {
            // The region has to lie fully inside the box. While part of it is still outside, the
            // box needs further planes that split off the solid around it.
            exact = exact && box.mins[axis] <= mins[axis] && box.maxs[axis] >= maxs[axis];
        }
        if (exact) {
            child = -inside[0];
            return true;
        }
    }
    for (std::int32_t axis = 0; axis < 3; ++axis) {
        for (std::int32_t area : inside) {
            const mbAasArea_t& candidate = areas[static_cast<std::size_t>(area - 1)];
            for (float dist : {candidate.mins[axis], candidate.maxs[axis]}) {
                // NOLINTNEXTLINE(readability-simplify-boolean-expr): a NaN plane is outside too
                if (!(dist > mins[axis] && dist < maxs[axis])) {
                    continue;
                }
                bool cuts = false;
                std::vector<std::int32_t> front, back;
                for (std::int32_t other : inside) {
                    const mbAasArea_t& box = areas[static_cast<std::size_t>(other - 1)];
                    // Boxes may touch the plane but not extend to both sides of it, since an area
                    // is kept whole in one leaf.
                    cuts = cuts || (box.mins[axis] < dist && box.maxs[axis] > dist);
                    (box.mins[axis] >= dist ? front : back).push_back(other);
                }
                if (cuts) {
                    continue;
                }
                // The node is added before its children so that its index is fixed, which makes
                // the root node 1. For a single box 0..64 on each axis in the large world region,
                // six nodes follow one another, each cutting off solid on one side, and the last
                // leads to the area.
                const auto index = static_cast<std::int32_t>(file.nodes.size());
                file.nodes.push_back({planeNumber(file, axis, dist), {0, 0}});
                float3_t frontMins = mins, backMaxs = maxs;
                frontMins[axis] = dist;
                backMaxs[axis] = dist;
                std::int32_t frontChild = 0, backChild = 0;
                // The first plane that cuts no box is final: if a half fails, no other plane is
                // tried and the whole tree fails.
                if (!buildTree(file, areas, front, frontMins, maxs, frontChild) ||
                    !buildTree(file, areas, back, mins, backMaxs, backChild)) {
                    return false;
                }
                // Indexed afresh, because the recursion appends to nodes and may have moved them.
                // The even plane points up its axis, so child 0 is the half above it.
                file.nodes[static_cast<std::size_t>(index)].children[0] = frontChild;
                file.nodes[static_cast<std::size_t>(index)].children[1] = backChild;
                child = index;
                return true;
            }
        }
    }
    // No side inside the region leaves all boxes whole, as when boxes overlap or interlock like a
    // pinwheel around a centre.
    return false;
}

// Copies the records as raw memory, so their struct layout is the file layout. The offset is taken
// before the insert and counts from the start of bytes, where the header's space must already be
// reserved. An empty lump gets a valid offset and length 0.
template <class Record>
void appendLump(std::vector<std::uint8_t>& bytes, aas_header_t& header, std::int32_t lump,
                const std::vector<Record>& records) {
    header.lumps[lump] = {static_cast<std::int32_t>(bytes.size()),
                          static_cast<std::int32_t>(records.size() * sizeof(Record))};
    const auto* data = reinterpret_cast<const std::uint8_t*>(records.data());
    bytes.insert(bytes.end(), data, data + records.size() * sizeof(Record));
}

} // namespace

std::vector<std::uint8_t> MB_BuildAas(const mbAasMap_t& map) {
    aasFile_t file;
    // the presence boxes: normal and crouching
    file.bboxes.push_back({{2, 0, 0, 0, 0, 0, 0, 0}});
    file.bboxes.push_back({{4, 0, 0, 0, 0, 0, 0, 0}});
    // One slot more than there are areas, so that area numbers index it directly.
    std::vector<std::vector<std::int32_t>> areaFaces(map.areas.size() + 1);
    addFaces(file, map.areas, areaFaces);
    for (std::size_t i = 0; i < map.areas.size(); ++i) {
        const mbAasArea_t& box = map.areas[i];
        const auto number = static_cast<std::int32_t>(i + 1);
        // The first face index is the size of faceindex now, so this must come before the loop
        // that appends the area's faces. An area with 6 faces followed by another gives first
        // indexes 0 and 6.
        aas_area_t area{number,
                        static_cast<std::int32_t>(areaFaces[i + 1].size()),
                        static_cast<std::int32_t>(file.faceindex.size()),
                        box.mins,
                        box.maxs,
                        (box.mins + box.maxs) * 0.5f};
        std::int32_t flags = box.areaflags;
        for (std::int32_t facenum : areaFaces[i + 1]) {
            file.faceindex.push_back(facenum);
            // The sign only tells the side, so it is dropped to reach the face. One ground face is
            // enough to mark the area as grounded.
            if ((file.faces[static_cast<std::size_t>(std::abs(facenum))].faceflags & FACEFLAG_GROUND) != 0) {
                flags |= AREAFLAG_GROUNDED;
            }
        }
        file.areas.push_back(area);
        // The four zeros are the cluster and reachability values, in keeping with those lumps
        // being written empty.
        file.settings.push_back({box.contents, flags, box.presencetype, 0, 0, 0, 0});
    }
    // The region the tree divides. Box sides at or beyond these limits never become tree planes,
    // but a box reaching past them still fills its part of the region.
    float3_t mins{{-65536.0f, -65536.0f, -65536.0f}};
    float3_t maxs{{65536.0f, 65536.0f, 65536.0f}};
    std::vector<std::int32_t> all;
    all.reserve(map.areas.size());
    for (std::size_t i = 0; i < map.areas.size(); ++i) {
        all.push_back(static_cast<std::int32_t>(i + 1));
    }
    std::int32_t root = 0;
    // Besides a failed tree this rejects a root that is no node: 0 when there are no areas, or a
    // negative value when one box fills the whole region.
    if (!buildTree(file, map.areas, all, mins, maxs, root) || root <= 0) {
        return {};
    }
    aas_header_t header{AASID, AASVERSION_OLD, map.bspChecksum, {}};
    std::vector<std::uint8_t> bytes(sizeof(header));
    appendLump(bytes, header, AASLUMP_BBOXES, file.bboxes);
    appendLump(bytes, header, AASLUMP_VERTEXES, file.vertexes);
    appendLump(bytes, header, AASLUMP_PLANES, file.planes);
    appendLump(bytes, header, AASLUMP_EDGES, file.edges);
    appendLump(bytes, header, AASLUMP_EDGEINDEX, file.edgeindex);
    appendLump(bytes, header, AASLUMP_FACES, file.faces);
    appendLump(bytes, header, AASLUMP_FACEINDEX, file.faceindex);
    appendLump(bytes, header, AASLUMP_AREAS, file.areas);
    appendLump(bytes, header, AASLUMP_AREASETTINGS, file.settings);
    appendLump(bytes, header, AASLUMP_REACHABILITY, std::vector<aas_reachability_t>{});
    appendLump(bytes, header, AASLUMP_NODES, file.nodes);
    appendLump(bytes, header, AASLUMP_PORTALS, std::vector<aas_portal_t>{});
    appendLump(bytes, header, AASLUMP_PORTALINDEX, std::vector<std::int32_t>{});
    appendLump(bytes, header, AASLUMP_CLUSTERS, std::vector<aas_cluster_t>{});
    // Copied last, because each appendLump call fills in its entry of the header.
    std::memcpy(bytes.data(), &header, sizeof(header));
    return bytes;
}

// The bytes are built before the file is opened, so a map without a tree leaves an existing file
// untouched.
bool MB_WriteAas(const mbAasMap_t& map, const std::string& path) {
    const std::vector<std::uint8_t> bytes = MB_BuildAas(map);
    if (bytes.empty()) {
        return false;
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // fclose comes first in the test so that the file is closed even after a short write. Its
    // result counts too, since buffered data may fail to reach the disk only then.
    return std::fclose(out) == 0 && written;
}

// Writes the BSP first and then calls navigation with the checksum of exactly those bytes, so that
// the AAS header can carry the checksum of its BSP. When the BSP cannot be written, navigation is
// not called.
bool MB_WriteMapAndNavigation(const mapDescription_t& map, mbAasMap_t (*navigation)(std::int32_t bspChecksum),
                              const std::string& bspPath) {
    const std::vector<std::uint8_t> bsp = MB_BuildBsp(map);
    std::FILE* out = std::fopen(bspPath.c_str(), "wb");
    const bool written = out != nullptr && std::fwrite(bsp.data(), 1, bsp.size(), out) == bsp.size();
    // The order matters: a null file is never closed, and an open one is closed before the write
    // result is looked at.
    if (out == nullptr || std::fclose(out) != 0 || !written) {
        std::fprintf(stderr, "cannot write %s\n", bspPath.c_str());
        return false;
    }
    // The last four characters are taken to be the extension and replaced, so "maps/a.bsp" gives
    // "maps/a.aas".
    const std::string aasPath = bspPath.substr(0, bspPath.size() - 4) + ".aas";
    if (bspPath.size() < 4 || !MB_WriteAas(navigation(Com_DigestChecksum(bsp)), aasPath)) {
        std::fprintf(stderr, "cannot write %s\n", aasPath.c_str());
        return false;
    }
    return true;
}
