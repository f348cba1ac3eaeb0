// Footprints: one circle per instance of a random map, pushed apart from the others, kept inside the
// playable bounds and, in symmetric missions, on its own side of the map's diagonal.
#pragma once

#include "core/common/mathlib.h"

#include <cstdint>
#include <memory>
#include <vector>

class CCollisionTerrain;

class CRMFootprint {
public:
    float padding = 0, radius = 0; // world units
    float confineRadius = 0;       // 0: not confined
    float totalRadius = 0;         // radius, or line count x radius for a line
    float angle = 0;               // radians, towards the look-at point
    std::int32_t moves = 0;
    float3_t origin{}, confineOrigin{}, lookAt{};
    std::uint8_t active = 0; // only active footprints block others, are placed and become flattened areas
    std::uint8_t flatten = 0;
    std::uint8_t useLookAt = 0;
    std::uint8_t locked = 0; // never pushed
    std::int32_t side = 0;   // 0 none, 1 or 2 in symmetric missions
};

class CRMFootprintManager {
public:
    // Footprints kept between mins and maxs (world units); random numbers from the terrain.
    CRMFootprintManager(CCollisionTerrain& terrain, const float3_t& mins, const float3_t& maxs);

    // A footprint settled at origin; a line of lineCount >= 2 also reserves its row with locked footprints
    // that are not returned.
    CRMFootprint* CreateFootprint(const float3_t& origin, float radius, int lineCount, float padding,
                                  float confineRadius, const float3_t& confineOrigin, const float3_t& lookAt,
                                  bool flatten, bool active, bool lockOrigin, int side);
    // The footprint at index in creation order, or null.
    CRMFootprint* FootprintAt(int index) const;
    int Count() const { return static_cast<int>(footprints.size()); }

private:
    void Settle(CRMFootprint& footprint, float3_t wanted, int depth);
    void KeepToSide(CRMFootprint& footprint);

    CCollisionTerrain& terrain;
    std::vector<std::unique_ptr<CRMFootprint>> footprints;
    float3_t mins, maxs;
    float width, depth; // maxs - mins on x and y
};
