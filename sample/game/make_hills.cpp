// Writes the sample hills map: a walled floor with a heightmap terrain in its middle, and the terrain's image
// (a binary grey map, one byte a sample). The image is a ramp along x: column c holds HILLS_FOOT + c x
// HILLS_RISE, which on the terrain's 0..255 height range is the ground's height in world units, so the middle
// of the map, where players start, stands at 96 and the ground rises 10 units every 64.
//   vv_make_hills <maps/vuruvo_hills.bsp> <gfx/terrain/vuruvo_hills.pgm>
#include "map_builder.h"

#include "world/collision.h"

#include <cstdio>
#include <string>

namespace {
constexpr int HILLS_FOOT = 16;
constexpr int HILLS_RISE = 10;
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
    map.entityText += "{\n\"classname\" \"terrain\"\n\"heightMap\" \"gfx/terrain/vuruvo_hills\"\n"
                      "\"numPatches\" \"16\"\n\"terxels\" \"4\"\n\"minx\" \"-512\"\n\"miny\" \"-512\"\n"
                      "\"minz\" \"0\"\n\"maxx\" \"512\"\n\"maxy\" \"512\"\n\"maxz\" \"255\"\n}\n";
    return map;
}

bool writeImage(const std::string& path) {
    std::string bytes = "P5\n" + std::to_string(IMAGE_SIDE) + " " + std::to_string(IMAGE_SIDE) + "\n255\n";
    for (int row = 0; row < IMAGE_SIDE; ++row) {
        for (int column = 0; column < IMAGE_SIDE; ++column) {
            bytes += static_cast<char>(HILLS_FOOT + column * HILLS_RISE);
        }
    }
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
    if (!MB_WriteBsp(hillsMap(), argv[1]) || !writeImage(argv[2])) {
        std::fprintf(stderr, "cannot write %s or %s\n", argv[1], argv[2]);
        return 1;
    }
    return 0;
}
