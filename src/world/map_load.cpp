// Reading a compiled BSP file into a collision world. The file comes from outside (a server may send any map),
// so every count, offset and index is checked here once; the traces behind it trust what they find.
#include "world/bsp_file.h"
#include "world/cm_local.h"
#include "world/terrain.h"

#include "core/common/common.h"
#include "core/common/md4.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "core/strings/strings.h"
#include "platform/sys.h"

#include <cinttypes>
#include <cstring>
#include <span>
#include <vector>

cmState_t cms;

namespace {
// Larger map files are refused before they are read: the largest compiled maps are a fraction of this.
constexpr std::int32_t MAX_MAP_FILE_BYTES = FS_MAX_WHOLE_FILE_BYTES;
// Trees deeper than this are refused: the traces descend recursively, and no compiler builds such a tree.
constexpr int MAX_TREE_DEPTH = 1024;

// A bounded view of one lump of the file image being loaded.
struct LumpReader {
    std::span<const std::uint8_t> bytes;

    // The number of records of a size; drops when the length is no multiple of it.
    int count(std::size_t recordSize, const char* funnyText) const {
        if (bytes.size() % recordSize != 0) {
            Com_RaiseError(ERRLVL_DROP, "%s", funnyText);
        }
        return static_cast<int>(bytes.size() / recordSize);
    }
    template <typename T>
    T record(int i) const {
        T value;
        std::memcpy(&value, bytes.data() + static_cast<std::size_t>(i) * sizeof(T), sizeof(T));
        return value;
    }
};

constexpr const char* FUNNY_LUMP = "MOD_LoadBmodel: funny lump size";

template <typename T>
T* allocArray(cmWorld_t* world, std::int64_t count) {
    // NOLINTNEXTLINE(bugprone-sizeof-expression): T is itself a pointer for an array of pointers
    return static_cast<T*>(CM_WorldAlloc(world, count * static_cast<std::int64_t>(sizeof(T))));
}

// Drops unless 0 <= index < limit; names the field so a broken map can be told from a broken loader.
void checkIndex(std::int64_t index, std::int64_t limit, const char* what) {
    if (index < 0 || index >= limit) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: bad %s %" PRId64 " (of %" PRId64 ")", what,
                       static_cast<std::int64_t>(index), static_cast<std::int64_t>(limit));
    }
}

// Drops unless first .. first + count - 1 lies inside 0 .. limit - 1 (an empty range anywhere in 0..limit).
void checkRange(std::int64_t first, std::int64_t count, std::int64_t limit, const char* what) {
    if (first < 0 || count < 0 || first + count > limit) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: bad %s range %" PRId64 "+%" PRId64 " (of %" PRId64 ")", what,
                       static_cast<std::int64_t>(first), static_cast<std::int64_t>(count),
                       static_cast<std::int64_t>(limit));
    }
}

void CMod_LoadShaders(const LumpReader& lump, cmWorld_t* world) {
    const int count = lump.count(sizeof(bspShader_t), "CMod_LoadShaders: funny lump size");
    if (count < 1) {
        Com_RaiseError(ERRLVL_DROP, "Map with no shaders");
    }
    world->shaders = allocArray<cmShader_t>(world, count + 1);
    world->numShaders = count;
    for (int i = 0; i < count; ++i) {
        const auto in = lump.record<bspShader_t>(i);
        cmShader_t& out = world->shaders[i];
        std::memcpy(out.name, in.name, sizeof(out.name));
        out.name[sizeof(out.name) - 1] = '\0';
        out.surfaceFlags = in.surfaceFlags;
        out.contents = in.contents;
    }
}

void CMod_ReadLeafLump(const LumpReader& lump, cmWorld_t* world) {
    const int count = lump.count(sizeof(bspLeaf_t), FUNNY_LUMP);
    if (count < 1) {
        Com_RaiseError(ERRLVL_DROP, "Map with no leafs");
    }
    world->leafs = allocArray<cmLeaf_t>(world, count);
    world->numLeafs = count;
    for (int i = 0; i < count; ++i) {
        const auto in = lump.record<bspLeaf_t>(i);
        if (in.cluster < -1 || in.area < -1) {
            Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: leaf %i has a bad cluster or area", i);
        }
        if (in.area >= MAX_MAP_AREAS) {
            Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: more than %i areas", MAX_MAP_AREAS);
        }
        // Every cluster holds at least one leaf, so a larger number is damage; it would also size the
        // everything-visible row of a map without visibility.
        if (in.cluster >= count) {
            Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: leaf %i has cluster %i, more than the %i leafs", i, in.cluster,
                           count);
        }
        world->leafs[i] = {in.cluster,          in.area,           in.firstLeafBrush, in.numLeafBrushes,
                           in.firstLeafSurface, in.numLeafSurfaces};
        world->numClusters = std::max(world->numClusters, in.cluster + 1);
        world->numAreas = std::max(world->numAreas, in.area + 1);
    }
    world->areas = allocArray<cmArea_t>(world, world->numAreas);
    world->areaPortals = allocArray<std::int32_t>(world, std::int64_t{world->numAreas} * world->numAreas);
}

std::int32_t* loadIndexList(const LumpReader& lump, cmWorld_t* world, std::int64_t spare, std::int32_t* count) {
    *count = lump.count(sizeof(std::int32_t), FUNNY_LUMP);
    auto* list = allocArray<std::int32_t>(world, std::int64_t{*count} + spare);
    std::memcpy(list, lump.bytes.data(), lump.bytes.size());
    return list;
}

// The leaf-brush list, with one spare slot and room for the models' own lists after it.
void CMod_ReadLeafBrushLump(const LumpReader& lump, cmWorld_t* world, std::int64_t spare) {
    world->leafBrushes = loadIndexList(lump, world, spare, &world->numLeafBrushes);
}

// The leaf-surface list, with room for the models' own lists after it.
void CMod_ReadLeafSurfaceLump(const LumpReader& lump, cmWorld_t* world, std::int64_t spare) {
    world->leafSurfaces = loadIndexList(lump, world, spare, &world->numLeafSurfaces);
}

void CMod_ReadPlaneLump(const LumpReader& lump, cmWorld_t* world) {
    const int count = lump.count(sizeof(bspPlane_t), FUNNY_LUMP);
    if (count < 1) {
        Com_RaiseError(ERRLVL_DROP, "Map with no planes");
    }
    world->planes = allocArray<plane3_t>(world, count + 12);
    world->numPlanes = count;
    for (int i = 0; i < count; ++i) {
        const auto in = lump.record<bspPlane_t>(i);
        plane3_t& out = world->planes[i];
        out.normal = {{in.normal[0], in.normal[1], in.normal[2]}};
        out.dist = in.dist;
        out.type = CM_PlaneTypeForNormal(out.normal);
        out.signbits = CM_SignbitsForNormal(out.normal);
    }
}

void CMod_LoadBrushSides(const LumpReader& lump, cmWorld_t* world) {
    const int count = lump.count(sizeof(bspBrushSide_t), FUNNY_LUMP);
    world->brushSides = allocArray<cmBrushSide_t>(world, count + 6);
    world->numBrushSides = count;
    for (int i = 0; i < count; ++i) {
        const auto in = lump.record<bspBrushSide_t>(i);
        checkIndex(in.planeNum, world->numPlanes, "side plane");
        if (in.shaderNum < 0 || in.shaderNum >= world->numShaders) {
            Com_RaiseError(ERRLVL_DROP, "CMod_LoadBrushSides: bad shaderNum: %i", in.shaderNum);
        }
        world->brushSides[i] = {&world->planes[in.planeNum], in.shaderNum};
    }
}

void CMod_LoadBrushes(const LumpReader& lump, cmWorld_t* world) {
    const int count = lump.count(sizeof(bspBrush_t), FUNNY_LUMP);
    world->brushes = allocArray<cmBrush_t>(world, count + 1);
    world->numBrushes = count;
    for (int i = 0; i < count; ++i) {
        const auto in = lump.record<bspBrush_t>(i);
        // The bounds come from the six axial sides, so a brush needs them all.
        if (in.numSides < 6) {
            Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: brush %i has %i sides, fewer than 6", i, in.numSides);
        }
        checkRange(in.firstSide, in.numSides, world->numBrushSides, "brush side");
        if (in.shaderNum < 0 || in.shaderNum >= world->numShaders) {
            Com_RaiseError(ERRLVL_DROP, "CMod_LoadBrushes: bad shaderNum: %i", in.shaderNum);
        }
        cmBrush_t& out = world->brushes[i];
        out.sides = &world->brushSides[in.firstSide];
        out.numSides = in.numSides;
        out.shaderNum = in.shaderNum;
        out.contents = world->shaders[in.shaderNum].contents;
        for (int axis = 0; axis < 3; ++axis) {
            out.mins[axis] = -out.sides[axis * 2].plane->dist;
            out.maxs[axis] = out.sides[axis * 2 + 1].plane->dist;
        }
    }
}

void checkLeafLists(const cmWorld_t& world) {
    for (int i = 0; i < world.numLeafBrushes; ++i) {
        checkIndex(world.leafBrushes[i], world.numBrushes, "leaf brush");
    }
    for (int i = 0; i < world.numLeafSurfaces; ++i) {
        checkIndex(world.leafSurfaces[i], world.numSurfaces, "leaf surface");
    }
    for (int i = 0; i < world.numLeafs; ++i) {
        const cmLeaf_t& leaf = world.leafs[i];
        checkRange(leaf.firstLeafBrush, leaf.numLeafBrushes, world.numLeafBrushes, "leaf brush");
        checkRange(leaf.firstLeafSurface, leaf.numLeafSurfaces, world.numLeafSurfaces, "leaf surface");
    }
}

// The lengths of the lists that the models other than the world's own need after the file's leaf-brush and
// leaf-surface entries. Each model's range is checked against the brush and surface lumps here, before the
// arrays are sized. A compiled map gives every brush and surface to one model, so the lists together never
// hold more than the lumps do; a file whose models share more than that (which could make a 195 KB pack
// member ask for gigabytes) is refused.
void countModelLists(const std::array<LumpReader, BSP_LUMP_COUNT>& lumps, bool isWorld, std::int64_t* brushes,
                     std::int64_t* surfaces) {
    const LumpReader& lump = lumps[LUMP_MODELS];
    const int count = lump.count(sizeof(bspModel_t), "CMod_LoadSubmodels: funny lump size");
    if (count > MAX_SUBMODELS) {
        Com_RaiseError(ERRLVL_DROP, "MAX_SUBMODELS exceeded");
    }
    const std::int64_t brushCount = lumps[LUMP_BRUSHES].count(sizeof(bspBrush_t), FUNNY_LUMP);
    const std::int64_t surfaceCount = lumps[LUMP_SURFACES].count(sizeof(bspSurface_t), FUNNY_LUMP);
    *brushes = *surfaces = 0;
    for (int i = isWorld ? 1 : 0; i < count; ++i) {
        const auto in = lump.record<bspModel_t>(i);
        checkRange(in.firstBrush, in.numBrushes, brushCount, "model brush");
        checkRange(in.firstSurface, in.numSurfaces, surfaceCount, "model surface");
        *brushes += in.numBrushes;
        *surfaces += in.numSurfaces;
    }
    if (*brushes > brushCount || *surfaces > surfaceCount) {
        Com_RaiseError(ERRLVL_DROP,
                       "CM_LoadMap: the models list %" PRId64 " brushes and %" PRId64
                       " surfaces, more than the map's %" PRId64 " and %" PRId64,
                       *brushes, *surfaces, brushCount, surfaceCount);
    }
}

void CMod_LoadSubmodels(const LumpReader& lump, cmWorld_t* world, bool isWorld) {
    const int count = lump.count(sizeof(bspModel_t), "CMod_LoadSubmodels: funny lump size");
    if (count < 1) {
        Com_RaiseError(ERRLVL_DROP, "Map with no models");
    }
    if (count > MAX_SUBMODELS) {
        Com_RaiseError(ERRLVL_DROP, "MAX_SUBMODELS exceeded");
    }
    world->cmodels = allocArray<inlineModel_t>(world, count);
    world->numSubModels = count;
    // The models' own lists follow the file's leaf brushes (and the temporary box's spare slot).
    std::int32_t nextBrush = world->numLeafBrushes + 1;
    std::int32_t nextSurface = world->numLeafSurfaces;
    for (int i = 0; i < count; ++i) {
        const auto in = lump.record<bspModel_t>(i);
        inlineModel_t& out = world->cmodels[i];
        for (int axis = 0; axis < 3; ++axis) {
            out.mins[axis] = in.mins[axis] - 1;
            out.maxs[axis] = in.maxs[axis] + 1;
        }
        if (i == 0 && isWorld) {
            out.headNode = 0; // traced through the tree
            continue;
        }
        checkRange(in.firstBrush, in.numBrushes, world->numBrushes, "model brush");
        checkRange(in.firstSurface, in.numSurfaces, world->numSurfaces, "model surface");
        out.headNode = -1;
        out.leaf = {-1, -1, nextBrush, in.numBrushes, nextSurface, in.numSurfaces};
        for (int k = 0; k < in.numBrushes; ++k) {
            world->leafBrushes[nextBrush++] = in.firstBrush + k;
        }
        for (int k = 0; k < in.numSurfaces; ++k) {
            world->leafSurfaces[nextSurface++] = in.firstSurface + k;
        }
    }
}

void CMod_ReadNodeLump(const LumpReader& lump, cmWorld_t* world) {
    const int count = lump.count(sizeof(bspNode_t), FUNNY_LUMP);
    if (count < 1) {
        Com_RaiseError(ERRLVL_DROP, "Map has no nodes");
    }
    world->nodes = allocArray<cmNode_t>(world, count);
    world->numNodes = count;
    for (int i = 0; i < count; ++i) {
        const auto in = lump.record<bspNode_t>(i);
        checkIndex(in.planeNum, world->numPlanes, "node plane");
        world->nodes[i].plane = &world->planes[in.planeNum];
        for (int side = 0; side < 2; ++side) {
            const std::int32_t child = in.children[side];
            if (child >= 0) {
                checkIndex(child, count, "node child");
            } else {
                checkIndex(-1 - std::int64_t{child}, world->numLeafs, "node leaf");
            }
            world->nodes[i].children[side] = child;
        }
    }
}

// The nodes must form a tree under node 0: a node reached twice (a cycle, or a shared subtree that would make
// a walk exponential) or a tree deeper than the traces can recurse is refused.
void checkTree(const cmWorld_t& world) {
    std::vector<std::uint8_t> seen(static_cast<std::size_t>(world.numNodes));
    struct Pending {
        std::int32_t node;
        std::int32_t depth;
    };
    std::vector<Pending> stack{{0, 1}};
    seen[0] = 1;
    while (!stack.empty()) {
        const Pending at = stack.back();
        stack.pop_back();
        if (at.depth > MAX_TREE_DEPTH) {
            Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: node tree deeper than %i", MAX_TREE_DEPTH);
        }
        for (const std::int32_t child : world.nodes[at.node].children) {
            if (child < 0) {
                continue;
            }
            if (seen[static_cast<std::size_t>(child)]) {
                Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: node %i is reached twice (cycle)", child);
            }
            seen[static_cast<std::size_t>(child)] = 1;
            stack.push_back({child, at.depth + 1});
        }
    }
}

void loadEntityString(const LumpReader& lump, cmWorld_t* world) {
    // Copied with one more byte, so the text is terminated whatever the file holds.
    const auto length = static_cast<std::int32_t>(lump.bytes.size());
    world->entityString = static_cast<char*>(CM_WorldAlloc(world, std::int64_t{length} + 1));
    std::memcpy(world->entityString, lump.bytes.data(), lump.bytes.size());
    world->numEntityChars = length;
}

void CMod_ReadVisibilityLump(const LumpReader& lump, cmWorld_t* world) {
    if (lump.bytes.empty()) {
        // Everything sees everything: one all-set row handed out for every cluster.
        world->clusterBytes = (world->numClusters + 31) & ~31;
        world->visibility = static_cast<std::uint8_t*>(CM_WorldAlloc(world, world->clusterBytes));
        std::memset(world->visibility, 0xFF, static_cast<std::size_t>(world->clusterBytes));
        return;
    }
    if (lump.bytes.size() < 8) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: short visibility lump");
    }
    const auto header0 = lump.record<std::int32_t>(0);
    const auto header1 = lump.record<std::int32_t>(1);
    const std::int64_t rows = header0;
    const std::int64_t rowBytes = header1;
    if (rows < 0 || rowBytes < 0 || rowBytes * 8 < rows || 8 + rows * rowBytes > std::int64_t(lump.bytes.size())) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: short visibility lump (%" PRId64 " rows of %" PRId64 " bytes)",
                       static_cast<std::int64_t>(rows), static_cast<std::int64_t>(rowBytes));
    }
    // Every leaf's cluster must name a row.
    for (int i = 0; i < world->numLeafs; ++i) {
        if (world->leafs[i].cluster >= rows) {
            Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: leaf cluster %i >= %" PRId64 " visibility clusters",
                           world->leafs[i].cluster, static_cast<std::int64_t>(rows));
        }
    }
    world->vised = 1;
    world->numClusters = header0;
    world->clusterBytes = header1;
    world->visibility = static_cast<std::uint8_t*>(CM_WorldAlloc(world, std::max<std::int64_t>(rows * rowBytes, 1)));
    std::memcpy(world->visibility, lump.bytes.data() + 8, static_cast<std::size_t>(rows * rowBytes));
}

// The draw surfaces: each curved patch gets its collision; other surfaces leave a null slot.
void ParseMesh(const LumpReader& surfaceLump, const LumpReader& vertexLump, cmWorld_t* world) {
    const int count = surfaceLump.count(sizeof(bspSurface_t), FUNNY_LUMP);
    const int numVerts = vertexLump.count(sizeof(bspDrawVert_t), FUNNY_LUMP);
    world->surfaces = allocArray<cmPatch_t*>(world, count);
    world->numSurfaces = count;
    std::vector<float3_t> points;
    for (int i = 0; i < count; ++i) {
        const auto in = surfaceLump.record<bspSurface_t>(i);
        if (in.surfaceType != MST_PATCH) {
            continue;
        }
        const std::int64_t width = in.patchWidth, height = in.patchHeight;
        if (width * height > MAX_PATCH_VERTS) {
            Com_RaiseError(ERRLVL_DROP, "ParseMesh: MAX_PATCH_VERTS");
        }
        if (width < 1 || height < 1) {
            Com_RaiseError(ERRLVL_DROP, "ParseMesh: bad patch size %" PRId64 " x %" PRId64,
                           static_cast<std::int64_t>(width), static_cast<std::int64_t>(height));
        }
        checkRange(in.firstVert, width * height, numVerts, "patch vertex");
        checkIndex(in.shaderNum, world->numShaders, "patch shader");
        points.resize(static_cast<std::size_t>(width * height));
        for (std::size_t k = 0; k < points.size(); ++k) {
            const auto vertex = vertexLump.record<bspDrawVert_t>(in.firstVert + static_cast<int>(k));
            points[k] = {{vertex.xyz[0], vertex.xyz[1], vertex.xyz[2]}};
        }
        auto* patch = allocArray<cmPatch_t>(world, 1);
        patch->surfaceFlags = world->shaders[in.shaderNum].surfaceFlags;
        patch->contents = world->shaders[in.shaderNum].contents;
        patch->collide = CM_GeneratePatchFacets(world, static_cast<int>(width), static_cast<int>(height), points);
        world->surfaces[i] = patch;
    }
}

// Drops unless the header names this format's version and every lump lies wholly inside a file of this length.
void checkHeader(const bspHeader_t& header, std::int64_t fileLength, const char* name) {
    if (header.version != BSP_VERSION) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: %s has wrong version number (%i should be %i)", name, header.version,
                       BSP_VERSION);
    }
    for (int i = 0; i < BSP_LUMP_COUNT; ++i) {
        const std::int64_t offset = header.lumps[i].offset, length = header.lumps[i].length;
        if (offset < 0 || length < 0 || offset + length > fileLength) {
            Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: %s has lump %i outside the file", name, i);
        }
    }
}

// The lumps of a file image; drops unless each lies wholly inside the file.
std::array<LumpReader, BSP_LUMP_COUNT> lumpsOf(std::span<const std::uint8_t> image, const char* name) {
    if (image.size() < BSP_HEADER_BYTES) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: %s is too short for a map (%zu bytes)", name, image.size());
    }
    bspHeader_t header;
    std::memcpy(&header, image.data(), sizeof(header));
    checkHeader(header, static_cast<std::int64_t>(image.size()), name);
    std::array<LumpReader, BSP_LUMP_COUNT> lumps;
    for (int i = 0; i < BSP_LUMP_COUNT; ++i) {
        lumps[i].bytes = image.subspan(static_cast<std::size_t>(header.lumps[i].offset),
                                       static_cast<std::size_t>(header.lumps[i].length));
    }
    return lumps;
}

// Fills a zeroed record from a file image in the order the records refer to each other.
void loadLumps(std::span<const std::uint8_t> image, const char* name, cmWorld_t* world, bool isWorld) {
    const auto lumps = lumpsOf(image, name);
    std::int64_t modelBrushes = 0, modelSurfaces = 0;
    countModelLists(lumps, isWorld, &modelBrushes, &modelSurfaces);
    world->numSurfaces = lumps[LUMP_SURFACES].count(sizeof(bspSurface_t), FUNNY_LUMP);

    CMod_LoadShaders(lumps[LUMP_SHADERS], world);
    CMod_ReadLeafLump(lumps[LUMP_LEAFS], world);
    CMod_ReadLeafBrushLump(lumps[LUMP_LEAFBRUSHES], world, 1 + modelBrushes);
    CMod_ReadLeafSurfaceLump(lumps[LUMP_LEAFSURFACES], world, modelSurfaces);
    CMod_ReadPlaneLump(lumps[LUMP_PLANES], world);
    CMod_LoadBrushSides(lumps[LUMP_BRUSHSIDES], world);
    CMod_LoadBrushes(lumps[LUMP_BRUSHES], world);
    CMod_LoadSubmodels(lumps[LUMP_MODELS], world, isWorld);
    CMod_ReadNodeLump(lumps[LUMP_NODES], world);
    checkTree(*world);
    loadEntityString(lumps[LUMP_ENTITIES], world);
    CMod_ReadVisibilityLump(lumps[LUMP_VISIBILITY], world);
    ParseMesh(lumps[LUMP_SURFACES], lumps[LUMP_DRAWVERTS], world);
    checkLeafLists(*world);
}

// Reads a whole file into a zone block; drops when it is missing. The file may be a pack member that inflates
// to far more than it stores, so its announced length is capped and its header and lump table are checked
// against that length before the rest is read.
std::span<std::uint8_t> readImage(const char* name) {
    fshandle_t handle = 0;
    const std::int32_t length = FS_FOpenFileRead(name, &handle, false);
    if (handle == 0 || length < 0) {
        Com_RaiseError(ERRLVL_DROP, "Couldn't load %s", name);
    }
    struct HandleGuard {
        fshandle_t handle;
        ~HandleGuard() { FS_CloseHandle(handle); }
    } open{handle};
    if (length > MAX_MAP_FILE_BYTES) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: %s is %i bytes, more than a map may have (%i)", name, length,
                       MAX_MAP_FILE_BYTES);
    }
    bspHeader_t header;
    if (length < BSP_HEADER_BYTES || FS_Read(&header, BSP_HEADER_BYTES, handle) != BSP_HEADER_BYTES) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: %s is too short for a map (%i bytes)", name, length);
    }
    checkHeader(header, length, name);
    auto* data = static_cast<std::uint8_t*>(Z_Malloc(length, TAG_BSP_DISKIMAGE));
    std::memcpy(data, &header, sizeof(header));
    const std::int32_t rest = length - BSP_HEADER_BYTES;
    if (rest > 0 && FS_Read(data + BSP_HEADER_BYTES, rest, handle) != rest) {
        Z_Free(data);
        Com_RaiseError(ERRLVL_DROP, "Couldn't load %s", name);
    }
    return {data, static_cast<std::size_t>(length)};
}

// Each owned block starts with the link to the block allocated before it.
constexpr std::int64_t BLOCK_HEADER = 16;

void freeWorldBlocks(cmWorld_t* world) {
    for (void* block = world->blocks; block != nullptr;) {
        void* older = *static_cast<void**>(block);
        Z_Free(block);
        block = older;
    }
    std::memset(world, 0, sizeof(*world));
}

// Frees the image unless the world keeps it.
struct ImageGuard {
    std::span<std::uint8_t> image;
    bool kept = false;
    ~ImageGuard() {
        if (!kept) {
            Z_Free(image.data());
        }
    }
};
} // namespace

void* CM_WorldAlloc(cmWorld_t* world, std::int64_t bytes) {
    if (bytes < 0 || bytes > 0x7FFFFFF0 - BLOCK_HEADER) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: a table of %" PRId64 " bytes is too large",
                       static_cast<std::int64_t>(bytes));
    }
    auto* block =
        static_cast<std::uint8_t*>(Z_Malloc(static_cast<std::int32_t>(bytes + BLOCK_HEADER), TAG_BSP, true, 16));
    *reinterpret_cast<void**>(block) = world->blocks;
    world->blocks = block;
    return block + BLOCK_HEADER;
}

void CM_RegisterVariables() {
    cms.cm_noAreas = Cvar_Get("cm_noAreas", "0", CVAR_CHEAT_PROTECTED);
    cms.cm_noCurves = Cvar_Get("cm_noCurves", "0", CVAR_CHEAT_PROTECTED);
    cms.cm_playerCurveClip = Cvar_Get("cm_playerCurveClip", "1", CVAR_ARCHIVE | CVAR_CHEAT_PROTECTED);
    cms.com_terrainPhysics = Cvar_Get("com_terrainPhysics", "1", CVAR_CHEAT_PROTECTED);
    cms.r_debugSurfaceUpdate = Cvar_Get("r_debugSurfaceUpdate", "1", 0);
}

void CM_LoadMap(const char* name, int clientSide, std::int32_t* checksum, cmWorld_t* world) {
    if (name == nullptr || name[0] == '\0') {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadMap: NULL name");
    }
    CM_RegisterVariables();
    Com_DevPrint("CM_LoadMap( %s, %i )\n", name, clientSide);
    const bool isWorld = world == &cms.cmg;
    if (isWorld && clientSide && std::strcmp(world->name, name) == 0) {
        *checksum = cms.cmLastChecksum;
        return;
    }
    if (isWorld) {
        CM_ReleaseWorld();
        CM_ClearPatchDebug();
        Z_Free(cms.cmBspImage);
        cms.cmBspImage = nullptr;
        cms.cmBspImageLength = 0;
    }
    freeWorldBlocks(world);

    ImageGuard guard{readImage(name)};
    const std::int32_t length = static_cast<std::int32_t>(guard.image.size());
    cms.cmLastChecksum = Com_DigestChecksum(guard.image);
    if (isWorld) {
        *checksum = cms.cmLastChecksum;
    }
    try {
        loadLumps(guard.image, name, world, isWorld);
    } catch (...) {
        // A refused map leaves nothing half-built behind.
        freeWorldBlocks(world);
        throw;
    }
    cms.cmTotalInlineModels += world->numSubModels;

    if (isWorld) {
        CM_InitShaderTable();
        CM_InitTempBox();
        CM_ApplyShaderTexts();
        if (!Sys_IsLowMemory() && Cvar_IntegerOf("dedicated") == 0) {
            guard.kept = true;
            cms.cmBspImage = guard.image.data();
            cms.cmBspImageLength = length;
        }
    }
    CM_FloodAllAreas(world);
    if (!clientSide) {
        Jx_strncpyz(world->name, name, sizeof(world->name));
    }
}

void CM_LoadWorldMap(const char* name, int clientSide, std::int32_t* checksum) {
    cms.cmBspImageKeep = 1;
    try {
        CM_LoadMap(name, clientSide, checksum, &cms.cmg);
    } catch (...) {
        cms.cmBspImageKeep = 0;
        throw;
    }
    cms.cmBspImageKeep = 0;
}

cmHandle_t CM_LoadSubBSP(const char* name, int clientSide) {
    int base = cms.cmg.numSubModels;
    for (int i = 0; i < cms.cmSubBspCount; ++i) {
        if (Str_ICompare(cms.cmSubBsps[i].name, name) == 0) {
            return base;
        }
        base += cms.cmSubBsps[i].numSubModels;
    }
    if (cms.cmSubBspCount == MAX_SUB_BSPS) {
        Com_RaiseError(ERRLVL_DROP, "CM_LoadSubBSP: too many unique sub BSPs");
    }
    std::int32_t unused = 0;
    CM_LoadMap(name, clientSide, &unused, &cms.cmSubBsps[cms.cmSubBspCount]);
    ++cms.cmSubBspCount;
    return base;
}

void CM_ReleaseWorld() {
    CM_DestroyTerrain();
    CM_ShutdownShaderTable();
    CM_ClearPatchDebug();
    freeWorldBlocks(&cms.cmg);
    for (cmWorld_t& sub : cms.cmSubBsps) {
        freeWorldBlocks(&sub);
    }
    cms.cmTotalInlineModels = 0;
    cms.cmSubBspCount = 0;
}

int CM_FreeBspDiskImage(int unconditional) {
    if (!unconditional && cms.cmBspImageKeep) {
        return 0;
    }
    // The world's name stays: the world itself is still loaded and a client load of it may reuse it.
    const int freed = cms.cmBspImage != nullptr;
    Z_Free(cms.cmBspImage);
    cms.cmBspImage = nullptr;
    cms.cmBspImageLength = 0;
    return freed;
}

const void* CM_BspDiskImage(std::int32_t* length) {
    *length = cms.cmBspImageLength;
    return cms.cmBspImage;
}

void CM_ReplaceBspDiskImage(void* image) {
    cms.cmBspImage = image;
    if (image == nullptr) {
        cms.cmBspImageLength = 0;
    }
}

void CM_SetBspDiskImageKeep(std::int32_t keep) {
    cms.cmBspImageKeep = keep;
}
