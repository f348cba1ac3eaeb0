// Shared maths: small value types with operators, and the named operations the engine uses. Angles are in
// degrees unless a name says radians; index 0 of an angle triple is pitch, 1 yaw, 2 roll.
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

// Three rows: [0] forward, [1] left (the negated right vector), [2] up. Also a row-major 3x3 matrix.
struct axis3_t {
    float3_t v[3];

    constexpr float3_t& operator[](int i) { return v[i]; }
    constexpr const float3_t& operator[](int i) const { return v[i]; }
};
static_assert(sizeof(axis3_t) == 36);

// A box: mins then maxs. The empty box has mins +99999 and maxs -99999 on every axis.
struct bounds3_t {
    float3_t mins;
    float3_t maxs;
};
static_assert(sizeof(bounds3_t) == 24);

// What plane3_t::type holds: 0..2 for a plane along that axis.
enum planeType_t : std::uint8_t {
    PLANE_X = 0,
    PLANE_Y = 1,
    PLANE_Z = 2,
    PLANE_NON_AXIAL = 3,
};

// A plane: normal . p = dist. Handed to the renderer module, so the layout is fixed.
struct plane3_t {
    float3_t normal;
    float dist;
    std::uint8_t type;     // planeType_t
    std::uint8_t signbits; // bit i set when normal[i] < 0
    std::uint8_t pad[2];
};
static_assert(sizeof(plane3_t) == 20);
static_assert(offsetof(plane3_t, dist) == 12);
static_assert(offsetof(plane3_t, type) == 16);
static_assert(offsetof(plane3_t, signbits) == 17);

// Which sides of a plane a box reaches (Plane_ClassifyBox).
enum planeSide_t : std::int32_t {
    PLANE_SIDE_FRONT = 1,
    PLANE_SIDE_BACK = 2,
    PLANE_SIDE_BOTH = 3,
};

inline constexpr float MATH_DEG_TO_RAD = 0.017453292f;
inline constexpr float MATH_PI = 3.1415927f;
inline constexpr float BOUNDS_EMPTY_EXTENT = 99999.0f;
inline constexpr float3_t VEC3_ZERO = {{0.0f, 0.0f, 0.0f}};

constexpr float Vec3_Dot(float3_t a, float3_t b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Vec3_Copy(const float3_t& src, float3_t& dst);
void Vec4_Copy(const float4_t& src, float4_t& dst);
// Sets the three components and returns v.
float3_t& Vec3_Set(float3_t& v, float x, float y, float z);
// Sets (0, 0, 0) and returns v.
float3_t& Vec3_Clear(float3_t& v);
void Vec3_Add(const float3_t& a, const float3_t& b, float3_t& out);                // out = a + b
void Vec3_Subtract(const float3_t& a, const float3_t& b, float3_t& out);           // out = a - b
void Vec3_Scale(const float3_t& v, float s, float3_t& out);                        // out = v * s
void Vec3_AddScaled(const float3_t& a, float s, const float3_t& b, float3_t& out); // out = a + s * b
void Vec3_Cross(const float3_t& a, const float3_t& b, float3_t& out); // out = a x b (out may alias neither)
float Vec3_Length(const float3_t& v);
float Vec3_LengthSquared(const float3_t& v);
float Vec3_Distance(const float3_t& a, const float3_t& b);        // |b - a|
float Vec3_DistanceSquared(const float3_t& a, const float3_t& b); // |b - a|^2
// Normalises in place and returns the former length; a zero vector stays and gives 0.
float Vec3_Normalize(float3_t& v);
// out = v / |v|, returning |v|; a zero vector gives out = (0, 0, 0) and 0.
float Vec3_NormalizeTo(const float3_t& v, float3_t& out);
// Flips the sign bit of each component.
void Vec3_NegateInPlace(float3_t& v);
// Adds or subtracts 1.0 on each component.
void Vec3_Increment(float3_t& v);
void Vec3_Decrement(float3_t& v);
// 1 when all three components compare equal (exactly), else 0.
int Vec3_Equal(const float3_t& a, const float3_t& b);
// Pitch, yaw (both in [0, 360) before pitch is negated) and roll 0 of a direction.
void Vec3_ToAngles(const float3_t& direction, float3_t& angles);
// Forward, right and up of Euler angles; each output is written only when given.
void Angles_ToBasisVectors(const float3_t& angles, float3_t* forward, float3_t* right, float3_t* up);
// The rows forward, left, up of Euler angles.
void Axis_FromAngles(const float3_t& angles, axis3_t& axis);
void Axis_Copy(const axis3_t& src, axis3_t& dst);
// out = a * b, row-major; out may be a or b.
void Mat3_Multiply(const axis3_t& a, const axis3_t& b, axis3_t& out);
// Unit right and up vectors that complete a unit forward vector to a basis.
void Vec3_MakeOrthoBasis(const float3_t& forward, float3_t& right, float3_t& up);
// A unit vector perpendicular to the unit vector src; out may be src.
void Vec3_Perpendicular(float3_t& out, const float3_t& src);
// The point turned by degrees about the unit direction through the origin.
void Vec3_RotateAroundAxis(float3_t& out, const float3_t& direction, const float3_t& point, float degrees);

// Makes the empty box.
void Bounds_Reset(float3_t& mins, float3_t& maxs);
// Grows the box to hold the point (an empty box becomes the point).
void Bounds_AddPoint(const float3_t& point, float3_t& mins, float3_t& maxs);
// The length of the vector of max(|mins[i]|, |maxs[i]|): the radius of a sphere about the origin holding the box.
float Bounds_Radius(const float3_t& mins, const float3_t& maxs);
// Computes, stores and returns the plane's signbits.
std::uint8_t Plane_UpdateSignBits(plane3_t& plane);
// PLANE_SIDE_FRONT, PLANE_SIDE_BACK or PLANE_SIDE_BOTH: the sides of the plane the box reaches.
int Plane_ClassifyBox(const float3_t& mins, const float3_t& maxs, const plane3_t& plane);

// The angle in [0, 360), at 1/65536 of a turn; 0 for infinities and NaN.
float Angle_Wrap360(float degrees);
float Math_ClampFloat(float min, float max, float value);
std::int32_t Math_ClampInt(std::int32_t min, std::int32_t max, std::int32_t value);
// -128..127 (user-command moves).
std::int8_t Math_ClampSignedByte(std::int32_t value);
// Toward zero like a cast, but a value beyond the int32 range saturates and one that is no number gives 0: for
// products of settings, module values and peers' numbers, which nothing else bounds.
std::int32_t Math_TruncateToInt(double value);
float Math_AbsFloat(float value);
// 1 when the value has no fraction, else 0.
int Math_IsWholeNumber(float value);
// About 1 / sqrt(x), to within 0.2%.
float Math_InvSqrtFast(float x);
// acos and asin in radians; a result beyond +-MATH_PI becomes MATH_PI.
float Math_ArcCos(float x);
float Math_ArcSin(float x);

// The shared generator (effects, ambient sounds, dynamic music): one seed, 0x89ABCDEF until set.
void Random_SetSeed(std::int32_t seed);
// min..max inclusive, from 15 bits of the seed; the span times the bits wraps at 32 bits.
std::int32_t Random_IntRange(std::int32_t min, std::int32_t max);
// [min, max) from 15 bits of the seed.
float Random_FloatRange(float min, float max);
// [0, 1) in steps of 1/65536 from a caller's own seed, which it advances.
float Random_UnitFromSeed(std::int32_t& seed);
