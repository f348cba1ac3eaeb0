/*
 * Scatters decoration models over the current terrain for the client. A miscents file fills height
 * bands with weighted models, and a density map gives each patch a byte that scales how many
 * placements are tried. Each patch corner then picks a band by its height, and random spots that
 * pass the slope, height, water and surface tests are sent to the module through a shared buffer.
 * Bands and densities have to be loaded before the patches are visited. One attempt budget and the
 * terrain's random sequence are shared by the whole pass.
 */
#include "world/randommap/terrain_decoration.h"

#include "core/common/common.h"
#include "core/files/files.h"
#include "core/strings/strings.h"
#include "core/text/parse_tree.h"
#include "world/terrain.h"

#include <algorithm>
#include <cfloat>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

constinit rmDecorationServices_t rmDecorationServices = {
    [](std::size_t& size) -> std::byte* {
        size = 0;
        return nullptr;
    },
    [](cgameDecorationCommand_t) {},
    [](const char*) -> std::int32_t { return 0; },
    [](std::int32_t, float3_t& mins, float3_t& maxs) { mins = maxs = {}; },
    [](const char*, std::vector<std::uint8_t>&, std::int32_t&, std::int32_t&) { return false; },
    [](const std::uint8_t*, std::int32_t, std::int32_t, std::uint8_t*, std::int32_t, std::int32_t) {},
    [](std::uint8_t*, std::int32_t, std::int32_t) {},
};

CReentryGuard rmDecorationPass("terrain decoration");

namespace {
// The density byte that leaves the count unscaled, as its exponent in PlaceModels is 0.
constexpr int NORMAL_DENSITY = 128;
constexpr float MAX_SLOPE = 1.33f;
constexpr float LOWEST_GROUND = 1280.0f;
constexpr std::int32_t DECORATION_CONTENTS = 0x1191;
constexpr std::int32_t SURF_NO_DECORATION = 0x1000000;

// A decimal by 32-bit rules: values beyond the range saturate.
int parseInt(const char* text) {
    // Text that does not start with a number reads as 0, and 9999999999 becomes 2147483647.
    const std::int64_t value = std::strtoll(text != nullptr ? text : "0", nullptr, 10);
    return static_cast<int>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

// A number of a miscents file, kept to what decoration can use: a frequency beyond the limit would ask for
// millions of attempts a patch, and a value that is not finite takes the default. So does one beyond the float
// range, which has no float to become.
float parseFloat(const char* text, float fallback, float limit) {
    // Only a missing or unusable value takes the fallback; text without a number reads as 0. The
    // limit applies to both signs, so a caller that needs a value of 0 or more has to raise it
    // itself.
    if (text == nullptr) {
        return fallback;
    }
    const double value = std::strtod(text, nullptr);
    if (!std::isfinite(value) || std::fabs(value) > FLT_MAX) {
        return fallback;
    }
    return std::clamp(static_cast<float>(value), -limit, limit);
}
constexpr float MAX_FREQUENCY = 10000.0f;
constexpr float MAX_SCALE = 1000.0f;

// The grid holds samples, one more than the steps between them: 257 columns at 8 terxels make 32
// patches.
int patchesAcross(const CCollisionTerrain& terrain) {
    return (terrain.GridColumns() - 1) / terrain.Terxels();
}
int patchesDown(const CCollisionTerrain& terrain) {
    return (terrain.GridRows() - 1) / terrain.Terxels();
}

// Whether any sample other than (row, column) within 4 rows and columns is below 190.
bool lowGroundNear(const CCollisionTerrain& terrain, const std::uint8_t* heights, int row, int column) {
    const int columns = terrain.GridColumns(), rows = terrain.GridRows();
    for (int y = std::max(row - 4, 0); y <= std::min(row + 4, rows - 1); ++y) {
        for (int x = std::max(column - 4, 0); x <= std::min(column + 4, columns - 1); ++x) {
            // The sample itself is left out because the caller asks about heights from 150 up: one
            // of 160 would otherwise count as its own low ground.
            if ((x != column || y != row) && heights[y * columns + x] < 190) {
                return true;
            }
        }
    }
    return false;
}

// Copies bytes instead of casting the pointer, since the raw buffer promises no alignment for the
// record.
template <typename Record>
void writeShared(std::byte* buffer, const Record& record) {
    std::memcpy(buffer, &record, sizeof(Record));
}
} // namespace

CTerrainDecorSet::CTerrainDecorSet(CCollisionTerrain& owner) : terrain(owner) {}

// Adds the entry to bands from up to, but not including, to: 0 and 255 fill bands 0 to 254. A full
// band drops the entry without counting its frequency, so the total speaks only for stored
// entries.
void CTerrainDecorSet::AddToBands(int from, int to, const decorEntry_t& entry) {
    for (int band = std::max(from, 0); band < std::min(to, DECOR_BANDS); ++band) {
        decorBand_t& b = bands[static_cast<std::size_t>(band)];
        if (b.count >= DECOR_BAND_ENTRIES) {
            continue;
        }
        // The total is cut to a whole number after each addition: two entries of 1.5 give 1, then
        // 2.
        b.frequencyTotal = static_cast<std::int32_t>(static_cast<float>(b.frequencyTotal) + entry.frequency);
        b.entries[static_cast<std::size_t>(b.count++)] = entry;
    }
}

// Walks the entries, taking each frequency off a random draw until nothing is left. With
// frequencies 3 and 5 a draw of 4 leaves 1 after the first and -4 after the second, so the second
// is picked.
const decorEntry_t& CTerrainDecorSet::PickEntry(const decorBand_t& band) {
    float a = static_cast<float>(terrain.RandomInt(0, band.frequencyTotal));
    for (int i = 0; i < band.count; ++i) {
        a -= band.entries[static_cast<std::size_t>(i)].frequency;
        if (a <= 0) {
            return band.entries[static_cast<std::size_t>(i)];
        }
    }
    // Truncated totals can leave a little over: the last entry takes it.
    return band.entries[static_cast<std::size_t>(std::max(band.count - 1, 0))];
}

void CTerrainDecorSet::LoadMiscentDef(const char* info) {
    const std::string def = CM_InfoValue(info, "miscentDef");
    Com_DevPrint("CG_Terrain: Loading and parsing miscentDef %s.....\n", def.c_str());
    char path[MAX_JXPATH];
    CParseTree tree;
    Com_sprintf(path, sizeof(path), "ext_data/RMG/%s.miscents", def.c_str());
    // The second folder is tried only when the first gives no file. If both fail the bands stay
    // empty, and DecoratePatch then places nothing.
    if (!Com_ParseTextFileIntoTree(path, tree, true)) {
        Com_sprintf(path, sizeof(path), "ext_data/velmora/%s.miscents", def.c_str());
        if (!Com_ParseTextFileIntoTree(path, tree, true)) {
            Com_Print("Could not open %s\n", path);
            return;
        }
    }
    // Miscent groups are looked for one level below the top groups, and models one level below
    // those. The heights belong to the miscent, so its models share them.
    for (const CParseGroup* top = tree.TopGroup()->FirstSubGroup(); top != nullptr; top = top->next) {
        for (const CParseGroup* miscent = top->FirstSubGroup(); miscent != nullptr; miscent = miscent->next) {
            if (Str_ICompare(miscent->NameText(), "miscent") != 0) {
                continue;
            }
            const int from = parseInt(miscent->PairTextOr("height", "0"));
            const int to = parseInt(miscent->PairTextOr("maxheight", "255"));
            for (const CParseGroup* model = miscent->FirstSubGroup(); model != nullptr; model = model->next) {
                if (Str_ICompare(model->NameText(), "model") != 0) {
                    continue;
                }
                decorEntry_t entry;
                const char* name = model->PairTextOr("name", "");
                Com_sprintf(entry.name, sizeof(entry.name), "%s.md3", name != nullptr ? name : "");
                // An absent frequency counts as 1. Negative ones are raised to 0, since they would
                // lower the band's total and turn PickEntry's subtraction round.
                entry.frequency = std::max(parseFloat(model->PairTextOr("frequency", nullptr), 1, MAX_FREQUENCY), 0.0f);
                entry.minScale = parseFloat(model->PairTextOr("minscale", nullptr), 1, MAX_SCALE);
                entry.maxScale = parseFloat(model->PairTextOr("maxscale", nullptr), 1, MAX_SCALE);
                AddToBands(from, to, entry);
            }
        }
    }
}

void CTerrainDecorSet::ComputeDensityMap(std::uint8_t* pixels, int width, int height, std::uint32_t /*seed*/) {
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    // What the image held is discarded; just its size carries over into the computed map.
    std::fill(pixels, pixels + count, std::uint8_t{0});
    const int columns = terrain.GridColumns(), rows = terrain.GridRows();
    const std::uint8_t* heights = terrain.Heights();

    // High ground near lower ground grows more. The image's first row is the terrain's last row.
    for (int i = 0; i < height; ++i) {
        const int row = rows - rows * i / height - 1;
        for (int j = 0; j < width; ++j) {
            const int column = columns * j / width;
            if (heights[row * columns + column] > 149 && lowGroundNear(terrain, heights, row, column)) {
                pixels[static_cast<std::size_t>(i) * static_cast<std::size_t>(width) + static_cast<std::size_t>(j)] =
                    205;
            }
        }
    }

    // Flattened sites thin out towards their centres.
    const float pixelX = terrain.Size()[0] / static_cast<float>(width);
    const float pixelY = terrain.Size()[1] / static_cast<float>(height);
    std::int64_t visitsLeft = DECOR_MAX_THINNING_VISITS;
    for (const terrainFlatArea_t* area = terrain.FirstFlattenedArea(); area != nullptr && visitsLeft > 0;
         area = terrain.NextFlattenedArea()) {
        const int cx = CM_ClampedInt((area->centre[0] - terrain.Mins()[0]) / pixelX, 1000000);
        // Flipped like the rows above, so that a site lands on the image line that shows it.
        const int cy = height - CM_ClampedInt((area->centre[1] - terrain.Mins()[1]) / pixelY, 1000000);
        const int reach = std::max(CM_ClampedInt(std::ceil(area->radius / pixelY), std::max(width, height)), 0);
        // Draws shrinking discs over one another, so a pixel is thinned once for each disc that
        // covers it. With a reach of 3 the centre is hit three times and loses 6 to 15, while a
        // pixel 3 away is hit once.
        for (int n = reach; n >= 1 && visitsLeft > 0; --n) {
            // Charges the whole square around the disc, 49 for n = 3, before clipping to the
            // image. A disc already begun is finished, so the budget may end below zero.
            visitsLeft -= std::int64_t{2 * n + 1} * (2 * n + 1);
            for (int y = std::max(cy - n, 0); y <= std::min(cy + n, height - 1); ++y) {
                for (int x = std::max(cx - n, 0); x <= std::min(cx + n, width - 1); ++x) {
                    if ((x - cx) * (x - cx) + (y - cy) * (y - cy) > n * n) {
                        continue;
                    }
                    std::uint8_t& pixel = pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                                 static_cast<std::size_t>(x)];
                    const int loss = terrain.RandomInt(2, 5);
                    // The floor of 1 also lifts pixels that were 0 inside a site.
                    pixel = static_cast<std::uint8_t>(std::clamp(pixel - loss, 1, 255));
                }
            }
        }
    }
    if (visitsLeft <= 0) {
        Com_Print("CG_Terrain: flattened areas thinned the density map for %" PRId64
                  " pixel visits and stopped there\n",
                  DECOR_MAX_THINNING_VISITS);
    }
}

void CTerrainDecorSet::LoadDensityMap(const char* info) {
    const int across = patchesAcross(terrain), down = patchesDown(terrain);
    // One byte per patch, normal to begin with, so the early returns below leave an even density.
    density.assign(static_cast<std::size_t>(across) * static_cast<std::size_t>(down), NORMAL_DENSITY);
    const std::string name = CM_InfoValue(info, "densityMap");
    if (name.empty()) {
        return;
    }
    Com_DevPrint("CG_Terrain: Loading density map %s.....\n", name.c_str());
    std::vector<std::uint8_t> pixels;
    std::int32_t width = 0, height = 0;
    // The pixel count is checked against the stated size because the later steps index by width
    // and height alone.
    if (!rmDecorationServices.loadImage(name.c_str(), pixels, width, height) || width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height)) {
        return;
    }
    // A name containing "density_" asks for a computed map; other images are used as loaded.
    if (name.find("density_") != std::string::npos) {
        const auto seed = static_cast<std::uint32_t>(std::strtoul(CM_InfoValue(info, "seed").c_str(), nullptr, 10));
        ComputeDensityMap(pixels.data(), width, height, seed);
    }
    // Shrinks or stretches the image to one byte per patch, then converts those bytes in place.
    rmDecorationServices.resampleImage(pixels.data(), width, height, density.data(), across, down);
    rmDecorationServices.convertImage(density.data(), across, down);
}

// Uses each corner's height byte directly as a band index. Corners of equal height each place
// their own lot, so flat patches draw on one band repeatedly.
void CTerrainDecorSet::DecoratePatch(const CTerrainPatch& patch) {
    for (const std::uint8_t corner : patch.corners) {
        const decorBand_t& band = bands[corner];
        if (band.count > 0 && !Exhausted()) {
            PlaceModels(patch, band, corner);
        }
    }
}

// Turns the band's average frequency and the patch's density into a number of attempts, then tries
// a random spot for each. A rejected attempt is not repeated, so the number placed is usually
// lower.
void CTerrainDecorSet::PlaceModels(const CTerrainPatch& patch, const decorBand_t& band, int bandIndex) {
    std::size_t bufferSize = 0;
    std::byte* const shared = rmDecorationServices.sharedBuffer(bufferSize);
    if (shared == nullptr || bufferSize < sizeof(cgTraceRequest_t)) {
        return;
    }
    const int across = patchesAcross(terrain);
    const int column = patch.x0 / terrain.Terxels(), row = patch.y0 / terrain.Terxels();
    const std::size_t cell =
        static_cast<std::size_t>(row) * static_cast<std::size_t>(across) + static_cast<std::size_t>(column);
    // A patch outside the density map counts as normal.
    const int densityByte = cell < density.size() ? density[cell] : NORMAL_DENSITY;
    // Every 24 steps of the byte double or halve the count: 152 gives twice as many, 176 four
    // times, 104 half.
    const float d = static_cast<float>(densityByte - NORMAL_DENSITY) / 24.0f;
    // Adding 0.5 before the floor rounds to nearest. A diagonal of 1000 and an average frequency
    // of 10 at normal density give 10 attempts.
    const float wanted = std::floor(
        terrain.PatchDiagonal() * static_cast<float>(AverageFrequency(band)) * std::pow(2.0f, d) * 0.001f + 0.5f);
    // Clamped while still a float, because converting one beyond the integer's range is undefined.
    // The attempts are charged in advance, whether or not they place anything.
    const auto attempts = std::min(static_cast<std::int64_t>(std::clamp(wanted, 0.0f, 1.0e6f)), attemptsLeft);
    attemptsLeft -= attempts;
    const float patchX = terrain.Size()[0] / static_cast<float>(across);
    const float patchY = terrain.Size()[1] / static_cast<float>(patchesDown(terrain));
    const float heightScale = terrain.Size()[2] / 255.0f;

    for (std::int64_t attempt = 0; attempt < attempts; ++attempt) {
        // Only a draw of 0 goes on, so the count above is one of tries and not of models.
        if (terrain.RandomInt(0, 10) != 0) {
            continue;
        }
        const decorEntry_t& entry = PickEntry(band);
        const std::int32_t handle = rmDecorationServices.registerModel(entry.name);
        float3_t mins{}, maxs{};
        rmDecorationServices.modelBounds(handle, mins, maxs);

        // Three draws mixed so that each axis leans on its own draw: equal scales give 1.5 x the scale.
        const float s1 = terrain.RandomFloat(entry.minScale, entry.maxScale);
        const float s2 = terrain.RandomFloat(entry.minScale, entry.maxScale);
        const float s3 = terrain.RandomFloat(entry.minScale, entry.maxScale);
        const float f = (s1 + s2 + s3) / 3.0f / 2.0f;
        // Draws of 1, 2 and 3 make f = 1 and the scales 2.5, 3 and 3.5: closer together than the
        // draws, in the same order.
        const float3_t scale{{(s2 + s3) / 2.0f + s1 - f, (s1 + s3) / 2.0f + s2 - f, (s1 + s2) / 2.0f + s3 - f}};
        const float yaw = terrain.RandomFloat(-3.1415927f, 3.1415927f);
        const float3_t angles{{0, yaw, 0}};

        const float dx = terrain.RandomFloat(0, patchX);
        const float dy = terrain.RandomFloat(0, patchY);
        float3_t point = patch.bounds.mins + float3_t{{dx, dy, 0}};
        const float slope = terrain.HeightAtPoint(point, true);
        // Turns the band back into a world height. With a terrain 2550 high starting at 0, band
        // 200 lies at 2000, and spots below that are refused, so a corner's models stay at or
        // above its own height.
        const float bandHeight = static_cast<float>(bandIndex) * heightScale + terrain.Mins()[2];
        if (slope > MAX_SLOPE || terrain.WaterLevel() > point[2] || bandHeight > point[2] || point[2] < LOWEST_GROUND) {
            continue;
        }

        cgTraceRequest_t trace{};
        // Start and end coincide: the trace tests the model's unscaled box where it stands,
        // without moving it.
        trace.start = trace.end = point;
        trace.mins = mins, trace.maxs = maxs;
        trace.skipNumber = -1;
        trace.contentMask = DECORATION_CONTENTS;
        writeShared(shared, trace);
        rmDecorationServices.callModule(CGC_TRACE);
        // The answer comes back in the same buffer, so it is copied out before the model record
        // overwrites it.
        std::memcpy(&trace, shared, sizeof(trace));
        if ((trace.result.surfaceFlags & SURF_NO_DECORATION) != 0) {
            continue;
        }

        terrain.HeightAtPoint(point, false);
        // Raises the origin by the scaled distance to the model's lowest point: a mins z of -8 at
        // scale 1.5 lifts it by 12. The sink then lowers it again, by 2 to 10 for a model 40 high
        // before scaling.
        point[2] -= mins[2] * scale[2];
        const float sink = terrain.RandomFloat(2.0f, (maxs[2] - mins[2]) / 4.0f);
        point[2] -= sink;

        cgDecorationModel_t model{};
        std::memcpy(model.name, entry.name, sizeof(model.name));
        model.name[sizeof(model.name) - 1] = '\0';
        model.origin = point, model.angles = angles, model.scale = scale;
        writeShared(shared, model);
        rmDecorationServices.callModule(CGC_ADD_DECORATION_MODEL);
        ++spawned;
    }
}

void CG_PopulateTerrain(const char* info) {
    CCollisionTerrain* terrain = CM_CurrentTerrain();
    if (terrain == nullptr || !rmDecorationPass.Admit("CG_PopulateTerrain")) {
        return;
    }
    // Held until the function returns, so it covers the loading as well as the visits to the
    // patches.
    const CReentryHold pass(rmDecorationPass);
    CTerrainDecorSet set(*terrain);
    Com_DevPrint("CG_Terrain: Creating random models.....\n");
    set.LoadMiscentDef(info);
    // A computed density map draws from the terrain's random sequence, so moving this step would
    // change which models the patches get.
    set.LoadDensityMap(info);
    // The callback is a lambda without captures, so the set reaches it through the user pointer.
    CM_ForEachTerrainPatch(
        terrain,
        [](const CTerrainPatch* patch, void* user) { static_cast<CTerrainDecorSet*>(user)->DecoratePatch(*patch); },
        &set);
    if (set.Exhausted()) {
        Com_Print("CG_Terrain: decoration stopped after %" PRId64 " attempts; the rest of the terrain stays bare\n",
                  DECOR_MAX_ATTEMPTS);
    }
    Com_DevPrint(".....%d random client models spawned\n", set.Spawned());
}
