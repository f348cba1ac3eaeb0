#include "arena_map.h"

mapDescription_t SampleArenaMap() {
    mapDescription_t map;
    map.brushes.push_back(MB_BoxBrush({{-512, -512, -16}}, {{512, 512, 0}}));
    map.brushes.push_back(MB_BoxBrush({{-512, -512, 256}}, {{512, 512, 272}}));
    map.brushes.push_back(MB_BoxBrush({{-512, -512, 0}}, {{-496, 512, 256}}));
    map.brushes.push_back(MB_BoxBrush({{496, -512, 0}}, {{512, 512, 256}}));
    map.brushes.push_back(MB_BoxBrush({{-496, -512, 0}}, {{496, -496, 256}}));
    map.brushes.push_back(MB_BoxBrush({{-496, 496, 0}}, {{496, 512, 256}}));
    // The dividing wall at x = 0, open between y -64 and 64.
    map.brushes.push_back(MB_BoxBrush({{-16, -496, 0}}, {{16, -64, 256}}));
    map.brushes.push_back(MB_BoxBrush({{-16, 64, 0}}, {{16, 496, 256}}));
    map.brushes.push_back(MB_BoxBrush({{-16, -64, 128}}, {{16, 64, 256}}));
    map.brushes.push_back(MB_WedgeBrush({{128, -384, 0}}, {{384, -128, 128}}, {{-1, 0, 2}}, -128));
    mbPatch_t arch;
    arch.points = {{{-256, 256, 0}},   {{-256, 320, 0}}, {{-256, 384, 0}}, {{-256, 256, 128}}, {{-256, 320, 192}},
                   {{-256, 384, 128}}, {{-192, 256, 0}}, {{-192, 320, 0}}, {{-192, 384, 0}}};
    map.patches.push_back(arch);
    mbModel_t door;
    door.brushes.push_back(MB_BoxBrush({{-8, -64, 0}}, {{8, 64, 128}}));
    map.models.push_back(door);
    map.entityText += "{\n\"classname\" \"info_player_start\"\n\"origin\" \"-256 -256 40\"\n}\n";
    map.entityText += "{\n\"classname\" \"func_door\"\n\"model\" \"*1\"\n}\n";
    map.areas = {{{{-512, -512, -64}}, {{0, 512, 512}}}, {{{0, -512, -64}}, {{512, 512, 512}}}};
    map.visible = [](int, int) { return true; };
    return map;
}

mbAasMap_t SampleArenaNavigation(std::int32_t bspChecksum) {
    // A standing player's origin stays 15 units from walls, 24 above the floor and 32 below the ceiling.
    const auto room = [](float x0, float y0, float z0, float x1, float y1, float z1) {
        mbAasArea_t area;
        area.mins = {{x0 + 15.0f, y0 + 15.0f, z0 + 24.0f}};
        area.maxs = {{x1 - 15.0f, y1 - 15.0f, z1 - 32.0f}};
        return area;
    };
    mbAasMap_t map;
    map.bspChecksum = bspChecksum;
    map.areas.push_back(room(-496, -496, 0, -16, 496, 256)); // the west room
    // the doorway joins the rooms' sides through the wall's gap
    mbAasArea_t doorway = room(-16, -64, 0, 16, 64, 128);
    doorway.mins[0] = -31.0f;
    doorway.maxs[0] = 31.0f;
    map.areas.push_back(doorway);
    // the east room around the ramp's footprint, which the areas leave out
    map.areas.push_back(room(16, -496, 0, 128, 496, 256));
    map.areas.push_back(room(98, -496, 0, 414, -384, 256));
    map.areas.push_back(room(98, -128, 0, 414, 496, 256));
    map.areas.push_back(room(384, -496, 0, 496, 496, 256));
    return map;
}
