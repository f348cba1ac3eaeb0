// Shared maths: small value types with operators, and the named operations the engine uses.
#pragma once

#include <cstddef>
#include <cstdint>

struct float3_t {
    float v[3];

    constexpr float& operator[](int i) { return v[i]; }
    constexpr float operator[](int i) const { return v[i]; }

    friend constexpr float3_t operator+(float3_t a, float3_t b) { return {{a[0] + b[0], a[1] + b[1], a[2] + b[2]}}; }
    friend constexpr float3_t operator-(float3_t a, float3_t b) { return {{a[0] - b[0], a[1] - b[1], a[2] - b[2]}}; }
    friend constexpr float3_t operator-(float3_t a) { return {{-a[0], -a[1], -a[2]}}; }
    friend constexpr float3_t operator*(float3_t a, float s) { return {{a[0] * s, a[1] * s, a[2] * s}}; }
    friend constexpr float3_t operator*(float s, float3_t a) { return a * s; }
    constexpr float3_t& operator+=(float3_t b) { return *this = *this + b; }
    constexpr float3_t& operator-=(float3_t b) { return *this = *this - b; }
    friend constexpr bool operator==(float3_t a, float3_t b) = default;
};
static_assert(sizeof(float3_t) == 12);

struct float4_t {
    float v[4];

    constexpr float& operator[](int i) { return v[i]; }
    constexpr float operator[](int i) const { return v[i]; }
};
static_assert(sizeof(float4_t) == 16);

constexpr float Vec3_Dot(float3_t a, float3_t b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// A box as mins and maxs; the empty box is +99999 and -99999.
struct bounds3_t {
    float3_t mins;
    float3_t maxs;
};
static_assert(sizeof(bounds3_t) == 24);

// A plane: points p with dot(normal, p) == dist. Handed to the renderer module, so the layout is fixed.
struct plane3_t {
    float3_t normal;
    float dist;
    std::uint8_t type;     // 0, 1, 2: axial along x, y, z; 3: any other
    std::uint8_t signbits; // bit i set when normal[i] < 0
    std::uint8_t pad[2];
};
static_assert(sizeof(plane3_t) == 20);
static_assert(offsetof(plane3_t, dist) == 12 && offsetof(plane3_t, type) == 16 && offsetof(plane3_t, signbits) == 17);
