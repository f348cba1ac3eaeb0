// Client terrain decoration: trees, rocks and the like scattered over the terrain by height band and density,
// and handed one by one to the client-game module, which owns and draws them.
#pragma once

#include "core/common/mathlib.h"
#include "core/common/reentry_guard.h"
#include "interfaces/cgame_module.h"
#include "world/collision.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CCollisionTerrain;
class CTerrainPatch;

// The client-game commands decoration issues through its shared argument buffer: CGC_TRACE and
// CGC_ADD_DECORATION_MODEL.
using cgameDecorationCommand_t = cgameModuleCommand_t;

// CGC_TRACE's arguments in the shared buffer; the module writes the result.
struct cgTraceRequest_t {
    traceResult_t result;
    float3_t start, mins, maxs, end;
    std::int32_t skipNumber; // -1: none
    std::int32_t contentMask;
};
static_assert(sizeof(cgTraceRequest_t) == 112);
static_assert(offsetof(cgTraceRequest_t, start) == 56 && offsetof(cgTraceRequest_t, end) == 92 &&
              offsetof(cgTraceRequest_t, skipNumber) == 104 && offsetof(cgTraceRequest_t, contentMask) == 108);

// CGC_ADD_DECORATION_MODEL's arguments in the shared buffer.
struct cgDecorationModel_t {
    char name[64]; // NUL-terminated
    float3_t origin;
    float3_t angles; // radians; yaw only
    float3_t scale;
};
static_assert(sizeof(cgDecorationModel_t) == 100);
static_assert(offsetof(cgDecorationModel_t, origin) == 64 && offsetof(cgDecorationModel_t, angles) == 76 &&
              offsetof(cgDecorationModel_t, scale) == 88);

// What decoration needs from the client, the renderer and the client-game module. Defaults do nothing: no
// shared buffer (so nothing is placed), no models and no images.
struct rmDecorationServices_t {
    // The module's shared argument buffer and its size in bytes; null when the module registered none.
    std::byte* (*sharedBuffer)(std::size_t& size);
    // Runs a module command on the shared buffer.
    void (*callModule)(cgameDecorationCommand_t command);
    // Registers a model by name; its handle (0 when unknown).
    std::int32_t (*registerModel)(const char* name);
    // The bounds of a registered model.
    void (*modelBounds)(std::int32_t handle, float3_t& mins, float3_t& maxs);
    // Loads a one-byte-a-pixel image; false when there is none.
    bool (*loadImage)(const char* name, std::vector<std::uint8_t>& pixels, std::int32_t& width, std::int32_t& height);
    // Resamples a one-byte-a-pixel image into columns x rows bytes.
    void (*resampleImage)(const std::uint8_t* pixels, std::int32_t width, std::int32_t height, std::uint8_t* out,
                          std::int32_t columns, std::int32_t rows);
    // Converts the resampled grid in place (the renderer's image conversion).
    void (*convertImage)(std::uint8_t* pixels, std::int32_t columns, std::int32_t rows);
};
extern rmDecorationServices_t rmDecorationServices;

inline constexpr int DECOR_BAND_ENTRIES = 8;
inline constexpr int DECOR_BANDS = 256;
// Placement attempts one decoration pass may make over the whole terrain. A full-sized terrain at ordinary
// frequencies makes a few hundred thousand; the largest terrain at the highest frequency would ask for billions,
// each a chance at two module calls, and keep the client from its frame (and from "quit") for hours.
inline constexpr std::int64_t DECOR_MAX_ATTEMPTS = 1000000;
// Pixel visits that thinning the density image around flattened areas may make. Each area visits the pixels of
// every disc from its radius down, so the work grows with the cube of the radius in pixels: an ordinary site
// takes thousands, a radius as wide as a large image trillions.
inline constexpr std::int64_t DECOR_MAX_THINNING_VISITS = std::int64_t{1} << 24;

// One model that may grow in a band.
struct decorEntry_t {
    char name[64] = {}; // "<name>.md3"
    float frequency = 1, minScale = 1, maxScale = 1;
};

struct decorBand_t {
    std::int32_t count = 0;          // at most DECOR_BAND_ENTRIES
    std::int32_t frequencyTotal = 0; // the sum of the entries' frequencies, each truncated as it is added
    std::array<decorEntry_t, DECOR_BAND_ENTRIES> entries{};
};

class CTerrainDecorSet {
public:
    explicit CTerrainDecorSet(CCollisionTerrain& terrain);

    // Reads the bands from the miscents file named by the info string's "miscentDef".
    void LoadMiscentDef(const char* info);
    // The density grid (one byte a patch, 128 normal) from the info string's "densityMap" image.
    void LoadDensityMap(const char* info);
    // Replaces a w x h one-byte image with density computed from the terrain's heights and flattened areas.
    void ComputeDensityMap(std::uint8_t* pixels, int width, int height, std::uint32_t seed);
    // Places the models of the bands that the patch's corners fall in.
    void DecoratePatch(const CTerrainPatch& patch);
    void PlaceModels(const CTerrainPatch& patch, const decorBand_t& band, int bandIndex);

    // Appends entry to bands from .. to - 1 (to exclusive, at most 256); a full band ignores it.
    void AddToBands(int from, int to, const decorEntry_t& entry);
    // A weighted pick: a = RandomInt (0, total), the first entry at which a, less the frequencies so far, is <= 0.
    const decorEntry_t& PickEntry(const decorBand_t& band);
    static int AverageFrequency(const decorBand_t& band) {
        return band.count > 0 ? band.frequencyTotal / band.count : 0;
    }

    const decorBand_t& Band(int height) const { return bands[static_cast<std::size_t>(height)]; }
    const std::vector<std::uint8_t>& Density() const { return density; }
    int Spawned() const { return spawned; }
    // True once the pass has made DECOR_MAX_ATTEMPTS attempts; later patches are left bare.
    bool Exhausted() const { return attemptsLeft <= 0; }

private:
    CCollisionTerrain& terrain;
    std::vector<std::uint8_t> density;
    std::int32_t spawned = 0;
    std::int64_t attemptsLeft = DECOR_MAX_ATTEMPTS;
    std::array<decorBand_t, DECOR_BANDS> bands{};
};

// Held while a decoration pass runs: the module answering its traces may not start another one (which would
// decorate the terrain again for every trace, each pass nested in the last).
extern CReentryGuard rmDecorationPass;
// The whole decoration pass over the current terrain; nothing without a terrain or a shared buffer, and
// nothing (with a warning) when called back from inside a pass.
void CG_PopulateTerrain(const char* info);
