// The automap picture of a random map: a 512 x 512 image of the background, the terrain's heights as
// shading, water in blue and one symbol per building, objective, start, end and wall, tinted by team.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

class CCollisionTerrain;

inline constexpr int AUTOMAP_SIZE = 512;
inline constexpr int AUTOMAP_BORDER = 16; // the map area is the 480 x 480 square from (16, 16) to (495, 495)
inline constexpr int AUTOMAP_AREA = 480;

// An image in canvas pixels (bytes red, green, blue, alpha).
struct rmImage_t {
    std::vector<std::uint32_t> pixels;
    std::int32_t width = 0, height = 0;
};

// What the automap needs from the renderer: an image loaded by name as RGBA. The default loads nothing, so
// the picture has a black background and no symbol images.
struct rmAutomapServices_t {
    // Fills image with width x height pixels; false when there is no such image.
    bool (*loadImage)(const char* name, rmImage_t& image);
};
extern rmAutomapServices_t rmAutomapServices;

// Frees the previous picture and composes a new one over the terrain.
void RMG_BuildAutomap(CCollisionTerrain& terrain);
// Frees the picture (generator destruction).
void RMG_FreeAutomap();
// The composed picture, 512 x 512 pixels row by row; empty when none was built.
std::span<const std::uint32_t> RMG_AutomapPixels();

// Symbols at a world point (x, y), for side 1 blue, 2 red, 0 none; nothing without a picture.
void RMG_AutomapDrawBuilding(float x, float y, int side);
void RMG_AutomapDrawObjective(float x, float y, int side);
void RMG_AutomapDrawStart(float x, float y, int side);
void RMG_AutomapDrawEnd(float x, float y, int side);
void RMG_AutomapDrawWall(float x, float y, int side);
// The tint of an image symbol: blue, red or white, opaque.
std::uint32_t RMG_AutomapSideTint(int side);
