// Writes the sample maps that stand on a heightmap terrain, with their images (binary grey maps, one byte a
// sample), into a game folder:
// - vuruvo_hills: a walled floor with a terrain in its middle whose image is a ramp along x: column c holds
//   HILLS_FOOT + c x HILLS_RISE, which on the terrain's 0..255 height range is the ground's height in world units,
//   so the middle of the map, where players start, stands at 96 and the ground rises 10 units every 64. Its
//   navigation file ("vuruvo_hills.aas") is written beside it.
// - vuruvo_meadow: the same room raised to high ground, where the client game decorates the terrain with the
//   models of ext_data/RMG/vuruvo_meadow.miscents, as many in each patch as its density image asks; its
//   navigation file covers the flat terrain top as the hills' covers theirs.
// - vuruvo_valley: one terrain brush over a synthesised ("random_") heightmap, on which the server generates
//   the random map mission that its variables name.
//   vv_make_terrain_maps <game folder>
#include "aas_builder.h"
#include "map_builder.h"

#include "world/collision.h"

#include <cstdio>
#include <string>

namespace {
constexpr int HILLS_FOOT = 16;
constexpr int HILLS_RISE = 10;
constexpr int MEADOW_LEVEL = 100;
constexpr int MEADOW_FLOOR = 1280;  // decorations grow on ground at this height and above
constexpr int NORMAL_DENSITY = 128; // a density image's sample for as many models as the definitions give
constexpr int IMAGE_SIDE = 17;      // the terrain's grid: 4 x 4 patches of 4 terxels, plus one
constexpr int ROOM_HEIGHT = 512;    // from a terrain room's floor to its ceiling

std::string entity(const std::string& pairs) {
    return "{\n" + pairs + "}\n";
}

// A walled room from z 0 to height around a terrain of 1024 x 1024 whose ground spans floor to floor + 255.
mapDescription_t terrainRoom(const std::string& name, int floor, int height, const std::string& terrainKeys) {
    const auto f = static_cast<float>(floor);
    const auto h = static_cast<float>(height);
    mapDescription_t map;
    map.shaders.push_back({"textures/terrain/" + name, 0, static_cast<std::int32_t>(CF_TERRAIN | CF_SOLID)});
    map.brushes.push_back(MB_BoxBrush({{-768, -768, -16}}, {{768, 768, 0}}));
    map.brushes.push_back(MB_BoxBrush({{-768, -768, h}}, {{768, 768, h + 16}}));
    map.brushes.push_back(MB_BoxBrush({{-768, -768, 0}}, {{-752, 768, h}}));
    map.brushes.push_back(MB_BoxBrush({{752, -768, 0}}, {{768, 768, h}}));
    map.brushes.push_back(MB_BoxBrush({{-752, -768, 0}}, {{752, -752, h}}));
    map.brushes.push_back(MB_BoxBrush({{-752, 752, 0}}, {{752, 768, h}}));
    // The terrain's own brush: traces that reach it are handed to the terrain.
    map.brushes.push_back(MB_BoxBrush({{-512, -512, f}}, {{512, 512, f + 255}}, 1));
    map.entityText +=
        entity("\"classname\" \"info_player_start\"\n\"origin\" \"0 0 " + std::to_string(floor + 400) + "\"\n");
    map.entityText += entity("\"classname\" \"terrain\"\n\"heightMap\" \"gfx/terrain/" + name +
                             "\"\n\"numPatches\" \"16\"\n\"terxels\" \"4\"\n\"minx\" \"-512\"\n\"miny\" \"-512\"\n"
                             "\"minz\" \"" +
                             std::to_string(floor) + "\"\n\"maxx\" \"512\"\n\"maxy\" \"512\"\n\"maxz\" \"" +
                             std::to_string(floor + 255) + "\"\n" + terrainKeys);
    return map;
}

// A terrain room's top, where the bots roam, as two halves that meet at x = 0 so that they walk from one to the
// other. A standing player's origin stays 15 units inside the terrain's edge, between 24 above the lowest ground
// and 32 below the ceiling.
mbAasMap_t terrainTopNavigation(std::int32_t bspChecksum, int lowestGround, int ceiling) {
    const float lowest = static_cast<float>(lowestGround) + 24.0f;
    const float top = static_cast<float>(ceiling) - 32.0f;
    mbAasMap_t map;
    map.bspChecksum = bspChecksum;
    map.areas.push_back({{{-497, -497, lowest}}, {{0, 497, top}}});
    map.areas.push_back({{{0, -497, lowest}}, {{497, 497, top}}});
    return map;
}

mbAasMap_t hillsNavigation(std::int32_t bspChecksum) {
    return terrainTopNavigation(bspChecksum, HILLS_FOOT, ROOM_HEIGHT);
}

mbAasMap_t meadowNavigation(std::int32_t bspChecksum) {
    return terrainTopNavigation(bspChecksum, MEADOW_FLOOR + MEADOW_LEVEL, MEADOW_FLOOR + ROOM_HEIGHT);
}

// The generator synthesises the valley's ground itself; its mission places buildings over all of it.
mapDescription_t valleyMap() {
    mapDescription_t map;
    map.shaders.push_back({"textures/terrain/vuruvo_valley", 0, static_cast<std::int32_t>(CF_TERRAIN | CF_SOLID)});
    map.brushes.push_back(MB_BoxBrush({{-2048, -2048, 0}}, {{2048, 2048, 1280}}, 1));
    map.entityText += entity("\"classname\" \"info_player_start\"\n\"origin\" \"0 0 1100\"\n");
    map.entityText += entity("\"classname\" \"terrain\"\n\"heightMap\" \"random_valley\"\n\"numPatches\" \"16\"\n"
                             "\"terxels\" \"8\"\n\"minx\" \"-2048\"\n\"miny\" \"-2048\"\n\"minz\" \"0\"\n"
                             "\"maxx\" \"2048\"\n\"maxy\" \"2048\"\n\"maxz\" \"1280\"\n\"terrainDef\" \"valley\"\n"
                             "\"seed\" \"41\"\n");
    return map;
}

// An image whose column c holds foot + c x rise, the same in every row.
bool writeImage(const std::string& path, int foot, int rise = 0) {
    std::string bytes = "P5\n" + std::to_string(IMAGE_SIDE) + " " + std::to_string(IMAGE_SIDE) + "\n255\n";
    for (int row = 0; row < IMAGE_SIDE; ++row) {
        for (int column = 0; column < IMAGE_SIDE; ++column) {
            bytes += static_cast<char>(foot + column * rise);
        }
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    const bool written = out != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return out != nullptr && std::fclose(out) == 0 && written;
}
} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <game folder>\n", argv[0]);
        return 2;
    }
    const std::string game = argv[1];
    const std::string maps = game + "/maps/";
    const std::string images = game + "/gfx/terrain/";
    const bool written =
        MB_WriteMapAndNavigation(terrainRoom("vuruvo_hills", 0, ROOM_HEIGHT, "\"terrainDef\" \"vuruvo_hills\"\n"),
                                 hillsNavigation, maps + "vuruvo_hills.bsp") &&
        writeImage(images + "vuruvo_hills.pgm", HILLS_FOOT, HILLS_RISE) &&
        MB_WriteMapAndNavigation(terrainRoom("vuruvo_meadow", MEADOW_FLOOR, MEADOW_FLOOR + ROOM_HEIGHT,
                                             "\"miscentDef\" \"vuruvo_meadow\"\n\"densityMap\" "
                                             "\"gfx/terrain/vuruvo_meadow_density\"\n\"seed\" \"7\"\n"),
                                 meadowNavigation, maps + "vuruvo_meadow.bsp") &&
        writeImage(images + "vuruvo_meadow.pgm", MEADOW_LEVEL) &&
        writeImage(images + "vuruvo_meadow_density.pgm", NORMAL_DENSITY) &&
        MB_WriteBsp(valleyMap(), maps + "vuruvo_valley.bsp");
    if (!written) {
        std::fprintf(stderr, "cannot write the terrain maps into %s\n", game.c_str());
        return 1;
    }
    return 0;
}
