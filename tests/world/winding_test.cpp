#include "world/winding.h"

#include <gtest/gtest.h>

TEST(Winding, BaseSquareLiesOnThePlane) {
    winding_t* w = BaseWindingForPlane({{0, 0, 1}}, 10);
    ASSERT_EQ(w->numPoints, 4);
    const float3_t expected[4] = {
        {{65535, 65535, 10}}, {{65535, -65535, 10}}, {{-65535, -65535, 10}}, {{-65535, 65535, 10}}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(w->p[i], expected[i]) << i;
    }
    FreeWinding(w);
}

TEST(Winding, ClippingKeepsTheFrontPart) {
    winding_t* w = BaseWindingForPlane({{0, 0, 1}}, 0);
    // Cut to the square -10..10 on both axes.
    ClipWinding(&w, {{-1, 0, 0}}, -10, 0.1f);
    ClipWinding(&w, {{1, 0, 0}}, -10, 0.1f);
    ClipWinding(&w, {{0, -1, 0}}, -10, 0.1f);
    ClipWinding(&w, {{0, 1, 0}}, -10, 0.1f);
    ASSERT_NE(w, nullptr);
    float3_t mins, maxs;
    WindingExtents(w, &mins, &maxs);
    EXPECT_EQ(mins, (float3_t{{-10, -10, 0}}));
    EXPECT_EQ(maxs, (float3_t{{10, 10, 0}}));
    EXPECT_EQ(w->numPoints, 4);

    // Along the diagonal: both corners on the plane stay, and a triangle is left.
    const float r = 0.70710678f;
    ClipWinding(&w, {{r, r, 0}}, 0, 0.1f);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->numPoints, 3);

    // A plane everything lies in front of leaves the same winding; one everything lies behind removes it.
    winding_t* before = w;
    ClipWinding(&w, {{0, 0, 1}}, -5, 0.1f);
    EXPECT_EQ(w, before);
    ClipWinding(&w, {{0, 0, 1}}, 5, 0.1f);
    EXPECT_EQ(w, nullptr);
}

TEST(Winding, DuplicateAndExtents) {
    winding_t* w = BaseWindingForPlane({{1, 0, 0}}, -3);
    winding_t* copy = DuplicateWinding(w);
    ASSERT_EQ(copy->numPoints, w->numPoints);
    for (int i = 0; i < w->numPoints; ++i) {
        EXPECT_EQ(copy->p[i], w->p[i]);
    }
    float3_t mins, maxs;
    WindingExtents(copy, &mins, &maxs);
    EXPECT_EQ(mins[0], -3);
    EXPECT_EQ(maxs[0], -3);
    EXPECT_EQ(maxs[1], 65535);
    FreeWinding(w);
    FreeWinding(copy);
}
