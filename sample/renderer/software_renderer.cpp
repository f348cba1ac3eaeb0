// A stand-in renderer: a 640x480 RGBA frame buffer in memory, shown in the game window where there is one.
// Pictures are filled rectangles in the current colour (a picture of the font shader is its cell's outline),
// raw cinematic frames are scaled in, and the frame grab reads the buffer back. It knows the engine only
// through the interface header.
#include "game_window.h"
#include "interfaces/renderer_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(_WIN32)
#define VV_EXPORT extern "C" __declspec(dllexport)
#else
#define VV_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace {

constexpr std::int32_t WIDTH = 640;
constexpr std::int32_t HEIGHT = 480;
constexpr int MAX_SHADERS = 1024;

struct Renderer {
    rendererServices_t services{};
    rendererApi_t api{};
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(WIDTH * HEIGHT);
    float colour[4] = {1, 1, 1, 1};
    char shaderNames[MAX_SHADERS][64] = {};
    std::int32_t shaderCount = 1; // handle 0 is the default shader
    std::int32_t frames = 0;
};
Renderer renderer;

std::uint8_t Channel(float value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
}

std::uint32_t PackColour(const float rgba[4]) {
    return static_cast<std::uint32_t>(Channel(rgba[0])) | static_cast<std::uint32_t>(Channel(rgba[1])) << 8 |
           static_cast<std::uint32_t>(Channel(rgba[2])) << 16 | static_cast<std::uint32_t>(Channel(rgba[3])) << 24;
}

void Fill(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t value) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, WIDTH);
    y1 = std::min(y1, HEIGHT);
    for (std::int32_t y = y0; y < y1; ++y) {
        std::fill(renderer.pixels.begin() + y * WIDTH + x0, renderer.pixels.begin() + y * WIDTH + std::max(x0, x1),
                  value);
    }
}

void Shutdown(std::int32_t destroyWindow) {
    renderer.shaderCount = 1;
    if (destroyWindow != 0) {
        GameWindow_Close();
    }
}

void BeginRegistration(videoConfig_t* config) {
    std::memset(config, 0, sizeof(*config));
    std::strcpy(config->rendererText, "ra-zeruzid software frame buffer");
    std::strcpy(config->vendorText, "Vuruvo Vant");
    config->colorBits = 32;
    config->vidWidth = WIDTH;
    config->vidHeight = HEIGHT;
    config->maxTextureSize = 512;
    GameWindow_Open(renderer.services, WIDTH, HEIGHT);
}

std::int32_t RegisterShader(const char* name) {
    for (std::int32_t handle = 1; handle < renderer.shaderCount; ++handle) {
        if (std::strcmp(renderer.shaderNames[handle], name) == 0) {
            return handle;
        }
    }
    if (renderer.shaderCount == MAX_SHADERS || std::strlen(name) >= sizeof(renderer.shaderNames[0])) {
        return 0;
    }
    std::strcpy(renderer.shaderNames[renderer.shaderCount], name);
    return renderer.shaderCount++;
}

std::int32_t RegisterModel(const char* name) {
    return RegisterShader(name);
}

void SetColor(const float* rgba) {
    static constexpr float white[4] = {1, 1, 1, 1};
    std::copy(rgba != nullptr ? rgba : white, (rgba != nullptr ? rgba : white) + 4, renderer.colour);
}

void DrawStretchPic(float x, float y, float w, float h, float, float, float, float, std::int32_t) {
    Fill(static_cast<std::int32_t>(std::floor(x)), static_cast<std::int32_t>(std::floor(y)),
         static_cast<std::int32_t>(std::floor(x + w)), static_cast<std::int32_t>(std::floor(y + h)),
         PackColour(renderer.colour));
}

void DrawRawImage(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, std::int32_t columns,
                  std::int32_t rows, const std::uint8_t* data, std::int32_t, std::int32_t) {
    if (data == nullptr || columns <= 0 || rows <= 0 || w <= 0 || h <= 0) {
        return;
    }
    for (std::int32_t dy = std::max(0, -y); dy < h && y + dy < HEIGHT; ++dy) {
        const std::int32_t row = static_cast<std::int32_t>(static_cast<std::int64_t>(dy) * rows / h);
        for (std::int32_t dx = std::max(0, -x); dx < w && x + dx < WIDTH; ++dx) {
            const std::int32_t column = static_cast<std::int32_t>(static_cast<std::int64_t>(dx) * columns / w);
            std::uint32_t value = 0;
            std::memcpy(&value, data + (static_cast<std::size_t>(row) * columns + column) * 4, 4);
            renderer.pixels[(y + dy) * WIDTH + x + dx] = value;
        }
    }
}

void BeginFrame(std::int32_t) {
    std::fill(renderer.pixels.begin(), renderer.pixels.end(), 0xFF000000u);
}

void EndFrame(std::int32_t* frontEndMsec, std::int32_t* backEndMsec) {
    ++renderer.frames;
    GameWindow_Present(renderer.pixels.data(), WIDTH, HEIGHT);
    if (frontEndMsec != nullptr) {
        *frontEndMsec = 0;
    }
    if (backEndMsec != nullptr) {
        *backEndMsec = 0;
    }
}

// RGB rows, bottom row first, as a capture file wants them.
// The AVI capture's frame: bottom-up B, G, R rows padded to 4 bytes (this stand-in encodes no Motion-JPEG),
// handed back through the capture's service.
void TakeVideoFrame(std::int32_t width, std::int32_t height, std::uint8_t*, std::uint8_t* encode, std::int32_t) {
    if (encode == nullptr || width <= 0 || height <= 0) {
        return;
    }
    const std::size_t stride = (static_cast<std::size_t>(width) * 3 + 3) & ~static_cast<std::size_t>(3);
    for (std::int32_t y = 0; y < height; ++y) {
        std::uint8_t* out = encode + static_cast<std::size_t>(y) * stride;
        std::memset(out, 0, stride);
        if (HEIGHT - 1 - y < 0) {
            continue;
        }
        const std::uint32_t* row = renderer.pixels.data() + (HEIGHT - 1 - y) * WIDTH;
        for (std::int32_t x = 0; x < std::min(width, WIDTH); ++x) {
            out[x * 3] = static_cast<std::uint8_t>(row[x] >> 16);
            out[x * 3 + 1] = static_cast<std::uint8_t>(row[x] >> 8);
            out[x * 3 + 2] = static_cast<std::uint8_t>(row[x]);
        }
    }
    using addFrame_t = void (*)(const std::uint8_t*, std::int32_t);
    reinterpret_cast<addFrame_t>(reinterpret_cast<void (*)()>(renderer.services.aviAddVideoFrame))(
        encode, static_cast<std::int32_t>(stride * height));
}

std::int32_t NothingFreed() {
    return 0;
}

} // namespace

VV_EXPORT rendererApi_t* GetRefAPI(std::int32_t version, const rendererServices_t* services) {
    if (version != RENDERER_API_VERSION || services == nullptr) {
        return nullptr;
    }
    renderer.services = *services;
    renderer.api = {};
    rendererApi_t& api = renderer.api;
    api.shutdown = &Shutdown;
    api.beginRegistration = &BeginRegistration;
    api.registerModel = &RegisterModel;
    api.registerShader = &RegisterShader;
    api.registerShaderNoMip = &RegisterShader;
    api.setColor = &SetColor;
    api.drawStretchPic = &DrawStretchPic;
    api.drawRawImage = &DrawRawImage;
    api.beginFrame = &BeginFrame;
    api.endFrame = &EndFrame;
    api.takeVideoFrame = &TakeVideoFrame;
    api.freeMemory = &NothingFreed;
    api.freeMoreMemory = &NothingFreed;
    renderer.services.print(0, "software renderer ready: %dx%d\n", WIDTH, HEIGHT);
    return &api;
}
