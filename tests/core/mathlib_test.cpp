/*
 * Checks the vector, angle, plane, scalar and random helpers against answers reached by another
 * route: numbers worked by hand, Rodrigues' formula, a corner count, or the generator's recurrence
 * redone in 64 bits. The oracles sit beside the tests that use them, and vector results are
 * compared component by component through one helper. The random tests depend on call order,
 * because the shared generator carries its seed from one draw to the next; they reseed before
 * comparing sequences.
 */
#include "core/common/mathlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

namespace {

constexpr double PI = 3.14159265358979323846;

// A tolerance of 0 turns this into an exact comparison, as the matrix and bounds tests want,
// though it still accepts -0 for +0.
void expectNear(const float3_t& got, double x, double y, double z, double tolerance = 1e-5) {
    EXPECT_NEAR(got[0], x, tolerance);
    EXPECT_NEAR(got[1], y, tolerance);
    EXPECT_NEAR(got[2], z, tolerance);
}

// Rodrigues' rotation in double precision: an oracle independent of the matrix product the engine uses.
float3_t rodrigues(const float3_t& axis, const float3_t& p, double degrees) {
    const double a = degrees * PI / 180.0;
    const double k[3] = {axis[0], axis[1], axis[2]};
    const double v[3] = {p[0], p[1], p[2]};
    // The formula is v cos a + (k x v) sin a + k (k . v)(1 - cos a), and it holds for a unit axis
    // k. For the axis (0,0,1), the point (3,-2,5) and 90 degrees, dot is 5 and cross is (2,3,0),
    // so the result is (2,3,5).
    const double dot = k[0] * v[0] + k[1] * v[1] + k[2] * v[2];
    const double cross[3] = {k[1] * v[2] - k[2] * v[1], k[2] * v[0] - k[0] * v[2], k[0] * v[1] - k[1] * v[0]};
    float3_t out;
    for (int i = 0; i < 3; ++i) {
        out[i] = static_cast<float>(v[i] * std::cos(a) + cross[i] * std::sin(a) + k[i] * dot * (1 - std::cos(a)));
    }
    return out;
}

TEST(Mathlib, NormalizingKeepsZeroVectorsAndReturnsTheLength) {
    float3_t v{{3.0f, 0.0f, 4.0f}};
    EXPECT_FLOAT_EQ(Vec3_Normalize(v), 5.0f);
    expectNear(v, 0.6, 0.0, 0.8);

    // Dividing by a zero length would fill the vector with NaN, so length 0 has to be a case of
    // its own that leaves zeros.
    float3_t zero = VEC3_ZERO;
    EXPECT_EQ(Vec3_Normalize(zero), 0.0f);
    EXPECT_EQ(Vec3_Equal(zero, VEC3_ZERO), 1);

    // The output starts at 7 so that a call which returns early without writing it would fail the
    // check.
    float3_t out{{7.0f, 7.0f, 7.0f}};
    EXPECT_EQ(Vec3_NormalizeTo(VEC3_ZERO, out), 0.0f);
    EXPECT_EQ(Vec3_Equal(out, VEC3_ZERO), 1);

    float3_t negated{{1.0f, 0.0f, -2.0f}};
    Vec3_NegateInPlace(negated);
    EXPECT_TRUE(std::signbit(negated[1])); // a sign flip, so +0 becomes -0
    EXPECT_EQ(negated[2], 2.0f);
    EXPECT_FLOAT_EQ(Vec3_Distance({{1, 2, 3}}, {{4, 6, 3}}), 5.0f);
}

TEST(Mathlib, BasisVectorsAreOrthonormalAndMatchTheAngles) {
    // Pitch stops at 80 degrees either way because a vertical forward vector no longer tells the
    // yaw, and the round trip below needs it.
    for (float pitch = -80.0f; pitch <= 80.0f; pitch += 40.0f) {
        for (float yaw = 0.0f; yaw < 360.0f; yaw += 45.0f) {
            for (float roll = -90.0f; roll <= 90.0f; roll += 45.0f) {
                const float3_t angles{{pitch, yaw, roll}};
                float3_t f, r, u;
                Angles_ToBasisVectors(angles, &f, &r, &u);
                EXPECT_NEAR(Vec3_Dot(f, r), 0.0f, 1e-5);
                EXPECT_NEAR(Vec3_Dot(f, u), 0.0f, 1e-5);
                EXPECT_NEAR(Vec3_Length(r), 1.0f, 1e-5);
                float3_t cross;
                Vec3_Cross(r, f, cross); // right-handed: right x forward = up
                expectNear(cross, u[0], u[1], u[2], 1e-5);

                // The direction back to angles gives the same pitch and yaw (modulo a turn).
                float3_t back;
                // The forward vector holds no trace of roll, so just pitch and yaw can be
                // compared. Both sides are wrapped, since the same pitch may come back as a
                // negative angle.
                Vec3_ToAngles(f, back);
                EXPECT_NEAR(Angle_Wrap360(back[0]), Angle_Wrap360(pitch), 1e-2);
                EXPECT_NEAR(Angle_Wrap360(back[1]), Angle_Wrap360(yaw), 1e-2);

                axis3_t axis;
                Axis_FromAngles(angles, axis);
                // Row 1 of the axis points left: it must be the exact negation of the right
                // vector, hence the zero tolerance.
                expectNear(axis[1], -r[0], -r[1], -r[2], 0.0);
            }
        }
    }
    // Outputs the caller does not want may be passed as null. Yaw alone leaves up pointing along
    // +z.
    float3_t onlyUp;
    Angles_ToBasisVectors({{0, 90, 0}}, nullptr, nullptr, &onlyUp);
    expectNear(onlyUp, 0, 0, 1);
}

TEST(Mathlib, AnglesOfStraightUpAndDown) {
    float3_t angles;
    // Straight down comes back as -270, which is 90 modulo a turn, and the yaw is 0 because there
    // is no horizontal part to measure. Callers that compare pitches need to wrap them first.
    Vec3_ToAngles({{0, 0, -1}}, angles);
    EXPECT_EQ(angles[0], -270.0f);
    EXPECT_EQ(angles[1], 0.0f);
    Vec3_ToAngles({{0, 0, 5}}, angles);
    EXPECT_EQ(angles[0], -90.0f);
    Vec3_ToAngles({{0, -2, 0}}, angles);
    EXPECT_EQ(angles[1], 270.0f);
}

TEST(Mathlib, RotationAndBasesAgainstRodrigues) {
    // The axes must have unit length for the oracle to hold; the last one does, as 0.2304 + 0.36 +
    // 0.4096 = 1.
    const std::vector<float3_t> axes = {{{0, 0, 1}}, {{1, 0, 0}}, {{0.6f, 0.0f, 0.8f}}, {{0.48f, 0.6f, 0.64f}}};
    const float3_t point{{3.0f, -2.0f, 5.0f}};
    for (const float3_t& axis : axes) {
        for (float degrees : {0.0f, 30.0f, 90.0f, 200.0f, -45.0f}) {
            float3_t got;
            Vec3_RotateAroundAxis(got, axis, point, degrees);
            const float3_t want = rodrigues(axis, point, degrees);
            expectNear(got, want[0], want[1], want[2], 1e-4);
        }
        float3_t perpendicular;
        // Many vectors are perpendicular to an axis, so the test pins the properties, a right
        // angle and unit length, and not which vector is picked.
        Vec3_Perpendicular(perpendicular, axis);
        EXPECT_NEAR(Vec3_Dot(perpendicular, axis), 0.0f, 1e-6);
        EXPECT_NEAR(Vec3_Length(perpendicular), 1.0f, 1e-6);

        float3_t right, up;
        Vec3_MakeOrthoBasis(axis, right, up);
        EXPECT_NEAR(Vec3_Dot(right, axis), 0.0f, 1e-6);
        EXPECT_NEAR(Vec3_Dot(up, axis), 0.0f, 1e-6);
        EXPECT_NEAR(Vec3_Dot(up, right), 0.0f, 1e-6);
        EXPECT_NEAR(Vec3_Length(up), 1.0f, 1e-6);
    }
}

TEST(Mathlib, MatrixProductIsRowMajor) {
    const axis3_t a{{{{1, 2, 3}}, {{4, 5, 6}}, {{7, 8, 9}}}};
    const axis3_t b{{{{9, 8, 7}}, {{6, 5, 4}}, {{3, 2, 1}}}};
    axis3_t out;
    Mat3_Multiply(a, b, out);
    // Row 0 of a times column 0 of b is 1*9 + 2*6 + 3*3 = 30. With the operands swapped the first
    // entry would be 9*1 + 8*4 + 7*7 = 90, so a reversed product shows up at once.
    expectNear(out[0], 30, 24, 18, 0);
    expectNear(out[1], 84, 69, 54, 0);
    expectNear(out[2], 138, 114, 90, 0);
}

TEST(Mathlib, BoundsGrowFromEmpty) {
    float3_t mins, maxs;
    // The empty box is inside out, with mins far above maxs, so the first point added replaces
    // both.
    Bounds_Reset(mins, maxs);
    EXPECT_EQ(mins[0], 99999.0f);
    EXPECT_EQ(maxs[2], -99999.0f);
    Bounds_AddPoint({{1, -2, 3}}, mins, maxs);
    expectNear(mins, 1, -2, 3, 0);
    expectNear(maxs, 1, -2, 3, 0);
    Bounds_AddPoint({{-4, 0, 3}}, mins, maxs);
    expectNear(mins, -4, -2, 3, 0);
    expectNear(maxs, 1, 0, 3, 0);
    // The radius is measured from the origin to the farthest corner: the larger magnitudes per
    // axis are 4, 2 and 3, giving the square root of 29.
    EXPECT_FLOAT_EQ(Bounds_Radius(mins, maxs), std::sqrt(16.0f + 4.0f + 9.0f));
}

// The corners of the box on each side of the plane, counted one by one.
int classifyByCorners(const float3_t& mins, const float3_t& maxs, const plane3_t& plane) {
    bool front = false;
    bool back = false;
    // The three low bits of the counter pick max or min for x, y and z; corner 5 is max x, min y,
    // max z.
    for (int corner = 0; corner < 8; ++corner) {
        const float3_t p{
            {corner & 1 ? maxs[0] : mins[0], corner & 2 ? maxs[1] : mins[1], corner & 4 ? maxs[2] : mins[2]}};
        const float d = Vec3_Dot(plane.normal, p);
        // A corner lying exactly on the plane counts as front, so a box can touch the plane from
        // the front without being reported as crossing it.
        front = front || d >= plane.dist;
        back = back || d < plane.dist;
    }
    return (front ? PLANE_SIDE_FRONT : 0) | (back ? PLANE_SIDE_BACK : 0);
}

TEST(Mathlib, BoxAgainstPlaneMatchesItsCorners) {
    const std::vector<float3_t> normals = {{{0.6f, 0.8f, 0.0f}}, {{-0.48f, 0.6f, -0.64f}}, {{0.0f, -0.6f, 0.8f}}};
    const float3_t mins{{-1, -2, -3}};
    const float3_t maxs{{2, 1, 0.5f}};
    for (const float3_t& normal : normals) {
        // Steps of 0.25 are exact in binary, so the 41 distances carry no accumulated rounding.
        for (float dist = -5.0f; dist <= 5.0f; dist += 0.25f) {
            plane3_t plane{normal, dist, PLANE_NON_AXIAL, 0, {}};
            Plane_UpdateSignBits(plane);
            EXPECT_EQ(Plane_ClassifyBox(mins, maxs, plane), classifyByCorners(mins, maxs, plane)) << dist;
        }
    }
    // The box spans -3 to 0.5 in z. An axial plane at its top face, 0.5, gives back alone, whereas
    // the corner count above would call that both, so the oracle is not used here.
    plane3_t axial{{{0, 0, 1}}, -3.0f, PLANE_Z, 0, {}};
    EXPECT_EQ(Plane_ClassifyBox(mins, maxs, axial), PLANE_SIDE_FRONT); // touching from the front
    axial.dist = 0.5f;
    EXPECT_EQ(Plane_ClassifyBox(mins, maxs, axial), PLANE_SIDE_BACK);
    axial.dist = 0.0f;
    EXPECT_EQ(Plane_ClassifyBox(mins, maxs, axial), PLANE_SIDE_BOTH);

    plane3_t signs{{{-1.0f, 0.5f, -0.0f}}, 0, PLANE_NON_AXIAL, 0, {}};
    EXPECT_EQ(Plane_UpdateSignBits(signs), 1); // -0 is not below 0
}

TEST(Mathlib, ScalarHelpers) {
    // The allowed error is one step of a turn split into 65536 parts, about 0.0055 degrees.
    EXPECT_NEAR(Angle_Wrap360(-1.0f), 359.0, 360.0 / 65536);
    EXPECT_NEAR(Angle_Wrap360(720.5f), 0.5, 360.0 / 65536);
    EXPECT_EQ(Angle_Wrap360(360.0f), 0.0f);
    // Angles far too large for an int must still land from 0 up to, but not including, 360.
    EXPECT_GE(Angle_Wrap360(-1e30f), 0.0f);
    EXPECT_LT(Angle_Wrap360(1e30f), 360.0f);

    // Out of range values stop at the limits and do not wrap: 200 kept as a signed byte would
    // become -56.
    EXPECT_EQ(Math_ClampSignedByte(200), 127);
    EXPECT_EQ(Math_ClampSignedByte(-300), -128);
    EXPECT_EQ(Math_ClampSignedByte(-7), -7);
    // Fractions are cut towards zero, values beyond the range stop at its ends and NaN becomes 0.
    // A plain cast is undefined for NaN and for values whose whole part does not fit.
    for (const auto& [value, truncated] : std::vector<std::pair<double, std::int32_t>>{{-2.9, -2},
                                                                                       {2147483647.9, INT32_MAX},
                                                                                       {2147483648.0, INT32_MAX},
                                                                                       {-2147483648.9, INT32_MIN},
                                                                                       {-3e9, INT32_MIN},
                                                                                       {HUGE_VAL, INT32_MAX},
                                                                                       {-HUGE_VAL, INT32_MIN},
                                                                                       {std::nan(""), 0}}) {
        EXPECT_EQ(Math_TruncateToInt(value), truncated) << value;
    }
    EXPECT_EQ(Math_ClampInt(0, 10, 11), 10);
    EXPECT_EQ(Math_ClampFloat(-1.0f, 1.0f, -2.0f), -1.0f);
    EXPECT_EQ(Math_AbsFloat(-0.0f), 0.0f);
    // The equality above cannot tell -0 from +0, so the sign bit is checked separately.
    EXPECT_FALSE(std::signbit(Math_AbsFloat(-0.0f)));
    EXPECT_EQ(Math_IsWholeNumber(3.0f), 1);
    EXPECT_EQ(Math_IsWholeNumber(3.5f), 0);
    for (float x : {0.01f, 0.5f, 1.0f, 2.0f, 100.0f, 12345.0f}) {
        // The product with the true root is 1 plus the relative error, so one bound serves small
        // and large inputs alike.
        EXPECT_NEAR(Math_InvSqrtFast(x) * std::sqrt(x), 1.0f, 2e-3) << x;
    }
    EXPECT_FLOAT_EQ(Math_ArcCos(-1.0f), MATH_PI);
    EXPECT_FLOAT_EQ(Math_ArcSin(1.0f), MATH_PI / 2);
}

TEST(Mathlib, SharedGeneratorFollowsItsRecurrence) {
    Random_SetSeed(12345);
    std::uint64_t seed = 12345; // the recurrence again, in 64 bits and reduced by hand
    for (int i = 0; i < 1000; ++i) {
        // The seed is below 2^32 and the multiplier below 2^18, so the product fits in 64 bits
        // before the reduction.
        seed = (seed * 214013 + 2531011) % 4294967296ull;
        const std::int64_t bits = static_cast<std::int64_t>(seed >> 17);
        const std::int32_t got = Random_IntRange(1, 6);
        // Fifteen random bits scale the span of 6. The first seed becomes 2644521496, its bits are
        // 20176, and 6 * 20176 >> 15 is 3, so the draw is 4. Even 32767 gives 5, which keeps the
        // top at 6.
        EXPECT_EQ(got, 1 + ((6 * bits) >> 15));
        ASSERT_GE(got, 1);
        ASSERT_LE(got, 6);
    }
    // A span of 2^17 makes the 32-bit product wrap; the result keeps the wrap.
    Random_SetSeed(0);
    seed = 2531011;
    const std::int32_t bits = static_cast<std::int32_t>(seed >> 17);
    const auto wrapped = static_cast<std::int32_t>(static_cast<std::uint32_t>(131072u * bits));
    EXPECT_EQ(Random_IntRange(0, 131071), wrapped >> 15);

    Random_SetSeed(7);
    const std::int32_t zero = Random_IntRange(0, 0);
    EXPECT_EQ(zero, 0);
    const float afterZero = Random_FloatRange(0.0f, 1.0f);
    Random_SetSeed(7);
    // This discarded draw stands in for the integer draw of the first run; the next results match
    // if both used up one step.
    Random_FloatRange(0.0f, 1.0f);
    EXPECT_EQ(Random_FloatRange(0.0f, 1.0f), afterZero); // (0, 0) still advanced the seed
    for (int i = 0; i < 1000; ++i) {
        const float f = Random_FloatRange(-2.0f, 3.0f);
        ASSERT_GE(f, -2.0f);
        ASSERT_LT(f, 3.0f);
    }
}

TEST(Mathlib, CallerSeededUnit) {
    std::int32_t seed = 0;
    // The new seed is seed * 69069 + 1, and its low 16 bits become the fraction. From 0 the seed
    // goes to 1, then to 69070, whose low bits are 3534, or about 0.054.
    EXPECT_EQ(Random_UnitFromSeed(seed), 1.0f / 65536.0f);
    EXPECT_EQ(seed, 1);
    EXPECT_EQ(Random_UnitFromSeed(seed), static_cast<float>(69070 & 0xffff) / 65536.0f);
    seed = -1;
    Random_UnitFromSeed(seed);
    // Unsigned arithmetic wraps where signed overflow would be undefined; from -1 the seed becomes
    // -69068.
    EXPECT_EQ(seed, static_cast<std::int32_t>(0xffffffffu * 69069u + 1u));
}

} // namespace
