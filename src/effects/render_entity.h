// The renderer's scene-entity record as the effects system fills it. The renderer reads it by byte offset, so
// the layout is fixed; fields the effects system does not use stay zero.
#pragma once

#include "core/common/mathlib.h"

#include <cstddef>
#include <cstdint>

// renderEntity_t::type values the effects system uses.
enum renderEntityType_t : std::int32_t {
    RENT_MODEL = 0,
    RENT_SPRITE = 2,
    RENT_ORIENTED_QUAD = 3,
    RENT_ELECTRICITY = 5,
    RENT_LINE = 7,
    RENT_CYLINDER = 9,
};

// renderEntity_t::renderFlags bits.
enum renderEntityFlags_t : std::int32_t {
    RENT_FLAG_DEPTH_HACK = 0x8,
    RENT_FLAG_BOLT_STYLE_A = 0x1000, // electricity style chosen by usePhysics
    RENT_FLAG_BOLT_STYLE_B = 0x2000, // ... by useModel
    RENT_FLAG_BOLT_STYLE_C = 0x4000, // ... by useBBox
};

struct renderEntity_t {
    std::int32_t type;              // renderEntityType_t
    std::int32_t renderFlags;       // renderEntityFlags_t
    std::int32_t model;             // model handle (emitters)
    axis3_t axis;                   // orientation; electricity keeps shape, life and end time in axis[0]
    std::int32_t nonNormalizedAxes; // 1: the axis carries a scale
    float3_t origin;                // position; a light's colour
    float3_t oldOrigin;             // far end of lines, bolts, tails and cylinders
    std::int32_t customShader;      // shader handle, 0 none
    std::uint8_t shaderRGBA[4];     // red, green, blue, alpha
    float shaderTexCoord[2];        // texture scale
    float radius;                   // sprite size, world units
    float rotation;                 // degrees; a cylinder's second size
    float shaderTime;               // seconds
    std::int32_t frame;             // electricity's random seed
    std::int32_t reserved[2];       // -1 at construction
};
static_assert(sizeof(renderEntity_t) == 116);
static_assert(offsetof(renderEntity_t, renderFlags) == 4 && offsetof(renderEntity_t, model) == 8 &&
              offsetof(renderEntity_t, axis) == 12 && offsetof(renderEntity_t, nonNormalizedAxes) == 48 &&
              offsetof(renderEntity_t, origin) == 52 && offsetof(renderEntity_t, oldOrigin) == 64 &&
              offsetof(renderEntity_t, customShader) == 76 && offsetof(renderEntity_t, shaderRGBA) == 80 &&
              offsetof(renderEntity_t, shaderTexCoord) == 84 && offsetof(renderEntity_t, radius) == 92 &&
              offsetof(renderEntity_t, rotation) == 96 && offsetof(renderEntity_t, shaderTime) == 100 &&
              offsetof(renderEntity_t, frame) == 104 && offsetof(renderEntity_t, reserved) == 108);
