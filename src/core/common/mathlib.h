// Shared maths: small value types with operators, and the named operations the engine uses.
#pragma once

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
