// Shared maths: vectors, bases from angles, boxes and planes, clamps, and the two small random generators.
#include "core/common/mathlib.h"

#include <bit>
#include <climits>
#include <cmath>

namespace {

// Implements vector, angle, matrix, box, plane and number helpers, nearly all of them pure
// functions of their arguments. Angles become basis vectors through Angles_ToBasisVectors, on
// which Axis_FromAngles builds, and rotation about an axis is composed from a perpendicular
// vector, a cross product and matrix products. The exception is the shared random generator: its
// single seed advances with each integer or float draw, so the order of draws decides their
// results. Random_UnitFromSeed stays apart from it and advances a seed owned by the caller.
struct RandomState {
    std::uint32_t seed;
};
constinit RandomState randomState{0x89ABCDEFu};

// The rows of out = a * b for 3x3 matrices held as plain arrays.
void multiply3(const float a[3][3], const float b[3][3], float out[3][3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
}

// One step of the shared generator, leaving 15 bits.
std::int32_t nextRandomBits() {
    // Unsigned arithmetic wraps at 32 bits by definition, which the generator relies on. The top
    // 15 bits are returned, 0 to 32767: seed 0 becomes 2531011 and yields 19.
    randomState.seed = randomState.seed * 214013u + 2531011u;
    return static_cast<std::int32_t>(randomState.seed >> 17);
}

} // namespace

void Vec3_Copy(const float3_t& src, float3_t& dst) {
    dst = src;
}

void Vec4_Copy(const float4_t& src, float4_t& dst) {
    dst = src;
}

float3_t& Vec3_Set(float3_t& v, float x, float y, float z) {
    v = {{x, y, z}};
    return v;
}

float3_t& Vec3_Clear(float3_t& v) {
    v = VEC3_ZERO;
    return v;
}

void Vec3_Add(const float3_t& a, const float3_t& b, float3_t& out) {
    // The sum is complete before it is stored, so out may be a or b.
    out = a + b;
}

void Vec3_Subtract(const float3_t& a, const float3_t& b, float3_t& out) {
    out = a - b;
}

void Vec3_Scale(const float3_t& v, float s, float3_t& out) {
    out = v * s;
}

void Vec3_AddScaled(const float3_t& a, float s, const float3_t& b, float3_t& out) {
    // All three components are computed before the assignment. Vec3_MakeOrthoBasis depends on
    // this, as it passes the same vector as a and out.
    out = {{a[0] + s * b[0], a[1] + s * b[1], a[2] + s * b[2]}};
}

void Vec3_Cross(const float3_t& a, const float3_t& b, float3_t& out) {
    out = {{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}};
}

float Vec3_Length(const float3_t& v) {
    return std::sqrt(Vec3_Dot(v, v));
}

float Vec3_LengthSquared(const float3_t& v) {
    return Vec3_Dot(v, v);
}

float Vec3_Distance(const float3_t& a, const float3_t& b) {
    return Vec3_Length(b - a);
}

float Vec3_DistanceSquared(const float3_t& a, const float3_t& b) {
    return Vec3_LengthSquared(b - a);
}

float Vec3_Normalize(float3_t& v) {
    const float length = Vec3_Length(v);
    if (length != 0.0f) {
        v = v * (1.0f / length);
    }
    return length;
}

float Vec3_NormalizeTo(const float3_t& v, float3_t& out) {
    const float length = Vec3_Length(v);
    out = length != 0.0f ? v * (1.0f / length) : VEC3_ZERO;
    return length;
}

void Vec3_NegateInPlace(float3_t& v) {
    for (float& c : v.v) {
        // Flipping the bit turns 0 into -0, where subtracting from zero would give +0.
        c = std::bit_cast<float>(std::bit_cast<std::uint32_t>(c) ^ 0x80000000u);
    }
}

void Vec3_Increment(float3_t& v) {
    v += float3_t{{1.0f, 1.0f, 1.0f}};
}

void Vec3_Decrement(float3_t& v) {
    v -= float3_t{{1.0f, 1.0f, 1.0f}};
}

int Vec3_Equal(const float3_t& a, const float3_t& b) {
    // Float comparison makes 0 equal to -0, and a NaN component unequal even to itself.
    return a[0] == b[0] && a[1] == b[1] && a[2] == b[2] ? 1 : 0;
}

void Vec3_ToAngles(const float3_t& direction, float3_t& angles) {
    float yaw = 0.0f;
    float pitch = 0.0f;
    // A vertical direction has no yaw, so it is left at 0. Straight up gives a stored pitch of -90
    // and straight down -270; the zero vector falls in with down.
    if (direction[0] == 0.0f && direction[1] == 0.0f) {
        pitch = direction[2] > 0.0f ? 90.0f : 270.0f;
    } else {
        if (direction[0] != 0.0f) {
            yaw = std::atan2(direction[1], direction[0]) * 180.0f / MATH_PI;
        } else {
            yaw = direction[1] > 0.0f ? 90.0f : 270.0f;
        }
        // atan2 answers within -180 to 180, so negative angles move up one turn: direction (1, -1,
        // 0) gives -45, then 315.
        if (yaw < 0.0f) {
            yaw += 360.0f;
        }
        const float flat = std::sqrt(direction[0] * direction[0] + direction[1] * direction[1]);
        pitch = std::atan2(direction[2], flat) * 180.0f / MATH_PI;
        if (pitch < 0.0f) {
            pitch += 360.0f;
        }
    }
    // A positive pitch looks down, hence the sign: direction (1, 0, 1) rises by 45 degrees and is
    // stored as -45.
    angles = {{-pitch, yaw, 0.0f}};
}

// With all angles 0, forward is +x, right is -y and up is +z. A yaw of 90 turns forward to +y and
// right to +x.
void Angles_ToBasisVectors(const float3_t& angles, float3_t* forward, float3_t* right, float3_t* up) {
    const float pitch = angles[0] * MATH_DEG_TO_RAD;
    const float yaw = angles[1] * MATH_DEG_TO_RAD;
    const float roll = angles[2] * MATH_DEG_TO_RAD;
    const float sp = std::sin(pitch);
    const float cp = std::cos(pitch);
    const float sy = std::sin(yaw);
    const float cy = std::cos(yaw);
    const float sr = std::sin(roll);
    const float cr = std::cos(roll);
    if (forward != nullptr) {
        *forward = {{cp * cy, cp * sy, -sp}};
    }
    if (right != nullptr) {
        *right = {{-sr * sp * cy + cr * sy, -sr * sp * sy - cr * cy, -sr * cp}};
    }
    if (up != nullptr) {
        *up = {{cr * sp * cy + sr * sy, cr * sp * sy - sr * cy, cr * cp}};
    }
}

void Axis_FromAngles(const float3_t& angles, axis3_t& axis) {
    float3_t right;
    Angles_ToBasisVectors(angles, &axis[0], &right, &axis[2]);
    // The middle row points left, so right is negated. Subtracting from zero also keeps a zero
    // component from becoming -0.
    Vec3_Subtract(VEC3_ZERO, right, axis[1]);
}

void Axis_Copy(const axis3_t& src, axis3_t& dst) {
    dst = src;
}

void Mat3_Multiply(const axis3_t& a, const axis3_t& b, axis3_t& out) {
    // The product is taken aside: a caller may multiply a matrix into itself.
    axis3_t product;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            product[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
        }
    }
    out = product;
}

void Vec3_MakeOrthoBasis(const float3_t& forward, float3_t& right, float3_t& up) {
    // A vector that is never parallel to forward, with the projection on forward taken off.
    right = {{forward[2], -forward[0], forward[1]}};
    // The dot product is the length of the projection only for a unit forward. Forward (1, 0, 0)
    // ends with right (0, -1, 0) and up (0, 0, 1).
    Vec3_AddScaled(right, -Vec3_Dot(right, forward), forward, right);
    Vec3_Normalize(right);
    Vec3_Cross(right, forward, up);
}

void Vec3_Perpendicular(float3_t& out, const float3_t& src) {
    // The axis along which src is shortest (below 1) is the one least parallel to it.
    int axis = 0;
    // A unit vector has at least one component of magnitude 0.58 or less, so the limit of 1 lets
    // an axis be found. Ties keep the earlier axis: (0, 0, 1) picks x.
    float smallest = 1.0f;
    for (int i = 0; i < 3; ++i) {
        const float magnitude = std::fabs(src[i]);
        if (magnitude < smallest) {
            axis = i;
            smallest = magnitude;
        }
    }
    float3_t unit = VEC3_ZERO;
    unit[axis] = 1.0f;

    // src must have length 1: both along and scaled carry this factor, which cancels out only at
    // that length, and a zero vector would divide by zero.
    const float inverseLengthSquared = 1.0f / Vec3_Dot(src, src);
    const float along = Vec3_Dot(src, unit) * inverseLengthSquared;
    const float3_t scaled = src * inverseLengthSquared;
    out = {{unit[0] - along * scaled[0], unit[1] - along * scaled[1], unit[2] - along * scaled[2]}};
    Vec3_Normalize(out);
}

void Vec3_RotateAroundAxis(float3_t& out, const float3_t& direction, const float3_t& point, float degrees) {
    float3_t r;
    Vec3_Perpendicular(r, direction);
    float3_t u;
    Vec3_Cross(r, direction, u);

    // M has the columns r, u, d; its transpose takes the point into that frame, Z turns it about d.
    const float m[3][3] = {
        {r[0], u[0], direction[0]},
        {r[1], u[1], direction[1]},
        {r[2], u[2], direction[2]},
    };
    const float mt[3][3] = {
        {m[0][0], m[1][0], m[2][0]},
        {m[0][1], m[1][1], m[2][1]},
        {m[0][2], m[1][2], m[2][2]},
    };
    const float angle = degrees * MATH_PI / 180.0f;
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    // Since u is r x d, the frame is left-handed, and the signs of s are placed to suit. A turn of
    // 90 degrees about (0, 0, 1) takes (1, 0, 0) to (0, 1, 0).
    const float z[3][3] = {{c, s, 0.0f}, {-s, c, 0.0f}, {0.0f, 0.0f, 1.0f}};

    float mz[3][3];
    multiply3(m, z, mz);
    float rotation[3][3];
    multiply3(mz, mt, rotation);
    // out is written while point is still being read, so the two must be different vectors.
    for (int i = 0; i < 3; ++i) {
        out[i] = rotation[i][0] * point[0] + rotation[i][1] * point[1] + rotation[i][2] * point[2];
    }
}

void Bounds_Reset(float3_t& mins, float3_t& maxs) {
    // The box is inside out, so the first point added lowers mins and raises maxs at once.
    mins = {{BOUNDS_EMPTY_EXTENT, BOUNDS_EMPTY_EXTENT, BOUNDS_EMPTY_EXTENT}};
    maxs = {{-BOUNDS_EMPTY_EXTENT, -BOUNDS_EMPTY_EXTENT, -BOUNDS_EMPTY_EXTENT}};
}

void Bounds_AddPoint(const float3_t& point, float3_t& mins, float3_t& maxs) {
    for (int i = 0; i < 3; ++i) {
        if (point[i] < mins[i]) {
            mins[i] = point[i];
        }
        // This is a test of its own and no else branch, because the first point in an empty box
        // has to set both limits.
        if (point[i] > maxs[i]) {
            maxs[i] = point[i];
        }
    }
}

float Bounds_Radius(const float3_t& mins, const float3_t& maxs) {
    float3_t corner;
    for (int i = 0; i < 3; ++i) {
        const float low = std::fabs(mins[i]);
        const float high = std::fabs(maxs[i]);
        // Takes the farther face on each axis: mins (-3, 0, 0) and maxs (1, 4, 0) give the corner
        // (3, 4, 0) and a radius of 5.
        corner[i] = low > high ? low : high;
    }
    return Vec3_Length(corner);
}

std::uint8_t Plane_UpdateSignBits(plane3_t& plane) {
    std::uint8_t bits = 0;
    for (int i = 0; i < 3; ++i) {
        // Normal (-1, 0, -1) gives bits 0 and 2, that is 5. Plane_ClassifyBox picks corners by
        // these bits, so they must be computed again when the normal changes.
        if (plane.normal[i] < 0.0f) {
            bits = static_cast<std::uint8_t>(bits | (1u << i));
        }
    }
    plane.signbits = bits;
    return bits;
}

int Plane_ClassifyBox(const float3_t& mins, const float3_t& maxs, const plane3_t& plane) {
    // An axial plane needs one coordinate and no signbits, on the premise that its normal points
    // along the positive axis. For a box from 0 to 10, dist 0 is front, 10 is back and 5 is both.
    if (plane.type < PLANE_NON_AXIAL) {
        if (plane.dist <= mins[plane.type]) {
            return PLANE_SIDE_FRONT;
        }
        if (plane.dist >= maxs[plane.type]) {
            return PLANE_SIDE_BACK;
        }
        return PLANE_SIDE_BOTH;
    }
    // d1 is the corner furthest along the normal, d2 the one furthest against it.
    float d1 = 0.0f;
    float d2 = 0.0f;
    for (int i = 0; i < 3; ++i) {
        const bool negative = (plane.signbits >> i) & 1;
        // A negative normal component has its largest product at mins. For normal (-0.6, 0.8, 0)
        // and a box from 0 to 10 on each axis, d1 is 8 and d2 is -6.
        d1 += plane.normal[i] * (negative ? mins[i] : maxs[i]);
        d2 += plane.normal[i] * (negative ? maxs[i] : mins[i]);
    }
    int sides = 0;
    // Touching counts as front but not as back: with d2 at -6, a dist of -6 gives front alone, and
    // a dist of 0 gives both.
    if (d1 >= plane.dist) {
        sides |= PLANE_SIDE_FRONT;
    }
    if (d2 < plane.dist) {
        sides |= PLANE_SIDE_BACK;
    }
    return sides;
}

float Angle_Wrap360(float degrees) {
    if (!std::isfinite(degrees)) {
        return 0.0f;
    }
    // The low 16 bits of the truncated turn count, taken without an integer conversion that could overflow.
    double steps = std::fmod(std::trunc(static_cast<double>(degrees) * (65536.0 / 360.0)), 65536.0);
    // fmod keeps the sign of its input, so negative turns are shifted up: -90 becomes -16384
    // steps, then 49152, which is 270 degrees.
    if (steps < 0.0) {
        steps += 65536.0;
    }
    return static_cast<float>(steps * (360.0 / 65536.0));
}

float Math_ClampFloat(float min, float max, float value) {
    // NaN fails both comparisons and is returned unchanged.
    return value < min ? min : value > max ? max : value;
}

std::int32_t Math_ClampInt(std::int32_t min, std::int32_t max, std::int32_t value) {
    return value < min ? min : value > max ? max : value;
}

std::int8_t Math_ClampSignedByte(std::int32_t value) {
    // The clamp comes before the narrowing, so 200 gives 127 and does not wrap to -56.
    return static_cast<std::int8_t>(value < -128 ? -128 : value > 127 ? 127 : value);
}

std::int32_t Math_TruncateToInt(double value) {
    // Only NaN differs from itself. It must be caught first, since it would fail both range tests
    // below and reach a cast that is undefined for it.
    if (value != value) {
        return 0;
    }
    if (value >= 2147483648.0) {
        return INT32_MAX;
    }
    // The limit lies one below INT32_MIN because the cast drops the fraction: -2147483648.5 still
    // fits and becomes -2147483648.
    if (value <= -2147483649.0) {
        return INT32_MIN;
    }
    return static_cast<std::int32_t>(value);
}

float Math_AbsFloat(float value) {
    return std::bit_cast<float>(std::bit_cast<std::uint32_t>(value) & 0x7fffffffu);
}

int Math_IsWholeNumber(float value) {
    // No integer conversion is involved, so large values work; infinities count as whole and NaN
    // does not.
    return std::trunc(value) == value ? 1 : 0;
}

float Math_InvSqrtFast(float x) {
    // Shifting the bits halves the exponent and the subtraction negates it, which gives a first
    // estimate that one Newton step then refines. x must be positive: 4 gives about 0.499, while 0
    // gives a large finite number and no infinity.
    const float y = std::bit_cast<float>(0x5f3759dfu - (std::bit_cast<std::uint32_t>(x) >> 1));
    return y * (1.5f - 0.5f * x * y * y);
}

float Math_ArcCos(float x) {
    const float result = std::acos(x);
    return result > MATH_PI || result < -MATH_PI ? MATH_PI : result;
}

float Math_ArcSin(float x) {
    const float result = std::asin(x);
    return result > MATH_PI || result < -MATH_PI ? MATH_PI : result;
}

void Random_SetSeed(std::int32_t seed) {
    // The same seed repeats the same draws, and setting it affects every user of Random_IntRange
    // and Random_FloatRange.
    randomState.seed = static_cast<std::uint32_t>(seed);
}

std::int32_t Random_IntRange(std::int32_t min, std::int32_t max) {
    const std::int32_t bits = nextRandomBits();
    // The span times the bits is a 32-bit product that wraps for spans beyond 2^16; kept, since peers and
    // recorded effects rely on the same draws.
    const auto span = static_cast<std::uint32_t>(max) - static_cast<std::uint32_t>(min) + 1u;
    const auto product = static_cast<std::int32_t>(span * static_cast<std::uint32_t>(bits));
    // The shift divides by 32768, the number of possible bit values. For 1 to 6 the span is 6:
    // bits 16384 give 98304, then 3, and the result 4; bits 32767 give 5 and the result 6.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(product >> 15) + static_cast<std::uint32_t>(min));
}

float Random_FloatRange(float min, float max) {
    const std::int32_t bits = nextRandomBits();
    // The bits stop at 32767, so the fraction stays below 1: for 0 to 10, bits 16384 give 5.
    return static_cast<float>(bits) * (max - min) / 32768.0f + min;
}

float Random_UnitFromSeed(std::int32_t& seed) {
    const std::uint32_t next = static_cast<std::uint32_t>(seed) * 69069u + 1u;
    // The whole 32-bit state goes back to the caller, though only its low 16 bits form the result:
    // seed 0 becomes 1 and returns 1/65536.
    seed = static_cast<std::int32_t>(next);
    return static_cast<float>(next & 0xffffu) / 65536.0f;
}
