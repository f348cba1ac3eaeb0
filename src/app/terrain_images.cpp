// The images that terrain collision, the automap and terrain decoration read through the renderer: heightmaps
// and density maps (one byte a pixel, converted and resampled by the renderer) and the automap's pictures.
// Without a renderer (a dedicated server) every slot gives nothing, so a heightmap terrain stands at height 0.
#include "app/engine_hooks.h"

#include "client/renderer.h"
#include "core/memory/zone.h"
#include "world/randommap/automap.h"
#include "world/randommap/terrain_decoration.h"
#include "world/terrain.h"

#include <cstring>

namespace {
// The renderer's images and conversions all use this mode for terrain bytes.
constexpr std::int32_t TERRAIN_IMAGE_MODE = 1;

// A zone block of pixels handed over by the renderer, freed when it goes.
struct RendererPixels {
    std::uint8_t* block = nullptr;
    std::int32_t width = 0, height = 0;
    RendererPixels() = default;
    RendererPixels(const RendererPixels&) = delete;
    RendererPixels& operator=(const RendererPixels&) = delete;
    ~RendererPixels() { Z_Free(block); }
    bool loaded() const { return block != nullptr && width > 0 && height > 0; }
};

// Converts the image, then resamples it into the grid of one byte per sample.
int LoadHeightmap(const char* name, std::uint8_t* grid, int columns, int rows) {
    RendererPixels image;
    re.terrainImageLoad(name, &image.block, &image.width, &image.height);
    if (!image.loaded()) {
        return 0;
    }
    re.terrainImageConvert(image.block, image.width, image.height, TERRAIN_IMAGE_MODE);
    re.terrainImageResample(image.block, image.width, image.height, grid, columns, rows, TERRAIN_IMAGE_MODE);
    return 1;
}

bool LoadDensityImage(const char* name, std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height) {
    RendererPixels image;
    re.terrainImageLoad(name, &image.block, &image.width, &image.height);
    if (!image.loaded()) {
        return false;
    }
    width = image.width;
    height = image.height;
    pixels.assign(image.block, image.block + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    return true;
}

bool LoadAutomapImage(const char* name, rmImage_t& out) {
    RendererPixels image;
    if (re.imageLoad(name, &image.block, &image.width, &image.height) == 0 || !image.loaded()) {
        return false;
    }
    out.width = image.width;
    out.height = image.height;
    out.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    std::memcpy(out.pixels.data(), image.block, out.pixels.size() * sizeof(std::uint32_t));
    return true;
}
} // namespace

void App_InstallTerrainImages() {
    cmTerrainServices.loadHeightmap = LoadHeightmap;
    rmAutomapServices.loadImage = LoadAutomapImage;
    rmDecorationServices.loadImage = LoadDensityImage;
    rmDecorationServices.resampleImage = [](const std::uint8_t* pixels, std::int32_t width, std::int32_t height,
                                            std::uint8_t* out, std::int32_t columns, std::int32_t rows) {
        re.terrainImageResample(pixels, width, height, out, columns, rows, TERRAIN_IMAGE_MODE);
    };
    rmDecorationServices.convertImage = [](std::uint8_t* pixels, std::int32_t columns, std::int32_t rows) {
        re.terrainImageConvert(pixels, columns, rows, TERRAIN_IMAGE_MODE);
    };
}
