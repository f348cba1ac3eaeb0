// The images that terrain collision, the automap and terrain decoration read through the renderer: heightmaps
// and density maps (one byte a pixel, converted and resampled by the renderer) and the automap's pictures.
// Without a renderer (a dedicated server) every slot gives nothing; heightmaps are then read by the engine
// itself, so that a server and its clients stand on the same ground.
#include "app/engine_hooks.h"

#include "client/renderer.h"
#include "core/files/files.h"
#include "core/memory/zone.h"
#include "interfaces/grey_map.h"
#include "world/randommap/automap.h"
#include "world/randommap/terrain_decoration.h"
#include "world/terrain.h"

#include <algorithm>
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

// A heightmap that no renderer read: a grey map read and resampled exactly as the stand-in renderer does. Any
// other format leaves the grid as it is (height 0), as it does on the clients that cannot read it either.
int LoadGreyMapHeights(const char* name, std::uint8_t* grid, int columns, int rows) {
    void* file = nullptr;
    const std::int32_t length = FS_ReadOptionalFile(GreyMap_FileName(name).c_str(), &file);
    if (file == nullptr) {
        return 0;
    }
    const std::span<const std::uint8_t> bytes{static_cast<const std::uint8_t*>(file),
                                              static_cast<std::size_t>(std::max(length, 0))};
    greyMapHeader_t header;
    const bool read = GreyMap_ReadHeader(bytes, header);
    if (read) {
        GreyMap_Resample(bytes.data() + header.pixelsAt, header.width, header.height, grid, columns, rows);
    }
    FS_FreeFile(file);
    return read ? 1 : 0;
}

// Converts the image, then resamples it into the grid of one byte per sample.
int LoadHeightmap(const char* name, std::uint8_t* grid, int columns, int rows) {
    RendererPixels image;
    re.terrainImageLoad(name, &image.block, &image.width, &image.height);
    if (!image.loaded()) {
        return LoadGreyMapHeights(name, grid, columns, rows);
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
