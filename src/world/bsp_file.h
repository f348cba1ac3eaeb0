// The compiled BSP map file as stored: a 152-byte header of 18 lumps, records packed and little-endian.
// The map builder writes these records and the loader reads them.
#pragma once

#include <cstddef>
#include <cstdint>

inline constexpr std::int32_t BSP_VERSION = 1;
inline constexpr int BSP_LUMP_COUNT = 18;
inline constexpr int BSP_HEADER_BYTES = 8 + 8 * BSP_LUMP_COUNT;
inline constexpr int MAX_PATCH_VERTS = 1024;

enum bspLump_t : int {
    LUMP_ENTITIES = 0,
    LUMP_SHADERS = 1,
    LUMP_PLANES = 2,
    LUMP_NODES = 3,
    LUMP_LEAFS = 4,
    LUMP_LEAFSURFACES = 5,
    LUMP_LEAFBRUSHES = 6,
    LUMP_MODELS = 7,
    LUMP_BRUSHES = 8,
    LUMP_BRUSHSIDES = 9,
    LUMP_DRAWVERTS = 10,
    LUMP_DRAWINDEXES = 11, // not read by the collision model
    LUMP_FOGS = 12,        // not read
    LUMP_SURFACES = 13,
    LUMP_LIGHTMAPS = 14,  // not read
    LUMP_LIGHTGRID = 15,  // not read
    LUMP_VISIBILITY = 16, // cluster count, row bytes, then the rows
    LUMP_LIGHTARRAY = 17, // not read
};

enum bspSurfaceType_t : std::int32_t {
    MST_BAD = 0,
    MST_PLANAR = 1,
    MST_PATCH = 2,
    MST_TRIANGLE_SOUP = 3,
    MST_FLARE = 4,
};

struct bspLumpRef_t {
    std::int32_t offset; // from the start of the file
    std::int32_t length; // bytes
};

struct bspHeader_t {
    std::int32_t ident; // not checked
    std::int32_t version;
    bspLumpRef_t lumps[BSP_LUMP_COUNT];
};
static_assert(sizeof(bspHeader_t) == BSP_HEADER_BYTES && BSP_HEADER_BYTES == 152);

struct bspShader_t {
    char name[64];
    std::int32_t surfaceFlags;
    std::int32_t contents;
};
static_assert(sizeof(bspShader_t) == 72 && offsetof(bspShader_t, contents) == 68);

struct bspPlane_t {
    float normal[3];
    float dist;
};
static_assert(sizeof(bspPlane_t) == 16);

struct bspNode_t {
    std::int32_t planeNum;
    std::int32_t children[2]; // >= 0 a node; c < 0 the leaf -1 - c
    std::int32_t mins[3];     // not read
    std::int32_t maxs[3];     // not read
};
static_assert(sizeof(bspNode_t) == 36);

struct bspLeaf_t {
    std::int32_t cluster; // -1: none
    std::int32_t area;    // -1: none
    std::int32_t mins[3]; // not read
    std::int32_t maxs[3]; // not read
    std::int32_t firstLeafSurface;
    std::int32_t numLeafSurfaces;
    std::int32_t firstLeafBrush;
    std::int32_t numLeafBrushes;
};
static_assert(sizeof(bspLeaf_t) == 48 && offsetof(bspLeaf_t, firstLeafSurface) == 32 &&
              offsetof(bspLeaf_t, numLeafBrushes) == 44);

struct bspModel_t {
    float mins[3];
    float maxs[3];
    std::int32_t firstSurface;
    std::int32_t numSurfaces;
    std::int32_t firstBrush;
    std::int32_t numBrushes;
};
static_assert(sizeof(bspModel_t) == 40 && offsetof(bspModel_t, firstBrush) == 32);

struct bspBrush_t {
    std::int32_t firstSide;
    std::int32_t numSides; // the first six are -x, +x, -y, +y, -z, +z
    std::int32_t shaderNum;
};
static_assert(sizeof(bspBrush_t) == 12);

struct bspBrushSide_t {
    std::int32_t planeNum;
    std::int32_t shaderNum;
    std::int32_t drawSurfNum; // not read
};
static_assert(sizeof(bspBrushSide_t) == 12);

struct bspDrawVert_t {
    float xyz[3];
    std::uint8_t rest[68]; // texture and lightmap coordinates, normal, colours: not read
};
static_assert(sizeof(bspDrawVert_t) == 80);

struct bspSurface_t {
    std::int32_t shaderNum;
    std::int32_t fogNum;
    std::int32_t surfaceType; // bspSurfaceType_t
    std::int32_t firstVert;
    std::uint8_t rest[124]; // not read
    std::int32_t patchWidth;
    std::int32_t patchHeight;
};
static_assert(sizeof(bspSurface_t) == 148 && offsetof(bspSurface_t, surfaceType) == 8 &&
              offsetof(bspSurface_t, firstVert) == 12 && offsetof(bspSurface_t, patchWidth) == 140);
