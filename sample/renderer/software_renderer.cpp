// A stand-in renderer: a 640x480 RGBA frame buffer in memory, shown in the game window where there is one.
// Pictures are filled rectangles in the current colour (a picture of the font shader is its cell's outline),
// raw cinematic frames are scaled in, and the frame grab reads the buffer back. A scene is its entities'
// origins seen from the view, each a square in its colour. Images are binary grey maps (".pgm"): terrain images
// as one byte a pixel, resampled nearest-neighbour, and pictures as RGBA with the grey level in every byte.
// It knows the engine only through the interface header.
#include "game_window.h"
#include "interfaces/grey_map.h"
#include "interfaces/renderer_api.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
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
constexpr int MAX_SCENE_ENTITIES = 1024;

// What a scene keeps of an entity: the origin (bytes 52..63 of a render entity) and the colour (80..83).
struct SceneEntity {
    float origin[3];
    std::uint8_t rgba[4];
    float radius; // bytes 92..95
};
constexpr std::size_t ENTITY_ORIGIN = 52;
constexpr std::size_t ENTITY_RGBA = 80;
constexpr std::size_t ENTITY_RADIUS = 92;
// The view definition: horizontal and vertical field of view (degrees) at 16 and 20, the origin at 24 and the
// axis (forward, left, up) at 36.
constexpr std::size_t VIEW_FOV_X = 16;
constexpr std::size_t VIEW_FOV_Y = 20;
constexpr std::size_t VIEW_ORIGIN = 24;
constexpr std::size_t VIEW_AXIS = 36;

struct Renderer {
    rendererServices_t services{};
    rendererApi_t api{};
    std::vector<std::uint32_t> pixels = std::vector<std::uint32_t>(WIDTH * HEIGHT);
    float colour[4] = {1, 1, 1, 1};
    char shaderNames[MAX_SHADERS][64] = {};
    std::int32_t shaderCount = 1; // handle 0 is the default shader
    std::int32_t frames = 0;
    SceneEntity scene[MAX_SCENE_ENTITIES] = {};
    std::int32_t sceneCount = 0;
    std::int32_t mediaLevel = 0;       // registrations begun: what the sound system stamps its sounds with
    std::int32_t serverModelTime = -1; // the map time the server last gave the model system
    std::int32_t serverModelTimeCalls = 0;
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

// A rectangle in screen units as modules and scenes give them: clipped to the screen while still a float, so
// that no number, or one far off the screen, never reaches an integer conversion.
void FillArea(float x0, float y0, float x1, float y1, std::uint32_t value) {
    if (std::isnan(x0) || std::isnan(y0) || std::isnan(x1) || std::isnan(y1)) {
        return;
    }
    const auto edge = [](float v, std::int32_t limit) {
        return static_cast<std::int32_t>(std::clamp(std::floor(v), 0.0f, static_cast<float>(limit)));
    };
    Fill(edge(x0, WIDTH), edge(y0, HEIGHT), edge(x1, WIDTH), edge(y1, HEIGHT), value);
}

void ModelSystemTime(std::int32_t time, std::int32_t client) {
    if (client == 0) {
        renderer.serverModelTime = time;
        ++renderer.serverModelTimeCalls;
    }
}

// "rendererserverprobe <index> <text>": what a renderer sees of the local server through its services, so
// that a whole-program test can read it: configstring index is set to the text and read back.
void ServerProbe() {
    using setConfigstring_t = void (*)(std::int32_t, const char*);
    using getConfigstring_t = void (*)(std::int32_t, char*, std::int32_t);
    const rendererServices_t& s = renderer.services;
    const std::int32_t index = std::atoi(s.argAt(1));
    reinterpret_cast<setConfigstring_t>(reinterpret_cast<void (*)()>(s.serverSetConfigstring))(index, s.argAt(2));
    char text[256] = "";
    reinterpret_cast<getConfigstring_t>(reinterpret_cast<void (*)()>(s.serverGetConfigstring))(index, text,
                                                                                               sizeof(text));
    s.print(0, "renderer server probe: game module %s, configstring %d \"%s\", model time %d after %d calls\n",
            s.gameVm() != nullptr ? "present" : "absent", index, text, renderer.serverModelTime,
            renderer.serverModelTimeCalls);
}

void Shutdown(std::int32_t destroyWindow) {
    renderer.shaderCount = 1;
    renderer.services.dropCommand("rendererserverprobe");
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
    renderer.services.addCommand("rendererserverprobe", &ServerProbe);
    ++renderer.mediaLevel;
}

std::int32_t MediaLevel() {
    return renderer.mediaLevel;
}

// The level's media are all registered: the sound system may drop the sounds of earlier levels (while it holds
// more than its pool).
void LevelLoaded() {
    using levelLoadEnd_t = std::int32_t (*)(std::int32_t sweep);
    reinterpret_cast<levelLoadEnd_t>(reinterpret_cast<void (*)()>(renderer.services.soundLevelLoadEnd))(0);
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
    FillArea(x, y, x + w, y + h, PackColour(renderer.colour));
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

// Loose entries take the engine's fourteen words and read the leading ones.
using Word = std::intptr_t;

Word ClearScene(Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word) {
    renderer.sceneCount = 0;
    return 0;
}

void AddEntityToScene(const void* entity) {
    if (entity == nullptr || renderer.sceneCount == MAX_SCENE_ENTITIES) {
        return;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(entity);
    SceneEntity& kept = renderer.scene[renderer.sceneCount++];
    std::memcpy(kept.origin, bytes + ENTITY_ORIGIN, sizeof(kept.origin));
    std::memcpy(kept.rgba, bytes + ENTITY_RGBA, sizeof(kept.rgba));
    std::memcpy(&kept.radius, bytes + ENTITY_RADIUS, sizeof(kept.radius));
}

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// Each entity in front of the view becomes a square, larger the nearer it is.
Word RenderScene(Word viewWord, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word, Word) {
    const auto* view =
        reinterpret_cast<const std::uint8_t*>(viewWord); // NOLINT(performance-no-int-to-ptr): a call word
    if (view == nullptr) {
        return 0;
    }
    float fov[2], origin[3], axis[9];
    std::memcpy(&fov[0], view + VIEW_FOV_X, 4);
    std::memcpy(&fov[1], view + VIEW_FOV_Y, 4);
    std::memcpy(origin, view + VIEW_ORIGIN, sizeof(origin));
    std::memcpy(axis, view + VIEW_AXIS, sizeof(axis));
    if (fov[0] <= 0.0f || fov[1] <= 0.0f) {
        return 0;
    }
    const float scaleX = (WIDTH / 2.0f) / std::tan(fov[0] * 3.14159265f / 360.0f);
    const float scaleY = (HEIGHT / 2.0f) / std::tan(fov[1] * 3.14159265f / 360.0f);
    for (std::int32_t i = 0; i < renderer.sceneCount; ++i) {
        const SceneEntity& entity = renderer.scene[i];
        const float d[3] = {entity.origin[0] - origin[0], entity.origin[1] - origin[1], entity.origin[2] - origin[2]};
        const float depth = Dot(d, axis);
        if (depth < 1.0f) {
            continue;
        }
        const float x = WIDTH / 2.0f - Dot(d, axis + 3) * scaleX / depth;
        const float y = HEIGHT / 2.0f - Dot(d, axis + 6) * scaleY / depth;
        const float half = std::clamp(std::max(entity.radius, 2.0f) * scaleX / depth, 1.0f, 32.0f);
        const std::uint32_t value = static_cast<std::uint32_t>(entity.rgba[0]) |
                                    static_cast<std::uint32_t>(entity.rgba[1]) << 8 |
                                    static_cast<std::uint32_t>(entity.rgba[2]) << 16 | 0xFF000000u;
        FillArea(x - half, y - half, x + half, y + half, value);
    }
    return 0;
}

// ---- Images --------------------------------------------------------------------------------------------

// A grey map read from the game's files: its size and one byte a pixel.
struct GreyImage {
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

bool ParseGreyMap(const std::uint8_t* bytes, std::size_t size, GreyImage& image) {
    greyMapHeader_t header;
    if (!GreyMap_ReadHeader({bytes, size}, header)) {
        return false;
    }
    image.width = header.width;
    image.height = header.height;
    const std::uint8_t* const rows = bytes + header.pixelsAt;
    image.pixels.assign(rows, rows + static_cast<std::size_t>(header.width) * static_cast<std::size_t>(header.height));
    return true;
}

bool ReadGreyMap(const char* name, GreyImage& image) {
    using readFile_t = std::int32_t (*)(const char*, void**);
    using freeFile_t = void (*)(void*);
    const auto readFile = reinterpret_cast<readFile_t>(reinterpret_cast<void (*)()>(renderer.services.fsReadFile));
    const auto freeFile = reinterpret_cast<freeFile_t>(reinterpret_cast<void (*)()>(renderer.services.fsFreeFile));
    if (name == nullptr) {
        return false;
    }
    void* file = nullptr;
    const std::int32_t length = readFile(GreyMap_FileName(name).c_str(), &file);
    if (file == nullptr || length <= 0) {
        return false;
    }
    const bool parsed = ParseGreyMap(static_cast<const std::uint8_t*>(file), static_cast<std::size_t>(length), image);
    freeFile(file);
    return parsed;
}

// A zone block the engine frees, filled by the copy.
template <class Fill>
std::uint8_t* ZoneBlock(std::size_t bytes, Fill fill) {
    auto* block = static_cast<std::uint8_t*>(
        renderer.services.zoneMalloc(static_cast<std::int32_t>(bytes), RENDERER_TAG_TEMP_IMAGE, false, 4));
    fill(block);
    return block;
}

void TerrainImageLoad(const char* name, std::uint8_t** pixels, std::int32_t* width, std::int32_t* height) {
    *pixels = nullptr;
    *width = *height = 0;
    GreyImage image;
    if (!ReadGreyMap(name, image)) {
        return;
    }
    *pixels = ZoneBlock(image.pixels.size(),
                        [&](std::uint8_t* block) { std::memcpy(block, image.pixels.data(), image.pixels.size()); });
    *width = image.width;
    *height = image.height;
}

// The grey levels are heights and densities already.
void TerrainImageConvert(std::uint8_t*, std::int32_t, std::int32_t, std::int32_t) {}

void TerrainImageResample(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::uint8_t* out,
                          std::int32_t columns, std::int32_t rows, std::int32_t) {
    GreyMap_Resample(pixels, width, height, out, columns, rows);
}

std::int32_t ImageLoad(const char* name, std::uint8_t** pixels, std::int32_t* width, std::int32_t* height) {
    *pixels = nullptr;
    GreyImage image;
    if (!ReadGreyMap(name, image)) {
        return 0;
    }
    *pixels = ZoneBlock(image.pixels.size() * 4, [&](std::uint8_t* block) {
        for (std::size_t i = 0; i < image.pixels.size(); ++i) {
            std::memset(block + i * 4, image.pixels[i], 4);
        }
    });
    *width = image.width;
    *height = image.height;
    return 1;
}

template <class F>
rendererEntry_t Entry(F* function) {
    return reinterpret_cast<rendererEntry_t>(reinterpret_cast<void (*)()>(function));
}

std::int32_t NothingFreed() {
    return 0;
}

// The model system: this renderer draws no skeletal models, so it has issued no model instance, and no handle
// names a live one.
class StandInModelSystem final : public IModelSystem {
public:
    void Reserved0() override {}
    void ReleaseInstance(std::int32_t) override {}
    bool InstanceValid(std::int32_t) override { return false; }
    void Reserved3() override {}
    std::uint8_t* ModelListBase(std::int32_t) override { return nullptr; }
};
StandInModelSystem modelSystem;

void* ModelSystem() {
    return &modelSystem;
}

std::int32_t NothingMoreFreed(std::int32_t) {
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
    api.levelLoaded = &LevelLoaded;
    api.mediaLevelCounter = &MediaLevel;
    api.setColor = &SetColor;
    api.drawStretchPic = &DrawStretchPic;
    api.drawRawImage = &DrawRawImage;
    api.beginFrame = &BeginFrame;
    api.endFrame = &EndFrame;
    api.clearScene = Entry(&ClearScene);
    api.addEntityToScene = &AddEntityToScene;
    api.renderScene = Entry(&RenderScene);
    api.takeVideoFrame = &TakeVideoFrame;
    api.freeMemory = &NothingFreed;
    api.freeMoreMemory = &NothingMoreFreed;
    api.modelSystemInterface = &ModelSystem;
    api.terrainImageLoad = &TerrainImageLoad;
    api.terrainImageConvert = &TerrainImageConvert;
    api.terrainImageResample = &TerrainImageResample;
    api.imageLoad = &ImageLoad;
    api.modelSystemTime = &ModelSystemTime;
    renderer.services.print(0, "software renderer ready: %dx%d\n", WIDTH, HEIGHT);
    return &api;
}
