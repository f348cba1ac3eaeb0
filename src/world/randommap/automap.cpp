/*
 * Builds one picture of a terrain and then draws symbols on it at world positions. Building fills
 * a work image with background colours and puts averaged heights in its alpha bytes, then turns
 * both into the final canvas with shading and water. The picture, its symbol images and a pointer
 * to the terrain live in one file-wide object, which the draw calls share with the rasteriser's
 * global canvas. A build must therefore come before any drawing, and the terrain has to outlive
 * the picture or at least the last draw call.
 */
#include "world/randommap/automap.h"

#include "world/randommap/automap_canvas.h"
#include "world/terrain.h"

#include <algorithm>
#include <cmath>
#include <memory>

// The default loader reports failure for every name, so a build works without a renderer; a real
// loader has to be installed before the build, since images are loaded only there.
constinit rmAutomapServices_t rmAutomapServices = {
    [](const char*, rmImage_t&) { return false; },
};

namespace {
// The index of a pixel of the square work image.
std::size_t pixelAt(int row, int column) {
    return (static_cast<std::size_t>(row) * AUTOMAP_SIZE) + static_cast<std::size_t>(column);
}
constexpr int AUTOMAP_LAST = AUTOMAP_BORDER + AUTOMAP_AREA - 1; // 495
constexpr std::uint32_t WATER_BLUE = 0x00FF0000u;

// The one picture, with the work picture and symbol images it was composed from.
class CRMAutomapImage {
public:
    std::vector<std::uint32_t> canvas = std::vector<std::uint32_t>(AUTOMAP_SIZE * AUTOMAP_SIZE, 0xFFFFFFFFu);
    std::vector<std::uint32_t> work = std::vector<std::uint32_t>(AUTOMAP_SIZE * AUTOMAP_SIZE, 0);
    rmImage_t building, start, end, objective;
    // Borrowed, not owned: mapPoint reads its bounds on each draw.
    CCollisionTerrain* terrain = nullptr;
};
std::unique_ptr<CRMAutomapImage> automap;

// Nearest-neighbour copy of the background's colour bytes; the alpha bytes stay for the heights.
void sampleBackground(CRMAutomapImage& image) {
    rmImage_t background;
    // On failure the work image keeps its zeros, which is the black background. The size check
    // covers loaders that report more pixels than they deliver.
    if (!rmAutomapServices.loadImage("gfx\\menus\\rmg\\01_bg", background) || background.width <= 0 ||
        background.height <= 0 ||
        background.pixels.size() <
            static_cast<std::size_t>(background.width) * static_cast<std::size_t>(background.height)) {
        return;
    }
    for (int row = 0; row < AUTOMAP_SIZE; ++row) {
        // Widening to 64 bits before the multiplication keeps large images from overflowing. With
        // a background 256 rows high, picture row 301 reads source row 150.
        const std::int64_t sourceRow = std::int64_t{row} * background.height / AUTOMAP_SIZE;
        for (int column = 0; column < AUTOMAP_SIZE; ++column) {
            const std::int64_t sourceColumn = std::int64_t{column} * background.width / AUTOMAP_SIZE;
            const std::uint32_t source =
                background.pixels[static_cast<std::size_t>(sourceRow * background.width + sourceColumn)];
            // The alpha byte is cleared here and filled by shadeHeights, so this step has to run
            // first: it overwrites the whole pixel.
            image.work[pixelAt(row, column)] = source & 0x00FFFFFFu;
        }
    }
}

// The terrain's heights, averaged over a sample and its four neighbours, in the alpha bytes of the map area.
// Columns run right to left, as world x does on the picture.
void shadeHeights(CCollisionTerrain& terrain, CRMAutomapImage& image) {
    const int columns = terrain.GridColumns(), rows = terrain.GridRows();
    const int lastColumn = columns - 1, lastRow = rows - 1; // W and H
    const std::uint8_t* heights = terrain.Heights();
    const auto sample = [&](float row, float column) {
        return static_cast<int>(heights[(static_cast<std::size_t>(row) * static_cast<std::size_t>(columns)) +
                                        static_cast<std::size_t>(column)]);
    };
    const float rowStep = static_cast<float>(rows) / AUTOMAP_AREA,
                columnStep = static_cast<float>(columns) / AUTOMAP_AREA;
    float sy = 0;
    for (int k = 0; k < AUTOMAP_AREA; ++k) {
        // The running position is held to the last row, because rounding in the repeated additions
        // could carry it past the grid.
        const float gy = std::min(sy, static_cast<float>(lastRow));
        sy += rowStep;
        // Starts one past the last column and is clamped when read, so the first picture column
        // shows the grid's last column.
        float g = static_cast<float>(columns);
        for (int m = 0; m < AUTOMAP_AREA; ++m) {
            const float gx = std::clamp(g, 0.0f, static_cast<float>(lastColumn));
            g -= columnStep;
            // Neighbours are read half a cell away and truncated to a cell. At gy 10.25 the row
            // before is 9 (9.75) and the other read falls in row 10 again (10.75). The guards skip
            // reads that would leave the grid, and count keeps the average right at the edges.
            int sum = sample(gy, gx), count = 1;
            if (gy >= 1) {
                sum += sample(gy - 0.5f, gx), ++count;
            }
            if (gy <= static_cast<float>(lastRow - 1)) {
                sum += sample(gy + 0.5f, gx), ++count;
            }
            if (gx >= 1) {
                sum += sample(gy, gx - 0.5f), ++count;
            }
            if (gx <= static_cast<float>(lastColumn - 1)) {
                sum += sample(gy, gx + 0.5f), ++count;
            }
            std::uint32_t& pixel = image.work[pixelAt(AUTOMAP_BORDER + k, AUTOMAP_BORDER + m)];
            // Only the top byte changes, so the background colour survives for compose.
            pixel = (pixel & 0x00FFFFFFu) | static_cast<std::uint32_t>(sum / count) << 24;
        }
    }
}

// The terrain's water height in grid units (0..255 steps); 0 without water, which leaves no pixel blue.
int waterHeight(const CCollisionTerrain& terrain) {
    // Heights are bytes, so one step is the terrain's vertical size divided by 255. With size 510
    // and water level 100 the result is 50. The negated comparison also turns away a NaN scale.
    const float scale = terrain.Size()[2] / 255.0f;
    if (!terrain.HasWater() || !(scale > 0)) {
        return 0;
    }
    return static_cast<int>(std::clamp(std::round(terrain.WaterLevel() / scale), -1000.0f, 1000.0f));
}

// Darker where lower, blue by depth under the water.
void compose(const CCollisionTerrain& terrain, CRMAutomapImage& image) {
    const int water = waterHeight(terrain);
    for (int j = 0; j < AUTOMAP_SIZE; ++j) {
        for (int i = 0; i < AUTOMAP_SIZE; ++i) {
            const std::size_t index = pixelAt(j, i);
            const std::uint32_t a = image.work[index];
            std::uint32_t c = a;
            // Pixels outside this range are copied as they are, so the frame of the background
            // stays unshaded.
            if (i >= AUTOMAP_BORDER + 1 && i <= AUTOMAP_LAST && j >= AUTOMAP_BORDER + 1 && j <= AUTOMAP_LAST) {
                const int h = static_cast<int>(a >> 24);
                // The weight of black falls as the height rises: height 0 gives 170, leaving
                // 86/256 of the colour, and height 255 gives 0, leaving it unchanged.
                const int e = (510 - 2 * h) / 3;
                c = Canvas_Blend(0, a, e, 256 - e);
                // Each step of depth adds 4 to the weight of blue. Water at 50 over height 40
                // gives 40 of 256, and from 64 steps down it is capped at 255.
                const int b = std::clamp((water - h) * 4, 0, 255);
                if (b > 0) {
                    c = Canvas_Blend(WATER_BLUE, c, b, 256 - b);
                }
            }
            image.canvas[index] = c;
        }
    }
}

void loadSymbol(const char* name, rmImage_t& image) {
    if (!rmAutomapServices.loadImage(name, image) || image.width <= 0 || image.height <= 0 ||
        image.pixels.size() < static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        image = {}; // an image that did not load draws nothing
    }
}

// The picture's column and row of a world point.
void mapPoint(float x, float y, int& column, int& row) {
    const CCollisionTerrain& terrain = *automap->terrain;
    const float u = (x - terrain.Mins()[0]) / terrain.Size()[0] * AUTOMAP_AREA;
    const float v = (y - terrain.Mins()[1]) / terrain.Size()[1] * AUTOMAP_AREA;
    // World x runs right to left, so its minimum lands on column 495; y runs downwards from row
    // 16. The clamps keep the float to int casts in range for points far outside the terrain.
    column = AUTOMAP_LAST - static_cast<int>(std::clamp(u, -1.0e6f, 1.0e6f));
    row = AUTOMAP_BORDER + static_cast<int>(std::clamp(v, -1.0e6f, 1.0e6f));
}

void drawImageSymbol(const rmImage_t& image, float x, float y, int side) {
    if (!automap || image.width <= 0) {
        return;
    }
    int column = 0, row = 0;
    mapPoint(x, y, column, row);
    // The symbol is centred on the point. Its own colours are ignored: the blit uses its alpha as
    // a mask for the side's tint.
    Canvas_BlitTinted(column - image.width / 2, row - image.height / 2, image.width, image.height, image.pixels, 0, 0,
                      image.width, RMG_AutomapSideTint(side));
}
} // namespace

void RMG_BuildAutomap(CCollisionTerrain& terrain) {
    // The old picture goes first, which also detaches the rasteriser from its pixels.
    RMG_FreeAutomap();
    automap = std::make_unique<CRMAutomapImage>();
    automap->terrain = &terrain;
    sampleBackground(*automap);
    shadeHeights(terrain, *automap);
    // The rasteriser keeps this pointer for all later symbols, so the canvas vector must not be
    // resized while the picture exists.
    Canvas_Set(automap->canvas.data(), AUTOMAP_SIZE, AUTOMAP_SIZE, AUTOMAP_SIZE);
    compose(terrain, *automap);
    loadSymbol("gfx/menus/rmg/start", automap->start);
    loadSymbol("gfx/menus/rmg/end", automap->end);
    loadSymbol("gfx/menus/rmg/objective", automap->objective);
    loadSymbol("gfx/menus/rmg/building", automap->building);
}

void RMG_FreeAutomap() {
    if (automap) {
        // Detached before the reset, since the rasteriser would otherwise point at freed pixels.
        Canvas_Set(nullptr, 0, 0, 0);
    }
    automap.reset();
}

// The span views the live canvas, so it shows later symbols and dangles after the next build or
// free.
std::span<const std::uint32_t> RMG_AutomapPixels() {
    return automap ? std::span<const std::uint32_t>(automap->canvas) : std::span<const std::uint32_t>();
}

std::uint32_t RMG_AutomapSideTint(int side) {
    return side == 1 ? 0xFFC00000u : side == 2 ? 0xFF0000C0u : 0xFFFFFFFFu;
}

void RMG_AutomapDrawBuilding(float x, float y, int side) {
    if (automap) {
        drawImageSymbol(automap->building, x, y, side);
    }
}
void RMG_AutomapDrawObjective(float x, float y, int side) {
    if (automap) {
        drawImageSymbol(automap->objective, x, y, side);
    }
}
void RMG_AutomapDrawStart(float x, float y, int side) {
    if (automap) {
        drawImageSymbol(automap->start, x, y, side);
    }
}
void RMG_AutomapDrawEnd(float x, float y, int side) {
    if (automap) {
        drawImageSymbol(automap->end, x, y, side);
    }
}

void RMG_AutomapDrawWall(float x, float y, int side) {
    if (!automap) {
        return;
    }
    const std::uint32_t colour = side == 1 ? 0x80C00000u : side == 2 ? 0x800000C0u : 0x80C0C0C0u;
    int column = 0, row = 0;
    mapPoint(x, y, column, row);
    // A 3 x 3 ring at half opacity, centred on the point, whose middle pixel is left alone. The
    // outline's lines share their corners, so those are blended twice and come out stronger.
    Canvas_DrawRectOutline(column - 1, row - 1, 3, 3, colour);
}
