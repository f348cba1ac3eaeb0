// Writes the sample hills map: a walled floor with a heightmap terrain in its middle, the terrain's image (a
// binary grey map, one byte a sample) and the map's navigation file beside it ("vuruvo_hills.aas"). Every
// sample of the image is HILLS_LEVEL, which on the terrain's 0..255 height range is the ground's height in
// world units, so a player falls to z = HILLS_LEVEL + 24.
//   vv_make_hills <maps/vuruvo_hills.bsp> <gfx/terrain/vuruvo_hills.pgm>
#include "aas_builder.h"
#include "map_builder.h"

#include "world/collision.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {
constexpr int HILLS_LEVEL = 96;
constexpr int IMAGE_SIDE = 17; // the terrain's grid: 4 x 4 patches of 4 terxels, plus one

mapDescription_t hillsMap() {
    mapDescription_t map;
    map.shaders.push_back({"textures/terrain/vuruvo_hills", 0, static_cast<std::int32_t>(CF_TERRAIN | CF_SOLID)});
    map.brushes.push_back(MB_BoxBrush({{-768, -768, -16}}, {{768, 768, 0}}));
    map.brushes.push_back(MB_BoxBrush({{-768, -768, 512}}, {{768, 768, 528}}));
    map.brushes.push_back(MB_BoxBrush({{-768, -768, 0}}, {{-752, 768, 512}}));
    map.brushes.push_back(MB_BoxBrush({{752, -768, 0}}, {{768, 768, 512}}));
    map.brushes.push_back(MB_BoxBrush({{-752, -768, 0}}, {{752, -752, 512}}));
    map.brushes.push_back(MB_BoxBrush({{-752, 752, 0}}, {{752, 768, 512}}));
    // The terrain's own brush: traces that reach it are handed to the terrain.
    map.brushes.push_back(MB_BoxBrush({{-512, -512, 0}}, {{512, 512, 255}}, 1));
    map.entityText += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"0 0 400\"\n}\n";
    map.entityText +=
        "{\n\"classname\" \"terrain\"\n\"heightMap\" \"gfx/terrain/vuruvo_hills\"\n\"terrainDef\" \"vuruvo_hills\"\n"
        "\"numPatches\" \"16\"\n\"terxels\" \"4\"\n\"minx\" \"-512\"\n\"miny\" \"-512\"\n"
        "\"minz\" \"0\"\n\"maxx\" \"512\"\n\"maxy\" \"512\"\n\"maxz\" \"255\"\n}\n";
    return map;
}

// The terrain's top, where the bots roam, as two halves that meet at x = 0 so that they walk from one to the
// other. A standing player's origin stays 15 units inside the terrain's edge, 24 above its ground and 32 below
// the ceiling.
mbAasMap_t hillsNavigation(std::int32_t bspChecksum) {
    constexpr float GROUND = static_cast<float>(HILLS_LEVEL) + 24.0f;
    constexpr float TOP = 512.0f - 32.0f;
    mbAasMap_t map;
    map.bspChecksum = bspChecksum;
    map.areas.push_back({{{-497, -497, GROUND}}, {{0, 497, TOP}}});
    map.areas.push_back({{{0, -497, GROUND}}, {{497, 497, TOP}}});
    return map;
}

bool writeImage(const std::string& path) {
    std::string bytes = "P5\n" + std::to_string(IMAGE_SIDE) + " " + std::to_string(IMAGE_SIDE) + "\n255\n";
    bytes.append(static_cast<std::size_t>(IMAGE_SIDE) * IMAGE_SIDE, static_cast<char>(HILLS_LEVEL));
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return out != nullptr && std::fclose(out) == 0 && written;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <output.bsp> <image.pgm>\n", argv[0]);
        return 2;
    }
    if (!writeImage(argv[2])) {
        std::fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return MB_WriteMapAndNavigation(hillsMap(), hillsNavigation, argv[1]) ? 0 : 1;
}
